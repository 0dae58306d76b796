// SystemCoreModule: the `System` functions that reach the engine itself: linking and unlinking modules,
// ending the script with an exit code, the process line ending, conditional-compilation values and
// compaction.
#pragma once
#include <optional>

#include "engine/native_result.h"
#include "host/script_module.h"

class SystemCoreModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);

  // Each answers ErrorFail once the module has lost its engine. Name and text arguments must be strings.
  tLYNResult<bool> linkModule(tLYNString name);
  tLYNResult<bool> unlinkModule(tLYNString name);
  tLYNResult<void> exit(std::optional<int32_t> code);
  // Sets the process line ending (CR LF when missing or void); answers the previous one.
  tLYNResult<tLYNString> setLineEnding(std::optional<tLYNString> ending);
  tLYNResult<int32_t> getPreProcessValue(tLYNString name);
  tLYNResult<void> setPreProcessValue(tLYNString name, int32_t value);
  tLYNResult<void> doCompact();
};

// Registers the module as "SystemCore".
void LYNRegisterSystemCoreModule();
