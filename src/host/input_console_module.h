// InputConsoleModule: adds System.inputString, which prompts on the console and reads one line from
// standard input.
#pragma once

#include "host/script_module.h"

class InputConsoleModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

  // (message = "", prompt = "? ", default = ""): the line read, the default for an empty line, or void
  // at the end of input.
  tLYNError inputString(tLYNVariant *result, int32_t numparams, tLYNVariant **param);

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);
};

// Registers the module as "InputConsole".
void LYNRegisterInputConsoleModule();
