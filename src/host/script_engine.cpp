/*
 * Holds the one process-wide engine, links registered modules into its global object through a
 * ModuleList, and runs a storage or a text as a script. runRequest passes the request to
 * RunTranslated, whose inner try turns each escaping failure into an engine exception and whose
 * outer try reports it and returns an outcome; runRequest then maps that outcome to an exit code.
 * exitScript stops a run with eLYNSilent, which the outer layer turns into ExitCode_.
 */
#include "host/script_engine.h"

#include <exception>
#include <memory>

#include "engine/errors.h"
#include "engine/foreign_error.h"
#include "engine/storage_hooks.h"
#include "host/fprintf_console.h"
#include "host/module_registry.h"
#include "host/script_module.h"
#include "storage/text_stream.h"
#include "vm/register_stack.h"
#include "vm/script_block.h"

namespace {
ScriptEngine *g_engine = nullptr;
}

ScriptEngine *GetScriptEngine(bool create, bool mustExist) {
  if (g_engine) return g_engine;
  if (create) {
    g_engine = new ScriptEngine();
    return g_engine;
  }
  if (mustExist) RaiseFromResultCode(-2000);
  return nullptr;
}

ScriptEngine::ScriptEngine() {
}

ScriptEngine::~ScriptEngine() {
  // Clearing the pointer first means a later GetScriptEngine call cannot return this dying object;
  // with create it builds a new engine.
  if (g_engine == this) g_engine = nullptr;
  if (Modules_) {
    // Modules are released without their unlink; any that outlive the list must not reach this engine.
    for (const tLYNString &name : Modules_->names())
      if (ScriptModule *m = Modules_->find(name)) m->detach();
    Modules_.Clear();
  }
}

bool ScriptEngine::initialize() {
  // A copy: a module's link may register further modules.
  const std::vector<tLYNString> names = LYNGetModuleRegistry().autoLinkList();
  size_t failures = 0;
  for (const tLYNString &name : names)
    if (!linkModule(name, 0)) ++failures;
  // Every listed module is tried even after a failure; an empty list also answers false, so a
  // program with no auto-link modules reports a failed start.
  return !names.empty() && failures == 0;
}

ScriptModule *ScriptEngine::findLinkedModule(const tLYNString &name) {
  return Modules_ ? Modules_->find(name) : nullptr;
}

bool ScriptEngine::linkModule(const tLYNString &name, int32_t argument) {
  // An already linked module is not attached or linked again: argument 0 answers true at once, and
  // any other argument answers what applyArgument returns.
  if (ScriptModule *linked = findLinkedModule(name)) return argument == 0 || linked->applyArgument(argument);

  const tLYNRef<ScriptModule> module = tLYNRef<ScriptModule>::Adopt(LYNCreateModule(name));
  if (!module) return false;
  module->attach(this, argument);

  ScriptEngine *engine = module->engine();
  if (!engine) return false;
  const tLYNObjectRef global = tLYNObjectRef::Adopt(engine->GlobalObject());
  const bool ok = module->link(global.Get());
  module->setLinked(true);
  if (!ok) return false;  // the module goes with its last reference
  if (!Modules_) Modules_ = tLYNRef<ModuleList>::Adopt(new ModuleList());
  // The list adds its own reference, so once the local module reference goes at return the list
  // keeps the module alive.
  Modules_->add(name, module.Get());
  return true;
}

bool ScriptEngine::unlinkModule(const tLYNString &name) {
  ScriptModule *module = findLinkedModule(name);
  if (!module) return false;
  const tLYNRef<ScriptModule> keep(module);  // the module stays alive until its member is gone
  const tLYNObjectRef global = tLYNObjectRef::Adopt(module->engine() ? module->engine()->GlobalObject() : nullptr);
  const bool result = module->unlink(global.Get());
  module->detach();
  module->setLinked(false);
  Modules_->remove(name);
  return result;
}

void ScriptEngine::exitScript(int32_t code) {
  ExitCode_ = code;
  throw eLYNSilent();
}

void ScriptEngine::ReportScriptError(const eLYNScriptError &e) {
  if (tLYNScriptBlock *block = e.GetBlock()) {
    // The line from SrcPosToLine is shifted by one for the report: a position it maps to 0 prints
    // as name:1.
    int32_t line = block->SrcPosToLine(e.GetPosition()) + 1;
    PrintErrorLine(block->GetName() + u":" + tLYNString::FromInteger(line));
  }
  PrintErrorLine(e.GetMessage());
  if (SyntaxDetailReported_ && e.GetBlock() && !e.GetBlock()->GetSyntaxDetail().IsEmpty())
    PrintErrorLine(e.GetBlock()->GetSyntaxDetail());
  if (!e.GetTrace().IsEmpty()) PrintErrorLine(u"trace:" + e.GetTrace());
}

void ScriptEngine::ReportDetachedFailure() {
  try {
    // Rethrowing the active exception sorts it by type, so this must be called from inside a catch
    // handler; anything that is not a script error goes to the base class's report.
    throw;
  } catch (eLYNScriptError &e) {
    ReportScriptError(e);
  } catch (...) {
    tLYN::ReportDetachedFailure();
  }
}

