// FlexibleOctetBaseObject: the instance object of the FlexOctet class. An ordinary object whose by-index
// operations, and name operations whose name is an item index (the Array rule: "3", " -1 ", "2.5"), reach
// the bytes of its FlexibleOctet; other names are ordinary members (the methods, `length`). Applying the
// add operation to the object itself (`*buffer += data`) appends the data's bytes.
//
// Bytes read as integers 0-255; writes store the low 8 bits of the value's integer conversion. A negative
// index counts from the end. Reading outside the buffer gives void (ErrorMemberNotFound with
// MemberMustExist); writing or operating past the end first grows the buffer with zero bytes (not with
// MemberMustExist); a negative index before the start answers ErrorMemberNotFound for writes.
#pragma once
#include "engine/custom_object.h"

class FlexibleOctet;

class FlexibleOctetBaseObject final : public tLYNCustomObject {
 public:
  FlexibleOctetBaseObject() : tLYNCustomObject(3) {}

  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                iLYNDispatch2 *objthis) override;
  tLYNError RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 **result,
                           int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override;
  tLYNError ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                           const tLYNVariant *param, iLYNDispatch2 *objthis) override;

  tLYNError FuncCallByIndex(uint32_t flag, int32_t num, tLYNVariant *result, int32_t numparams, tLYNVariant **param,
                            iLYNDispatch2 *objthis) override;
  tLYNError PropertyGetByIndex(uint32_t flag, int32_t num, tLYNVariant *result, iLYNDispatch2 *objthis) override;
  tLYNError PropertySetByIndex(uint32_t flag, int32_t num, const tLYNVariant *param, iLYNDispatch2 *objthis) override;
  tLYNError RemoveMemberByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) override;
  tLYNError InvalidateByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) override;
  tLYNError IsValidByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) override;
  tLYNError CreateInstanceByIndex(uint32_t flag, int32_t num, iLYNDispatch2 **result, int32_t numparams,
                                  tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError IsInstanceOfByIndex(uint32_t flag, int32_t num, const tLYNChar *classname,
                                iLYNDispatch2 *objthis) override;
  tLYNError ApplyOperationByIndex(uint32_t flag, int32_t num, tLYNVariant *result, const tLYNVariant *param,
                                  iLYNDispatch2 *objthis) override;

 private:
  // The buffer, or null with the code to answer (invalidated object, no native part).
  FlexibleOctet *Buffer(tLYNError &er);
  // The buffer and where index `num` falls (negative indexes count from the end): `inside` tells whether
  // the byte exists and `at` is its position then; null with `er` as for Buffer.
  FlexibleOctet *Existing(int32_t num, size_t &at, bool &inside, tLYNError &er);
};
