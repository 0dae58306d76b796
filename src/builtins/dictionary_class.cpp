// The Dictionary class: the instance object, the native part, the static methods and the helpers other
// built-ins use to make dictionaries.
#include "builtins/dictionary_class.h"

#include <algorithm>
#include <bit>

#include "builtins/array_class.h"
#include "builtins/member_callback.h"
#include "builtins/struct_binary_writer.h"
#include "builtins/struct_copy.h"
#include "builtins/struct_text_writer.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/property_rule.h"

namespace {

int32_t gDictionaryClassID = -1;

// ---------------------------------------------------------------------------------------------------
// tLYNDictionaryObject

class tLYNDictionaryObject final : public tLYNCustomObject {
 public:
  explicit tLYNDictionaryObject(int hashbits = 3) : tLYNCustomObject(hashbits) {}

  // A member that does not exist reads as void (ErrorMemberNotFound with MemberMustExist).
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override {
    const tLYNError er = tLYNCustomObject::PropertyGet(flag, membername, hint, result, objthis);
    if (!Absent(er, flag, membername, hint)) return er;
    if (!result) return ErrorInvalidParameter;
    result->Clear();
    return ResultOk;
  }

  // Instantiating a member that does not exist answers ErrorInvalidType (ErrorMemberNotFound with
  // MemberMustExist).
  tLYNError CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 **result,
                           int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override {
    const tLYNError er = tLYNCustomObject::CreateInstance(flag, membername, hint, result, numparams, param, objthis);
    return Absent(er, flag, membername, hint) ? ErrorInvalidType : er;
  }

  // An operation on a member that does not exist creates it (void) first.
  tLYNError ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                           const tLYNVariant *param, iLYNDispatch2 *objthis) override {
    if (GetCallMissing() && !(flag & MemberMustExist) && membername && !IsInvalidated() && !Find(membername, hint)) {
      // The missing method sees the creation first, as the member's store.
      const tLYNError er = Create(flag, membername, hint, param, objthis);
      if (LYNFailed(er)) return er;
      return tLYNCustomObject::ApplyOperation(flag, membername, hint, result, param, objthis);
    }
    // Without a missing method the usual answer for a missing member is ErrorMemberNotFound: the member
    // is made then, which spares a search for every member that exists.
    tLYNError er = tLYNCustomObject::ApplyOperation(flag, membername, hint, result, param, objthis);
    if (!Absent(er, flag, membername, hint)) return er;
    er = Create(flag, membername, hint, param, objthis);
    if (LYNFailed(er)) return er;
    return tLYNCustomObject::ApplyOperation(flag, membername, hint, result, param, objthis);
  }

 private:
  // True when a failure means the member does not exist (rather than coming from a property object it holds).
  bool Absent(tLYNError er, uint32_t flag, const tLYNChar *membername, uint32_t *hint) {
    return er == ErrorMemberNotFound && !(flag & MemberMustExist) && membername && !Find(membername, hint);
  }

  tLYNError Create(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                   iLYNDispatch2 *objthis) {
    const tLYNError er = LYNCheckOperationArgs(flag, param);
    if (LYNFailed(er)) return er;
    const tLYNVariant nothing;
    return PropertySet(MemberEnsure, membername, hint, &nothing, objthis);
  }
};

// ---------------------------------------------------------------------------------------------------
// Static methods. Each works on the dictionary of its context object.

tLYNDictionaryNI *PartOf(iLYNDispatch2 *objthis, tLYNError &er) {
  tLYNDictionaryNI *ni = LYNGetNativeInstance<tLYNDictionaryNI>(objthis, LYNGetDictionaryClassID());
  if (!ni) {
    er = ErrorNativeClassCrash;
    return nullptr;
  }
  if (!ni->GetOwner()) {
    er = ErrorInvalidObject;
    return nullptr;
  }
  return ni;
}

#define LYN_DICTIONARY_PART(ni)                 \
  tLYNError partError = ResultOk;               \
  tLYNDictionaryNI *ni = PartOf(objthis, partError); \
  if (!ni) return partError

// The object a copy takes its members from: the context object when the closure has one.
iLYNDispatch2 *SourceObject(const tLYNVariant &v) {
  const tLYNVariantClosure c = v.AsObjectClosure();
  iLYNDispatch2 *src = c.ObjThis ? c.ObjThis : c.Object;
  if (!src) LYNThrowNullAccess();
  return src;
}

