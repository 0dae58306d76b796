// The native class framework: tLYNExtendableObject, class objects and their instantiation, the callback
// objects around native functions and the registry of native class ids.
#include "engine/native_class.h"

#include <deque>
#include <string>
#include <string_view>

#include "engine/errors.h"
#include "engine/global_string_map.h"
#include "engine/property_rule.h"

namespace {

// True only when both strings are non-null and equal unit for unit. A null on either side answers
// false, so a null class name never matches "Class", "Function" or "Property".
bool SameText(const tLYNChar *a, const tLYNChar *b) {
  return a && b && std::u16string_view(a) == std::u16string_view(b);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// tLYNExtendableObject

tLYNExtendableObject::tLYNExtendableObject(int hashbits) : tLYNCustomObject(hashbits) {}

// Drops the reference SetSuperObject took, so the super object is released when the delegating
// object goes.
tLYNExtendableObject::~tLYNExtendableObject() { Super_.Clear(); }

void tLYNExtendableObject::SetSuperObject(iLYNDispatch2 *super) { Super_ = tLYNObjectRef(super); }

// Every name operation below follows one pattern. It asks the own members first, and hands the
// call to the super object only when that answers ErrorMemberNotFound, a super object is set and a
// name is given. objthis passes through unchanged, so a member found in the super still runs with
// the original context.
tLYNError tLYNExtendableObject::FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                         tLYNVariant *result, int32_t numparams, tLYNVariant **param,
                                         iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::FuncCall(flag, membername, hint, result, numparams, param, objthis);
  // Any other code, success or failure, is final: an own member hides a super member of the same
  // name, and calls on the object itself (null name) never reach the super object.
  if (er != ErrorMemberNotFound || !Super_ || !membername) return er;
  return Super_->FuncCall(flag, membername, hint, result, numparams, param, objthis);
}

tLYNError tLYNExtendableObject::PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                            tLYNVariant *result, iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::PropertyGet(flag, membername, hint, result, objthis);
  if (er != ErrorMemberNotFound || !Super_ || !membername) return er;
  return Super_->PropertyGet(flag, membername, hint, result, objthis);
}

tLYNError tLYNExtendableObject::PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                            const tLYNVariant *param, iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::PropertySet(flag, membername, hint, param, objthis);
  if (er != ErrorMemberNotFound || !Super_ || !membername) return er;
  return Super_->PropertySet(flag, membername, hint, param, objthis);
}

tLYNError tLYNExtendableObject::MemberCount(int32_t *result, const tLYNChar *membername, uint32_t *hint,
                                            iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::MemberCount(result, membername, hint, objthis);
  if (er != ErrorMemberNotFound || !Super_ || !membername) return er;
  return Super_->MemberCount(result, membername, hint, objthis);
}

tLYNError tLYNExtendableObject::RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                             iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::RemoveMember(flag, membername, hint, objthis);
  if (er != ErrorMemberNotFound || !Super_ || !membername) return er;
  return Super_->RemoveMember(flag, membername, hint, objthis);
}

tLYNError tLYNExtendableObject::Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                           iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::Invalidate(flag, membername, hint, objthis);
  // A null name invalidates the whole object. The super object is invalidated only when this
  // object's own invalidation succeeded, and the super's code is dropped, so the caller sees er.
  if (!membername) {
    if (LYNSucceeded(er) && Super_) {
      // Held for the call: invalidating the super may run scripts that replace it.
      const tLYNObjectRef super = Super_;
      // The super object is its own context here, not objthis, because it is invalidated as an
      // object in its own right.
      super->Invalidate(flag, nullptr, nullptr, super.Get());
    }
    return er;
  }
  // Unlike the other operations, the null-name case is handled above, so only a named member falls
  // through here.
  if (er != ErrorMemberNotFound || !Super_) return er;
  return Super_->Invalidate(flag, membername, hint, objthis);
}

tLYNError tLYNExtendableObject::IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                        iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::IsValid(flag, membername, hint, objthis);
  if (er != ErrorMemberNotFound || !Super_ || !membername) return er;
  return Super_->IsValid(flag, membername, hint, objthis);
}

