// The register dump: written when a native error leaves the code of a context, it shows the position,
// the disassembly of the failing line up to the failing instruction, and every register of the frame.
#include <algorithm>

#include "engine/engine.h"
#include "vm/code_context.h"
#include "vm/dump_hook.h"
#include "vm/vm_internal.h"

namespace {

// The first code position of the source line that contains the code position: the smallest code position
// whose source position is at or after the line's beginning.
int32_t FirstCodePosOfLine(const tLYNInterCodeContext *c, int32_t codepos) {
  const tLYNScriptBlock *block = c->GetBlock();
  if (!block || c->SourcePositions.empty()) return 0;
  const tLYNString &text = block->GetScript();
  int64_t start = std::min<int64_t>(c->CodePosToSrcPos(codepos), static_cast<int64_t>(text.Length()));
  while (start > 0 && text[static_cast<size_t>(start - 1)] != u'\n' && text[static_cast<size_t>(start - 1)] != u'\r')
    --start;
  int32_t best = -1;
  for (const auto &e : c->SourcePositions)
    if (e.SourcePos >= start && (best < 0 || e.CodePos < best)) best = e.CodePos;
  return best < 0 ? 0 : best;
}

}  // namespace

void LYNVMDumpRegisters(tLYNInterCodeContext *context, const tLYNVariant *ra, int32_t codepos) {
  tLYN *engine = context->GetEngine();
  if (!engine || !engine->Output()) return;
  const tLYNString first = u"==== An exception occured at " + context->GetPositionDescriptionString(codepos) +
                           u", VM ip = " + tLYNString::FromInteger(codepos) + u" ====";
  engine->PrintDumpLine(first);
  engine->PrintDumpLine(tLYNString(u"-- Disassembled VM code --"));
  LYNDisassembleForDump(context, engine, FirstCodePosOfLine(context, codepos), codepos + 1);
  engine->PrintDumpLine(tLYNString(u"-- Register dump --"));

  const size_t width = first.Length();
  const int32_t reserved = context->ReservedSlotCount < 2 ? 2 : context->ReservedSlotCount;
  tLYNString line;
  for (int32_t r = -(reserved + context->LocalSlotCount); r <= context->TempRegisterCount; ++r) {
    const tLYNString item = u"%" + tLYNString::FromInteger(r) + u"=" + LYNVariantToReadableString(ra[r], 512);
    if (line.Length() + item.Length() + 2 > width) {
      engine->PrintDumpLine(line);
      line = item;
    } else {
      if (!line.IsEmpty()) line += u"  ";
      line += item;
    }
  }
  if (!line.IsEmpty()) engine->PrintDumpLine(line);
  engine->PrintSeparator(tLYNString(u"-"), static_cast<int>(width));
}
