// SystemCoreModule: the `System` functions that reach the engine itself: linking and unlinking modules,
// ending the script with an exit code, the process line ending, conditional-compilation values and
// compaction.
#pragma once
#include "host/script_module.h"

class SystemCoreModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);

  // Each answers ErrorFail once the module has lost its engine. Name and text arguments must be strings.
  tLYNError linkModule(tLYNVariant *result, tLYNVariant *name);
  tLYNError unlinkModule(tLYNVariant *result, tLYNVariant *name);
  tLYNError exit(tLYNVariant *result, int32_t numparams, tLYNVariant **param);
  tLYNError setLineEnding(tLYNVariant *result, int32_t numparams, tLYNVariant **param);
  tLYNError getPreProcessValue(tLYNVariant *result, tLYNVariant *name);
  tLYNError setPreProcessValue(tLYNVariant *result, tLYNVariant *name, tLYNVariant *value);
  tLYNError doCompact(tLYNVariant *result);
};

// Registers the module as "SystemCore".
void LYNRegisterSystemCoreModule();
