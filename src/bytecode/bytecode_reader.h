// The bytecode reader: builds a new script block with all the code contexts of a bytecode file, ready
// to run, without the compiler. The bytes are only read (the caller keeps them); the block is the
// caller's (one reference) and holds the top-level context, which the caller runs and then drops.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/lyn_string.h"

class tLYN;
class tLYNScriptBlock;

// Reads a whole file. A file that is malformed, truncated or whose code could drive the interpreter
// out of its code, frame or data raises eLYNScriptError with the text of LYNByteCodeBroken: without a
// block when the header or the pools are at fault, with the new block and position 0 when a record is.
tLYNScriptBlock *LYNReadByteCode(tLYN *engine, const tLYNString *name, const uint8_t *bytes, size_t size);
