/*
 * Gives FlexibleOctetBaseObject, the script object of a FlexibleOctet, array-like access to its
 * bytes. Each named operation first tests whether the name is an item index: if so it goes to the
 * matching by-index form, otherwise to tLYNCustomObject, so methods and properties keep working.
 * The by-index forms reach the buffer through Buffer or Existing, count negative indexes from the
 * end, and treat each byte as an integer from 0 to 255. Reads outside the buffer give void, writes
 * and operations may grow it, and removal shifts later bytes down. Adding to the object itself
 * appends bytes.
 */
#include "crypto/flex_octet_object.h"

#include <string_view>

#include "builtins/array_class.h"
#include "crypto/flexible_octet.h"

namespace {

// The index after counting a negative one from the end of a buffer of `size` bytes.
int64_t Adjust(int32_t num, size_t size) { return num < 0 ? int64_t{num} + static_cast<int64_t>(size) : num; }

// Only the low eight bits are kept, so 300 becomes 44 and -1 becomes 255.
uint8_t LowByte(int64_t v) { return static_cast<uint8_t>(v); }

}  // namespace

// An invalidated object fails with ErrorInvalidObject, and an object without a native buffer fails
// with ErrorNativeClassCrash. er is set only on failure, so callers test the returned pointer.
FlexibleOctet *FlexibleOctetBaseObject::Buffer(tLYNError &er) {
  if (IsInvalidated()) {
    er = ErrorInvalidObject;
    return nullptr;
  }
  FlexibleOctet *buffer = LYNGetFlexibleOctet(this);
  if (!buffer) er = ErrorNativeClassCrash;
  return buffer;
}

// Resolves num against the buffer: inside tells whether it names an existing byte, and at is that
// byte's position, or 0 when outside. For example, num -1 on a 10-byte buffer gives at 9, while
// -11 is outside. The result is null only when Buffer fails.
FlexibleOctet *FlexibleOctetBaseObject::Existing(int32_t num, size_t &at, bool &inside, tLYNError &er) {
  FlexibleOctet *buffer = Buffer(er);
  if (!buffer) return nullptr;
  const int64_t i = Adjust(num, buffer->size());
  inside = i >= 0 && static_cast<uint64_t>(i) < buffer->size();
  at = inside ? static_cast<size_t>(i) : 0;
  return buffer;
}

// ---------------------------------------------------------------------------------------------------
// Name operations: an item-index name goes to the by-index form.

tLYNError FlexibleOctetBaseObject::FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                            tLYNVariant *result, int32_t numparams, tLYNVariant **param,
                                            iLYNDispatch2 *objthis) {
  int32_t index;
  if (LYNParseItemIndexName(membername, index)) return FuncCallByIndex(flag, index, result, numparams, param, objthis);
  return tLYNCustomObject::FuncCall(flag, membername, hint, result, numparams, param, objthis);
}

tLYNError FlexibleOctetBaseObject::PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                               tLYNVariant *result, iLYNDispatch2 *objthis) {
  int32_t index;
  if (LYNParseItemIndexName(membername, index)) return PropertyGetByIndex(flag, index, result, objthis);
  return tLYNCustomObject::PropertyGet(flag, membername, hint, result, objthis);
}

tLYNError FlexibleOctetBaseObject::PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                               const tLYNVariant *param, iLYNDispatch2 *objthis) {
  int32_t index;
  if (LYNParseItemIndexName(membername, index)) return PropertySetByIndex(flag, index, param, objthis);
  return tLYNCustomObject::PropertySet(flag, membername, hint, param, objthis);
}

tLYNError FlexibleOctetBaseObject::PropertySetByString(uint32_t flag, tLYNVariantString *membername,
                                                       const tLYNVariant *param, iLYNDispatch2 *objthis) {
  int32_t index;
  // A null name skips the index test and goes straight to the base class.
  if (membername && LYNParseItemIndexName(membername->Text(), index))
    return PropertySetByIndex(flag, index, param, objthis);
  return tLYNCustomObject::PropertySetByString(flag, membername, param, objthis);
}

tLYNError FlexibleOctetBaseObject::RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                                iLYNDispatch2 *objthis) {
  int32_t index;
  if (LYNParseItemIndexName(membername, index)) return RemoveMemberByIndex(flag, index, objthis);
  return tLYNCustomObject::RemoveMember(flag, membername, hint, objthis);
}

tLYNError FlexibleOctetBaseObject::Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                              iLYNDispatch2 *objthis) {
  int32_t index;
  if (LYNParseItemIndexName(membername, index)) return InvalidateByIndex(flag, index, objthis);
  return tLYNCustomObject::Invalidate(flag, membername, hint, objthis);
}

