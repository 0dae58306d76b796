#include "engine/console_output.h"

namespace {
tLYNString &LineEnding() {
  static tLYNString *ending = new tLYNString(u"\r\n");  // lives to the end of the process
  return *ending;
}
}  // namespace

const tLYNString &LYNGetLineEnding() { return LineEnding(); }
void LYNSetLineEnding(const tLYNString &ending) { LineEnding() = ending; }
