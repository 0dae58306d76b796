// ScriptsCoreModule: the `Scripts` object: running script text and script storages through the engine,
// compiling a storage to a compiled-script file, class-name queries, the live call-stack trace, the
// engine's context dump and two octet utilities. Other modules add functions to the same object, so link
// keeps an existing `Scripts` and unlink removes only the names bound here. Results are new values owned
// by the caller; streams opened here are closed before the function returns.
#pragma once
#include "engine/native_result.h"
#include "host/script_module.h"

class ScriptsCoreModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);

  // The functions that reach the engine answer ErrorFail once the module has lost it.
  // eval and exec: (text, name, line offset, context object); text, name and offset are converted.
  tLYNError eval(tLYNVariant *result, tLYNVariant *text, int32_t numparams, tLYNVariant **param);
  tLYNError exec(tLYNVariant *result, tLYNVariant *text, int32_t numparams, tLYNVariant **param);
  tLYNError runText(bool expression, tLYNVariant *result, tLYNVariant *text, int32_t numparams, tLYNVariant **param);
  // evalStorage and execStorage: (storage, mode text, context object).
  tLYNError evalStorage(tLYNVariant *result, tLYNVariant *storage, int32_t numparams, tLYNVariant **param);
  tLYNError execStorage(tLYNVariant *result, tLYNVariant *storage, int32_t numparams, tLYNVariant **param);
  tLYNError runStorage(bool expression, tLYNVariant *result, tLYNVariant *storage, int32_t numparams,
                       tLYNVariant **param);
  // (input, output, result needed, debug information, expression mode).
  tLYNError compileStorage(tLYNVariant *result, tLYNVariant *input, tLYNVariant *output, int32_t numparams,
                           tLYNVariant **param);
  tLYNResult<void> dump();
};

// Registers the module as "ScriptsCore".
void LYNRegisterScriptsCoreModule();