tLYNError FlexibleOctetBaseObject::IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                           iLYNDispatch2 *objthis) {
  int32_t index;
  if (LYNParseItemIndexName(membername, index)) return IsValidByIndex(flag, index, objthis);
  return tLYNCustomObject::IsValid(flag, membername, hint, objthis);
}

tLYNError FlexibleOctetBaseObject::CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                                  iLYNDispatch2 **result, int32_t numparams, tLYNVariant **param,
                                                  iLYNDispatch2 *objthis) {
  int32_t index;
  if (LYNParseItemIndexName(membername, index))
    return CreateInstanceByIndex(flag, index, result, numparams, param, objthis);
  return tLYNCustomObject::CreateInstance(flag, membername, hint, result, numparams, param, objthis);
}

tLYNError FlexibleOctetBaseObject::IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                                const tLYNChar *classname, iLYNDispatch2 *objthis) {
  int32_t index;
  if (LYNParseItemIndexName(membername, index)) return IsInstanceOfByIndex(flag, index, classname, objthis);
  return tLYNCustomObject::IsInstanceOf(flag, membername, hint, classname, objthis);
}

tLYNError FlexibleOctetBaseObject::ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                                  tLYNVariant *result, const tLYNVariant *param,
                                                  iLYNDispatch2 *objthis) {
  int32_t index;
  if (LYNParseItemIndexName(membername, index)) return ApplyOperationByIndex(flag, index, result, param, objthis);
  // Only the object itself (a null name) with OpAdd appends; a named member, or any other
  // operation, keeps the base behaviour.
  if (membername || (flag & OperationMask) != OpAdd)
    return tLYNCustomObject::ApplyOperation(flag, membername, hint, result, param, objthis);
  // The object itself with the add operation: append.
  tLYNError er;
  FlexibleOctet *buffer = Buffer(er);
  if (!buffer) return er;
  tLYNByteSource data;
  // tLYNByteSource turns the parameter into bytes. A parameter it cannot take, or a failed append,
  // gives ErrorInvalidParameter.
  if (!data.take(param, buffer) || !buffer->append(data.bytes())) return ErrorInvalidParameter;
  // The result is the object itself, with objthis as its this object when one is given.
  if (result) *result = tLYNVariant(this, objthis ? objthis : this);
  return ResultOk;
}

// ---------------------------------------------------------------------------------------------------
// By-index operations on the bytes.

tLYNError FlexibleOctetBaseObject::PropertyGetByIndex(uint32_t flag, int32_t num, tLYNVariant *result,
                                                      iLYNDispatch2 *) {
  size_t at;
  bool inside;
  tLYNError er;
  FlexibleOctet *buffer = Existing(num, at, inside, er);
  if (!buffer) return er;
  // Reading outside the buffer is ErrorMemberNotFound only under MemberMustExist. Otherwise the
  // result is cleared to void: index 10 of a 10-byte buffer reads as void.
  if (!inside && (flag & MemberMustExist)) return ErrorMemberNotFound;
  if (!result) return ErrorInvalidParameter;
  if (inside)
    *result = tLYNVariant(int64_t{buffer->bytes()[at]});
  else
    result->Clear();
  return ResultOk;
}

tLYNError FlexibleOctetBaseObject::PropertySetByIndex(uint32_t flag, int32_t num, const tLYNVariant *param,
                                                      iLYNDispatch2 *) {
  tLYNError er;
  FlexibleOctet *buffer = Buffer(er);
  if (!buffer) return er;
  if (!param) return ErrorInvalidParameter;
  const int64_t i = Adjust(num, buffer->size());
  // A negative index that stays negative after counting from the end cannot be written.
  if (i < 0) return ErrorMemberNotFound;
  // The value is converted before any growing, and only its low byte is stored.
  const uint8_t byte = LowByte(param->AsInteger());
  if (static_cast<uint64_t>(i) >= buffer->size()) {
    // Writing past the end needs MemberEnsure. The buffer then grows to index + 1, so index 12 on
    // a 10-byte buffer leaves 13 bytes.
    if (!(flag & MemberEnsure)) return ErrorMemberNotFound;
    buffer->resize(static_cast<uint64_t>(i) + 1);  // an int32 index stays far below the limit
  }
  buffer->bytes()[static_cast<size_t>(i)] = byte;
  return ResultOk;
}

