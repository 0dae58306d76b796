// The bytecode writer: lays out a compiled script block (all its code contexts, in the block's order)
// as a bytecode file. The block is only read; the caller keeps owning it and the stream.
#pragma once
#include <cstdint>
#include <vector>

class tLYNScriptBlock;
class tLYNBinaryStream;

// The whole file as bytes. `debuginfo` adds each context's source-position table. Raises an engine
// error when a code operand, data index or pool index does not fit the 16-bit words of the file, and
// LYNInternalError when a context's code does not decode instruction by instruction to its end.
std::vector<uint8_t> LYNBuildByteCode(tLYNScriptBlock *block, bool debuginfo);

// Builds the file and writes it to the stream (LYNWriteError when the stream takes fewer bytes).
void LYNWriteByteCode(tLYNScriptBlock *block, tLYNBinaryStream *output, bool debuginfo);
