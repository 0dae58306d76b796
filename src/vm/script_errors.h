// Script errors: values made from errors, errors made from thrown values, and the error that leaves an
// execution of VM code.
#pragma once
#include "engine/errors.h"

class tLYN;
class tLYNInterCodeContext;

// The script value a `catch` receives for a native error: a new instance of the global "Exception"
// class made from the message, with the member "trace" set when a trace is given. Raises the text of
// LYNExceptionNotFound when the class cannot be read or the instance cannot be made.
tLYNVariant LYNConvertToScriptException(tLYN *engine, const tLYNString &message, const tLYNString *trace);

// The message of a thrown script value: "script exception : " + its member "message", or
// "script exception" when the value is no object or the member cannot be read.
tLYNString LYNThrownValueMessage(const tLYNVariant &value);

// `throw r`: raises the thrown value as an eLYNScriptException at the code position.
[[noreturn]] void LYNVMThrowValue(tLYNInterCodeContext *context, const tLYNVariant &value, int32_t codepos);

// Called in the handler of any exception leaving the code of `context` at `codepos` (`ra` its frame's
// register 0): eLYNSilent passes on; a script error passes on with this position added to its trace; an
// engine error or a foreign exception (LYNForeignExceptionMessage) writes the register dump and becomes a
// script error at this position; anything else passes on unchanged.
[[noreturn]] void LYNVMRaiseLeavingError(tLYNInterCodeContext *context, const tLYNVariant *ra, int32_t codepos);