inline uint32_t *HintOf(const tLYNString &s) { return s.Body() ? &s.Body()->Hint : nullptr; }

void Reserve(iLYNDispatch2 *dictionary, uint64_t entries) {
  if (auto *table = dynamic_cast<tLYNCustomObject *>(dictionary))
    table->ReserveMembers(static_cast<uint32_t>(std::min<uint64_t>(entries, INT32_MAX)));
}

// Copies every visible member of the source with its flags.
class tAssignCallback final : public tLYNMemberCallback {
 public:
  explicit tAssignCallback(iLYNDispatch2 *target) : Target_(target) {}

 protected:
  void Member(const tLYNVariant &name, uint32_t flags, const tLYNVariant &value) override {
    const uint32_t store = flags | MemberEnsure | IgnoreProperty;
    tLYNVariantString *body = name.IsString() ? name.RawString() : nullptr;
    const tLYNString text(body);
    RaiseFromResultCode(LYNStoreMember(Target_, store, body, text.c_str(), nullptr, value, Target_),
                        body ? body->Text() : nullptr);
  }

 private:
  iLYNDispatch2 *Target_;
};

tLYNError Nothing(tLYNVariant *, int32_t, tLYNVariant **, iLYNDispatch2 *) { return ResultOk; }

tLYNError DictionaryConstruct(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  return LYNInitNativeInstance(LYNGetDictionaryClassID(), numparams, param, objthis);
}

// load and save: a dictionary has nothing to read or write by itself; they only check it.
tLYNError DictionaryCheck(tLYNVariant *, int32_t, tLYNVariant **, iLYNDispatch2 *objthis) {
  LYN_DICTIONARY_PART(ni);
  return ResultOk;
}

tLYNError DictionarySaveStruct(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_DICTIONARY_PART(ni);
  if (numparams < 1) return ErrorBadParameterCount;
  const tLYNString storage = param[0]->AsString();
  const tLYNString mode = numparams >= 2 && !param[1]->IsVoid() ? param[1]->AsString() : tLYNString();
  const tLYNVariant self(objthis, objthis);  // the dictionary lives until the tree is written
  LYNSaveStructToStorage(ni->GetOwner(), *ni, storage, mode);
  if (result) *result = self;
  return ResultOk;
}

tLYNError DictionaryAssign(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_DICTIONARY_PART(ni);
  if (numparams < 1) return ErrorBadParameterCount;
  const tLYNVariant source(*param[0]);  // keeps the source alive
  iLYNDispatch2 *src = SourceObject(source);
  const bool clear = numparams >= 2 && !param[1]->IsVoid() ? static_cast<bool>(*param[1]) : true;
  iLYNDispatch2 *target = ni->GetOwner();
  const tLYNVariant keep(target, nullptr);
  if (clear) LYNClearDictionary(target);
  int32_t existing = 0;
  target->MemberCount(&existing, nullptr, nullptr, target);
  if (const tLYNArrayNI *pairs = LYNGetArrayNI(src)) {
    // Items 2k and 2k+1 are a name and its value; a last item without partner is left out. The items
    // are copied first: the stores must not depend on the source staying put.
    const tLYNArrayItems items(pairs->Items());
    Reserve(target, static_cast<uint64_t>(existing) + items.size() / 2);
    for (size_t k = 0; k + 1 < items.size(); k += 2) {
      const tLYNString name = items[k].AsString();
      RaiseFromResultCode(target->PropertySet(MemberEnsure, name.c_str(), HintOf(name), &items[k + 1], target),
                          name.c_str());
    }
    return ResultOk;
  }
  int32_t incoming = 0;
  if (LYNFailed(src->MemberCount(&incoming, nullptr, nullptr, src))) incoming = 0;
  Reserve(target, static_cast<uint64_t>(existing) + static_cast<uint64_t>(std::max(incoming, 0)));
  tAssignCallback copier(target);
  copier.Enumerate(src);
  return ResultOk;
}

tLYNError DictionaryAssignStruct(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  LYN_DICTIONARY_PART(ni);
  if (numparams < 1) return ErrorBadParameterCount;
  const tLYNVariant source(*param[0]);
  iLYNDispatch2 *src = SourceObject(source);
  iLYNDispatch2 *target = ni->GetOwner();
  const tLYNVariant keep(target, nullptr);
  tLYNStructCopyStack stack;
  LYNDictionaryAssignStructure(target, src, stack);
  return ResultOk;
}

