// Call records: the script calls the interpreter runs in its own loop. A `call` or `calld` that reaches a
// script function does not run the interpreter recursively: it takes a record, sets up the callee's frame
// and continues in the same loop; `ret` restores the caller from the record. The records form one stack
// for the engine thread; an execution of the loop owns the records taken above the depth it began at, so
// an exception unwinds them down to that depth before it leaves (see RunCode). Records are kept for reuse.
//
// A call the object protocol makes (native code calling back into scripts) still runs the loop
// recursively. The depth of records and the slots their frames hold are limited, so that runaway
// recursion ends with the "Too deep nesting of script calls" error and costs heap, not native stack.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/ref.h"
#include "vm/argument_list.h"
#include "vm/code_context.h"
#include "vm/executing_frames.h"
#include "vm/register_stack.h"

// At most this many script calls run in the loop at once, and their frames hold at most this many slots.
constexpr size_t LYNMaxCallRecords = 200000;
constexpr size_t LYNMaxCallRecordSlots = 8 * 1024 * 1024;

struct tLYNCallRecord {
  // The caller's loop state, restored when the callee returns or an exception leaves it.
  tLYNInterCodeContext *CallerContext;
  const tLYNVMCode *CallerBase;  // the caller's code (kept even when its context is retired meanwhile)
  const tLYNVMCode *CallerCode;  // the call instruction
  const char *CallerData;
  char *CallerRb;
  tLYNVariant **CallerArgs;
  tLYNVariant *CallerResult;
  int32_t CallerNumArgs;
  int32_t CallerUnnamedBase;
  int32_t CallerWords;  // words of the call instruction
  bool CallerFlag;

  // The callee: held for the call (its caller may drop the last other reference), its frame, its result
  // (moved to the caller's destination register on return), its entry in the executing-frames list and
  // its arguments.
  tLYNRef<tLYNInterCodeContext> Callee;
  tLYNVariant *Slots = nullptr;
  size_t SlotCount = 0;
  tLYNVariant *Ra = nullptr;
  tLYNVariant Result;
  tLYNExecutingFrame Executing{};
  lynvm::tLYNArgumentList Args;
};

// The stack of records: Depth records are in use.
struct tLYNCallRecordStack {
  std::vector<std::unique_ptr<tLYNCallRecord>> Records;
  size_t Depth = 0;
  size_t Slots = 0;  // slots of the frames of records in use
};
inline tLYNCallRecordStack gLYNCallRecords;

// The record of the innermost call run in the loop.
inline tLYNCallRecord *LYNTopCallRecord() { return gLYNCallRecords.Records[gLYNCallRecords.Depth - 1].get(); }

// Ends the call of the top record (on `ret`, or when an exception leaves the callee): the callee's frame,
// its executing-frames entry, its hold and its argument list go, as when a function run ends. Inline: every
// script call's return passes here.
inline void LYNVMLeaveCall(tLYNCallRecord *r) {
  // As a function run ends: the executing frame, the borrowed global, the frame; then the callee's hold
  // and the argument list, whose releases may run script code that takes records above this one.
  gLYNInnermostFrame = r->Executing.Caller;
  r->Ra[VMRegProxy].Forget();
  LYNReturnRegisterFrame(r->Slots, r->SlotCount);
  tLYNCallRecordStack &stack = gLYNCallRecords;
  stack.Slots -= r->SlotCount;
  r->Callee.Clear();
  r->Args.Reset();
  --stack.Depth;
}
