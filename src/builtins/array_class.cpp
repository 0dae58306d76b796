// The Array class: the native part with the item vector, the Array object with its
// item-index names and by-index operations, the class object with the script-visible members, and the
// helpers other built-ins use to make and fill Arrays.
#include "builtins/array_class.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

#include "builtins/array_members.h"
#include "builtins/array_sort.h"
#include "builtins/octet_pack.h"
#include "builtins/array_text.h"
#include "builtins/member_callback.h"
#include "builtins/struct_binary_writer.h"
#include "builtins/struct_copy.h"
#include "builtins/struct_text_writer.h"
#include "engine/console_output.h"
#include "engine/deferred_release.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/property_rule.h"
#include "engine/ref.h"
#include "engine/shared_members.h"
#include "engine/storage_hooks.h"

namespace {

int32_t gArrayClassID = -1;

inline bool IsNameSpace(tLYNChar c) { return c == u' ' || (c >= 9 && c <= 13); }
inline bool IsNameDigit(tLYNChar c) { return c >= u'0' && c <= u'9'; }


}  // namespace

bool LYNParseItemIndexName(const tLYNChar *s, int32_t &index) {
  if (!s) return false;
  tLYNChar c = *s;
  if (c > u'9') return false;  // every letter and "_": the usual member names leave here
  while (IsNameSpace(*s)) ++s;
  bool negative = false;
  if (*s == u'+' || *s == u'-') {
    negative = *s == u'-';
    ++s;
    while (IsNameSpace(*s)) ++s;
  }
  if (!IsNameDigit(*s)) return false;
  int64_t value = 0;
  for (; IsNameDigit(*s); ++s)
    if (value <= INT32_MAX) value = value * 10 + (*s - u'0');
  while (IsNameDigit(*s) || *s == u'.') ++s;
  while (IsNameSpace(*s)) ++s;
  if (*s) return false;
  if (value > INT32_MAX) value = INT32_MAX;
  index = static_cast<int32_t>(negative ? -value : value);
  return true;
}

int32_t LYNGetArrayClassID() {
  if (gArrayClassID < 0) gArrayClassID = LYNRegisterNativeClass(u"Array");
  return gArrayClassID;
}

// ---------------------------------------------------------------------------------------------------
// tLYNArrayNI

tLYNArrayNI::~tLYNArrayNI() = default;

tLYNError tLYNArrayNI::InitInstance(int32_t numparams, tLYNVariant **, iLYNDispatch2 *objthis) {
  if (numparams > 0) return ErrorBadParameterCount;
  SetOwner(objthis);
  return ResultOk;
}

void tLYNArrayNI::InvalidateInstance() {
  Valid_ = false;
  Clear();
}

void tLYNArrayNI::DestroyInstance() {
  // The owner is being destroyed: a self-closure's reference is added back so that releasing the item
  // only takes it away again.
  for (const tLYNVariant &v : Items_) LYNSelfClosureLeaving(Owner_, v);
  Items_.clear();
  delete this;
}

void tLYNArrayNI::Insert(size_t at, const tLYNVariant *const *values, size_t count) {
  if (count == 0) return;
  tItems fresh;
  fresh.reserve(count);
  size_t selfs = 0;
  for (size_t k = 0; k < count; ++k) {
    fresh.push_back(*values[k]);
    if (IsSelfClosure(fresh.back())) ++selfs;
  }
  Items_.insert_moved(at < Items_.size() ? at : Items_.size(), fresh.data(), count);
  for (size_t k = 0; k < selfs; ++k) Owner_->Release();
}

void tLYNArrayNI::Erase(size_t first, size_t last) {
  if (last > Items_.size()) last = Items_.size();
  if (first >= last) return;
  tLYNDeferredRelease hold;
  for (size_t i = first; i < last; ++i) hold.Hold(Items_[i]);
  hold.LeavingOwner(Owner_);
  Items_.erase(first, last);
  hold.ReleaseAll();
}

tLYNVariant tLYNArrayNI::Take(size_t i) {
  tLYNVariant v(std::move(Items_[i]));
  LYNSelfClosureLeaving(Owner_, v);
  Items_.erase(i, i + 1);  // the place is void: nothing is released
  return v;
}

