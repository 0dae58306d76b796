// The format directive engine: a template with "%" directives plus argument values gives a new string.
// It serves the `sprintf` method of string values and any engine, host or plug-in code that formats
// script values. The caller owns the template and the arguments; the result is a new string.
#pragma once
#include <cstdint>
#include <string_view>

#include "engine/lyn_string.h"
#include "engine/variant.h"

// Formats `format` with the arguments param[0 .. numparams), consumed left to right; surplus arguments
// are ignored. A directive is `%` [one of "#+-"] ["0"] [width or "*"] ["." digits or "*"] conversion:
//  - "%" writes "%";
//  - "d", "i", "o", "u", "x", "X" format the argument as a 64-bit integer by the C printf rules;
//  - "e", "f", "g", "E", "G" format it as a double by the C printf rules, except that exponents have at
//    least three digits and infinities and NaNs read 1.#INF, 1.#QNAN, 1.#IND or 1.#SNAN (with "-" when
//    negative);
//  - "s" writes the argument's string form, "c" its first character; a non-zero precision caps the
//    characters taken, the width pads with spaces (on the right with "-"); an empty form writes nothing;
//  - any other character ends the directive silently and is then read as ordinary text.
// Raises eLYNError "Invalid format string" for a malformed or over-long directive (numeric directives:
// width + precision at most 900, at most 67 units before the conversion character) and
// "Invalid argument count" when a directive needs an argument that is not there; conversion errors of
// the arguments propagate.
tLYNString LYNFormatString(std::u16string_view format, int32_t numparams, tLYNVariant **param);

inline tLYNString LYNFormatString(const tLYNString &format, int32_t numparams, tLYNVariant **param) {
  return LYNFormatString(format.View(), numparams, param);
}
