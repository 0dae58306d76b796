// The structured binary reader: decodes one value of the structured binary form (see
// struct_binary_format.h) from bytes held by the caller. Any byte string gives either a value or the
// engine's read error ("Read error"): every field is checked against the bytes left before it is read, a
// count or length is taken only when its items could fit into what is left (so a forged count fails at
// once instead of reserving memory), and nesting is followed without native recursion, so any depth the
// bytes can express is read.
//
// A map becomes a new Dictionary sized for its entry count and filled in order (names must be strings
// that are member names: not empty, without NUL); an array becomes a new Array. Both come back as object
// values whose context is the container.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/variant.h"

// Decodes the value at the start of `data`; bytes after it are ignored.
tLYNVariant LYNReadStructBinary(const uint8_t *data, size_t size);

// Decodes a whole file of the form: the header, then the value. Raises the read error for a file that
// does not start with the header or holds nothing after it.
tLYNVariant LYNReadStructBinaryFile(const uint8_t *data, size_t size);