void tLYNArrayNI::Clear() {
  if (Items_.empty()) {
    tItems().swap(Items_);
    return;
  }
  tLYNDeferredRelease hold;
  for (const tLYNVariant &v : Items_) hold.Hold(v);
  hold.LeavingOwner(Owner_);
  {
    tItems old;
    old.swap(Items_);
  }  // strings and octets go here; every object is still held
  hold.ReleaseAll();
}

void tLYNArrayNI::Resize(size_t n) {
  if (n < Items_.size())
    Erase(n, Items_.size());
  else
    Items_.resize(n);
}

void tLYNArrayNI::Replace(tItems &&fresh) {
  tLYNDeferredRelease hold;
  for (const tLYNVariant &v : Items_) hold.Hold(v);
  size_t selfs = 0;
  for (const tLYNVariant &v : fresh)
    if (IsSelfClosure(v)) ++selfs;
  hold.LeavingOwner(Owner_);
  Items_.swap(fresh);
  for (size_t k = 0; k < selfs; ++k) Owner_->Release();
  tItems().swap(fresh);
  hold.ReleaseAll();
}

size_t tLYNArrayNI::Remove(const tLYNVariant &v, bool all) {
  std::vector<size_t> hits;
  for (size_t i = 0; i < Items_.size(); ++i) {
    if (Items_[i].DiscernCompare(v)) {
      hits.push_back(i);
      if (!all) break;
    }
  }
  if (hits.empty()) return 0;
  tLYNDeferredRelease hold;
  for (size_t h : hits) hold.Hold(Items_[h]);
  hold.LeavingOwner(Owner_);
  size_t w = hits[0], next = 0;
  for (size_t r = hits[0]; r < Items_.size(); ++r) {
    if (next < hits.size() && hits[next] == r) {
      ++next;
      continue;
    }
    Items_[w++] = std::move(Items_[r]);
  }
  Items_.resize(w);
  hold.ReleaseAll();
  return hits.size();
}

void tLYNArrayNI::SaveStructuredData(tLYNStructStack &stack, tLYNStructTextOutput &out, std::u16string_view indent) {
  LYNWriteStructTextArray(Items_, stack, out, indent);
}

void tLYNArrayNI::SaveStructuredDataBinary(tLYNStructStack &stack, tLYNStructBinaryOutput &out) {
  LYNWriteStructBinaryArray(Items_, stack, out);
}

void tLYNArrayNI::Reverse() {
  if (Items_.size() < 2) return;
  for (size_t i = 0, j = Items_.size() - 1; i < j; ++i, --j) Items_[i].Swap(Items_[j]);
}

// ---------------------------------------------------------------------------------------------------
// tLYNArrayObject

namespace {

// The class's methods reach an Array object as members that the object shares with the class
// (tLYNSharedMembers) until a member of the object changes: a new Array costs no member copies. Every
// name operation answers what it would answer with the copies in its own table: a read of a shared
// member works on the value bound to this object, an absent name gets the answer of an absent member,
// and anything that may change the table (a store, a removal, an operation in place, a member created
// on read, the missing hook) first makes the copies (Unshare) and then runs the table's operation.
class tLYNArrayObject final : public tLYNCustomObject {
 public:
  tLYNArrayObject() : tLYNCustomObject(3) {}

  void AttachPart(tLYNArrayNI *ni) {
    if (!Part_) Part_ = ni;
  }

  // True while the object can take the class's members as shared ones: it has no members of its own,
  // shares none, has no missing hook and is valid.
  bool CanShareMembers() const { return !Shared_ && Count() == 0 && !GetCallMissing() && !IsInvalidated(); }
  void ShareMembers(tLYNSharedMembers *members) { Shared_ = tLYNRef<tLYNSharedMembers>(members); }

