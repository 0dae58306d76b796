// Calls and frames: the argument lists of call instructions, the call, method-call and `new` instructions
// with their direct calls of script functions, the nested execution of a protected block, running a
// context as a function over a new register frame, the execution depth, and the code of contexts retired
// while they may still run.
#include "vm/calls.h"

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/foreign_error.h"
#include "vm/builtin_bridge.h"
#include "vm/call_records.h"
#include "vm/code_context.h"
#include "vm/executing_frames.h"
#include "vm/object_proxy.h"
#include "vm/register_stack.h"
#include "vm/script_errors.h"
#include "vm/vm_internal.h"

using namespace lynvm;

// ---------------------------------------------------------------------------------------------------------------
// Execution depth and code retired while running

int32_t gLYNExecutionDepth = 0;
bool gLYNRetiredCodePending = false;

namespace {

struct tRetiredCode {
  std::vector<tLYNVMCode> Code;
  std::vector<tLYNVMCode> Runnable;
  std::vector<tLYNVariant> Data;
  std::vector<tLYNInterCodeContext::tSourcePos> Positions;
};
std::vector<tRetiredCode> *gRetired = nullptr;

}  // namespace

void LYNRaiseExecutionTooDeep() {
  RaiseError(tLYNString(u"Too deep nesting of script calls (the native stack is exhausted)"));
}

void LYNFreeRetiredCode() {
  // Releasing data values may run code that retires more; take the list first.
  while (gRetired) {
    std::vector<tRetiredCode> *list = gRetired;
    gRetired = nullptr;
    gLYNRetiredCodePending = false;
    delete list;
  }
}

// The global object of a context's engine (null without an engine), held by the caller's handle.
tLYNObjectRef LYNVMGlobalOf(const tLYNInterCodeContext *context) {
  tLYN *engine = context->GetEngine();
  return tLYNObjectRef::Adopt(engine ? engine->GlobalObject() : nullptr);
}

