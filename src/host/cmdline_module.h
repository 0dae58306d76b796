// CmdLineArgsModule: publishes the command line and the program file as read-only members of `System`:
// argc, argv (one Array per module instance, built on first read and kept, so script changes to its
// items stay visible), exeName and exePath.
#pragma once
#include "engine/native_result.h"
#include "engine/ref.h"
#include "host/script_module.h"

class CmdLineArgsModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  // Removes the names and releases the argument array.
  bool unlink(iLYNDispatch2 *global) override;

  tLYNResult<int32_t> argc();
  tLYNResult<tLYNVariant> argv();
  tLYNString exeName();
  tLYNString exePath();

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);
  // Reads the command line and builds the array on first use.
  tLYNError load();
  void loadProgramName();

  int32_t Count_ = -1;
  tLYNObjectRef Array_;
  bool NameRead_ = false;
  tLYNString ExeName_;
  tLYNString ExePath_;
};

// Registers the module as "CmdLineArgs".
void LYNRegisterCmdLineArgsModule();
