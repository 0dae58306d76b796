// tLYNInterCodeContext at run time: the context as a script object (calls, properties, class instances and
// super-class lookup), running it as a function over a register frame, position descriptions, the
// register dump, and the conversion of errors into script values.
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "vm/builtin_bridge.h"
#include "vm/code_context.h"
#include "vm/dump_hook.h"
#include "vm/executing_frames.h"
#include "vm/object_proxy.h"
#include "vm/register_stack.h"
#include "vm/script_errors.h"
#include "vm/vm_internal.h"

// ---------------------------------------------------------------------------------------------------------------
// Execution depth and code retired while running

int32_t gLYNExecutionDepth = 0;
// Set whenever retired code is waiting in gRetired; cleared by LYNFreeRetiredCode.
bool gLYNRetiredCodePending = false;

namespace {

// The compiled parts a finalised context gives up while one of its runs may still be on the native
// stack.
struct tRetiredCode {
  std::vector<tLYNVMCode> Code;
  std::vector<tLYNVariant> Data;
  std::vector<tLYNInterCodeContext::tSourcePos> Positions;
};
// Created on the first retirement during execution; null when nothing waits.
std::vector<tRetiredCode> *gRetired = nullptr;

}  // namespace

// Raised as an engine error with a fixed message.
void LYNRaiseExecutionTooDeep() {
  RaiseError(tLYNString(u"Too deep nesting of script calls (the native stack is exhausted)"));
}

void LYNFreeRetiredCode() {
  // Releasing data values may run code that retires more; take the list first.
  while (gRetired) {
    // The list is detached and the flag reset before deleting it, so a retirement during the
    // delete starts a fresh list that the loop then frees too.
    std::vector<tRetiredCode> *list = gRetired;
    gRetired = nullptr;
    gLYNRetiredCodePending = false;
    delete list;
  }
}

