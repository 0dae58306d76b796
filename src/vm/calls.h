// The call instructions of the interpreter loop (calls.cpp). Each takes the instruction at `code`, the
// frame (`rb` its register 0, `db` the data area) and the running function's own arguments (for the
// forwarded and expanded argument-list forms); it answers the words the instruction takes, or 0 when it
// reached a script function that the loop is to continue in: its record is then the top call record, with
// the callee's frame set up (call_records.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "vm/vm_operands.h"

class tLYNInterCodeContext;
struct tLYNCallRecord;

// Called in the handler of any exception leaving the code of `context` at `codepos` (`ra` its frame's
// register 0) in an execution that began at record depth `base`: the exception is handled as it leaves
// the innermost call (LYNVMRaiseLeavingError), then each record above `base` is left, a script error
// gaining the position of each call it passes in its trace.
[[noreturn]] void LYNVMUnwindCalls(tLYNInterCodeContext *context, const tLYNVariant *ra, int32_t codepos,
                                   size_t base);

namespace lynvm {

// `call r, f, list`.
LYN_NOINLINE int32_t CallFunction(const tLYNVMCode *code, char *rb, tLYNVariant **args, int32_t numargs,
                                  int32_t unnamedbase);
// `calld r, a, d, list` (byname) and `calli r, a, b, list`.
LYN_NOINLINE int32_t CallMethod(const tLYNVMCode *code, char *rb, const char *db, tLYNVariant **args, int32_t numargs,
                                int32_t unnamedbase, bool byname);
// `new r, f, list`.
LYN_NOINLINE int32_t CreateObject(const tLYNVMCode *code, char *rb, tLYNVariant **args, int32_t numargs,
                                  int32_t unnamedbase);
// `entry j, r`: runs the try body as a nested execution; answers where execution continues (after `extry`,
// or the catch code with the caught value in register r).
LYN_NOINLINE const tLYNVMCode *RunProtected(tLYNInterCodeContext *context, tLYNVariant *ra, const tLYNVMCode *code,
                                            const tLYNVMCode *codebase, tLYNVariant **args, int32_t numargs,
                                            tLYNVariant *result);

}  // namespace lynvm