tLYNError tLYNExtendableObject::CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                               iLYNDispatch2 **result, int32_t numparams, tLYNVariant **param,
                                               iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::CreateInstance(flag, membername, hint, result, numparams, param, objthis);
  if (er != ErrorMemberNotFound || !Super_ || !membername) return er;
  return Super_->CreateInstance(flag, membername, hint, result, numparams, param, objthis);
}

tLYNError tLYNExtendableObject::IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                             const tLYNChar *classname, iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::IsInstanceOf(flag, membername, hint, classname, objthis);
  if (er != ErrorMemberNotFound || !Super_ || !membername) return er;
  return Super_->IsInstanceOf(flag, membername, hint, classname, objthis);
}

tLYNError tLYNExtendableObject::ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                               tLYNVariant *result, const tLYNVariant *param,
                                               iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::ApplyOperation(flag, membername, hint, result, param, objthis);
  if (er != ErrorMemberNotFound || !Super_ || !membername) return er;
  return Super_->ApplyOperation(flag, membername, hint, result, param, objthis);
}

tLYNError tLYNExtendableObject::NativeInstanceAccess(int32_t command, int32_t classid, iLYNNativeInstance **pointer) {
  const tLYNError er = tLYNCustomObject::NativeInstanceAccess(command, classid, pointer);
  // Only a failed NativeInstanceGet reaches the super object. Registration stays on this object,
  // while a lookup for a class id whose part lives only in the super instance still finds it
  // there.
  if (command != NativeInstanceGet || LYNSucceeded(er) || !Super_) return er;
  return Super_->NativeInstanceAccess(command, classid, pointer);
}

// Only ClassInfoSetSuperObject and ClassInfoGetSuperObject are answered here; every other command
// goes to tLYNCustomObject.
tLYNError tLYNExtendableObject::ClassInfo(int32_t command, int32_t num, tLYNVariant *value) {
  switch (command) {
    case ClassInfoSetSuperObject:
      if (!value) return ErrorInvalidParameter;
      SetSuperObject(value->AsObject());
      return ResultOk;
    case ClassInfoGetSuperObject:
      if (!value) return ErrorInvalidParameter;
      // Without a super object this answers ErrorFail and leaves *value as it was.
      if (!Super_) return ErrorFail;
      *value = tLYNVariant(Super_.Get(), Super_.Get());
      return ResultOk;
    default: return tLYNCustomObject::ClassInfo(command, num, value);
  }
}

// ---------------------------------------------------------------------------------------------------
// tLYNNativeInstance

tLYNError tLYNNativeInstance::InitInstance(int32_t, tLYNVariant **, iLYNDispatch2 *) { return ResultOk; }

void tLYNNativeInstance::InvalidateInstance() {}

// Parts must come from new, as MakeNativePart overrides make them. The protected destructor leaves
// DestroyInstance as the way to end one.
void tLYNNativeInstance::DestroyInstance() { delete this; }

// ---------------------------------------------------------------------------------------------------
// tLYNNativeClass

namespace {

// The body of the "finalize" member that every native class registers in its constructor. It
// ignores its arguments and leaves the result as Invoke cleared it.
tLYNError NoOperation(tLYNVariant *, int32_t, tLYNVariant **, iLYNDispatch2 *) { return ResultOk; }

// The enumeration callback that copies the non-static members of a class into an instance, binding
// members without a context object to the instance. Lives on the stack of one FuncCall.
class tNativeMemberCopier final : public tLYNDispatch {
 public:
  explicit tNativeMemberCopier(iLYNDispatch2 *target) : Target_(target) {}
  // The count is fixed because the copier lives on the stack of CopyMembersTo and is never deleted
  // through Release.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