tLYNError DictionaryClear(tLYNVariant *, int32_t, tLYNVariant **, iLYNDispatch2 *objthis) {
  LYN_DICTIONARY_PART(ni);
  iLYNDispatch2 *target = ni->GetOwner();
  const tLYNVariant keep(target, nullptr);
  LYNClearDictionary(target);
  return ResultOk;
}

#undef LYN_DICTIONARY_PART

// ---------------------------------------------------------------------------------------------------
// The class object

class tLYNDictionaryClass final : public tLYNNativeClass {
 public:
  tLYNDictionaryClass() : tLYNNativeClass(u"Dictionary") {
    gDictionaryClassID = ClassID_;
    Static(u"finalize", LYNCreateNativeClassMethod(Nothing));  // replaces the framework's, as a static member
    Static(u"Dictionary", LYNCreateNativeClassConstructor(DictionaryConstruct));
    Static(u"load", LYNCreateNativeClassMethod(DictionaryCheck));
    Static(u"save", LYNCreateNativeClassMethod(DictionaryCheck));
    Static(u"saveStruct", LYNCreateNativeClassMethod(DictionarySaveStruct));
    Static(u"assign", LYNCreateNativeClassMethod(DictionaryAssign));
    Static(u"assignStruct", LYNCreateNativeClassMethod(DictionaryAssignStruct));
    Static(u"clear", LYNCreateNativeClassMethod(DictionaryClear));
  }

  // Null name: after the framework has given the instance its part, the part learns its owner (also for
  // instances of script classes that extend Dictionary and never call its constructor). While the class
  // holds only its static members there is nothing to copy into the instance, so the walk over them is
  // left out (a tree of many dictionaries makes many instances).
  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override {
    tLYNError er;
    if (!membername && objthis && objthis != this && !IsInvalidated() && OnlyStaticMembers())
      er = GiveClassNameAndPart(objthis);
    else
      er = tLYNNativeClass::FuncCall(flag, membername, hint, result, numparams, param, objthis);
    if (!membername && objthis && LYNSucceeded(er))
      if (tLYNDictionaryNI *ni = LYNGetNativeInstance<tLYNDictionaryNI>(objthis, ClassID_)) ni->SetOwner(objthis);
    return er;
  }

  // Every change of the class's own members makes the next instance look at them again.
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override {
    if (flag & MemberEnsure) Static_ = tStatic::Unknown;
    return tLYNNativeClass::PropertyGet(flag, membername, hint, result, objthis);
  }
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override {
    Static_ = tStatic::Unknown;
    return tLYNNativeClass::PropertySet(flag, membername, hint, param, objthis);
  }
  tLYNError PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                iLYNDispatch2 *objthis) override {
    Static_ = tStatic::Unknown;
    return tLYNNativeClass::PropertySetByString(flag, membername, param, objthis);
  }
  tLYNError RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override {
    Static_ = tStatic::Unknown;
    return tLYNNativeClass::RemoveMember(flag, membername, hint, objthis);
  }
  tLYNError ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                           const tLYNVariant *param, iLYNDispatch2 *objthis) override {
    Static_ = tStatic::Unknown;
    return tLYNNativeClass::ApplyOperation(flag, membername, hint, result, param, objthis);
  }
  tLYNError ClassInfo(int32_t command, int32_t num, tLYNVariant *value) override {
    if (command == ClassInfoSetMissingName || command == ClassInfoSetSuperObject) Static_ = tStatic::Unknown;
    return tLYNNativeClass::ClassInfo(command, num, value);
  }
  void ClearAllMembers() override {
    Static_ = tStatic::Unknown;
    tLYNNativeClass::ClearAllMembers();
  }

  iLYNNativeInstance *MakeNativePart() override { return new tLYNDictionaryNI(); }
  iLYNDispatch2 *MakeInstanceObject() override { return new tLYNDictionaryObject(); }

 private:
  void Static(const tLYNChar *name, iLYNDispatch2 *method) {
    LYNNativeClassRegisterNCM(this, name, method, u"Dictionary", nitMethod, StaticMember);
  }

  // True when every member the class holds is static (so an instance receives no copies), found by the
  // enumeration that copying runs and kept until a member changes; never with a super object.
  bool OnlyStaticMembers() {
    if (GetSuperObject()) return false;
    if (Static_ == tStatic::Unknown) {
      class tCheck final : public tLYNMemberCallback {
       public:
        tCheck() : tLYNMemberCallback(EveryMember) {}
        bool Only = true;

       private:
        void Member(const tLYNVariant &, uint32_t flags, const tLYNVariant &) override {
          if (!(flags & StaticMember)) Only = false;
        }
      } check;
      const bool enumerated = LYNSucceeded(check.Enumerate(this));
      Static_ = enumerated && check.Only ? tStatic::Yes : tStatic::No;
    }
    return Static_ == tStatic::Yes;
  }

  enum class tStatic { Unknown, Yes, No };
  tStatic Static_ = tStatic::Unknown;
};

