// The methods of string values: charAt, indexOf, toUpperCase, toLowerCase, substring, substr, sprintf,
// replace, escape, split, trim, reverse and repeat. String values have no class object; the interpreter
// calls here for a method call on a string register. The target and the arguments stay the caller's;
// the result is a new value stored into `result`.
#pragma once
#include <cstdint>

#include "engine/lyn_string.h"
#include "engine/variant.h"

// Calls method `name` of the string `target` with param[0 .. numparams). A null `result` means the caller
// wants no value: methods that only compute one then do nothing after checking the argument count
// (`replace` and `split` still run). Raises the member-not-found error for an unknown name, "Invalid
// argument count" for a wrong count, and whatever the conversions, the formatter or the called objects
// raise.
void LYNCallStringMethod(const tLYNString &target, const tLYNChar *name, tLYNVariant *result, int32_t numparams,
                         tLYNVariant **param);
