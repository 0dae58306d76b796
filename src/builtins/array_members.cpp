// The script-visible members of the Array class. The methods run through the binder
// (LYNBind::NativeMethod), which finds the Array part of the context object first and then checks the
// argument count of the method's shape.
#include "builtins/array_members.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "builtins/array_class.h"
#include "builtins/array_sort.h"
#include "builtins/array_text.h"
#include "builtins/member_callback.h"
#include "builtins/octet_pack.h"
#include "builtins/struct_copy.h"
#include "builtins/struct_save.h"
#include "engine/console_output.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/ref.h"
#include "engine/storage_hooks.h"
#include "host/simple_binder.h"

namespace {

// An index argument as a signed 32-bit value (larger magnitudes are saturated).
int64_t IndexArgument(const tLYNVariant &v) {
  const int64_t i = v.AsInteger();
  return std::clamp<int64_t>(i, INT32_MIN, INT32_MAX);
}

// The native part of a method's context object, with the checks every method makes first.
inline tLYNArrayNI *PartOf(iLYNDispatch2 *objthis, tLYNError &er) {
  tLYNArrayNI *ni = LYNGetNativeInstance<tLYNArrayNI>(objthis, LYNGetArrayClassID());
  if (!ni) {
    er = ErrorNativeClassCrash;
    return nullptr;
  }
  if (!ni->IsValid()) {
    er = ErrorInvalidObject;
    return nullptr;
  }
  return ni;
}

[[noreturn]] void RaiseRange() { RaiseError(LYNMsg::LYNRangeError.Text()); }

// ---------------------------------------------------------------------------------------------------
// Member-enumeration callback of `assign` for objects that are not Arrays: appends name, value for
// every member that is not hidden. Lives on the stack of one call.

class tDictionaryEnumCallback final : public tLYNMemberCallback {
 public:
  explicit tDictionaryEnumCallback(tLYNArrayNI *target) : Target_(target) {}

 protected:
  void Member(const tLYNVariant &name, uint32_t, const tLYNVariant &value) override {
    if (!Target_->IsValid()) return;
    Target_->Add(name);
    Target_->Add(value);
  }

 private:
  tLYNArrayNI *Target_;
};

// ---------------------------------------------------------------------------------------------------
// Script-visible members

// The object an Array method runs on: the part and the object the method was called on.
class tArrayCall {
 public:
  static tArrayCall FromContext(iLYNDispatch2 *objthis, tLYNError &er) { return tArrayCall(PartOf(objthis, er), objthis); }
  explicit operator bool() const { return NI_ != nullptr; }

  tLYNResult<tLYNVariant> Load(const tLYNVariant &storage, std::optional<tLYNVariant> mode) {
    const tLYNString name = storage.AsString();
    const tLYNString modetext = ModeText(mode);
    const tLYNTextReadStreamHook open = LYNStorageHooks().OpenTextRead;
    if (!open) return tLYNFailure{ErrorNotImplemented};
    const std::unique_ptr<iLYNTextReadStream> stream(open(name, modetext));
    if (!stream) RaiseError(LYNMsg::LYNReadError.Text());
    NI_->Clear();
    if (!NI_->IsValid()) return tLYNFailure{ErrorInvalidObject};
    LYNArrayLoadLines(*NI_, *stream);
    return Self();
  }

  tLYNResult<tLYNVariant> Save(const tLYNVariant &storage, std::optional<tLYNVariant> mode) {
    const tLYNString name = storage.AsString();
    const tLYNString modetext = ModeText(mode);
    const tLYNTextWriteStreamHook open = LYNStorageHooks().OpenTextWrite;
    if (!open) return tLYNFailure{ErrorNotImplemented};
    const std::unique_ptr<iLYNTextWriteStream> stream(open(name, modetext));
    if (!stream) RaiseError(LYNMsg::LYNWriteError.Text());
    const tLYNString lineEnding = LYNGetLineEnding();
    LYNArrayWriteLines(NI_->Items(), *stream, lineEnding.View());
    stream->Commit();  // a file that could not be stored completely is an error, not a success
    return Self();
  }