namespace {

// The global object of a context's engine (null without an engine), held by the caller's handle.
tLYNObjectRef GlobalOf(const tLYNInterCodeContext *context) {
  // A context without a block has no engine and so no global object.
  tLYN *engine = context->GetEngine();
  return tLYNObjectRef::Adopt(engine ? engine->GlobalObject() : nullptr);
}

// True only for a class context with a super-class getter and at least one entry position, so
// every other kind skips the super-class fallback.
bool HasSuperClasses(const tLYNInterCodeContext *c) {
  return c->GetContextType() == ctClass && c->SuperClassGetter && !c->SuperClassGetterPointer.empty();
}

// Tries an operation on the super classes of a class context, from the last declared to the first, until
// one answers something other than ErrorMemberNotFound. The super-class getter runs once per super class
// (without context object, so the super-class expressions resolve through the global object).
template <class tOperation>
tLYNError OnSuperClasses(tLYNInterCodeContext *c, iLYNDispatch2 *objthis, tOperation &&operation) {
  // Held locally: running the getter may finalise this class and clear SuperClassGetter.
  const tLYNRef<tLYNInterCodeContext> getter = c->SuperClassGetter;  // held: a run may replace it
  // Counts down: with three entries `i` is 2, 1, 0, so the last declared super class answers
  // first.
  for (size_t i = c->SuperClassGetterPointer.size(); i-- > 0;) {
    // A getter run can empty SuperClassGetterPointer through RunFinalize, so each index is checked
    // again.
    if (i >= c->SuperClassGetterPointer.size()) continue;  // the list shrank meanwhile
    tLYNVariant super;
    getter->ExecuteAsFunction(nullptr, nullptr, 0, &super, c->SuperClassGetterPointer[i]);
    const tLYNVariantClosure sc = super.AsObjectClosure();
    // A super-class value without object throws instead of returning an error code.
    if (!sc.Object) LYNThrowNullAccess();
    // Closure this first, then the caller's this, then the super object itself.
    iLYNDispatch2 *context = sc.ObjThis ? sc.ObjThis : objthis ? objthis : sc.Object;
    const tLYNError er = operation(sc.Object, context);
    // Any result other than ErrorMemberNotFound, failures included, ends the search.
    if (er != ErrorMemberNotFound) return er;
  }
  return ErrorMemberNotFound;
}

// Class name answered by IsInstanceOf; kinds not listed have none.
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

// ---------------------------------------------------------------------------------------------------------------
// Running as a function

void tLYNInterCodeContext::ExecuteAsFunction(iLYNDispatch2 *objthis, tLYNVariant **args, int32_t numargs,
                                             tLYNVariant *result, int32_t startip) {
  // The frame keeps at least VMFrameReservedSlots reserved slots, even when the compiled count is
  // smaller.
  const int32_t reserved = ReservedSlotCount < VMFrameReservedSlots ? VMFrameReservedSlots : ReservedSlotCount;
  const size_t below = static_cast<size_t>(LocalSlotCount) + static_cast<size_t>(reserved);
  // Layout: locals and reserved slots below `ra`, then register 0, then the temporaries. Example:
  // LocalSlotCount 3, reserved 2, TempRegisterCount 4 gives 10 slots, ra = Slots() + 5, valid
  // ra[-5] to ra[4].
  tLYNRegisterFrame frame(below + 1 + static_cast<size_t>(TempRegisterCount));
  tLYNVariant *ra = frame.Slots() + below;
  const tLYNObjectRef global = GlobalOf(this);
  // Lives on the native stack for this run only, which is why the proxy register must be cleared
  // before it goes.
  tLYNObjectProxy proxy;
  // The proxy register may point at the proxy: it is cleared before the proxy goes, also on the way out of
  // an exception (the frame's other slots keep their values until reused).
  struct tClearProxySlot {
    tLYNVariant &Slot;
    // Declared after `proxy`, so it is destroyed first and the slot is emptied before the proxy
    // object is.
    ~tClearProxySlot() { Slot.Clear(); }
  } clearproxy{ra[VMRegProxy]};

  if (objthis) {
    // The proxy is set up with objthis first and the global object second; without an engine,
    // objthis takes both places.
    proxy.SetObjects(objthis, global.Get() ? global.Get() : objthis);
    ra[VMRegProxy] = tLYNVariant(static_cast<iLYNDispatch2 *>(&proxy), nullptr);
  } else {
    // Without a this, the proxy register holds the global object directly.
    ra[VMRegProxy] = tLYNVariant(global.Get(), global.Get());
  }
  // The this register often still holds this very `this` from the frame that used these slots last.
  tLYNVariant &self = ra[VMRegThis];
  // Reassigns only when the slot does not already hold an object closure with objthis as both
  // object and this, skipping a needless copy.
  if (!self.IsObject() || self.RawClosure().Object != objthis || self.RawClosure().ObjThis != objthis)
    self = tLYNVariant(objthis, objthis);
  // Register 0 starts empty on every run.
  ra[0].Clear();

  const int32_t declared = ArgumentCount;
  // Arguments beyond the declared count are not copied into locals; example: 2 declared and 3
  // passed copies args[0] and args[1].
  const int32_t passed = numargs < declared ? numargs : declared;
  for (int32_t i = 0; i < passed; ++i) ra[VMRegLocal(i)] = *args[i];
  // Declared parameters with no argument are cleared, so no value from an earlier use of these
  // slots leaks in.
  for (int32_t i = passed; i < declared; ++i) ra[VMRegLocal(i)].Clear();

  // A negative RestParameterBase means the function has no rest parameter.
  if (RestParameterBase >= 0) {
    // The array is made against the global object, which is null without an engine.
    iLYNDispatch2 *array = LYNVMCreateArray(global.Get());
    ra[VMRegLocal(RestParameterBase)] = tLYNVariant::Adopt(array, array);
    // Example: RestParameterBase 1 and 3 arguments put args[1] and args[2] at elements 0 and 1;
    // with fewer arguments the array stays empty.
    for (int32_t i = RestParameterBase; i < numargs; ++i) LYNVMArraySet(array, i - RestParameterBase, *args[i]);
  }

  // Registers this context, its code and the start position as executing for as long as RunCode
  // runs, including an unwind by exception.
  tLYNExecutingFrameGuard executing(this, Code.data(), startip);
  // The position RunCode returns is not needed here.
  RunCode(ra, startip, args, numargs, result);
}

// ---------------------------------------------------------------------------------------------------------------
// Object operations

tLYNError tLYNInterCodeContext::FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                                         int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  // Every operation first refuses an invalidated context, except IsValid.
  if (IsInvalidated()) return ErrorInvalidObject;
  if (!membername) {
    switch (GetContextType()) {
      // The top level takes no arguments and runs over the global object when no this is given.
      case ctTopLevel: {
        const tLYNObjectRef global = GlobalOf(this);
        ExecuteAsFunction(objthis ? objthis : global.Get(), nullptr, 0, result, 0);
        return ResultOk;
      }
      case ctFunction:
      case ctExprFunction:
      case ctPropertySetter:
      case ctPropertyGetter:
      case ctClass:
        ExecuteAsFunction(objthis, param, numparams, result, 0);
        return ResultOk;
      // A super-class getter does nothing when called directly; its code runs only from the entry
      // positions in OnSuperClasses.
      case ctSuperClassGetter:
        return ResultOk;
      default:
        return ErrorInvalidType;
    }
  }
  const tLYNError er = tLYNCustomObject::FuncCall(flag, membername, hint, result, numparams, param, objthis);
  // Only ErrorMemberNotFound moves the call on to the super classes.
  if (er != ErrorMemberNotFound || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) {
    return o->FuncCall(flag, membername, hint, result, numparams, param, t);
  });
}

