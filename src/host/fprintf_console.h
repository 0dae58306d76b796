// FPrintfConsole: the process console writing ordinary lines to one C stream and error lines to another,
// converted to a code page (0: the process code page), each followed by the process line ending.
// The registered console is the process-wide output that finally receives text.
#pragma once
#include <cstdio>

#include "engine/console_output.h"

class FPrintfConsole : public iLYNConsoleOutput {
 public:
  FPrintfConsole(std::FILE *out, std::FILE *err, unsigned codepage) : Out_(out), Err_(err), CodePage_(codepage) {}
  void OutputErrorLine(const tLYNChar *text) override { Write(Err_, text); }
  void OutputLine(const tLYNChar *text) override { Write(Out_, text); }
  // A runner's choice: ordinary lines are flushed before an error line is written, so that output joined
  // from both streams keeps its order.
  void SetFlushBeforeErrorLines(bool on) { FlushBeforeErrors_ = on; }

 private:
  void Write(std::FILE *stream, const tLYNChar *text);
  std::FILE *Out_;
  std::FILE *Err_;
  unsigned CodePage_;
  bool FlushBeforeErrors_ = false;
};

// The process console: created on first use with standard output, standard error and code page 0.
FPrintfConsole *LYNGetProcessConsole();
// The registered console (null until registered).
void LYNRegisterConsoleOutput(iLYNConsoleOutput *out);
iLYNConsoleOutput *LYNGetRegisteredConsoleOutput();
