// A console output for tests: keeps every line, error lines prefixed "E:" and ordinary lines with an
// optional prefix.
#pragma once
#include <string>
#include <vector>

#include "engine/console_output.h"

struct CapturedConsole : iLYNConsoleOutput {
  explicit CapturedConsole(std::string ordinary = "") : OrdinaryPrefix(std::move(ordinary)) {}
  std::vector<std::string> lines;
  std::string OrdinaryPrefix;
  void OutputErrorLine(const tLYNChar *t) override { lines.push_back("E:" + tLYNString(t).ToUtf8()); }
  void OutputLine(const tLYNChar *t) override { lines.push_back(OrdinaryPrefix + tLYNString(t).ToUtf8()); }
};
