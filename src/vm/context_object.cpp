// tLYNInterCodeContext as a script object: calling it runs its code (top level, function, class body),
// a property reads and writes through its getter and setter, a class creates instances and falls back on
// its super classes for members it does not have; finalising it retires its code.
#include <string_view>

#include "engine/errors.h"
#include "vm/code_context.h"
#include "vm/vm_internal.h"

namespace {

// True only for a class context that has both a super-class getter and at least one entry
// position, so every other kind, and a class without super classes, skips the super-class fallback
// in the operations below.
bool HasSuperClasses(const tLYNInterCodeContext *c) {
  return c->GetContextType() == ctClass && c->SuperClassGetter && !c->SuperClassGetterPointer.empty();
}

// Tries an operation on the super classes of a class context, from the last declared to the first, until
// one answers something other than ErrorMemberNotFound. The super-class getter runs once per super class
// (without context object, so the super-class expressions resolve through the global object).
template <class tOperation>
tLYNError OnSuperClasses(tLYNInterCodeContext *c, iLYNDispatch2 *objthis, tOperation &&operation) {
  // Copied into a local reference so the getter stays alive even if running it finalises this
  // class and clears SuperClassGetter.
  const tLYNRef<tLYNInterCodeContext> getter = c->SuperClassGetter;  // held: a run may replace it
  // Counts down from the last entry: with three entries `i` takes 2, 1, 0, so a later-declared
  // super class is asked first.
  for (size_t i = c->SuperClassGetterPointer.size(); i-- > 0;) {
    // A getter run can clear SuperClassGetterPointer (RunFinalize does), so the index is checked
    // again before each use.
    if (i >= c->SuperClassGetterPointer.size()) continue;  // the list shrank meanwhile
    tLYNVariant super;
    // Each entry position is a separate start point in the getter's code; the run leaves that
    // super class's value in `super`.
    getter->ExecuteAsFunction(nullptr, nullptr, 0, &super, c->SuperClassGetterPointer[i]);
    const tLYNVariantClosure sc = super.AsObjectClosure();
    // A super-class expression that does not give an object stops the whole lookup with a thrown
    // error, not with an error code.
    if (!sc.Object) LYNThrowNullAccess();
    // The closure's own this wins; otherwise the caller's objthis, so the super-class member acts
    // on the instance; the super object itself only when neither is set.
    iLYNDispatch2 *context = sc.ObjThis ? sc.ObjThis : objthis ? objthis : sc.Object;
    const tLYNError er = operation(sc.Object, context);
    // Any other answer ends the search, failures included, so a super class that fails hides the
    // ones declared before it.
    if (er != ErrorMemberNotFound) return er;
  }
  return ErrorMemberNotFound;
}

// The built-in class name a context answers to in IsInstanceOf; top level, setter, getter and
// super-class getter kinds have none.
const tLYNChar *OwnClassName(int kind) {
  switch (kind) {
    case ctFunction:
    case ctExprFunction:
      return u"Function";
    case ctProperty:
      return u"Property";
    case ctClass:
      return u"Class";
    default:
      return nullptr;
  }
}

}  // namespace

// A null membername calls the context itself; a named call looks in the own member table first and
// then, for a class, in its super classes.
tLYNError tLYNInterCodeContext::FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                                         int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  // Once invalidated, every operation answers ErrorInvalidObject, except IsValid.
  if (IsInvalidated()) return ErrorInvalidObject;
  if (!membername) {
    switch (GetContextType()) {
      // The top level ignores any arguments and runs with the global object as this when the
      // caller gives none.
      case ctTopLevel: {
        const tLYNObjectRef global = LYNVMGlobalOf(this);
        ExecuteAsFunction(objthis ? objthis : global.Get(), nullptr, 0, result, 0);
        return ResultOk;
      }
      // These kinds take the caller's arguments and this as they are; the result, if any, comes
      // from the code run from position 0.
      case ctFunction:
      case ctExprFunction:
      case ctPropertySetter:
      case ctPropertyGetter:
      case ctClass:
        ExecuteAsFunction(objthis, param, numparams, result, 0);
        return ResultOk;
      // Calling a super-class getter directly runs nothing; its code only runs from the entry
      // positions used by OnSuperClasses.
      case ctSuperClassGetter:
        return ResultOk;
      // Covers any kind value outside the enumeration.
      default:
        return ErrorInvalidType;
    }
  }
  const tLYNError er = tLYNCustomObject::FuncCall(flag, membername, hint, result, numparams, param, objthis);
  // Only ErrorMemberNotFound from the own table leads to the super classes; success and other
  // failures return at once.
  if (er != ErrorMemberNotFound || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) {
    return o->FuncCall(flag, membername, hint, result, numparams, param, t);
  });
}