tLYNError tLYNInterCodeContext::PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                            tLYNVariant *result, iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  if (!membername && GetContextType() == ctProperty) {
    // A property with no getter refuses to be read.
    if (!PropGetter) return ErrorAccessDenied;
    return PropGetter->FuncCall(0, nullptr, nullptr, result, 0, nullptr, objthis);
  }
  const tLYNError er = tLYNCustomObject::PropertyGet(flag, membername, hint, result, objthis);
  if (er != ErrorMemberNotFound || !membername || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) {
    return o->PropertyGet(flag, membername, hint, result, t);
  });
}

tLYNError tLYNInterCodeContext::PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                            const tLYNVariant *param, iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  if (!membername && GetContextType() == ctProperty) {
    // A property with no setter refuses to be written.
    if (!PropSetter) return ErrorAccessDenied;
    if (!param) return ErrorInvalidParameter;
    tLYNVariant *args[1] = {const_cast<tLYNVariant *>(param)};
    return PropSetter->FuncCall(0, nullptr, nullptr, nullptr, 1, args, objthis);
  }
  if (!membername || !HasSuperClasses(this))
    return tLYNCustomObject::PropertySet(flag, membername, hint, param, objthis);
  // A member is only created on the class itself when neither the class nor a super class has it.
  const uint32_t tryflag = (flag & IgnoreProperty) ? flag : (flag & ~MemberEnsure);
  tLYNError er = tLYNCustomObject::PropertySet(tryflag, membername, hint, param, objthis);
  if (er != ErrorMemberNotFound) return er;
  er = OnSuperClasses(this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) {
    return o->PropertySet(tryflag, membername, hint, param, t);
  });
  // Only after every super class missed, and only when MemberEnsure was asked for, is the member
  // created on the class.
  if (er != ErrorMemberNotFound || !(flag & MemberEnsure)) return er;
  return tLYNCustomObject::PropertySet(flag, membername, hint, param, objthis);
}

// Always ErrorNotImplemented on a live context, so the member copier below falls back to
// PropertySet.
tLYNError tLYNInterCodeContext::PropertySetByString(uint32_t, tLYNVariantString *, const tLYNVariant *,
                                                    iLYNDispatch2 *) {
  return IsInvalidated() ? ErrorInvalidObject : ErrorNotImplemented;
}

tLYNError tLYNInterCodeContext::MemberCount(int32_t *result, const tLYNChar *membername, uint32_t *hint,
                                            iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  const tLYNError er = tLYNCustomObject::MemberCount(result, membername, hint, objthis);
  if (er != ErrorMemberNotFound || !membername || !HasSuperClasses(this)) return er;
  return OnSuperClasses(
      this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) { return o->MemberCount(result, membername, hint, t); });
}

tLYNError tLYNInterCodeContext::RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                             iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  const tLYNError er = tLYNCustomObject::RemoveMember(flag, membername, hint, objthis);
  if (er != ErrorMemberNotFound || !membername || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis,
                        [&](iLYNDispatch2 *o, iLYNDispatch2 *t) { return o->RemoveMember(flag, membername, hint, t); });
}

