// The disassembly section of the interpreter's register dump. Disassembling is the compiler's job (it
// prints code as the compiler's listings do) and the virtual machine does not depend on the compiler, so
// the engine installs the disassembler here when it is created; without one that section stays empty.
#pragma once
#include <cstdint>

class tLYN;
class tLYNInterCodeContext;

// Prints the instructions of a context from `start` up to (excluding) `end` as ordinary lines through the
// engine's console output.
using tLYNDumpDisassembler = void (*)(tLYNInterCodeContext *context, tLYN *engine, int32_t start, int32_t end);
void LYNSetDumpDisassembler(tLYNDumpDisassembler disassembler);

void LYNDisassembleForDump(tLYNInterCodeContext *context, tLYN *engine, int32_t start, int32_t end);