  // Called by EnumerateMembers once per member, with param[0] the name, param[1] the member flags
  // and param[2] the value. Any call with a name is refused.
  tLYNError FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *) override {
    if (membername) return ErrorMemberNotFound;
    if (numparams < 3) return ErrorBadParameterCount;
    const auto flags = static_cast<uint32_t>(param[1]->AsInteger());
    const tLYNString name = param[0]->AsString();
    // Static members stay on the class only. The Keep member is skipped as well; an empty Keep has
    // no body and so skips nothing.
    if (!(flags & StaticMember) && !(Keep.Body() && name == Keep)) {
      tLYNVariant value(*param[2]);
      // An object value without a context object, as LYNNativeClassRegisterNCM stores callbacks,
      // is rebound to the target, so a copied method later runs with the instance as objthis.
      // Values already bound keep their context.
      if (value.IsObject() && !value.RawClosure().ObjThis) value.ChangeClosureObjThis(Target_);
      Error = LYNStoreMember(Target_, flags | MemberEnsure | IgnoreProperty, name.Body(), name.c_str(), nullptr, value,
                             Target_);
      // The first failing store records its name and code for CopyMembersTo, and its failure is
      // answered to the enumerator.
      if (LYNFailed(Error)) {
        FailedName = name;
        return Error;  // ends the enumeration
      }
    }
    if (result) *result = tLYNVariant(int64_t{1});
    return ResultOk;
  }

  tLYNError Error = ResultOk;
  tLYNString FailedName;
  tLYNString Keep;  // a member of the target that is not overwritten (none when empty)

 private:
  iLYNDispatch2 *Target_;
};

}  // namespace

// ClassID_ comes from the name registry, so two class objects built with the same name share one
// id.
tLYNNativeClass::tLYNNativeClass(const tLYNChar *classname)
    : tLYNExtendableObject(3),
      ClassID_(LYNRegisterNativeClass(classname)),
      ClassName_(LYNMapGlobalStringMap(tLYNString(classname))) {
  SetCallFinalize(false);
  // Flags 0 make "finalize" non-static, so CopyMembersTo gives every instance its own copy of the
  // no-op.
  LYNNativeClassRegisterNCM(this, u"finalize", LYNCreateNativeClassMethod(NoOperation), classname, nitMethod, 0);
}

tLYNError tLYNNativeClass::FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                                    int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  if (membername) return tLYNExtendableObject::FuncCall(flag, membername, hint, result, numparams, param, objthis);
  // An invalidated class gives nothing to instances.
  if (IsInvalidated()) return ErrorInvalidObject;
  // The class as its own context (a call without `new` where no other context exists) is no context: it
  // would take copies of its own members and lose its constructor.
  if (!objthis || objthis == this) return ErrorNativeClassCrash;
  // The class name and native part come first; a failure there stops before any member is copied.
  const tLYNError er = GiveClassNameAndPart(objthis);
  if (LYNFailed(er)) return er;
  return CopyMembersTo(objthis);
}

tLYNError tLYNNativeClass::GiveClassNameAndPart(iLYNDispatch2 *objthis) {
  // 1. the class name
  tLYNVariant name(ClassName_);
  // The code answered for ClassInfoAddClassName is not checked.
  objthis->ClassInfo(ClassInfoAddClassName, 0, &name);

  // 2. the native part, owned by the instance once registered
  iLYNNativeInstance *part = MakeNativePart();
  // MakeNativePart may answer null, and the null is still passed to registration.
  const tLYNError er = objthis->NativeInstanceAccess(NativeInstanceRegister, ClassID_, &part);
  // The part is destroyed here only when registration failed, since the instance has not taken it;
  // after success the instance owns it.
  if (LYNFailed(er) && part) part->DestroyInstance();
  return er;
}

tLYNError tLYNNativeClass::CopyMembersTo(iLYNDispatch2 *objthis) {
  // 3. copies of the non-static members. A context that holds this very class under the class's name
  //    keeps it (the global object, when a script calls the class without `new`): the copy of the
  //    constructor would replace the class there and break every later `new`.
  tNativeMemberCopier copier(objthis);
  // Example: a script calls MyClass() without `new` in the global object, which holds this class
  // as "MyClass". Keep then spares that member, and the class stays reachable for later `new`.
  if (HoldsItself(objthis)) copier.Keep = ClassName_;
  tLYNVariantClosure callback{&copier, nullptr};
  const tLYNError er = EnumerateMembers(IgnoreProperty, &callback, this);
  if (LYNFailed(er)) return er;
  // Checked separately because the copier's failure may not come back as the enumeration's own
  // code.
  if (LYNFailed(copier.Error)) return copier.Error;
  return ResultOk;
}