tLYNError tLYNInterCodeContext::Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                           iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  const tLYNError er = tLYNCustomObject::Invalidate(flag, membername, hint, objthis);
  if (er != ErrorMemberNotFound || !membername || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis,
                        [&](iLYNDispatch2 *o, iLYNDispatch2 *t) { return o->Invalidate(flag, membername, hint, t); });
}

tLYNError tLYNInterCodeContext::IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                        iLYNDispatch2 *objthis) {
  const tLYNError er = tLYNCustomObject::IsValid(flag, membername, hint, objthis);
  // An invalidated context returns the base answer without asking its super classes.
  if (er != ErrorMemberNotFound || !membername || IsInvalidated() || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis,
                        [&](iLYNDispatch2 *o, iLYNDispatch2 *t) { return o->IsValid(flag, membername, hint, t); });
}

tLYNError tLYNInterCodeContext::CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                               iLYNDispatch2 **result, int32_t numparams, tLYNVariant **param,
                                               iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  if (!membername) {
    // Only a class context can make instances.
    if (GetContextType() != ctClass) return ErrorInvalidType;
    if (!result) return ErrorInvalidParameter;
    // The class body registers the class names and members; then the constructor (the member named like the
    // class) runs with the arguments. A class without constructor answers ErrorMemberNotFound there, which is
    // fine. A failure releases the half-made instance.
    tLYNObjectRef instance = tLYNObjectRef::Adopt(new tLYNCustomObject(3));
    // The class body runs over the new instance with no arguments and no result.
    ExecuteAsFunction(instance.Get(), nullptr, 0, nullptr, 0);
    const tLYNString name = GetName();
    // The constructor's result and return code are ignored.
    FuncCall(0, name.c_str(), name.Body() ? &name.Body()->Hint : nullptr, nullptr, numparams, param, instance.Get());
    *result = instance.Detach();
    return ResultOk;
  }
  const tLYNError er = tLYNCustomObject::CreateInstance(flag, membername, hint, result, numparams, param, objthis);
  if (er != ErrorMemberNotFound || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) {
    return o->CreateInstance(flag, membername, hint, result, numparams, param, t);
  });
}

