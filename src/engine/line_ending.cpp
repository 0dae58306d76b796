/*
 * Holds two process-wide line endings, both starting as CR LF: the current one and a default.
 * Setting the default also sets the current one, while setting the current one leaves the default.
 */
#include "engine/console_output.h"

namespace {
// Both live to the end of the process.
tLYNString &LineEnding() {
  static tLYNString *ending = new tLYNString(u"\r\n");
  return *ending;
}
tLYNString &DefaultLineEnding() {
  static tLYNString *ending = new tLYNString(u"\r\n");
  return *ending;
}
}  // namespace

const tLYNString &LYNGetLineEnding() { return LineEnding(); }
void LYNSetLineEnding(const tLYNString &ending) { LineEnding() = ending; }
const tLYNString &LYNGetDefaultLineEnding() { return DefaultLineEnding(); }
void LYNSetDefaultLineEnding(const tLYNString &ending) {
  DefaultLineEnding() = ending;
  LineEnding() = ending;
}