  // Name operations: an item-index name goes to the by-index form.
  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override {
    int32_t index;
    if (LYNParseItemIndexName(membername, index))
      return FuncCallByIndex(flag, index, result, numparams, param, objthis);
    if (Shared_ && membername) {
      if (const tLYNSharedMembers::tMember *m = Shared_->Find(membername, hint))
        return CallValue(flag, Bound(*m), result, numparams, param, objthis);
      if (!GetCallMissing()) return ErrorMemberNotFound;
      Unshare();
    }
    return tLYNCustomObject::FuncCall(flag, membername, hint, result, numparams, param, objthis);
  }
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override {
    int32_t index;
    if (LYNParseItemIndexName(membername, index)) return PropertyGetByIndex(flag, index, result, objthis);
    if (Shared_ && membername) {
      if (const tLYNSharedMembers::tMember *m = Shared_->Find(membername, hint))
        return LYNReadByPropertyRule(flag, Bound(*m), result, objthis);
      if (!(flag & MemberEnsure) && !GetCallMissing()) return ErrorMemberNotFound;
      Unshare();
    }
    return tLYNCustomObject::PropertyGet(flag, membername, hint, result, objthis);
  }
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override {
    int32_t index;
    if (LYNParseItemIndexName(membername, index)) return PropertySetByIndex(flag, index, param, objthis);
    if (Shared_ && membername) Unshare();
    return tLYNCustomObject::PropertySet(flag, membername, hint, param, objthis);
  }
  tLYNError PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                iLYNDispatch2 *objthis) override {
    int32_t index;
    if (membername && LYNParseItemIndexName(membername->Text(), index))
      return PropertySetByIndex(flag, index, param, objthis);
    if (Shared_ && membername) Unshare();
    return tLYNCustomObject::PropertySetByString(flag, membername, param, objthis);
  }
  tLYNError MemberCount(int32_t *result, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override {
    const tLYNError er = tLYNCustomObject::MemberCount(result, membername, hint, objthis);
    if (LYNSucceeded(er) && Shared_) *result += Shared_->Count();
    return er;
  }
  tLYNError EnumerateMembers(uint32_t, tLYNVariantClosure *, iLYNDispatch2 *) override { return ErrorNotImplemented; }
  tLYNError RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override {
    int32_t index;
    if (LYNParseItemIndexName(membername, index)) return RemoveMemberByIndex(flag, index, objthis);
    if (Shared_ && membername) Unshare();
    return tLYNCustomObject::RemoveMember(flag, membername, hint, objthis);
  }
  tLYNError Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override {
    int32_t index;
    if (LYNParseItemIndexName(membername, index)) return InvalidateByIndex(flag, index, objthis);
    if (Shared_ && membername) {
      if (const tLYNSharedMembers::tMember *m = Shared_->Find(membername, hint))
        return InvalidateValue(flag, Bound(*m), objthis);
      if (!GetCallMissing()) return ErrorMemberNotFound;
      Unshare();
    }
    return tLYNCustomObject::Invalidate(flag, membername, hint, objthis);
  }
  tLYNError IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override {
    int32_t index;
    if (LYNParseItemIndexName(membername, index)) return IsValidByIndex(flag, index, objthis);
    if (Shared_ && membername) {
      const tLYNSharedMembers::tMember *m = Shared_->Find(membername, hint);
      return m ? IsValidValue(flag, Bound(*m), objthis) : ErrorMemberNotFound;
    }
    return tLYNCustomObject::IsValid(flag, membername, hint, objthis);
  }
  tLYNError CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 **result,
                           int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override {
    int32_t index;
    if (LYNParseItemIndexName(membername, index))
      return CreateInstanceByIndex(flag, index, result, numparams, param, objthis);
    if (Shared_ && membername) {
      const tLYNSharedMembers::tMember *m = Shared_->Find(membername, hint);
      return m ? CreateFromValue(flag, Bound(*m), result, numparams, param, objthis) : ErrorMemberNotFound;
    }
    return tLYNCustomObject::CreateInstance(flag, membername, hint, result, numparams, param, objthis);
  }
  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override {
    int32_t index;
    if (LYNParseItemIndexName(membername, index)) return IsInstanceOfByIndex(flag, index, classname, objthis);
    if (Shared_ && membername) {
      const tLYNSharedMembers::tMember *m = Shared_->Find(membername, hint);
      return m ? IsInstanceOfValue(flag, Bound(*m), classname, objthis) : ErrorMemberNotFound;
    }
    return tLYNCustomObject::IsInstanceOf(flag, membername, hint, classname, objthis);
  }
  tLYNError ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                           const tLYNVariant *param, iLYNDispatch2 *objthis) override {
    int32_t index;
    if (LYNParseItemIndexName(membername, index)) return ApplyOperationByIndex(flag, index, result, param, objthis);
    if (Shared_ && membername) Unshare();
    return tLYNCustomObject::ApplyOperation(flag, membername, hint, result, param, objthis);
  }
  tLYNError ClassInfo(int32_t command, int32_t num, tLYNVariant *value) override {
    // A missing hook runs for absent members only, which the shortcuts above do not judge.
    if (command == ClassInfoSetMissingName && Shared_) Unshare();
    return tLYNCustomObject::ClassInfo(command, num, value);
  }
  void ClearAllMembers() override {
    // The shared members go with the object's own ones; their values are released after the table is
    // empty, as those of the own members are.
    const tLYNRef<tLYNSharedMembers> shared = std::move(Shared_);
    tLYNCustomObject::ClearAllMembers();
  }

