// Runtime state shared by the interpreter loop and the code context's object operations.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/dispatch.h"
#include "engine/ref.h"
#include "platform/native_stack.h"

class tLYNVariant;
class tLYNInterCodeContext;

extern int32_t gLYNExecutionDepth;
extern bool gLYNRetiredCodePending;

[[noreturn]] void LYNRaiseExecutionTooDeep();
// Frees the code and data of contexts finalised while they may still have been running.
void LYNFreeRetiredCode();
// Takes the code, data and positions out of a context being finalised: freed now, or when the outermost
// execution ends if one is running (calls.cpp).
void LYNVMRetireCode(tLYNInterCodeContext *context);
// The global object of a context's engine (null without an engine), held by the caller's handle.
tLYNObjectRef LYNVMGlobalOf(const tLYNInterCodeContext *context);

// Counts one execution of RunCode for as long as it runs. Every script call and every protected block
// runs the interpreter recursively on the native stack: when less than the reserve is left, the
// execution raises an eLYNError instead of exhausting the stack.
class tLYNExecutionGuard {
 public:
  tLYNExecutionGuard() {
    if (LYNNativeStackLow()) LYNRaiseExecutionTooDeep();
    ++gLYNExecutionDepth;
  }
  ~tLYNExecutionGuard() {
    if (--gLYNExecutionDepth == 0 && gLYNRetiredCodePending) LYNFreeRetiredCode();
  }
  tLYNExecutionGuard(const tLYNExecutionGuard &) = delete;
  tLYNExecutionGuard &operator=(const tLYNExecutionGuard &) = delete;
};

// The register dump written when a native error leaves the code of a context at `codepos`; `ra` is the
// frame's register 0 (register_dump.cpp).
void LYNVMDumpRegisters(tLYNInterCodeContext *context, const tLYNVariant *ra, int32_t codepos);
// `regmember`: copies the non-static members of a class context into `target`, closures bound to it
// (member_access.cpp).
void LYNVMRegisterMembers(tLYNInterCodeContext *context, iLYNDispatch2 *target);
