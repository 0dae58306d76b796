// ScriptEngine: the host's engine (one per process), the run of a storage as a script with the
// translation of every escaping failure into a console report, and the exit code.
#pragma once
#include "engine/engine.h"

class ModuleList;
class ScriptModule;

// Exit codes of the run itself.
constexpr int32_t LYNExitCompileError = -2001;
constexpr int32_t LYNExitNotLoaded = -2002;

// One run of a storage as a script.
struct RunRequest {
  tLYNString StorageName;
  tLYNString ModeText;
  bool IsExpression = false;
  bool CompileErrorSeen = false;
  iLYNDispatch2 *ContextObject = nullptr;  // `this` of the script; null: the global object
  tLYNVariant Result = tLYNVariant(int64_t{0});
  // Hosts other than the shipped program: run this text (named StorageName in reports) instead of
  // loading the storage; and learn whether the run ended with a reported failure.
  const tLYNString *SourceText = nullptr;
  bool FailureReported = false;
  bool ExitRequested = false;  // the script called System.exit
  bool KeepResult = false;     // the result is the caller's value, not turned into an exit code
};

class ScriptEngine : public tLYN {
 public:
  ScriptEngine();

  // Links every module of the auto-link list; true when at least one was listed and none failed.
  bool initialize();
  // Links the registered module `name` into the global object (argument: see ScriptModule::applyArgument);
  // a module already linked only gets the argument. False when unregistered or its link failed.
  bool linkModule(const tLYNString &name, int32_t argument);
  // Unlinks a linked module and releases it; false when not linked, else the answer of its unlink.
  bool unlinkModule(const tLYNString &name);
  // The linked module of that name, or null (no reference added).
  ScriptModule *findLinkedModule(const tLYNString &name);
  // The list of linked modules (null before the first successful link).
  ModuleList *GetModuleList() const { return Modules_.Get(); }
  // Runs the storage as the start script and answers the exit code.
  int32_t runStorage(const tLYNString &storage, const tLYNString &mode, iLYNDispatch2 *objthis);
  // The same run for a request the caller built; answers the exit code.
  int32_t runRequest(RunRequest &req);
  // A runner's choice: the script error report of a syntax error adds a line naming the token found
  // and the tokens expected.
  void SetSyntaxDetailReported(bool on) { SyntaxDetailReported_ = on; }
  // Loads one storage (compiled script, structured data or source text) and runs it; false when nothing could be read.
  bool loadStorageScript(const tLYNString &storage, const tLYNString &mode, bool isExpression, tLYNVariant *result,
                         iLYNDispatch2 *objthis, const tLYNString *displayName);
  // Stores the exit code and stops the running script silently; never returns.
  [[noreturn]] void exitScript(int32_t code);
  int32_t GetExitCode() const { return ExitCode_; }

  // Writes the script error report (block name and line, message, trace) to the error output.
  void ReportScriptError(const class eLYNScriptError &e);
  void ReportDetachedFailure() override;

 protected:
  ~ScriptEngine() override;

 private:
  // The run of a request inside both failure-translation layers.
  int64_t RunTranslated(RunRequest &req, bool exitAllowed);

  tLYNRef<ModuleList> Modules_;
  int32_t ExitCode_ = 0;
  bool SyntaxDetailReported_ = false;
};

// The process-wide engine: returned when it exists; else created when `create`; else an engine error
// (unknown failure -2000) when `mustExist`; else null. No reference is added.
ScriptEngine *GetScriptEngine(bool create, bool mustExist);