bool tLYNNativeClass::HoldsItself(iLYNDispatch2 *obj) {
  tLYNVariant current;
  tLYNVariantString *body = ClassName_.Body();
  // Looks up the class's own name on obj, passing the mapped string's hint when it has a body. Any
  // failed lookup, such as a missing member, answers false.
  if (LYNFailed(obj->PropertyGet(IgnoreProperty, ClassName_.c_str(), body ? &body->Hint : nullptr, &current, obj)))
    return false;
  // True only when the member is an object whose closure object is this very class, not merely one
  // of the same name.
  return current.IsObject() && current.RawClosure().Object == this;
}

// `new` runs in this order: super instance, instance object, FuncCall to fill the instance,
// linking the super instance, then the class's member named like the class as constructor. Only
// then is the instance handed out.
tLYNError tLYNNativeClass::CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                          iLYNDispatch2 **result, int32_t numparams, tLYNVariant **param,
                                          iLYNDispatch2 *objthis) {
  if (membername)
    return tLYNExtendableObject::CreateInstance(flag, membername, hint, result, numparams, param, objthis);
  if (IsInvalidated()) return ErrorInvalidObject;
  if (!result) return ErrorInvalidParameter;

  // Both are released on every way out, unless the instance is handed out.
  tLYNObjectRef superinstance;
  if (iLYNDispatch2 *super = GetSuperObject()) {
    iLYNDispatch2 *made = nullptr;
    // A failing super CreateInstance is not an error; the instance is then built without a super
    // instance, though it is still a delegating object.
    if (LYNSucceeded(super->CreateInstance(flag, nullptr, hint, &made, numparams, param, objthis)))
      superinstance = tLYNObjectRef::Adopt(made);
  }
  // Adopt takes over the one reference MakeInstanceObject answers.
  tLYNObjectRef instance = tLYNObjectRef::Adopt(MakeInstanceObject());

  // A null name with the instance as context runs the filling path of FuncCall above. The context
  // is the instance, never this, so its crash check passes.
  tLYNError er = FuncCall(0, nullptr, nullptr, nullptr, 0, nullptr, instance.Get());
  if (LYNFailed(er)) return er;

  if (superinstance) {
    tLYNVariant super(superinstance.Get(), nullptr);
    // With a super object, MakeInstanceObject answers a tLYNExtendableObject, which handles this
    // command. On failure both refs release their objects.
    er = instance->ClassInfo(ClassInfoSetSuperObject, 0, &super);
    if (LYNFailed(er)) return er;
    // SetSuperObject took its own reference, so clearing ours leaves the instance as the holder.
    superinstance.Clear();
  }

  tLYNVariantString *body = ClassName_.Body();
  // Calls the class's own member named like the class with the caller's arguments and the instance
  // as context. ErrorMemberNotFound means a class without a constructor and is accepted.
  er = FuncCall(0, ClassName_.c_str(), body ? &body->Hint : nullptr, nullptr, numparams, param, instance.Get());
  if (LYNFailed(er) && er != ErrorMemberNotFound) return er;

  *result = instance.Detach();
  return ResultOk;
}

tLYNError tLYNNativeClass::IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                        const tLYNChar *classname, iLYNDispatch2 *objthis) {
  // Only the class object itself answers true, for "Class" or its own name, and only while it is
  // not invalidated; everything else takes the usual path.
  if (!membername && !IsInvalidated() && classname &&
      (SameText(classname, u"Class") || std::u16string_view(classname) == ClassName_.View()))
    return ResultTrue;
  return tLYNExtendableObject::IsInstanceOf(flag, membername, hint, classname, objthis);
}

