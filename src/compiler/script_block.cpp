/*
 * Gives a character position's zero-based line in a script block's text by counting the line ends
 * before it.
 */
#include "compiler/script_block.h"

int32_t tLYNScriptBlock::SrcPosToLine(int64_t pos) const {
  const tLYNChar *s = Script_.c_str();
  int64_t len = static_cast<int64_t>(Script_.Length());
  if (pos > len) pos = len;
  int32_t line = 0;
  for (int64_t i = 0; i < pos; ++i) {
    if (s[i] == u'\r') {
      if (i + 1 < pos && s[i + 1] == u'\n') ++i;
      ++line;
    } else if (s[i] == u'\n') {
      ++line;
    }
  }
  return line;
}
