/*
 * Stores one installed disassembler; dump requests reach it only when it is set and an engine is
 * given.
 */
#include "vm/dump_hook.h"

namespace {
tLYNDumpDisassembler gDisassembler = nullptr;
}

void LYNSetDumpDisassembler(tLYNDumpDisassembler disassembler) { gDisassembler = disassembler; }

void LYNDisassembleForDump(tLYNInterCodeContext *context, tLYN *engine, int32_t start, int32_t end) {
  if (gDisassembler && engine) gDisassembler(context, engine, start, end);
}
