// tLYNDispatch: reference counting with the once-only destruction hook, and the default answers of
// every interface operation (by-index forms go through the name forms with the index as decimal text).
#include "engine/dispatch.h"

#include <vector>

#include "engine/lyn_string.h"
#include "engine/variant.h"
#include "platform/native_stack.h"

namespace {

// Decimal text of an index, zero-terminated, in a caller-provided buffer.
struct tIndexName {
  tLYNChar Text[24];
  explicit tIndexName(int32_t num) { Text[LYNIntegerToText(num, Text)] = 0; }
};

inline tLYNError NameOnlyAnswer(const tLYNChar *membername) {
  return membername ? ErrorMemberNotFound : ErrorNotImplemented;
}

}  // namespace

// Destruction nests: an object that goes releases its members, whose last release destroys them in turn.
// When the room left on the native stack runs low, objects whose last reference goes are kept on a list
// instead and destroyed one after another when the outermost destruction has finished, so a long chain of
// objects never exhausts the stack. Finalizers run by nested destructions keep the room scripts need.
namespace {

thread_local int gDestroyDepth = 0;
thread_local std::vector<tLYNDispatch *> *gDeferred = nullptr;

struct tDestroyDepth {
  tDestroyDepth() { ++gDestroyDepth; }
  ~tDestroyDepth() { --gDestroyDepth; }
  tDestroyDepth(const tDestroyDepth &) = delete;
  tDestroyDepth &operator=(const tDestroyDepth &) = delete;
};

}  // namespace

uint32_t tLYNDispatch::Release() {
  if (RefCount_ != 1) return --RefCount_;
  return ReleaseLast();
}

uint32_t tLYNDispatch::ReleaseLast() {
  if (gDestroyDepth > 0 && LYNNativeStackLeft() < 2 * LYNNativeStackReserve()) {
    if (!gDeferred) gDeferred = new std::vector<tLYNDispatch *>();
    gDeferred->push_back(this);  // holds the last reference until destroyed
    return 0;
  }
  uint32_t left;
  {
    const tDestroyDepth depth;
    left = DestroyOrDrop();
  }
  if (gDestroyDepth == 0 && gDeferred && !gDeferred->empty()) DestroyDeferred();
  // The list goes with its last entry: a thread that ends (the lyn2 engine thread) leaves nothing behind.
  if (gDestroyDepth == 0 && gDeferred && gDeferred->empty()) {
    delete gDeferred;
    gDeferred = nullptr;
  }
  return left;
}

uint32_t tLYNDispatch::DestroyOrDrop() {
  if (!BeforeDestroyCalled_) {
    BeforeDestroyCalled_ = true;
    OnBeforeDestroy();
  }
  if (RefCount_ == 1) {
    delete this;
    return 0;
  }
  return --RefCount_;  // the hook took a new reference
}

void tLYNDispatch::DestroyDeferred() {
  const tDestroyDepth depth;
  while (!gDeferred->empty()) {
    tLYNDispatch *next = gDeferred->back();
    gDeferred->pop_back();
    next->DestroyOrDrop();
  }
}

tLYNError tLYNDispatch::FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *, int32_t,
                                 tLYNVariant **, iLYNDispatch2 *) {
  return NameOnlyAnswer(membername);
}

tLYNError tLYNDispatch::FuncCallByIndex(uint32_t flag, int32_t num, tLYNVariant *result, int32_t numparams,
                                        tLYNVariant **param, iLYNDispatch2 *objthis) {
  tIndexName name(num);
  return FuncCall(flag, name.Text, nullptr, result, numparams, param, objthis);
}

tLYNError tLYNDispatch::PropertyGet(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *,
                                    iLYNDispatch2 *) {
  return NameOnlyAnswer(membername);
}

tLYNError tLYNDispatch::PropertyGetByIndex(uint32_t flag, int32_t num, tLYNVariant *result, iLYNDispatch2 *objthis) {
  tIndexName name(num);
  return PropertyGet(flag, name.Text, nullptr, result, objthis);
}

tLYNError tLYNDispatch::PropertySet(uint32_t, const tLYNChar *membername, uint32_t *, const tLYNVariant *,
                                    iLYNDispatch2 *) {
  return NameOnlyAnswer(membername);
}

