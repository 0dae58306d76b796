// The disassembler: VM code of a committed code context as text, one line per instruction, with the
// source lines it came from interleaved; and the dump of every context of a script block.
#pragma once
#include <functional>

#include "engine/lyn_string.h"

class tLYNInterCodeContext;
class tLYNScriptBlock;

// Receives one output line (without line ending).
using tLYNLineCallback = std::function<void(const tLYNString &line)>;

// Prints the instructions whose positions lie in [start, end); an end below 1 means the end of the code.
void LYNDisassemble(tLYNInterCodeContext *context, const tLYNLineCallback &output, int32_t start = 0,
                    int32_t end = 0);

// The text of the instruction at `pos` ("gpd %1, %-2.*0") and its comment ("" when it has none);
// answers the instruction's length in words (0 for an unknown opcode).
int32_t LYNDisassembleInstruction(tLYNInterCodeContext *context, int32_t pos, tLYNString &text, tLYNString &comment);

// For each context of the block, in the block's order: an empty line, "(kind) name 0x........", then the
// disassembly of the whole context.
void LYNDumpScriptBlock(tLYNScriptBlock *block, const tLYNLineCallback &output);
