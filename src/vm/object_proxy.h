// tLYNObjectProxy: an object that tries every name operation on a first object and, when that answers
// ErrorMemberNotFound, on a second one. The interpreter's this-proxy (register -2) is one, over `this`
// and the global object, so unqualified names fall back to globals. It is not reference counted: it lives
// on the native stack of the call that made it, and AddRef and Release both answer 1.
#pragma once
#include "engine/dispatch.h"

class tLYNObjectProxy final : public iLYNDispatch2 {
 public:
  // Leaves both objects null. SetObjects must supply at least the first object before any
  // forwarded call, since forwarding uses First_ unchecked.
  tLYNObjectProxy() = default;
  // `second` may be null or equal to `first`; in either case a not-found answer from `first` is
  // final.
  tLYNObjectProxy(iLYNDispatch2 *first, iLYNDispatch2 *second) : First_(first), Second_(second) {}
  // Copying is deleted, so a proxy stays where it was made and is passed around by pointer.
  tLYNObjectProxy(const tLYNObjectProxy &) = delete;
  tLYNObjectProxy &operator=(const tLYNObjectProxy &) = delete;
  ~tLYNObjectProxy() = default;

  // The objects are not referenced: the caller keeps them alive while the proxy is in use.
  void SetObjects(iLYNDispatch2 *first, iLYNDispatch2 *second) {
    First_ = first;
    Second_ = second;
  }
  // Returns the pointer as stored, without adding a reference.
  iLYNDispatch2 *First() const { return First_; }
  iLYNDispatch2 *Second() const { return Second_; }

  // A caller that frees an object when Release answers 0 never sees that answer from the proxy, so
  // holding and releasing it cannot destroy it.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

  // Each operation declared below with a membername or index is tried on First_, then on Second_
  // after ErrorMemberNotFound.
  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError FuncCallByIndex(uint32_t flag, int32_t num, tLYNVariant *result, int32_t numparams, tLYNVariant **param,
                            iLYNDispatch2 *objthis) override;
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertyGetByIndex(uint32_t flag, int32_t num, tLYNVariant *result, iLYNDispatch2 *objthis) override;
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySetByIndex(uint32_t flag, int32_t num, const tLYNVariant *param, iLYNDispatch2 *objthis) override;
  tLYNError MemberCount(int32_t *result, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError MemberCountByIndex(int32_t *result, int32_t num, iLYNDispatch2 *objthis) override;
  tLYNError PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                iLYNDispatch2 *objthis) override;
  // Enumeration is not forwarded: it answers ErrorNotImplemented without asking either object, so
  // no merged member list can be read through the proxy.
  tLYNError EnumerateMembers(uint32_t, tLYNVariantClosure *, iLYNDispatch2 *) override { return ErrorNotImplemented; }
  tLYNError RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError RemoveMemberByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) override;
  tLYNError Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError InvalidateByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) override;
  tLYNError IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError IsValidByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) override;
  tLYNError CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 **result,
                           int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError CreateInstanceByIndex(uint32_t flag, int32_t num, iLYNDispatch2 **result, int32_t numparams,
                                  tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError Reserved1() override { return ErrorNotImplemented; }
  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override;
  tLYNError IsInstanceOfByIndex(uint32_t flag, int32_t num, const tLYNChar *classname, iLYNDispatch2 *objthis) override;
  tLYNError ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                           const tLYNVariant *param, iLYNDispatch2 *objthis) override;
  tLYNError ApplyOperationByIndex(uint32_t flag, int32_t num, tLYNVariant *result, const tLYNVariant *param,
                                  iLYNDispatch2 *objthis) override;
  // Native instance access and class information are also not forwarded. A caller needing them
  // must go to First() or Second() directly.
  tLYNError NativeInstanceAccess(int32_t, int32_t, iLYNNativeInstance **) override { return ErrorNotImplemented; }
  tLYNError ClassInfo(int32_t, int32_t, tLYNVariant *) override { return ErrorNotImplemented; }
  tLYNError Reserved2() override { return ErrorNotImplemented; }
  tLYNError Reserved3() override { return ErrorNotImplemented; }

 private:
  // Asked first for every forwarded operation and dereferenced unchecked, so it must be non-null
  // by then.
  iLYNDispatch2 *First_ = nullptr;
  // The fallback object. A null value, or the same object as First_, turns the fallback off.
  iLYNDispatch2 *Second_ = nullptr;
};
