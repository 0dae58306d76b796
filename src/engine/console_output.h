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
// The line ending an engine starts with and `System.setLineEnding` without a text restores: CR LF unless
// the host program chose another (the lyn2 runner starts with the platform's LF).
const tLYNString &LYNGetDefaultLineEnding();
void LYNSetDefaultLineEnding(const tLYNString &ending);
