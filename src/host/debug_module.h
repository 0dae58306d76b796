// DebugCoreModule: the module that sits between the engine and the registered console. It becomes the
// engine's output while linked, can drop every line (silent log), keeps lines in a stored log while no
// console is registered, and publishes the `Debug` object.
#pragma once
#include <vector>

#include "engine/console_output.h"
#include "host/script_module.h"

class tLYN;

class DebugCoreModule : public ScriptModule, public iLYNConsoleOutput {
 public:
  DebugCoreModule() = default;
  ~DebugCoreModule() override;

  // Ensures `Debug`, takes over the engine's output (remembering the one before) and binds the names.
  bool link(iLYNDispatch2 *global) override;
  // Gives the engine its previous output back when it still writes here, and removes the names.
  bool unlink(iLYNDispatch2 *global) override;

  void OutputErrorLine(const tLYNChar *text) override { Emit(true, text); }
  void OutputLine(const tLYNChar *text) override { Emit(false, text); }

  bool silentLog() const { return SilentLog_; }
  void setSilentLog(bool silent) { SilentLog_ = silent; }
  bool storeLogOnEmptyOutput() const { return StoreLog_; }
  // Setting false also empties the stored log.
  void setStoreLogOnEmptyOutput(bool store);
  // The stored log as text ("!" or "-", the line, "\n" per entry); empties it.
  tLYNString takeStoredLog();

 private:
  struct Entry {
    bool IsError;
    tLYNString Text;
  };
  bool bindAll(iLYNDispatch2 *global, bool link);
  void Emit(bool isError, const tLYNChar *text);
  void Restore();

  tLYNError message(tLYNVariant *result, int32_t numparams, tLYNVariant **param);
  tLYNError notice(tLYNVariant *result, int32_t numparams, tLYNVariant **param);
  void Print(bool isError, int32_t numparams, tLYNVariant **param);

  bool SilentLog_ = false;
  bool StoreLog_ = true;
  iLYNConsoleOutput *Previous_ = nullptr;
  tLYN *OutputOf_ = nullptr;  // the engine whose output this module is, while linked
  std::vector<Entry> Stored_;
};

// Registers the module as "DebugCore".
void LYNRegisterDebugCoreModule();