  // By-index operations.
  tLYNError PropertyGetByIndex(uint32_t flag, int32_t num, tLYNVariant *result, iLYNDispatch2 *objthis) override {
    tLYNError er;
    tLYNArrayNI *ni = Items(er);
    if (!ni) return er;
    const int64_t i = Adjust(num, ni);
    if (i < 0 || static_cast<size_t>(i) >= ni->Count()) {
      if (flag & MemberMustExist) return ErrorMemberNotFound;
      if (!result) return ErrorInvalidParameter;
      result->Clear();
      return ResultOk;
    }
    return LYNReadByPropertyRule(flag, (*ni)[static_cast<size_t>(i)], result, objthis);
  }

  tLYNError PropertySetByIndex(uint32_t flag, int32_t num, const tLYNVariant *param, iLYNDispatch2 *objthis) override {
    tLYNError er;
    tLYNArrayNI *ni = Items(er);
    if (!ni) return er;
    const int64_t i = Adjust(num, ni);
    if (i < 0) return ErrorMemberNotFound;
    const size_t at = static_cast<size_t>(i);
    if (at >= ni->Count()) {
      if (flag & MemberMustExist) return ErrorMemberNotFound;
      if (!param) return ErrorInvalidParameter;
      const tLYNVariant value(*param);  // a value inside the items would not survive the growth
      ni->Resize(at + 1);
      ni->Set(at, value);
      return ResultOk;
    }
    if (!(*ni)[at].IsObject()) {
      if (!param) return ErrorInvalidParameter;
      ni->Set(at, *param);
      return ResultOk;
    }
    if (LYNWriteThroughProperty(flag, (*ni)[at], param, objthis, er)) return er;
    if (!param) return ErrorInvalidParameter;
    if (!ni->IsValid()) return ErrorInvalidObject;  // the setter may have changed the items
    const tLYNVariant value(*param);
    if (at >= ni->Count()) ni->Resize(at + 1);
    ni->Set(at, value);
    return ResultOk;
  }

  tLYNError FuncCallByIndex(uint32_t flag, int32_t num, tLYNVariant *result, int32_t numparams, tLYNVariant **param,
                            iLYNDispatch2 *objthis) override {
    tLYNVariant value;
    const tLYNError er = Fetch(flag, num, value);
    if (LYNFailed(er)) return er;
    return CallValue(flag, value, result, numparams, param, objthis);
  }

  tLYNError RemoveMemberByIndex(uint32_t, int32_t num, iLYNDispatch2 *) override {
    tLYNError er;
    tLYNArrayNI *ni = Items(er);
    if (!ni) return er;
    const int64_t i = Adjust(num, ni);
    if (i < 0 || static_cast<size_t>(i) >= ni->Count()) return ErrorMemberNotFound;
    ni->Erase(static_cast<size_t>(i), static_cast<size_t>(i) + 1);
    return ResultOk;
  }

