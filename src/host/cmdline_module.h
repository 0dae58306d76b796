// CmdLineArgsModule: publishes the command line and the program file as read-only members of `System`:
// argc, argv (one Array per module instance, built on first read and kept, so script changes to its
// items stay visible), exeName and exePath.
#pragma once
#include "host/script_module.h"

class CmdLineArgsModule : public ScriptModule {
 public:
  ~CmdLineArgsModule() override;
  bool link(iLYNDispatch2 *global) override;
  // Removes the names and releases the argument array.
  bool unlink(iLYNDispatch2 *global) override;

  tLYNError argc(tLYNVariant *result);
  tLYNError argv(tLYNVariant *result);
  tLYNString exeName();
  tLYNString exePath();

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);
  // Reads the command line and builds the array on first use.
  tLYNError load();
  void loadProgramName();

  int32_t Count_ = -1;
  iLYNDispatch2 *Array_ = nullptr;  // owned
  bool NameRead_ = false;
  tLYNString ExeName_;
  tLYNString ExePath_;
};

// Registers the module as "CmdLineArgs".
void LYNRegisterCmdLineArgsModule();