  tLYNVariant SaveStruct(const tLYNVariant &storage, std::optional<tLYNVariant> mode) {
    const tLYNString name = storage.AsString();
    const tLYNString modetext = ModeText(mode);
    const tLYNObjectRef hold(Self_);
    LYNSaveStructToStorage(Self_, *NI_, name, modetext);
    return Self();
  }

  tLYNResult<tLYNVariant> Split(const tLYNVariant &delimiters, const tLYNVariant &text,
                                std::optional<tLYNVariant> reserved, std::optional<bool> purgeEmpty) {
    const tLYNObjectRef hold(Self_);
    NI_->Clear();
    if (!NI_->IsValid()) return tLYNFailure{ErrorInvalidObject};
    const bool purge = purgeEmpty.value_or(false);
    if (delimiters.IsObject() && delimiters.RawObject()) {
      // A RegExp (or anything with a "split" member) fills this array itself.
      const tLYNVariant splitter(delimiters);
      const tLYNVariantClosure &c = splitter.RawClosure();
      tLYNVariant textarg(text);
      tLYNVariant none;
      tLYNVariant purgeflag(int64_t{purge ? 1 : 0});
      tLYNVariant target(Self());
      tLYNVariant *args[4] = {&textarg, &none, &purgeflag, &target};
      static uint32_t hint = 0;
      const tLYNError er = c.Object->FuncCall(0, u"split", &hint, nullptr, 4, args, c.SelectThis(c.Object));
      if (LYNSucceeded(er)) return Self();
      if (!NI_->IsValid()) return tLYNFailure{ErrorInvalidObject};
      NI_->Clear();  // whatever a failed call left
    }
    const tLYNString delimitertext = delimiters.AsString();
    const tLYNString texttext = text.AsString();
    LYNArrayAppendSplit(*NI_, texttext.View(), delimitertext.View(), purge);
    return Self();
  }

  tLYNString Join(const tLYNVariant &delimiter, std::optional<tLYNVariant> reserved, std::optional<bool> purgeEmpty) {
    const tLYNString text = delimiter.AsString();
    return LYNArrayJoinItems(NI_->Items(), text.View(), purgeEmpty.value_or(false));
  }

  void Sort(std::optional<tLYNVariant> mode, std::optional<bool> stable) {
    const bool isstable = stable.value_or(false);
    if (mode && mode->IsObject()) {
      // The comparison function runs script code: it sorts a copy of the items, which then replaces them,
      // so nothing the function does to this array can disturb the sort.
      const tLYNVariantClosure &c = mode->RawClosure();
      if (!c.Object) LYNThrowNullAccess();
      const tLYNObjectRef hold(Self_);
      tLYNArrayNI::tItems copy(NI_->Items());
      LYNArraySortItemsByFunction(copy.data(), copy.size(), c.Object, c.ObjThis ? c.ObjThis : c.Object, isstable);
      if (NI_->IsValid()) NI_->Replace(std::move(copy));
      return;
    }
    const tLYNArraySortMode order = mode ? LYNArraySortModeOf(*mode) : tLYNArraySortMode::NormalAscending;
    tLYNArrayNI::tItems &items = NI_->ItemsForPermutation();
    LYNArraySortItems(items.data(), items.size(), order, isstable);
  }

  void Reverse() { NI_->Reverse(); }

  tLYNResult<void> Assign(const tLYNVariant &from) {
    const tLYNVariant source(from);  // keeps the source alive
    NI_->Clear();
    iLYNDispatch2 *src = SourceObject(source);
    if (!NI_->IsValid()) return tLYNFailure{ErrorInvalidObject};
    if (tLYNArrayNI *items = LYNGetArrayNI(src)) {
      if (items != NI_) NI_->Replace(tLYNArrayNI::tItems(items->Items()));
      return {};
    }
    tDictionaryEnumCallback(NI_).Enumerate(src);
    return {};
  }