tLYNError FlexibleOctetBaseObject::ApplyOperationByIndex(uint32_t flag, int32_t num, tLYNVariant *result,
                                                         const tLYNVariant *param, iLYNDispatch2 *) {
  tLYNError er;
  FlexibleOctet *buffer = Buffer(er);
  if (!buffer) return er;
  // The operation flags and the parameter are checked before any index work.
  er = LYNCheckOperationArgs(flag, param);
  if (LYNFailed(er)) return er;
  const int64_t i = Adjust(num, buffer->size());
  if (i < 0) return ErrorMemberNotFound;
  const bool inside = static_cast<uint64_t>(i) < buffer->size();
  if (!inside && (flag & MemberMustExist)) return ErrorMemberNotFound;
  // Integer arithmetic on the byte: the operand is converted first, and division divides integers.
  uint32_t op = flag & OperationMask;
  // Plain division becomes integer division, so a byte 7 divided by 2 stores 3.
  if (op == OpDivide) op = OpIntDivide;
  // A byte past the end starts at 0 and is created without MemberEnsure, unlike
  // PropertySetByIndex. For example, adding 5 at index 12 of a 10-byte buffer leaves 13 bytes, the
  // last one 5.
  tLYNVariant value(int64_t{inside ? buffer->bytes()[static_cast<size_t>(i)] : 0});
  if (param) {
    const tLYNVariant operand(param->AsInteger());
    LYNDoVariantOperation(op, value, &operand);
  } else {
    LYNDoVariantOperation(op, value, nullptr);
  }
  // The result wraps to its low byte, and that byte, not the full value, is stored and returned:
  // 250 + 10 gives 4.
  const uint8_t byte = LowByte(value.AsInteger());
  if (!inside) buffer->resize(static_cast<uint64_t>(i) + 1);
  buffer->bytes()[static_cast<size_t>(i)] = byte;
  if (result) *result = tLYNVariant(int64_t{byte});
  return ResultOk;
}

tLYNError FlexibleOctetBaseObject::RemoveMemberByIndex(uint32_t, int32_t num, iLYNDispatch2 *) {
  size_t at;
  bool inside;
  tLYNError er;
  FlexibleOctet *buffer = Existing(num, at, inside, er);
  if (!buffer) return er;
  // Only an existing byte can be removed. erase shifts the bytes after it down by one, and the
  // buffer shrinks by one.
  if (!inside) return ErrorMemberNotFound;
  buffer->bytes().erase(buffer->bytes().begin() + static_cast<std::ptrdiff_t>(at));
  return ResultOk;
}

// A byte is a number: it cannot be called, instantiated or invalidated, and is always valid.
tLYNError FlexibleOctetBaseObject::FuncCallByIndex(uint32_t flag, int32_t num, tLYNVariant *, int32_t,
                                                   tLYNVariant **, iLYNDispatch2 *) {
  size_t at;
  bool inside;
  tLYNError er;
  if (!Existing(num, at, inside, er)) return er;
  // An existing byte is a number, so calling it is ErrorInvalidType; an index outside the buffer
  // is ErrorMemberNotFound instead.
  return inside ? ErrorInvalidType : ErrorMemberNotFound;
}

tLYNError FlexibleOctetBaseObject::CreateInstanceByIndex(uint32_t flag, int32_t num, iLYNDispatch2 **, int32_t,
                                                         tLYNVariant **, iLYNDispatch2 *objthis) {
  // Instantiating a byte answers exactly as calling it does.
  return FuncCallByIndex(flag, num, nullptr, 0, nullptr, objthis);
}

tLYNError FlexibleOctetBaseObject::InvalidateByIndex(uint32_t, int32_t num, iLYNDispatch2 *) {
  size_t at;
  bool inside;
  tLYNError er;
  if (!Existing(num, at, inside, er)) return er;
  // The result is ResultFalse for any index, inside the buffer or not, since nothing is
  // invalidated.
  return ResultFalse;
}

tLYNError FlexibleOctetBaseObject::IsValidByIndex(uint32_t, int32_t num, iLYNDispatch2 *) {
  size_t at;
  bool inside;
  tLYNError er;
  if (!Existing(num, at, inside, er)) return er;
  // The result is ResultTrue for any index whose buffer is reachable, even one outside it.
  return ResultTrue;
}

tLYNError FlexibleOctetBaseObject::IsInstanceOfByIndex(uint32_t, int32_t num, const tLYNChar *classname,
                                                       iLYNDispatch2 *) {
  size_t at;
  bool inside;
  tLYNError er;
  if (!Existing(num, at, inside, er)) return er;
  // A byte counts as a Number and an Object only, so asking about "String" gives ResultFalse.
  if (!inside) return ResultFalse;  // void
  const std::u16string_view name(classname ? classname : u"");
  return name == u"Number" || name == u"Object" ? ResultTrue : ResultFalse;
}

// FlexibleOctet gives each of its instances a fresh FlexibleOctetBaseObject as its script object.
iLYNDispatch2 *FlexibleOctet::MakeInstanceObject() { return new FlexibleOctetBaseObject(); }