// The class object behind LYNCreateDictionaryObject: made on first use, kept for the life of the process.
tLYNDictionaryClass *SharedDictionaryClass() {
  static tLYNDictionaryClass *const cls = new tLYNDictionaryClass();
  return cls;
}

}  // namespace

int32_t LYNGetDictionaryClassID() {
  if (gDictionaryClassID < 0) gDictionaryClassID = LYNRegisterNativeClass(u"Dictionary");
  return gDictionaryClassID;
}

// ---------------------------------------------------------------------------------------------------
// tLYNDictionaryNI

tLYNError tLYNDictionaryNI::InitInstance(int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  if (numparams >= 2) return ErrorBadParameterCount;
  SetOwner(objthis);
  if (numparams == 1 && param[0]->IsInteger() && param[0]->RawInteger() > 7)
    Reserve(objthis, static_cast<uint64_t>(param[0]->RawInteger()));
  return ResultOk;
}

void tLYNDictionaryNI::InvalidateInstance() {
  Owner_ = nullptr;
  Finalized_ = true;
}

void tLYNDictionaryNI::SaveStructuredData(tLYNStructStack &stack, tLYNStructTextOutput &out,
                                          std::u16string_view indent) {
  if (Owner_) LYNWriteStructTextDictionary(Owner_, stack, out, indent);
}

void tLYNDictionaryNI::SaveStructuredDataBinary(tLYNStructStack &stack, tLYNStructBinaryOutput &out) {
  if (Owner_) LYNWriteStructBinaryDictionary(Owner_, stack, out);
}

// ---------------------------------------------------------------------------------------------------
// Helpers for native code

tLYNDictionaryNI *LYNGetDictionaryNI(iLYNDispatch2 *obj) {
  return obj ? LYNGetNativeInstance<tLYNDictionaryNI>(obj, LYNGetDictionaryClassID()) : nullptr;
}

iLYNDispatch2 *LYNCreateDictionaryObject(iLYNDispatch2 **classout) {
  tLYNDictionaryClass *cls = SharedDictionaryClass();
  iLYNDispatch2 *obj = nullptr;
  RaiseFromResultCode(cls->CreateInstance(0, nullptr, nullptr, &obj, 0, nullptr, cls), u"Dictionary");
  if (!obj) LYNThrowNullAccess();
  if (classout) {
    cls->AddRef();
    *classout = cls;
  }
  return obj;
}

tLYNVariant LYNCreateDictionaryValue(int64_t entries) {
  // What the shared class's instantiation gives, made directly (readers make many small dictionaries): the
  // class name, the native part with its owner, the table the constructor sizes; that class has only static
  // members, so none are copied.
  const tLYNDictionaryClass *cls = SharedDictionaryClass();
  int bits = 3;
  if (entries > 7) bits = std::bit_width(static_cast<uint64_t>(std::min<int64_t>(entries, INT32_MAX))) + 1;
  auto *obj = new tLYNDictionaryObject(bits);
  const tLYNVariant value = tLYNVariant::Adopt(obj, obj);
  tLYNVariant name(cls->GetClassName());
  RaiseFromResultCode(obj->ClassInfo(ClassInfoAddClassName, 0, &name));
  iLYNNativeInstance *part = new tLYNDictionaryNI();
  if (const tLYNError er = obj->NativeInstanceAccess(NativeInstanceRegister, cls->GetClassID(), &part); LYNFailed(er)) {
    part->DestroyInstance();
    RaiseFromResultCode(er);
  }
  static_cast<tLYNDictionaryNI *>(part)->SetOwner(obj);
  return value;
}

void LYNClearDictionary(iLYNDispatch2 *dictionary) {
  if (auto *table = dynamic_cast<tLYNCustomObject *>(dictionary)) table->ClearAllMembers();
}

iLYNDispatch2 *LYNCreateDictionaryClass() { return new tLYNDictionaryClass(); }