  tLYNResult<void> AssignStruct(const tLYNVariant &from) {
    const tLYNVariant source(from);
    NI_->Clear();
    iLYNDispatch2 *src = SourceObject(source);
    if (!NI_->IsValid()) return tLYNFailure{ErrorInvalidObject};
    tLYNStructCopyStack stack;
    LYNArrayAssignStructure(NI_, src, stack);
    return {};
  }

  void Clear() { NI_->Clear(); }

  void Erase(int64_t index) {
    int64_t i = std::clamp<int64_t>(index, INT32_MIN, INT32_MAX);  // a signed 32-bit index
    if (i < 0) i += static_cast<int64_t>(NI_->Count());
    if (i < 0 || static_cast<size_t>(i) >= NI_->Count()) RaiseRange();
    NI_->Erase(static_cast<size_t>(i), static_cast<size_t>(i) + 1);
  }

  int64_t Remove(const tLYNVariant &value, std::optional<bool> all) {
    const bool every = all.value_or(true);
    const tLYNVariant copy(value);
    return static_cast<int64_t>(NI_->Remove(copy, every));
  }

  void Insert(int64_t index, const tLYNVariant &value) {
    int64_t i = std::clamp<int64_t>(index, INT32_MIN, INT32_MAX);  // a signed 32-bit index
    if (i < 0) i += static_cast<int64_t>(NI_->Count());
    if (i < 0 || static_cast<size_t>(i) > NI_->Count()) RaiseRange();
    NI_->Insert(static_cast<size_t>(i), value);
  }

  int64_t Add(const tLYNVariant &value) {
    NI_->Add(value);
    return static_cast<int64_t>(NI_->Count()) - 1;
  }

  tLYNVariant Pop() { return NI_->Count() == 0 ? tLYNVariant() : NI_->Take(NI_->Count() - 1); }
  tLYNVariant Shift() { return NI_->Count() == 0 ? tLYNVariant() : NI_->Take(0); }

  tLYNError Unshift(tLYNVariant *result, int32_t count, tLYNVariant **values) {
    if (count > 0) NI_->Insert(0, values, static_cast<size_t>(count));
    if (result) *result = tLYNVariant(static_cast<int64_t>(NI_->Count()));
    return ResultOk;
  }

  // Raw: nothing is searched (and the start is not converted) when the caller asks for no result.
  tLYNError Find(tLYNVariant *result, tLYNVariant *value, int32_t count, tLYNVariant **rest) {
    if (!result) return ResultOk;
    const int64_t items = static_cast<int64_t>(NI_->Count());
    int64_t start = count >= 1 ? IndexArgument(*rest[0]) : 0;
    if (start < 0) start += items;
    if (start < 0) start = 0;
    const tLYNArrayNI::tItems &list = NI_->Items();
    for (int64_t i = start; i < items; ++i) {
      if (list[static_cast<size_t>(i)].DiscernCompare(*value)) {
        *result = tLYNVariant(i);
        return ResultOk;
      }
    }
    *result = tLYNVariant(int64_t{-1});
    return ResultOk;
  }

  // Raw: nothing is converted (no script code runs) when the caller asks for no result.
  tLYNError Pack(tLYNVariant *result, tLYNVariant *templ) {
    if (!templ->IsString()) return ErrorInvalidParameter;
    if (!result) return ResultOk;
    // A copy: converting an item to text may run script code that changes the array.
    const tLYNArrayItems items = NI_->Items();
    const tLYNString text(templ->RawString());
    const std::vector<uint8_t> bytes = LYNPackOctet(text.View(), items.data(), items.size());
    *result = bytes.empty() ? tLYNVariant(static_cast<iLYNDispatch2 *>(nullptr)) : tLYNVariant(bytes.data(), bytes.size());
    return ResultOk;
  }

 private:
  tArrayCall(tLYNArrayNI *ni, iLYNDispatch2 *self) : NI_(ni), Self_(self) {}