bool ScriptEngine::loadStorageScript(const tLYNString &storage, const tLYNString &mode, bool isExpression,
                                     tLYNVariant *result, iLYNDispatch2 *objthis, const tLYNString *displayName) {
  tLYNString name;
  if (displayName) {
    name = *displayName;
  } else {
    std::u16string_view s = storage.View();
    // Without a display name the report name is the text after the last slash or backslash, e.g.
    // "dir/sub/main" gives "main"; a storage with neither separator leaves the name empty.
    size_t p = s.find_last_of(u"/\\");
    if (p != std::u16string_view::npos) name = tLYNString(s.substr(p + 1));
  }
  const tLYNStorageHooks &hooks = LYNStorageHooks();
  // Frames of calls that have returned still hold their last values: a large tree a finished function
  // built would otherwise stay alive beside the one this storage may hold.
  LYNCompactRegisterStack();
  std::unique_ptr<iLYNTextReadStream> text;
  if (hooks.OpenBinaryRead) {
    std::unique_ptr<tLYNBinaryStream> bin(hooks.OpenBinaryRead(storage));
    if (bin && RunBinary(bin.get(), result, objthis, &name)) return true;
    // Content that can be read only once (a pipe, a terminal) is not there a second time: its text
    // comes from the bytes this stream already holds.
    if (bin && bin->IsReadOnce()) {
      bin->Seek(0, 0);
      text.reset(LYNCreateTextReadAdaptor(bin.release(), 0));
    }
  }
  if (!text) {
    if (!hooks.OpenTextRead) return false;
    text.reset(hooks.OpenTextRead(storage, mode));
  }
  if (!text) return false;
  tLYNString source;
  text->Read(source, 0);
  // The whole text is read and the stream closed before the script runs, so the storage is not
  // held open during the run.
  text.reset();
  if (isExpression)
    EvaluateExpression(source, result, objthis, &name, 0);
  else
    RunScriptText(source, result, objthis, &name, 0);
  return true;
}

int64_t ScriptEngine::RunTranslated(RunRequest &req, bool exitAllowed) {
  try {
    // Inner layer: every foreign failure becomes a member of the engine's exception family.
    try {
      if (req.SourceText) {
        if (req.IsExpression)
          EvaluateExpression(*req.SourceText, &req.Result, req.ContextObject, &req.StorageName, 0);
        else
          RunScriptText(*req.SourceText, &req.Result, req.ContextObject, &req.StorageName, 0);
      } else if (!loadStorageScript(req.StorageName, req.ModeText, req.IsExpression, &req.Result, req.ContextObject,
                                    nullptr)) {
        return LYNExitNotLoaded;
      }
      // With KeepResult the value stays in req.Result and 0 is returned; otherwise the result
      // becomes the outcome, e.g. a script ending with the value 3 gives 3.
      return req.KeepResult ? 0 : req.Result.AsInteger();
    } catch (eLYNSilent &) {
      throw;
    } catch (eLYNScriptException &) {
      throw;
    } catch (eLYNScriptError &e) {
      // The flag survives the report in the outer layer, letting runRequest answer
      // LYNExitCompileError although the outer layer returns 0.
      if (e.GetBlock() && e.GetBlock()->GetCompileErrorCount() > 0) req.CompileErrorSeen = true;
      throw;
    } catch (eLYNError &) {
      throw;
    } catch (eLYN &e) {
      throw eLYNError(e.GetMessage());
    } catch (...) {
      tLYNString message;
      if (!LYNForeignExceptionMessage(message)) throw;
      throw eLYNError(message);
    }
  } catch (eLYNSilent &) {
    // Outer layer: absorb and report.
    if (!exitAllowed) throw;
    // Only a caller that allows exits sees the exit as an outcome; any other caller gets the
    // eLYNSilent rethrown.
    req.ExitRequested = true;
    return ExitCode_;
  } catch (eLYNScriptError &e) {
    req.FailureReported = true;
    ReportScriptError(e);
    return 0;
  } catch (eLYN &e) {
    req.FailureReported = true;
    PrintErrorLine(e.GetMessage());
    return 0;
  } catch (...) {
    PrintErrorLine(tLYNString(u"unknown exception"));
    throw;
  }
}

int32_t ScriptEngine::runStorage(const tLYNString &storage, const tLYNString &mode, iLYNDispatch2 *objthis) {
  RunRequest req;
  req.StorageName = storage;
  req.ModeText = mode;
  req.ContextObject = objthis;
  return runRequest(req);
}

int32_t ScriptEngine::runRequest(RunRequest &req) {
  int64_t outcome = RunTranslated(req, true);
  if (req.CompileErrorSeen) return LYNExitCompileError;
  // Only the low 32 bits are kept: 4294967295 becomes -1 and 4294967301 (2^32 + 5) becomes 5.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(outcome)));
}