  tLYNError InvalidateByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) override {
    tLYNVariant value;
    const tLYNError er = Fetch(flag, num, value);
    if (LYNFailed(er)) return er;
    return InvalidateValue(flag, value, objthis);
  }

  tLYNError IsValidByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) override {
    tLYNVariant value;
    const tLYNError er = Fetch(flag, num, value);
    if (LYNFailed(er)) return er;
    return IsValidValue(flag, value, objthis);
  }

  tLYNError CreateInstanceByIndex(uint32_t flag, int32_t num, iLYNDispatch2 **result, int32_t numparams,
                                  tLYNVariant **param, iLYNDispatch2 *objthis) override {
    tLYNVariant value;
    const tLYNError er = Fetch(flag, num, value);
    if (LYNFailed(er)) return er;
    return CreateFromValue(flag, value, result, numparams, param, objthis);
  }

  tLYNError IsInstanceOfByIndex(uint32_t flag, int32_t num, const tLYNChar *classname,
                                iLYNDispatch2 *objthis) override {
    tLYNVariant value;
    const tLYNError er = Fetch(flag, num, value);
    if (LYNFailed(er)) return er;
    return IsInstanceOfValue(flag, value, classname, objthis);
  }

  tLYNError ApplyOperationByIndex(uint32_t flag, int32_t num, tLYNVariant *result, const tLYNVariant *param,
                                  iLYNDispatch2 *objthis) override {
    tLYNError er;
    tLYNArrayNI *ni = Items(er);
    if (!ni) return er;
    er = LYNCheckOperationArgs(flag, param);
    if (LYNFailed(er)) return er;
    const uint32_t op = flag & OperationMask;
    const int64_t i = Adjust(num, ni);
    if (i < 0) return ErrorMemberNotFound;
    const size_t at = static_cast<size_t>(i);
    tLYNVariant paramCopy;
    if (at >= ni->Count()) {
      if (flag & MemberMustExist) return ErrorMemberNotFound;
      if (param) {  // a value inside the items would not survive the growth
        paramCopy = *param;
        param = &paramCopy;
      }
      ni->Resize(at + 1);
    }
    if ((*ni)[at].IsObject()) return ApplyToObjectItem(ni, op, at, result, param, objthis);
    // A plain value changes in place (no object is released on the way, so no script code runs);
    // a self-closure it may turn into gives up its reference.
    tLYNVariant &slot = ni->ItemsForPermutation()[at];
    LYNDoVariantOperation(op, slot, param);
    LYNSelfClosureStored(ni->GetOwner(), slot);
    if (result) *result = slot;
    return ResultOk;
  }

  tLYNError NativeInstanceAccess(int32_t command, int32_t classid, iLYNNativeInstance **pointer) override {
    if (command == NativeInstanceGet && Part_ && pointer && classid == gArrayClassID) {
      *pointer = Part_;
      return ResultOk;
    }
    return tLYNCustomObject::NativeInstanceAccess(command, classid, pointer);
  }

 private:
  // The part, or null with the code of the failure (invalidated object, no Array part).
  tLYNArrayNI *Items(tLYNError &er) {
    if (IsInvalidated()) {
      er = ErrorInvalidObject;
      return nullptr;
    }
    if (!Part_) {
      er = ErrorNativeClassCrash;
      return nullptr;
    }
    if (!Part_->IsValid()) {
      er = ErrorInvalidObject;
      return nullptr;
    }
    return Part_;
  }

  static int64_t Adjust(int32_t num, const tLYNArrayNI *ni) {
    int64_t i = num;
    if (i < 0) i += static_cast<int64_t>(ni->Count());
    return i;
  }

  // A copy of the item (void when out of range; ErrorMemberNotFound there with MemberMustExist).
  tLYNError Fetch(uint32_t flag, int32_t num, tLYNVariant &value) {
    tLYNError er;
    tLYNArrayNI *ni = Items(er);
    if (!ni) return er;
    const int64_t i = Adjust(num, ni);
    if (i < 0 || static_cast<size_t>(i) >= ni->Count()) return (flag & MemberMustExist) ? ErrorMemberNotFound : ResultOk;
    value = (*ni)[static_cast<size_t>(i)];
    return ResultOk;
  }

  static tLYNError ApplyToObjectItem(tLYNArrayNI *ni, uint32_t op, size_t at, tLYNVariant *result,
                                     const tLYNVariant *param, iLYNDispatch2 *objthis) {
    tLYNVariant value((*ni)[at]);
    tLYNError er;
    if (LYNOperateThroughProperty(op, value, result, param, objthis, er)) return er;
    if (value.RawObject()) {
      if (!ni->IsValid()) return ErrorInvalidObject;  // the getter may have changed the items
      if (at >= ni->Count()) ni->Resize(at + 1);
      value = (*ni)[at];
    }
    // A plain object value: the operation works on a copy that is then stored (self-closure rule).
    LYNDoVariantOperation(op, value, param);
    if (at >= ni->Count()) ni->Resize(at + 1);
    ni->Set(at, value);
    if (result) *result = std::move(value);
    return ResultOk;
  }

  // The shared member bound to this object.
  tLYNVariant Bound(const tLYNSharedMembers::tMember &m) { return tLYNSharedMembers::Bound(m.Value, this); }

  // Makes the copies the class would have given the object, in the class's order and with the class's
  // flags, and stops sharing. On failure the object keeps sharing and has no own members.
  void Unshare() {
    const tLYNRef<tLYNSharedMembers> shared = std::move(Shared_);
    try {
      for (const tLYNSharedMembers::tMember &m : shared->Members()) {
        const tLYNVariant value = Bound(m);
        RaiseFromResultCode(tLYNCustomObject::PropertySetByString(m.Flags | MemberEnsure | IgnoreProperty,
                                                                  m.Name.Body(), &value, this),
                            m.Name.c_str());
      }
    } catch (...) {
      tLYNCustomObject::ClearAllMembers();
      Shared_ = shared;
      throw;
    }
  }

  tLYNArrayNI *Part_ = nullptr;
  tLYNRef<tLYNSharedMembers> Shared_;
};