  tLYNVariant Self() const { return tLYNVariant(Self_, Self_); }
  static tLYNString ModeText(const std::optional<tLYNVariant> &mode) { return mode ? mode->AsString() : tLYNString(); }

  // The object an assign operation copies from: the context object when the closure has one.
  static iLYNDispatch2 *SourceObject(const tLYNVariant &v) {
    const tLYNVariantClosure c = v.AsObjectClosure();
    iLYNDispatch2 *src = c.ObjThis ? c.ObjThis : c.Object;
    if (!src) LYNThrowNullAccess();
    return src;
  }

  tLYNArrayNI *NI_;
  iLYNDispatch2 *Self_;
};

// `push` takes any number of arguments, so it has no count to check; it is the hot path of building an
// array, and runs without the binder's layers, with the append inlined.
[[gnu::flatten]] tLYNError ArrayPush(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  tLYNError er = ResultOk;
  tLYNArrayNI *ni = PartOf(objthis, er);
  if (!ni) return er;
  if (numparams == 1)
    ni->Add(*param[0]);
  else if (numparams > 1)
    ni->Insert(ni->Count(), param, static_cast<size_t>(numparams));
  if (result) *result = tLYNVariant(static_cast<int64_t>(ni->Count()));
  return ResultOk;
}

tLYNError ArrayConstruct(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  return LYNInitNativeInstance(LYNGetArrayClassID(), numparams, param, objthis);
}

tLYNError ArrayGetCount(tLYNVariant *result, iLYNDispatch2 *objthis) {
  tLYNError er = ResultOk;
  tLYNArrayNI *ni = PartOf(objthis, er);
  if (!ni) return er;
  *result = tLYNVariant(static_cast<int64_t>(ni->Count()));
  return ResultOk;
}

tLYNError ArraySetCount(const tLYNVariant *param, iLYNDispatch2 *objthis) {
  tLYNError er = ResultOk;
  tLYNArrayNI *ni = PartOf(objthis, er);
  if (!ni) return er;
  // A negative count does not fit the vector's size type: the vector raises its length error.
  ni->Resize(static_cast<size_t>(param->AsInteger()));
  return ResultOk;
}

void Method(tLYNNativeClass *cls, const tLYNChar *name, iLYNDispatch2 *method) {
  LYNNativeClassRegisterNCM(cls, name, method, u"Array", nitMethod, 0);
}

}  // namespace

void LYNRegisterArrayMembers(tLYNNativeClass *cls) {
  Method(cls, u"Array", LYNCreateNativeClassConstructor(ArrayConstruct));
  Method(cls, u"load", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Load>));
  Method(cls, u"save", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Save>));
  Method(cls, u"saveStruct", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::SaveStruct>));
  Method(cls, u"split", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Split>));
  Method(cls, u"join", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Join>));
  Method(cls, u"sort", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Sort>));
  Method(cls, u"reverse", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Reverse>));
  Method(cls, u"assign", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Assign>));
  Method(cls, u"assignStruct", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::AssignStruct>));
  Method(cls, u"clear", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Clear>));
  Method(cls, u"erase", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Erase>));
  Method(cls, u"remove", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Remove>));
  Method(cls, u"insert", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Insert>));
  Method(cls, u"add", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Add>));
  Method(cls, u"push", LYNCreateNativeClassMethod(ArrayPush));
  Method(cls, u"pop", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Pop>));
  Method(cls, u"shift", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Shift>));
  Method(cls, u"unshift", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Unshift>));
  Method(cls, u"find", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Find>));
  Method(cls, u"pack", LYNCreateNativeClassMethod(LYNBind::NativeMethod<&tArrayCall::Pack>));
  LYNNativeClassRegisterNCM(cls, u"count", LYNCreateNativeClassProperty(ArrayGetCount, ArraySetCount), u"Array", nitProperty,
                            0);
  LYNNativeClassRegisterNCM(cls, u"length", LYNCreateNativeClassProperty(ArrayGetCount, ArraySetCount), u"Array",
                            nitProperty, 0);
}
