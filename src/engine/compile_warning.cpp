/*
 * Builds compile warning lines: the localized warning prefix, the text, and, when a block is
 * given, its name and a 1-based line number. LYNOutputWarning sends the line to the engine's
 * diagnostic output when an engine is given.
 */
#include "engine/compile_warning.h"

#include "engine/engine.h"
#include "engine/messages.h"
#include "vm/script_block.h"

tLYNString LYNFormatWarning(const tLYNString &text, const tLYNScriptBlock *block, int64_t position) {
  tLYNString line = LYNMsg::LYNWarning.Text() + text;
  if (!block) return line;
  line += u" at ";
  if (!block->GetName().IsEmpty()) line += block->GetName();
  // A negative position stands for the end of the script, so the warning names the last line.
  int64_t pos = position < 0 ? static_cast<int64_t>(block->GetScript().Length()) : position;
  line += u" line ";
  // SrcPosToLine counts from 0; adding 1 gives the line number shown to the user.
  line += tLYNString::FromInteger(block->SrcPosToLine(pos) + 1);
  return line;
}

void LYNOutputWarning(tLYN *engine, const tLYNString &text, const tLYNScriptBlock *block, int64_t position) {
  if (engine) engine->PrintDiagnosticLine(LYNFormatWarning(text, block, position));
}