// For a property context a read without member name goes through its getter; named reads behave
// like FuncCall's lookup order.
tLYNError tLYNInterCodeContext::PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                            tLYNVariant *result, iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  if (!membername && GetContextType() == ctProperty) {
    // A property with no getter is write-only: reading it is refused, not answered with a void
    // value.
    if (!PropGetter) return ErrorAccessDenied;
    return PropGetter->FuncCall(0, nullptr, nullptr, result, 0, nullptr, objthis);
  }
  const tLYNError er = tLYNCustomObject::PropertyGet(flag, membername, hint, result, objthis);
  // A null name that is not a property read never reaches the super classes.
  if (er != ErrorMemberNotFound || !membername || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) {
    return o->PropertyGet(flag, membername, hint, result, t);
  });
}

// The unnamed write on a property goes to its setter; named writes may walk the super classes
// before a member is made.
tLYNError tLYNInterCodeContext::PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                            const tLYNVariant *param, iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  if (!membername && GetContextType() == ctProperty) {
    // A property with no setter is read-only.
    if (!PropSetter) return ErrorAccessDenied;
    if (!param) return ErrorInvalidParameter;
    // The setter runs as a function with the written value as its one argument and no result.
    tLYNVariant *args[1] = {const_cast<tLYNVariant *>(param)};
    return PropSetter->FuncCall(0, nullptr, nullptr, nullptr, 1, args, objthis);
  }
  // Without super classes the write goes straight to the own table with the caller's flags, so
  // MemberEnsure can create the member at once.
  if (!membername || !HasSuperClasses(this))
    return tLYNCustomObject::PropertySet(flag, membername, hint, param, objthis);
  // A member is only created on the class itself when neither the class nor a super class has it.
  const uint32_t tryflag = (flag & IgnoreProperty) ? flag : (flag & ~MemberEnsure);
  // Example: flag = MemberEnsure gives tryflag = 0, so this attempt only overwrites an existing
  // member; with IgnoreProperty set the flags are kept and MemberEnsure can create the member here
  // already.
  tLYNError er = tLYNCustomObject::PropertySet(tryflag, membername, hint, param, objthis);
  if (er != ErrorMemberNotFound) return er;
  // The super classes get the same tryflag, so none of them creates the member either.
  er = OnSuperClasses(this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) {
    return o->PropertySet(tryflag, membername, hint, param, t);
  });
  // Reached only when no one has the member: if the caller asked for MemberEnsure, the member is
  // now made on the class itself.
  if (er != ErrorMemberNotFound || !(flag & MemberEnsure)) return er;
  return tLYNCustomObject::PropertySet(flag, membername, hint, param, objthis);
}

// Never writes; callers that get ErrorNotImplemented fall back to PropertySet, as the member
// copier in context_runtime.cpp does. SetNestedMember calls the base class version directly and so
// bypasses this.
tLYNError tLYNInterCodeContext::PropertySetByString(uint32_t, tLYNVariantString *, const tLYNVariant *,
                                                    iLYNDispatch2 *) {
  return IsInvalidated() ? ErrorInvalidObject : ErrorNotImplemented;
}

tLYNError tLYNInterCodeContext::MemberCount(int32_t *result, const tLYNChar *membername, uint32_t *hint,
                                            iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  const tLYNError er = tLYNCustomObject::MemberCount(result, membername, hint, objthis);
  // A count asked for a named member that the class lacks is answered by the first super class
  // that has it.
  if (er != ErrorMemberNotFound || !membername || !HasSuperClasses(this)) return er;
  return OnSuperClasses(
      this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) { return o->MemberCount(result, membername, hint, t); });
}

// Removing a member the class does not own removes it from the first super class that answers.
tLYNError tLYNInterCodeContext::RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                             iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  const tLYNError er = tLYNCustomObject::RemoveMember(flag, membername, hint, objthis);
  if (er != ErrorMemberNotFound || !membername || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis,
                        [&](iLYNDispatch2 *o, iLYNDispatch2 *t) { return o->RemoveMember(flag, membername, hint, t); });
}

// Invalidating a member the class does not own goes on to the super classes in the same order.
tLYNError tLYNInterCodeContext::Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                           iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  const tLYNError er = tLYNCustomObject::Invalidate(flag, membername, hint, objthis);
  if (er != ErrorMemberNotFound || !membername || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis,
                        [&](iLYNDispatch2 *o, iLYNDispatch2 *t) { return o->Invalidate(flag, membername, hint, t); });
}