// ---------------------------------------------------------------------------------------------------
// The class object

class tLYNArrayClass final : public tLYNNativeClass {
 public:
  tLYNArrayClass() : tLYNNativeClass(u"Array") {
    gArrayClassID = ClassID_;
    LYNRegisterArrayMembers(this);
  }

  // Null name: after the framework has given the instance its part and members, the part learns its
  // owner, and an Array object its part. A new Array object shares the class's members instead of
  // receiving copies (see tLYNArrayObject).
  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override {
    if (membername || !objthis)
      return tLYNNativeClass::FuncCall(flag, membername, hint, result, numparams, param, objthis);
    auto *array = dynamic_cast<tLYNArrayObject *>(objthis);
    struct tAttach {
      iLYNDispatch2 *Target;
      tLYNArrayObject *Array;
      int32_t ClassID;
      ~tAttach() {
        iLYNNativeInstance *part = nullptr;
        if (LYNFailed(Target->NativeInstanceAccess(NativeInstanceGet, ClassID, &part)) || !part) return;
        auto *ni = static_cast<tLYNArrayNI *>(part);
        ni->SetOwner(Target);
        if (Array) Array->AttachPart(ni);
      }
    } attach{objthis, array, ClassID_};
    if (!array || !array->CanShareMembers() || IsInvalidated())
      return tLYNNativeClass::FuncCall(flag, membername, hint, result, numparams, param, objthis);
    tLYNSharedMembers *shared = SharedMembers();
    if (!shared) return tLYNNativeClass::FuncCall(flag, membername, hint, result, numparams, param, objthis);
    const tLYNError er = GiveClassNameAndPart(objthis);
    if (LYNFailed(er)) return er;
    array->ShareMembers(shared);
    return ResultOk;
  }