void LYNVMRetireCode(tLYNInterCodeContext *context) {
  // An execution of this context may still be on the native stack (a script invalidating its own
  // function): then the code and data live on until the outermost execution ends.
  tRetiredCode retired{std::move(context->Code), std::move(context->Runnable), std::move(context->Data),
                       std::move(context->SourcePositions)};
  context->Code.clear();
  context->Runnable.clear();
  context->Data.clear();
  context->SourcePositions.clear();
  if (gLYNExecutionDepth > 0) {
    if (!gRetired) gRetired = new std::vector<tRetiredCode>();
    gRetired->push_back(std::move(retired));
    gLYNRetiredCodePending = true;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Running as a function

namespace {

// The slots of a function's frame below its register 0 (its locals and the reserved slots), and in all.
struct tFrameShape {
  size_t Below;
  size_t Count;
};
inline tFrameShape FrameShape(const tLYNInterCodeContext *function) {
  const int32_t reserved = function->ReservedSlotCount < VMFrameReservedSlots ? VMFrameReservedSlots
                                                                               : function->ReservedSlotCount;
  const size_t below = static_cast<size_t>(function->LocalSlotCount) + static_cast<size_t>(reserved);
  return {below, below + 1 + static_cast<size_t>(function->TempRegisterCount)};
}

// Fills the registers of a new frame of `function` (register -2 is set already) as a run as a function
// begins: `this`, a void result register, the declared arguments (void where none was passed) and the rest
// parameter's Array. Inlined: every script call passes here.
inline __attribute__((always_inline)) void FillFrame(const tLYNInterCodeContext *function, tLYNVariant *ra,
                                                     iLYNDispatch2 *global, iLYNDispatch2 *objthis,
                                                     tLYNVariant **args, int32_t numargs) {
  // The this register often still holds this very `this` from the frame that used these slots last.
  tLYNVariant &self = ra[VMRegThis];
  if (!self.IsObject() || self.RawClosure().Object != objthis || self.RawClosure().ObjThis != objthis)
    self = tLYNVariant(objthis, objthis);
  ra[0].Clear();
  const int32_t declared = function->ArgumentCount;
  const int32_t passed = numargs < declared ? numargs : declared;
  for (int32_t i = 0; i < passed; ++i) {
    tLYNVariant &dst = ra[VMRegLocal(i)];
    const tLYNVariant &src = *args[i];
    if (dst.IsInteger() && src.IsInteger())
      dst.RawInteger() = src.RawInteger();
    else
      dst = src;
  }
  for (int32_t i = passed; i < declared; ++i) ra[VMRegLocal(i)].Clear();
  if (function->RestParameterBase >= 0) {
    iLYNDispatch2 *array = LYNVMCreateArray(global);
    ra[VMRegLocal(function->RestParameterBase)] = tLYNVariant::Adopt(array, array);
    for (int32_t i = function->RestParameterBase; i < numargs; ++i)
      LYNVMArraySet(array, i - function->RestParameterBase, *args[i]);
  }
}

}  // namespace

void tLYNInterCodeContext::ExecuteAsFunction(iLYNDispatch2 *objthis, tLYNVariant **args, int32_t numargs,
                                             tLYNVariant *result, int32_t startip) {
  const tFrameShape shape = FrameShape(this);
  tLYNRegisterFrame frame(shape.Count);
  tLYNVariant *ra = frame.Slots() + shape.Below;
  // The engine holds its global object for as long as code runs, so the frame borrows it: register -2
  // holds it without a reference and is made void, not released, when the frame ends (also on the way out
  // of an exception; the frame's other slots keep their values until reused). Its operands resolve as
  // `this`, then the global object (tMemberObject); in a frame without `this` it is the global object as
  // its own context.
  tLYN *engine = GetEngine();
  iLYNDispatch2 *const global = engine ? engine->BorrowedGlobal() : nullptr;
  ra[VMRegProxy].SetBorrowed(global, objthis ? nullptr : global);
  struct tForgetGlobalSlot {
    tLYNVariant &Slot;
    ~tForgetGlobalSlot() { Slot.Forget(); }
  } forget{ra[VMRegProxy]};
  FillFrame(this, ra, global, objthis, args, numargs);

  tLYNExecutingFrameGuard executing(this, RunnableCode(), startip);
  RunCode(ra, startip, args, numargs, result);
}

// ---------------------------------------------------------------------------------------------------------------
// Call instructions

namespace {

// The record of one call instruction: every call takes one, so that a script call can keep its argument
// list there when it continues in the loop; a call made at once gives it back when it ends.
class tRecordGuard {
 public:
  __attribute__((always_inline)) tRecordGuard() {
    tLYNCallRecordStack &s = gLYNCallRecords;
    if (s.Depth >= LYNMaxCallRecords) LYNRaiseExecutionTooDeep();
    if (s.Depth == s.Records.size()) s.Records.push_back(std::make_unique<tLYNCallRecord>());
    Record = s.Records[s.Depth++].get();
  }
  ~tRecordGuard() {
    if (!Record) return;
    Record->Args.Reset();
    --gLYNCallRecords.Depth;
  }
  tRecordGuard(const tRecordGuard &) = delete;
  tRecordGuard &operator=(const tRecordGuard &) = delete;

  tLYNCallRecord *Record;
};

// A script function a call runs in the loop, and the `this` it runs with.
struct tFlatTarget {
  tLYNInterCodeContext *Function = nullptr;
  iLYNDispatch2 *This = nullptr;
};

// Direct calls. A call of a script function that a plain script object holds as a member (directly, or
// through the this-proxy over plain objects) runs the function without passing through the object
// protocol's layers; the outcome is the one FuncCall on the same objects gives. Every other case answers
// that the protocol must be used.
enum class tDirectCall { Called, Absent, Other };

// A script function context that a call may run directly: a function or function expression, valid.
inline tLYNInterCodeContext *DirectFunction(iLYNDispatch2 *object) {
  if (!object || !IsExactly<tLYNInterCodeContext>(object)) return nullptr;
  auto *context = static_cast<tLYNInterCodeContext *>(object);
  const int kind = context->GetContextType();
  if ((kind != ctFunction && kind != ctExprFunction) || context->IsInvalidated()) return nullptr;
  return context;
}

// `body` (may be null) is the string body of the name, for the entry its hint leads to.
tDirectCall CallPlainMember(iLYNDispatch2 *object, const tLYNChar *name, uint32_t *hint,
                            const tLYNVariantString *body, iLYNDispatch2 *objthis, tFlatTarget &flat) {
  if (!IsExactly<tLYNCustomObject>(object)) return tDirectCall::Other;
  auto *plain = static_cast<tLYNCustomObject *>(object);
  const tLYNMemberEntry *e = body ? plain->HintedEntry(body) : nullptr;
  if (!e) {
    if (plain->IsInvalidated()) return tDirectCall::Other;
    e = plain->Find(name, hint);
    if (!e) return plain->GetCallMissing() ? tDirectCall::Other : tDirectCall::Absent;
  }
  if (!e->Value.IsObject()) return tDirectCall::Other;
  tLYNInterCodeContext *function = DirectFunction(e->Value.RawObject());
  if (!function) return tDirectCall::Other;
  // The callee may remove the member that holds it: its record holds the function for the call, and its
  // `this` is held by the callee's frame from the start.
  flat.Function = function;
  flat.This = e->Value.RawClosure().SelectThis(objthis);
  return tDirectCall::Called;
}

// True when the call was decided: a script function to run in the loop (`flat`), or an answer in `er`;
// false when the object protocol must make it.
bool CallMemberDirectly(iLYNDispatch2 *object, const tLYNChar *name, uint32_t *hint, const tLYNVariantString *body,
                        tLYNVariant *result, const tLYNArgumentList &list, iLYNDispatch2 *objthis, tLYNError &er,
                        tFlatTarget &flat) {
  if (!IsExactly<tLYNObjectProxy>(object)) {
    if (!IsExactly<tLYNCustomObject>(object)) return false;
    if (CallPlainMember(object, name, hint, body, objthis, flat) != tDirectCall::Called) return false;
    er = ResultOk;
    return true;
  }
  // The proxy's rule: the first object, then the second when the first does not know the member; each
  // object is its own context unless one is given.
  const auto *proxy = static_cast<const tLYNObjectProxy *>(object);
  iLYNDispatch2 *first = proxy->First(), *second = proxy->Second();
  if (!first) return false;
  switch (CallPlainMember(first, name, hint, body, objthis ? objthis : first, flat)) {
    case tDirectCall::Called:
      er = ResultOk;
      return true;
    case tDirectCall::Other:
      return false;
    case tDirectCall::Absent:
      break;
  }
  if (!second || second == first) {
    er = ErrorMemberNotFound;
    return true;
  }
  switch (CallPlainMember(second, name, hint, body, objthis ? objthis : second, flat)) {
    case tDirectCall::Called:
      er = ResultOk;
      break;
    case tDirectCall::Absent:
      er = ErrorMemberNotFound;
      break;
    case tDirectCall::Other:
      er = second->FuncCall(0, name, hint, result, list.Count, list.Values, objthis ? objthis : second);
      break;
  }
  return true;
}

}  // namespace

namespace lynvm {

void tLYNArgumentList::Expand(const tLYNVMCode *list, char *rb, tLYNVariant **callerargs, int32_t callercount,
                              int32_t unnamedbase) {
  const int32_t entries = list[1];
  if (entries < 0) RaiseInvalidCode();
  Words = 2 + 2 * entries;
  const tLYNVMCode *e = list + 2;
  const int32_t rest = callercount > unnamedbase ? callercount - unnamedbase : 0;
  size_t total = 0;
  Spread_ = std::make_unique<tSpread>();
  std::vector<tLYNVariant> &items = Spread_->Items;
  for (int32_t i = 0; i < entries; ++i) {
    switch (e[2 * i]) {
      case VMArgValue:
        ++total;
        break;
      case VMArgSpread: {
        const size_t before = items.size();
        LYNVMArrayItems(*reinterpret_cast<tLYNVariant *>(rb + e[2 * i + 1]), items);
        Spread_->Counts.push_back(items.size() - before);
        break;
      }
      case VMArgUnnamed:
        total += static_cast<size_t>(rest);
        break;
      default:
        RaiseInvalidCode();
    }
  }
  total += items.size();
  Values = Buffer(total, total < LYNArgumentBufferSize);
  size_t n = 0, item = 0, spread = 0;
  for (int32_t i = 0; i < entries; ++i) {
    switch (e[2 * i]) {
      case VMArgValue:
        Values[n++] = reinterpret_cast<tLYNVariant *>(rb + e[2 * i + 1]);
        break;
      case VMArgSpread:
        for (size_t k = Spread_->Counts[spread++]; k > 0; --k) Values[n++] = &items[item++];
        break;
      default:
        for (int32_t k = 0; k < rest; ++k) Values[n++] = callerargs[unnamedbase + k];
        break;
    }
  }
  Count = static_cast<int32_t>(n);
}

}  // namespace lynvm

namespace {

// Sets up the frame of a script function called in the loop, as running it as a function does (see
// ExecuteAsFunction), in the record of its call; the loop then continues in it. `words` is the length of
// the call instruction. On failure nothing of the frame is left and the error passes on. Inlined into each
// call instruction: a call of its own would cost the hot script calls as much as a part of the frame setup.
inline __attribute__((always_inline)) void EnterCall(tLYNCallRecord *r, tLYNInterCodeContext *function, iLYNDispatch2 *objthis, int32_t words) {
  if (function->Code.empty()) RaiseInvalidCode();
  const tFrameShape shape = FrameShape(function);
  const size_t count = shape.Count;
  tLYNCallRecordStack &stack = gLYNCallRecords;
  if (stack.Slots + count > LYNMaxCallRecordSlots) LYNRaiseExecutionTooDeep();
  r->Callee = tLYNRef<tLYNInterCodeContext>(function);
  tLYNVariant *slots = LYNTakeRegisterFrame(count);
  tLYNVariant *ra = slots + shape.Below;
  tLYN *engine = function->GetEngine();
  iLYNDispatch2 *const global = engine ? engine->BorrowedGlobal() : nullptr;
  ra[VMRegProxy].SetBorrowed(global, objthis ? nullptr : global);
  try {
    FillFrame(function, ra, global, objthis, r->Args.Values, r->Args.Count);
  } catch (...) {
    ra[VMRegProxy].Forget();
    LYNReturnRegisterFrame(slots, count);
    r->Callee.Clear();
    throw;
  }
  r->Slots = slots;
  r->SlotCount = count;
  r->Ra = ra;
  r->CallerWords = words;
  stack.Slots += count;
  const tLYNVMCode *base = function->RunnableCode();
  r->Executing = {function, base, base, gLYNInnermostFrame};
  gLYNInnermostFrame = &r->Executing;
}

// The common `calld` in short: a constant name, a plain argument list, and an object operand whose plain
// script object's hint leads to a member holding a script function (for register -2, `this`, or the global
// object without one; any other register must hold its own context). The outcome is the one of the full
// path (CallMemberDirectly), which decides every other case.
inline bool QuickTarget(const tLYNVMCode *code, char *rb, const char *db, tFlatTarget &flat) {
  if (code[4] < 0) return false;
  const tLYNVariant &name = DA(3);
  if (!name.IsString() || !name.RawString()) return false;
  const tLYNVariant &target = RA(2);
  if (!target.IsObject()) return false;
  iLYNDispatch2 *object, *objthis;
  if (code[2] == LYNVMReg(VMRegProxy)) {
    iLYNDispatch2 *self = reinterpret_cast<const tLYNVariant *>(rb)[VMRegThis].ObjectOrNull();
    object = self ? self : target.RawObject();
    objthis = self ? self : target.RawClosure().ObjThis;
  } else {
    object = target.RawObject();
    objthis = target.RawClosure().ObjThis;
  }
  if (!object || !objthis || !IsExactly<tLYNCustomObject>(object)) return false;
  const tLYNMemberEntry *e = static_cast<tLYNCustomObject *>(object)->HintedEntry(name.RawString());
  if (!e || !e->Value.IsObject()) return false;
  flat.Function = DirectFunction(e->Value.RawObject());
  if (!flat.Function) return false;
  flat.This = e->Value.RawClosure().SelectThis(objthis);
  return true;
}

}  // namespace


void LYNVMUnwindCalls(tLYNInterCodeContext *context, const tLYNVariant *ra, int32_t codepos, size_t base) {
  // The innermost call handles the error as any execution does; each caller it passes then adds its call
  // position, as a recursive execution's handler would.
  try {
    LYNVMRaiseLeavingError(context, ra, codepos);
  } catch (eLYNSilent &) {
    while (gLYNCallRecords.Depth > base) {
      tLYNCallRecord *r = LYNTopCallRecord();
      r->Result.Clear();
      LYNVMLeaveCall(r);
    }
    throw;
  } catch (eLYNScriptError &e) {
    while (gLYNCallRecords.Depth > base) {
      tLYNCallRecord *r = LYNTopCallRecord();
      tLYNInterCodeContext *caller = r->CallerContext;
      const int32_t pos = static_cast<int32_t>(r->CallerCode - r->CallerBase);
      r->Result.Clear();
      LYNVMLeaveCall(r);
      e.AppendTrace(caller, pos);
    }
    throw;
  } catch (...) {
    while (gLYNCallRecords.Depth > base) {
      tLYNCallRecord *r = LYNTopCallRecord();
      r->Result.Clear();
      LYNVMLeaveCall(r);
    }
    throw;
  }
}

namespace lynvm {

// `call r, f, list`.
int32_t CallFunction(const tLYNVMCode *code, char *rb, tLYNVariant **args, int32_t numargs,
                                  int32_t unnamedbase) {
  LYNNoteCallPosition(code);
  const tObjectTarget t = ObjectRegister(RA(2), rb);
  tRecordGuard record;
  tLYNArgumentList &list = record.Record->Args;
  list.Build(code + 3, rb, args, numargs, unnamedbase);
  if (tLYNInterCodeContext *function = DirectFunction(t.Object)) {
    EnterCall(record.Record, function, t.This, 3 + list.Words);
    record.Record = nullptr;
    return 0;
  }
  tLYNVariant value;
  const tLYNError er =
      t.Object->FuncCall(0, nullptr, nullptr, code[1] ? &value : nullptr, list.Count, list.Values, t.This);
  if (LYNFailed(er)) LYNRaiseResultCode(er, u"");
  if (code[1]) RA(1) = std::move(value);
  return 3 + list.Words;
}

// `calld r, a, d, list` (byname) and `calli r, a, b, list`.
int32_t CallMethod(const tLYNVMCode *code, char *rb, const char *db, tLYNVariant **args, int32_t numargs,
                                int32_t unnamedbase, bool byname) {
  LYNNoteCallPosition(code);
  if (tFlatTarget quick; byname && QuickTarget(code, rb, db, quick)) {
    tRecordGuard record;
    tLYNArgumentList &list = record.Record->Args;
    list.Build(code + 4, rb, args, numargs, unnamedbase);
    EnterCall(record.Record, quick.Function, quick.This, 4 + list.Words);
    record.Record = nullptr;
    return 0;
  }
  tRecordGuard record;
  tLYNArgumentList &list = record.Record->Args;
  list.Build(code + 4, rb, args, numargs, unnamedbase);
  tLYNString keytext;
  const tLYNChar *name;
  uint32_t *hint = nullptr;
  const tLYNVariantString *body = nullptr;
  if (byname) {
    const tConstName n = ConstName(DA(3));
    name = n.Name;
    hint = n.Hint;
    body = n.Body;
  } else {
    keytext = RA(3).AsString();
    name = keytext.c_str();
    hint = KeyHint(keytext);
    body = keytext.Body();
  }
  const tLYNVariant &target = RA(2);
  tLYNVariant value;
  tLYNVariant *result = code[1] ? &value : nullptr;
  if (target.IsString()) {
    LYNVMCallStringMethod(target, name, hint, result, list.Count, list.Values);
  } else if (target.IsOctet()) {
    LYNVMCallOctetMethod(target, name, hint, result, list.Count, list.Values);
  } else {
    const tMemberObject object(target, rb);
    const tObjectTarget &t = object.Target;
    tLYNError er = ResultOk;
    tFlatTarget flat;
    if (!CallMemberDirectly(t.Object, name, hint, body, result, list, t.This, er, flat))
      er = t.Object->FuncCall(0, name, hint, result, list.Count, list.Values, t.This);
    if (flat.Function) {
      EnterCall(record.Record, flat.Function, flat.This, 4 + list.Words);
      record.Record = nullptr;
      return 0;
    }
    if (LYNFailed(er)) LYNRaiseResultCode(er, name);
  }
  if (code[1]) RA(1) = std::move(value);
  return 4 + list.Words;
}

// `new r, f, list`.
int32_t CreateObject(const tLYNVMCode *code, char *rb, tLYNVariant **args, int32_t numargs,
                                  int32_t unnamedbase) {
  LYNNoteCallPosition(code);
  const tObjectTarget t = ObjectRegister(RA(2), rb);
  tLYNArgumentList list;
  list.Build(code + 3, rb, args, numargs, unnamedbase);
  iLYNDispatch2 *created = nullptr;
  const tLYNError er = t.Object->CreateInstance(0, nullptr, nullptr, &created, list.Count, list.Values, t.This);
  if (LYNFailed(er)) LYNRaiseResultCode(er, u"");
  tLYNVariant value = tLYNVariant::Adopt(created, created);
  if (code[1]) RA(1) = std::move(value);
  return 3 + list.Words;
}

// `entry j, r`: runs the try body as a nested execution; answers where execution continues.
const tLYNVMCode *RunProtected(tLYNInterCodeContext *context, tLYNVariant *ra, const tLYNVMCode *code,
                                            const tLYNVMCode *codebase, tLYNVariant **args, int32_t numargs,
                                            tLYNVariant *result) {
  char *rb = reinterpret_cast<char *>(ra);
  const int32_t here = static_cast<int32_t>(code - codebase);
  try {
    return codebase + context->RunCode(ra, here + 3, args, numargs, result);
  } catch (eLYNSilent &) {
    throw;
  } catch (eLYNScriptException &e) {
    if (code[2]) RA(2) = e.GetValue();
  } catch (eLYNScriptError &e) {
    if (code[2]) {
      const tLYNString trace = e.GetTrace();
      RA(2) = LYNConvertToScriptException(context->GetEngine(), e.GetMessage(), &trace);
    }
  } catch (eLYN &e) {
    if (code[2]) RA(2) = LYNConvertToScriptException(context->GetEngine(), e.GetMessage(), nullptr);
  } catch (...) {
    if (code[2]) {
      tLYNString message;
      if (LYNForeignExceptionMessage(message))
        RA(2) = LYNConvertToScriptException(context->GetEngine(), message, nullptr);
      else
        RA(2).Clear();
    }
  }
  return reinterpret_cast<const tLYNVMCode *>(reinterpret_cast<const char *>(code) + code[1]);
}

}  // namespace lynvm