// No invalidation check first: the base answers even for an invalidated context, and only a live
// one goes on to its super classes.
tLYNError tLYNInterCodeContext::IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                        iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::IsValid(flag, membername, hint, objthis);
  if (er != ErrorMemberNotFound || !membername || IsInvalidated() || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis,
                        [&](iLYNDispatch2 *o, iLYNDispatch2 *t) { return o->IsValid(flag, membername, hint, t); });
}

// Unnamed, this makes a new object from a class context; named, it asks the member, then the super
// classes.
tLYNError tLYNInterCodeContext::CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                               iLYNDispatch2 **result, int32_t numparams, tLYNVariant **param,
                                               iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  if (!membername) {
    // Only a class can be instantiated; every other kind answers ErrorInvalidType.
    if (GetContextType() != ctClass) return ErrorInvalidType;
    // The new instance can only be handed back through `result`, so a null pointer is refused
    // before anything runs.
    if (!result) return ErrorInvalidParameter;
    // The class body registers the class names and members; then the constructor (the member named like the
    // class) runs with the arguments. A class without constructor answers ErrorMemberNotFound there, which is
    // fine. A failure releases the half-made instance.
    tLYNObjectRef instance = tLYNObjectRef::Adopt(new tLYNCustomObject(3));
    // The class body runs with the instance as this, no arguments and no result, starting at
    // position 0.
    ExecuteAsFunction(instance.Get(), nullptr, 0, nullptr, 0);
    const tLYNString name = GetName();
    // The constructor's return code and result are dropped; the hint points into the name's string
    // body when it has one, so the lookup can use it.
    FuncCall(0, name.c_str(), name.Body() ? &name.Body()->Hint : nullptr, nullptr, numparams, param, instance.Get());
    *result = instance.Detach();
    // The instance reference passes to the caller through *result.
    return ResultOk;
  }
  const tLYNError er = tLYNCustomObject::CreateInstance(flag, membername, hint, result, numparams, param, objthis);
  if (er != ErrorMemberNotFound || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) {
    return o->CreateInstance(flag, membername, hint, result, numparams, param, t);
  });
}

// Unnamed, this checks the context's own class name before the base; named, the usual
// member-then-super-class order.
tLYNError tLYNInterCodeContext::IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                             const tLYNChar *classname, iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  if (!membername) {
    // Example: a function expression asked for "Function" answers ResultTrue here; asked for
    // "Class" it goes on to the base.
    const tLYNChar *own = OwnClassName(GetContextType());
    // A null classname skips the own-name match and is left to the base.
    if (own && classname && std::u16string_view(classname) == own) return ResultTrue;
    return tLYNCustomObject::IsInstanceOf(flag, nullptr, hint, classname, objthis);
  }
  const tLYNError er = tLYNCustomObject::IsInstanceOf(flag, membername, hint, classname, objthis);
  if (er != ErrorMemberNotFound || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) {
    return o->IsInstanceOf(flag, membername, hint, classname, t);
  });
}

tLYNError tLYNInterCodeContext::ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                               tLYNVariant *result, const tLYNVariant *param, iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  // A property itself: read through the getter, operate, write through the setter.
  if (!membername && GetContextType() == ctProperty)
    return tLYNDispatch::ApplyOperation(flag, nullptr, hint, result, param, objthis);
  // A named operation on a member the class lacks is applied on the first super class that has it.
  const tLYNError er = tLYNCustomObject::ApplyOperation(flag, membername, hint, result, param, objthis);
  if (er != ErrorMemberNotFound || !membername || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) {
    return o->ApplyOperation(flag, membername, hint, result, param, t);
  });
}

// Releases what this context holds before the base finalisation clears its members.
void tLYNInterCodeContext::RunFinalize() {
  // Releasing the setter, getter and super-class getter may finalise them in turn.
  PropSetter.Clear();
  PropGetter.Clear();
  SuperClassGetter.Clear();
  // Emptied so a super-class lookup still under way (OnSuperClasses) stops at its next step.
  SuperClassGetterPointer.clear();
  // Retires the code, data and source positions, which may still be in use by a run on the stack.
  LYNVMRetireCode(this);
  // The block no longer lists this context.
  if (tLYNScriptBlock *block = GetBlock()) block->RemoveContext(this);
  // Members such as a class's "finalize" method belong to instances: the context object does not call it.
  SetCallFinalize(false);
  // The base finalisation runs last, after SetCallFinalize(false), so it does not call a script
  // finalize member.
  tLYNCustomObject::RunFinalize();
}