// The base class gives instances no native part, yet GiveClassNameAndPart still registers the null
// it answers.
iLYNNativeInstance *tLYNNativeClass::MakeNativePart() { return nullptr; }

iLYNDispatch2 *tLYNNativeClass::MakeInstanceObject() {
  // With a super object the instance must delegate unknown names to the super instance, and it
  // must answer ClassInfoSetSuperObject.
  if (GetSuperObject()) return new tLYNExtendableObject(3);
  return new tLYNCustomObject(3);
}

iLYNNativeInstance *tLYNNativeClassForPlugin::MakeNativePart() { return Create_ ? Create_() : nullptr; }

iLYNDispatch2 *tLYNNativeClassForPlugin::MakeInstanceObject() {
  // The factory's object is used only when there is no super object, since it is not known to
  // delegate or to accept a super instance.
  if (CreateObject_ && !GetSuperObject()) return CreateObject_();
  return tLYNNativeClass::MakeInstanceObject();
}

tLYNNativeClassForPlugin *LYNCreateNativeClassForPlugin(const tLYNString &classname,
                                                        tLYNCreateNativeInstance create) {
  // Create_ may be null; MakeNativePart then answers null. CreateObject_ stays null until
  // SetInstanceObjectFactory is called.
  return new tLYNNativeClassForPlugin(classname.c_str(), create);
}

// ---------------------------------------------------------------------------------------------------
// Callback objects

tLYNError tLYNNativeClassMethod::Invoke(tLYNVariant *result, int32_t numparams, tLYNVariant **param,
                                        iLYNDispatch2 *objthis) {
  // A null callback answers ErrorNotImplemented before the result is touched.
  if (!Callback_) return ErrorNotImplemented;
  // A callback that writes no result leaves it cleared rather than holding the caller's old value.
  if (result) result->Clear();
  return Callback_(result, numparams, param, objthis);
}

tLYNError tLYNNativeClassMethod::FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result,
                                          int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  if (membername) return ErrorMemberNotFound;
  if (!objthis) return ErrorNativeClassCrash;
  return Invoke(result, numparams, param, objthis);
}

tLYNError tLYNNativeClassMethod::IsInstanceOf(uint32_t, const tLYNChar *membername, uint32_t *,
                                              const tLYNChar *classname, iLYNDispatch2 *) {
  if (membername) return ErrorMemberNotFound;
  // Any other name, null included, answers ErrorNotImplemented rather than false.
  return SameText(classname, u"Function") ? ResultTrue : ErrorNotImplemented;
}

tLYNError tLYNNativeClassConstructor::FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result,
                                               int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  if (membername) return ErrorMemberNotFound;
  // The null-context check of the method is left out. A callback using LYNInitNativeInstance still
  // answers ErrorNativeClassCrash on null, because LYNGetNativeInstance answers null then.
  return Invoke(result, numparams, param, objthis);
}

tLYNError tLYNNativeClassProperty::PropertyGet(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result,
                                               iLYNDispatch2 *objthis) {
  if (membername) return ErrorMemberNotFound;
  if (!objthis) return ErrorNativeClassCrash;
  // The checks run in order: context, then result, then getter. A property without a getter and
  // without a result answers ErrorFail.
  if (!result) return ErrorFail;
  if (!Get_) return ErrorAccessDenied;
  return Get_(result, objthis);
}

tLYNError tLYNNativeClassProperty::PropertySet(uint32_t, const tLYNChar *membername, uint32_t *,
                                               const tLYNVariant *param, iLYNDispatch2 *objthis) {
  if (membername) return ErrorMemberNotFound;
  if (!objthis) return ErrorNativeClassCrash;
  // The same order holds for the setter: context, value, then callback.
  if (!param) return ErrorFail;
  if (!Set_) return ErrorAccessDenied;
  return Set_(param, objthis);
}

tLYNError tLYNNativeClassProperty::IsInstanceOf(uint32_t, const tLYNChar *membername, uint32_t *,
                                                const tLYNChar *classname, iLYNDispatch2 *) {
  if (membername) return ErrorMemberNotFound;
  return SameText(classname, u"Property") ? ResultTrue : ErrorNotImplemented;
}

