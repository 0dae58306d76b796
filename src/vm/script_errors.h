// Script values made from errors, and errors made from thrown script values.
#pragma once
#include "engine/errors.h"

class tLYN;


// The script value a `catch` receives for a native error: a new instance of the global "Exception"
// class made from the message, with the member "trace" set when a trace is given. Raises the text of
// LYNExceptionNotFound when the class cannot be read or the instance cannot be made.
tLYNVariant LYNConvertToScriptException(tLYN *engine, const tLYNString &message, const tLYNString *trace);

// The message of a thrown script value: "script exception : " + its member "message", or
// "script exception" when the value is no object or the member cannot be read.
tLYNString LYNThrownValueMessage(const tLYNVariant &value);
