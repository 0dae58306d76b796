/*
 * Implements every member operation of tLYNObjectProxy with LYN_PROXY_FORWARD. The call goes to
 * First_, and it is repeated on Second_ only when First_ answers ErrorMemberNotFound and Second_
 * is non-null and differs from First_; the second answer is then returned unchanged. Any other
 * result of the first call, success or another error, ends the operation there. Both calls get the
 * same arguments, result pointers and hint included. First_ is used without a null check, so it
 * must be set by the constructor or SetObjects before any call.
 */
#include "vm/object_proxy.h"

// Sends the operation to the first object, and to the second when the first does not know the member.
// Each object gets the given context, or itself when none is given.
#define LYN_PROXY_FORWARD(call)                                                \
  do {                                                                         \
    iLYNDispatch2 *target = First_;                                            \
    const tLYNError er = target->call;                                         \
    if (er != ErrorMemberNotFound || Second_ == First_ || !Second_) return er; \
    target = Second_;                                                          \
    return target->call;                                                       \
  } while (0)

// Expands inside LYN_PROXY_FORWARD, where `target` is the macro's local. When the caller passes no
// objthis, each object therefore runs with itself as context: the first call gets First_, and the
// fallback call gets Second_, not the proxy.
#define LYN_CTX (objthis ? objthis : target)

// A function that only the second object has is called there. Its context is the caller's objthis
// if one was given, otherwise the second object itself.
tLYNError tLYNObjectProxy::FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                                    int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(FuncCall(flag, membername, hint, result, numparams, param, LYN_CTX));
}

tLYNError tLYNObjectProxy::FuncCallByIndex(uint32_t flag, int32_t num, tLYNVariant *result, int32_t numparams,
                                           tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(FuncCallByIndex(flag, num, result, numparams, param, LYN_CTX));
}

// A read that falls back leaves `result` to be filled by the second object. Any other error from
// the first object is returned as it is, without a second try.
tLYNError tLYNObjectProxy::PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                                       iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(PropertyGet(flag, membername, hint, result, LYN_CTX));
}

tLYNError tLYNObjectProxy::PropertyGetByIndex(uint32_t flag, int32_t num, tLYNVariant *result, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(PropertyGetByIndex(flag, num, result, LYN_CTX));
}

// The second object is asked to store the value only when the first refuses with
// ErrorMemberNotFound. If the first object accepts unknown names on set, the value always lands
// there.
tLYNError tLYNObjectProxy::PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                       const tLYNVariant *param, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(PropertySet(flag, membername, hint, param, LYN_CTX));
}

tLYNError tLYNObjectProxy::PropertySetByIndex(uint32_t flag, int32_t num, const tLYNVariant *param,
                                              iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(PropertySetByIndex(flag, num, param, LYN_CTX));
}

// The count comes from whichever object answered last, so it is never a sum over both objects.
tLYNError tLYNObjectProxy::MemberCount(int32_t *result, const tLYNChar *membername, uint32_t *hint,
                                       iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(MemberCount(result, membername, hint, LYN_CTX));
}

tLYNError tLYNObjectProxy::MemberCountByIndex(int32_t *result, int32_t num, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(MemberCountByIndex(result, num, LYN_CTX));
}

tLYNError tLYNObjectProxy::PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                               iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(PropertySetByString(flag, membername, param, LYN_CTX));
}

// Removal moves on to the second object only when the first lacks the member. One call therefore
// removes the member from one object at most.
tLYNError tLYNObjectProxy::RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                        iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(RemoveMember(flag, membername, hint, LYN_CTX));
}

tLYNError tLYNObjectProxy::RemoveMemberByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(RemoveMemberByIndex(flag, num, LYN_CTX));
}

tLYNError tLYNObjectProxy::Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                      iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(Invalidate(flag, membername, hint, LYN_CTX));
}

tLYNError tLYNObjectProxy::InvalidateByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(InvalidateByIndex(flag, num, LYN_CTX));
}

tLYNError tLYNObjectProxy::IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(IsValid(flag, membername, hint, LYN_CTX));
}

tLYNError tLYNObjectProxy::IsValidByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(IsValidByIndex(flag, num, LYN_CTX));
}

// A created instance is written to `result` by the one object that handled the name. The same
// `param` array is passed again if the call falls back.
tLYNError tLYNObjectProxy::CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                          iLYNDispatch2 **result, int32_t numparams, tLYNVariant **param,
                                          iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(CreateInstance(flag, membername, hint, result, numparams, param, LYN_CTX));
}

tLYNError tLYNObjectProxy::CreateInstanceByIndex(uint32_t flag, int32_t num, iLYNDispatch2 **result, int32_t numparams,
                                                 tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(CreateInstanceByIndex(flag, num, result, numparams, param, LYN_CTX));
}

tLYNError tLYNObjectProxy::IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                        const tLYNChar *classname, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(IsInstanceOf(flag, membername, hint, classname, LYN_CTX));
}

tLYNError tLYNObjectProxy::IsInstanceOfByIndex(uint32_t flag, int32_t num, const tLYNChar *classname,
                                               iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(IsInstanceOfByIndex(flag, num, classname, LYN_CTX));
}

// A read-modify-write is done wholly by one object. The value is read and written back on the same
// object, never split between the two.
tLYNError tLYNObjectProxy::ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                          tLYNVariant *result, const tLYNVariant *param, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(ApplyOperation(flag, membername, hint, result, param, LYN_CTX));
}

tLYNError tLYNObjectProxy::ApplyOperationByIndex(uint32_t flag, int32_t num, tLYNVariant *result,
                                                 const tLYNVariant *param, iLYNDispatch2 *objthis) {
  LYN_PROXY_FORWARD(ApplyOperationByIndex(flag, num, result, param, LYN_CTX));
}