tLYNNativeClassMethod *LYNCreateNativeClassMethod(tLYNNativeClassMethodCallback callback) {
  // The one reference is meant to be handed to LYNNativeClassRegisterNCM, which adopts it.
  return new tLYNNativeClassMethod(callback);
}

tLYNNativeClassMethod *LYNCreateNativeClassConstructor(tLYNNativeClassMethodCallback callback) {
  // The static type is the method class, but the object is a constructor, so its FuncCall passes a
  // null context on.
  return new tLYNNativeClassConstructor(callback);
}

tLYNNativeClassProperty *LYNCreateNativeClassProperty(tLYNNativeClassPropertyGetCallback get,
                                                      tLYNNativeClassPropertySetCallback set) {
  // Either callback may be null; the matching access then answers ErrorAccessDenied.
  return new tLYNNativeClassProperty(get, set);
}

// ---------------------------------------------------------------------------------------------------
// Class members and ids

void LYNNativeClassRegisterNCM(tLYNNativeClass *cls, const tLYNChar *name, iLYNDispatch2 *dsp, const tLYNChar *,
                               tLYNNativeInstanceType, uint32_t flags) {
  // The member value holds the class's only reference to the callback object.
  const tLYNVariant value = tLYNVariant::Adopt(dsp, nullptr);
  // The member name is mapped through the global string map, as the class name is in the
  // constructor.
  const tLYNString mapped = LYNMapGlobalStringMap(tLYNString(name));
  // The class itself is the context of the store, and the original name is given to
  // RaiseFromResultCode with the code.
  RaiseFromResultCode(
      LYNStoreMember(cls, flags | MemberEnsure | IgnoreProperty, mapped.Body(), mapped.c_str(), nullptr, value, cls), name);
}

void LYNNativeClassSetClassID(tLYNNativeClass *cls, int32_t classid) {
  // A null class is ignored. The registry is not updated, so LYNFindNativeClassName for the new id
  // may answer another class's name.
  if (cls) cls->SetClassID(classid);
}

namespace {

// Names by class id; a deque keeps every name in place while the list grows.
std::deque<std::u16string> &ClassNameList() {
  static std::deque<std::u16string> list;
  return list;
}

}  // namespace

// Finding first keeps ids unique per name. Example: registering "A", "B", then "A" answers 0, 1,
// 0. A null name is stored and found as the empty string.
int32_t LYNRegisterNativeClass(const tLYNChar *name) {
  const int32_t id = LYNFindNativeClassID(name);
  if (id >= 0) return id;
  std::deque<std::u16string> &list = ClassNameList();
  list.emplace_back(name ? name : u"");
  return static_cast<int32_t>(list.size() - 1);
}

int32_t LYNFindNativeClassID(const tLYNChar *name) {
  // The search is linear in the number of registered classes, and a null name matches the empty
  // string.
  const std::u16string_view text(name ? name : u"");
  const std::deque<std::u16string> &list = ClassNameList();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return static_cast<int32_t>(i);
  return -1;
}

const tLYNChar *LYNFindNativeClassName(int32_t classid) {
  const std::deque<std::u16string> &list = ClassNameList();
  // A negative or too-large id answers null instead of indexing past the list.
  if (classid < 0 || static_cast<size_t>(classid) >= list.size()) return nullptr;
  return list[static_cast<size_t>(classid)].c_str();
}

tLYNError LYNInitNativeInstance(int32_t classid, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  // The class id picks the part, so an instance holding parts of several classes gives each
  // constructor its own.
  iLYNNativeInstance *part = LYNGetNativeInstance<iLYNNativeInstance>(objthis, classid);
  if (!part) return ErrorNativeClassCrash;
  // The arguments are passed on unchanged. tLYNNativeInstance's own InitInstance ignores them and
  // answers ResultOk.
  return part->InitInstance(numparams, param, objthis);
}
