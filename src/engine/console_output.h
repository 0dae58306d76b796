// iLYNConsoleOutput: where the engine's lines go (error lines and ordinary lines, UTF-16, no line ending).
// The process-wide line ending that consoles and text savers append.
#pragma once
#include "engine/lyn_string.h"

class iLYNConsoleOutput {
 public:
  virtual void OutputErrorLine(const tLYNChar *text) = 0;  // an error or notice line
  virtual void OutputLine(const tLYNChar *text) = 0;       // a normal output line

 protected:
  ~iLYNConsoleOutput() = default;
};

const tLYNString &LYNGetLineEnding();
void LYNSetLineEnding(const tLYNString &ending);
