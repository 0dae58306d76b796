// The disassembly section of the interpreter's register dump: prints the instructions of a context from
// `start` up to (excluding) `end` as ordinary lines through the engine's console output.
#pragma once
#include <cstdint>

class tLYN;
class tLYNInterCodeContext;

void LYNDisassembleForDump(tLYNInterCodeContext *context, tLYN *engine, int32_t start, int32_t end);