tLYNError tLYNDispatch::PropertySetByIndex(uint32_t flag, int32_t num, const tLYNVariant *param,
                                           iLYNDispatch2 *objthis) {
  tIndexName name(num);
  return PropertySet(flag, name.Text, nullptr, param, objthis);
}

tLYNError tLYNDispatch::MemberCount(int32_t *, const tLYNChar *, uint32_t *, iLYNDispatch2 *) {
  return ErrorNotImplemented;
}

tLYNError tLYNDispatch::MemberCountByIndex(int32_t *result, int32_t num, iLYNDispatch2 *objthis) {
  tIndexName name(num);
  return MemberCount(result, name.Text, nullptr, objthis);
}

tLYNError tLYNDispatch::PropertySetByString(uint32_t, tLYNVariantString *, const tLYNVariant *, iLYNDispatch2 *) {
  return ErrorNotImplemented;
}

tLYNError tLYNDispatch::EnumerateMembers(uint32_t, tLYNVariantClosure *, iLYNDispatch2 *) {
  return ErrorNotImplemented;
}

tLYNError tLYNDispatch::RemoveMember(uint32_t, const tLYNChar *membername, uint32_t *, iLYNDispatch2 *) {
  return NameOnlyAnswer(membername);
}

tLYNError tLYNDispatch::RemoveMemberByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) {
  tIndexName name(num);
  return RemoveMember(flag, name.Text, nullptr, objthis);
}

tLYNError tLYNDispatch::Invalidate(uint32_t, const tLYNChar *membername, uint32_t *, iLYNDispatch2 *) {
  return NameOnlyAnswer(membername);
}

tLYNError tLYNDispatch::InvalidateByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) {
  tIndexName name(num);
  return Invalidate(flag, name.Text, nullptr, objthis);
}

tLYNError tLYNDispatch::IsValid(uint32_t, const tLYNChar *membername, uint32_t *, iLYNDispatch2 *) {
  return NameOnlyAnswer(membername);
}

tLYNError tLYNDispatch::IsValidByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) {
  tIndexName name(num);
  return IsValid(flag, name.Text, nullptr, objthis);
}

tLYNError tLYNDispatch::CreateInstance(uint32_t, const tLYNChar *membername, uint32_t *, iLYNDispatch2 **, int32_t,
                                       tLYNVariant **, iLYNDispatch2 *) {
  return NameOnlyAnswer(membername);
}

tLYNError tLYNDispatch::CreateInstanceByIndex(uint32_t flag, int32_t num, iLYNDispatch2 **result, int32_t numparams,
                                              tLYNVariant **param, iLYNDispatch2 *objthis) {
  tIndexName name(num);
  return CreateInstance(flag, name.Text, nullptr, result, numparams, param, objthis);
}

tLYNError tLYNDispatch::IsInstanceOf(uint32_t, const tLYNChar *membername, uint32_t *, const tLYNChar *,
                                     iLYNDispatch2 *) {
  return NameOnlyAnswer(membername);
}

tLYNError tLYNDispatch::IsInstanceOfByIndex(uint32_t flag, int32_t num, const tLYNChar *classname,
                                            iLYNDispatch2 *objthis) {
  tIndexName name(num);
  return IsInstanceOf(flag, name.Text, nullptr, classname, objthis);
}

tLYNError tLYNDispatch::ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                                       const tLYNVariant *param, iLYNDispatch2 *objthis) {
  tLYNError er = LYNCheckOperationArgs(flag, param);
  if (LYNFailed(er)) return er;
  tLYNVariant value;
  er = PropertyGet(0, membername, hint, &value, objthis);
  if (LYNFailed(er)) return er;
  LYNDoVariantOperation(flag & OperationMask, value, param);
  er = PropertySet(0, membername, hint, &value, objthis);
  if (LYNFailed(er)) return er;
  if (result) *result = std::move(value);
  return ResultOk;
}

tLYNError tLYNDispatch::ApplyOperationByIndex(uint32_t flag, int32_t num, tLYNVariant *result,
                                              const tLYNVariant *param, iLYNDispatch2 *objthis) {
  tIndexName name(num);
  return ApplyOperation(flag, name.Text, nullptr, result, param, objthis);
}