tLYNError tLYNInterCodeContext::IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                             const tLYNChar *classname, iLYNDispatch2 *objthis) {
  if (IsInvalidated()) return ErrorInvalidObject;
  if (!membername) {
    const tLYNChar *own = OwnClassName(GetContextType());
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
  const tLYNError er = tLYNCustomObject::ApplyOperation(flag, membername, hint, result, param, objthis);
  if (er != ErrorMemberNotFound || !membername || !HasSuperClasses(this)) return er;
  return OnSuperClasses(this, objthis, [&](iLYNDispatch2 *o, iLYNDispatch2 *t) {
    return o->ApplyOperation(flag, membername, hint, result, param, t);
  });
}

// Releases held contexts and retires compiled data before the base finalisation runs.
void tLYNInterCodeContext::RunFinalize() {
  PropSetter.Clear();
  PropGetter.Clear();
  SuperClassGetter.Clear();
  // Emptied so an OnSuperClasses loop still running stops at its next step.
  SuperClassGetterPointer.clear();
  {
    // An execution of this context may still be on the native stack (a script invalidating its own
    // function): then the code and data live on until the outermost execution ends.
    tRetiredCode retired{std::move(Code), std::move(Data), std::move(SourcePositions)};
    // The moved-from vectors are cleared so they are surely empty afterwards.
    Code.clear();
    Data.clear();
    SourcePositions.clear();
    // At depth 0 nothing can be running this code, and `retired` frees it at the end of this
    // block.
    if (gLYNExecutionDepth > 0) {
      if (!gRetired) gRetired = new std::vector<tRetiredCode>();
      // Kept until LYNFreeRetiredCode runs, so an instruction pointer into Code and values from
      // Data stay valid.
      gRetired->push_back(std::move(retired));
      gLYNRetiredCodePending = true;
    }
  }
  // The block no longer lists this context.
  if (tLYNScriptBlock *block = GetBlock()) block->RemoveContext(this);
  // Members such as a class's "finalize" method belong to instances: the context object does not call it.
  SetCallFinalize(false);
  // Last, after SetCallFinalize(false), so base finalisation calls no script finalize member.
  tLYNCustomObject::RunFinalize();
}

// ---------------------------------------------------------------------------------------------------------------
// Positions

int64_t tLYNInterCodeContext::CodePosToSrcPos(int32_t codepos) const {
  // Finds the first entry whose CodePos is above codepos; the entry before it covers the position.
  // Example: entries (0,10), (4,25), (9,40) and codepos 6 give 25.
  auto it = std::upper_bound(SourcePositions.begin(), SourcePositions.end(), codepos,
                             [](int32_t pos, const tSourcePos &e) { return pos < e.CodePos; });
  // An empty table, or a position before the first entry, maps to source position 0.
  if (it == SourcePositions.begin()) return 0;
  return (it - 1)->SourcePos;
}

namespace {

tLYNString AddressText(const void *p) {
  // Big enough for "0x" and any 64-bit hex value.
  char buf[32];
  // At least eight hex digits, zero-padded; a null block prints as 0x00000000.
  std::snprintf(buf, sizeof buf, "0x%08llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return tLYNString::FromUtf8(buf);
}

// "name(line)" of a source position, "anonymous@0x...(line)" for a block without name.
tLYNString LineDescription(const tLYNScriptBlock *block, int64_t srcpos) {
  tLYNString s;
  // A null block, or one with an empty name, is described by its address instead.
  if (block && !block->GetName().IsEmpty())
    s = block->GetName();
  else
    s = u"anonymous@" + AddressText(block);
  const int64_t line = block ? block->SrcPosToReportLine(srcpos) : 0;
  s += u"(";
  s += tLYNString::FromInteger(line + 1);
  s += u")";
  return s;
}

// The first code position of the source line that contains the code position: the smallest code position
// whose source position is at or after the line's beginning.
int32_t FirstCodePosOfLine(const tLYNInterCodeContext *c, int32_t codepos) {
  const tLYNScriptBlock *block = c->GetBlock();
  // No block or no position table gives position 0.
  if (!block || c->SourcePositions.empty()) return 0;
  const tLYNString &text = block->GetScript();
  // Clamped to the script length so the backward scan never reads past the text.
  int64_t start = std::min<int64_t>(c->CodePosToSrcPos(codepos), static_cast<int64_t>(text.Length()));
  // Steps back until the character before is a line break; example: in "a=1;\nb=2;" source
  // position 7 steps back to 5.
  while (start > 0 && text[static_cast<size_t>(start - 1)] != u'\n' && text[static_cast<size_t>(start - 1)] != u'\r')
    --start;
  int32_t best = -1;
  // Picks the smallest CodePos among the entries at or after the line start, whatever their order
  // in the table.
  for (const auto &e : c->SourcePositions)
    if (e.SourcePos >= start && (best < 0 || e.CodePos < best)) best = e.CodePos;
  // No such entry gives position 0.
  return best < 0 ? 0 : best;
}

}  // namespace

// Example output: "main(12)[(function) foo]", or "anonymous@0x...(1)[(top level script)]" with an
// empty name.
tLYNString tLYNInterCodeContext::GetPositionDescriptionString(int32_t codepos) const {
  tLYNString s = LineDescription(GetBlock(), CodePosToSrcPos(codepos));
  s += u"[(";
  s += LYNContextTypeName(GetContextType());
  s += u")";
  const tLYNString *name = &GetName();
  const int kind = GetContextType();
  // A setter or getter is shown under its parent property's name when it has a parent.
  if ((kind == ctPropertySetter || kind == ctPropertyGetter) && GetParent()) name = &GetParent()->GetName();
  // An empty name adds nothing after the kind.
  if (!name->IsEmpty()) {
    s += u" ";
    s += *name;
  }
  s += u"]";
  return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Errors

void RaiseScriptError(const tLYNString &msg, tLYNInterCodeContext *context, int32_t codepos) {
  // Without a context the error carries no block and position 0.
  if (!context) throw eLYNScriptError(msg, nullptr, 0);
  // The position is turned into a source position here, so the error points into the script text.
  throw eLYNScriptError(msg, context->GetBlock(), context->CodePosToSrcPos(codepos));
}

void RaiseScriptException(const tLYNString &msg, tLYNInterCodeContext *context, int32_t codepos,
                          const tLYNVariant &value) {
  // Same rule as RaiseScriptError, with the thrown value attached.
  if (!context) throw eLYNScriptException(msg, nullptr, 0, value);
  throw eLYNScriptException(msg, context->GetBlock(), context->CodePosToSrcPos(codepos), value);
}

bool eLYNScriptError::AppendTrace(tLYNInterCodeContext *context, int32_t codepos) {
  // Once the trace is longer than 1499 characters no more entries are added, and false tells the
  // caller so.
  if (GetTrace().Length() > 1499) return false;
  return AppendTrace(context->GetPositionDescriptionString(codepos));
}

// Builds an instance of the global "Exception" class with `message` as its one argument, and adds
// a "trace" member when a trace is given.
tLYNVariant LYNConvertToScriptException(tLYN *engine, const tLYNString &message, const tLYNString *trace) {
  // Function-static: every call passes these same hint variables to the lookups below.
  static uint32_t exceptionhint = 0;
  static uint32_t tracehint = 0;
  const tLYNObjectRef global = tLYNObjectRef::Adopt(engine ? engine->GlobalObject() : nullptr);
  // Every failure on the way, from no engine to no instance, raises the same message.
  if (!global) RaiseError(LYNMsg::LYNExceptionNotFound.Text());
  tLYNVariant cls;
  // The class is read from the global object with the global object as this.
  const tLYNError er = global->PropertyGet(0, u"Exception", &exceptionhint, &cls, global.Get());
  if (LYNFailed(er)) RaiseError(LYNMsg::LYNExceptionNotFound.Text());
  const tLYNVariantClosure c = cls.AsObjectClosure();
  if (!c.Object) RaiseError(LYNMsg::LYNExceptionNotFound.Text());

  tLYNVariant text(message);
  tLYNVariant *args[1] = {&text};
  iLYNDispatch2 *instance = nullptr;
  // Created through CreateInstance with the closure's this, or the class object itself when it has
  // none.
  if (LYNFailed(c.Object->CreateInstance(0, nullptr, nullptr, &instance, 1, args, c.ObjThis ? c.ObjThis : c.Object)) ||
      !instance)
    RaiseError(LYNMsg::LYNExceptionNotFound.Text());
  // The new instance's reference is taken over by the returned value.
  tLYNVariant value = tLYNVariant::Adopt(instance, instance);
  if (trace) {
    const tLYNVariant tracetext(*trace);
    // The trace is stored under "trace"; a failure to set it is ignored.
    instance->PropertySet(MemberEnsure, u"trace", &tracehint, &tracetext, instance);
  }
  return value;
}

// Gives "script exception : " plus the value's "message" member when it can be read, else just
// "script exception".
tLYNString LYNThrownValueMessage(const tLYNVariant &value) {
  static uint32_t hint = 0;
  if (value.IsObject() && value.RawObject()) {
    // A local copy keeps the object alive while its member is read.
    const tLYNVariant keep(value);
    const tLYNVariantClosure &c = keep.RawClosure();
    try {
      tLYNVariant message;
      // The member is read with the closure's this, or the object itself when none.
      if (LYNSucceeded(c.Object->PropertyGet(0, u"message", &hint, &message, c.ObjThis ? c.ObjThis : c.Object)))
        return u"script exception : " + message.AsString();
    } catch (eLYNSilent &) {
      // eLYNSilent passes through; every other exception only drops the message text.
      throw;
    } catch (...) {
      // Any failure to read the message leaves the plain text.
    }
  }
  return tLYNString(u"script exception");
}

// ---------------------------------------------------------------------------------------------------------------
// Register dump

void LYNVMDumpRegisters(tLYNInterCodeContext *context, const tLYNVariant *ra, int32_t codepos) {
  tLYN *engine = context->GetEngine();
  // Nothing is printed when the engine has no output.
  if (!engine || !engine->Output()) return;
  const tLYNString first = u"==== An exception occured at " + context->GetPositionDescriptionString(codepos) +
                           u", VM ip = " + tLYNString::FromInteger(codepos) + u" ====";
  engine->PrintDumpLine(first);
  engine->PrintDumpLine(tLYNString(u"-- Disassembled VM code --"));
  // Disassembles from the first code position of the failing source line up to one past codepos.
  LYNDisassembleForDump(context, engine, FirstCodePosOfLine(context, codepos), codepos + 1);
  engine->PrintDumpLine(tLYNString(u"-- Register dump --"));

  // The header line's length sets the width for the register lines and the closing separator.
  const size_t width = first.Length();
  // At least two reserved slots are dumped, even when ReservedSlotCount is smaller.
  const int32_t reserved = context->ReservedSlotCount < 2 ? 2 : context->ReservedSlotCount;
  tLYNString line;
  // Walks every register from the lowest local or reserved slot up to the last temporary, matching
  // the frame laid out by ExecuteAsFunction when the reserved counts agree.
  for (int32_t r = -(reserved + context->LocalSlotCount); r <= context->TempRegisterCount; ++r) {
    // Each register is shown as "%index=value", the value's text made with a limit argument of
    // 512.
    const tLYNString item = u"%" + tLYNString::FromInteger(r) + u"=" + LYNVariantToReadableString(ra[r], 512);
    // Wraps before the line would pass the width; example: width 60, line of 50 and item of 9
    // gives 61, so the line is printed and the item starts a new one.
    if (line.Length() + item.Length() + 2 > width) {
      engine->PrintDumpLine(line);
      line = item;
    } else {
      if (!line.IsEmpty()) line += u"  ";
      line += item;
    }
  }
  // Prints the last, partly filled line.
  if (!line.IsEmpty()) engine->PrintDumpLine(line);
  engine->PrintSeparator(tLYNString(u"-"), static_cast<int>(width));
}

// ---------------------------------------------------------------------------------------------------------------
// regmember

namespace {

// The enumeration callback that copies one class member into the new instance.
class tMemberCopier final : public tLYNDispatch {
 public:
  explicit tMemberCopier(iLYNDispatch2 *target) : Target_(target) {}
  // Not reference counted: the copier lives on the stack of LYNVMRegisterMembers for the whole
  // enumeration.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

  // Called once per class member with param[0] the name, param[1] the member flags and param[2]
  // the value.
  tLYNError FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *) override {
    // Answers only unnamed calls, the enumeration callback itself.
    if (membername) return ErrorMemberNotFound;
    // Setting 1 in result lets the enumeration go on to the next member.
    if (result) *result = tLYNVariant(int64_t{1});  // go on with the next member
    // With fewer than three parameters there is nothing to copy.
    if (numparams < 3) return ResultOk;
    const auto flags = static_cast<uint32_t>(param[1]->AsInteger());
    // Static members stay on the class and are not copied into instances.
    if (flags & StaticMember) return ResultOk;
    tLYNVariant value(*param[2]);
    // An object value, such as a method, is bound to the new instance as its this.
    if (value.IsObject()) value.ChangeClosureObjThis(Target_);
    // MemberEnsure lets the member be created on the target; IgnoreProperty is added to the
    // member's own flags.
    const uint32_t setflags = flags | MemberEnsure | IgnoreProperty;
    tLYNVariantString *body = param[0]->IsString() ? param[0]->RawString() : nullptr;
    // The string body is used when the name is a string; otherwise ErrorNotImplemented leads to
    // the name lookup below.
    tLYNError er = body ? Target_->PropertySetByString(setflags, body, &value, Target_) : ErrorNotImplemented;
    const tLYNString name = param[0]->AsString();
    // Also taken when the target refuses string-body writes, as tLYNInterCodeContext does.
    if (er == ErrorNotImplemented) er = Target_->PropertySet(setflags, name.c_str(), nullptr, &value, Target_);
    // A failed copy raises an error and so ends the enumeration.
    if (LYNFailed(er)) LYNRaiseResultCode(er, name.c_str());
    return ResultOk;
  }

 private:
  // Not referenced: the caller keeps the target alive during the copy.
  iLYNDispatch2 *Target_;
};

}  // namespace

// Copies the non-static members of a class context into an instance, rebinding each object value
// to it.
void LYNVMRegisterMembers(tLYNInterCodeContext *context, iLYNDispatch2 *target) {
  tMemberCopier copier(target);
  // The closure has no this, only the copier.
  tLYNVariantClosure callback{&copier, nullptr};
  // The context enumerates its own members with itself as this, calling the copier once per
  // member.
  context->EnumerateMembers(IgnoreProperty, &callback, context);
}
