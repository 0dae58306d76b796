#include "vm/dump_hook.h"

#include "compiler/disassembler.h"
#include "engine/engine.h"

void LYNDisassembleForDump(tLYNInterCodeContext *context, tLYN *engine, int32_t start, int32_t end) {
  if (!engine) return;
  LYNDisassemble(context, [engine](const tLYNString &line) { engine->PrintDumpLine(line); }, start, end);
}