  // Every change of the class's own members ends the sharing of the members as they were: instances
  // made afterwards copy or share the new state, those made before keep what they received.
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override {
    if (flag & MemberEnsure) Shared_ = nullptr;
    return tLYNNativeClass::PropertyGet(flag, membername, hint, result, objthis);
  }
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override {
    Shared_ = nullptr;
    return tLYNNativeClass::PropertySet(flag, membername, hint, param, objthis);
  }
  tLYNError PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                iLYNDispatch2 *objthis) override {
    Shared_ = nullptr;
    return tLYNNativeClass::PropertySetByString(flag, membername, param, objthis);
  }
  tLYNError RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override {
    Shared_ = nullptr;
    return tLYNNativeClass::RemoveMember(flag, membername, hint, objthis);
  }
  tLYNError ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                           const tLYNVariant *param, iLYNDispatch2 *objthis) override {
    Shared_ = nullptr;
    return tLYNNativeClass::ApplyOperation(flag, membername, hint, result, param, objthis);
  }
  tLYNError ClassInfo(int32_t command, int32_t num, tLYNVariant *value) override {
    if (command == ClassInfoSetMissingName) Shared_ = nullptr;  // the missing method may add members
    return tLYNNativeClass::ClassInfo(command, num, value);
  }
  void ClearAllMembers() override {
    Shared_ = nullptr;
    tLYNNativeClass::ClearAllMembers();
  }

  iLYNNativeInstance *MakeNativePart() override { return new tLYNArrayNI(); }
  iLYNDispatch2 *MakeInstanceObject() override { return new tLYNArrayObject(); }

 private:
  // The members a new instance receives, collected by the same enumeration that copying runs; null when
  // they cannot be shared (a member named like an item index would be stored as an item).
  tLYNSharedMembers *SharedMembers() {
    if (Shared_) return Shared_.Get();
    // Hidden members are copied too: the collector sees every member, as the copier does.
    class tCollector final : public tLYNMemberCallback {
     public:
      tCollector() : tLYNMemberCallback(EveryMember) {}
      tLYNRef<tLYNSharedMembers> Members = tLYNRef<tLYNSharedMembers>::Adopt(new tLYNSharedMembers());
      bool Shareable = true;

     private:
      void Member(const tLYNVariant &name, uint32_t flags, const tLYNVariant &value) override {
        if (flags & StaticMember) return;
        const tLYNString text = name.AsString();
        int32_t index;
        if (LYNParseItemIndexName(text.c_str(), index)) Shareable = false;
        Members->Add(text, flags, value);
      }
    } collector;
    if (LYNFailed(collector.Enumerate(this)) || !collector.Shareable) return nullptr;
    collector.Members->Seal();
    Shared_ = std::move(collector.Members);
    return Shared_.Get();
  }

  tLYNRef<tLYNSharedMembers> Shared_;
};

// The class object behind LYNCreateArrayObject: made on first use, kept for the life of the process.
tLYNArrayClass *SharedArrayClass() {
  static tLYNArrayClass *const cls = new tLYNArrayClass();
  return cls;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Helpers for native code

tLYNArrayNI *LYNGetArrayNI(iLYNDispatch2 *obj) {
  if (!obj) return nullptr;
  return LYNGetNativeInstance<tLYNArrayNI>(obj, LYNGetArrayClassID());
}

const tLYNArrayItems *LYNGetArrayItems(iLYNDispatch2 *obj) {
  tLYNArrayNI *ni = LYNGetArrayNI(obj);
  return ni ? &ni->Items() : nullptr;
}

tLYNArrayNI *LYNRequireArrayNI(iLYNDispatch2 *obj) {
  tLYNArrayNI *ni = LYNGetArrayNI(obj);
  if (!ni) RaiseError(LYNMsg::LYNSpecifyArray.Text());
  return ni;
}

iLYNDispatch2 *LYNCreateArrayObject(iLYNDispatch2 **classout) {
  tLYNArrayClass *cls = SharedArrayClass();
  iLYNDispatch2 *obj = nullptr;
  RaiseFromResultCode(cls->CreateInstance(0, nullptr, nullptr, &obj, 0, nullptr, cls), u"Array");
  if (!obj) LYNThrowNullAccess();
  if (classout) *classout = tLYNObjectRef(cls).Detach();  // the caller's own reference
  return obj;
}

int32_t LYNGetArrayElementCount(iLYNDispatch2 *dsp) {
  const size_t n = LYNRequireArrayNI(dsp)->Count();
  return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

int32_t LYNCopyArrayElementTo(iLYNDispatch2 *dsp, tLYNVariant *dest, uint32_t start, int32_t count) {
  const tLYNArrayItems &items = LYNRequireArrayNI(dsp)->Items();
  if (start >= items.size()) return 0;
  size_t n = items.size() - start;
  if (count >= 0 && static_cast<size_t>(count) < n) n = static_cast<size_t>(count);
  if (n > static_cast<size_t>(INT32_MAX)) n = INT32_MAX;
  for (size_t i = 0; i < n; ++i) dest[i] = items[start + i];
  return static_cast<int32_t>(n);
}

tLYNVariant LYNCreateArrayValue() {
  iLYNDispatch2 *obj = LYNCreateArrayObject();
  return tLYNVariant::Adopt(obj, obj);
}

iLYNDispatch2 *LYNCreateArrayClass() { return new tLYNArrayClass(); }
