#include "host/debug_module.h"

#include "host/fprintf_console.h"
#include "host/module_registry.h"
#include "host/script_engine.h"
#include "host/simple_binder.h"

DebugCoreModule::~DebugCoreModule() {
  // Released while the engine still writes here (the engine dropped its modules without unlinking).
  Restore();
}

void DebugCoreModule::Restore() {
  if (OutputOf_ && OutputOf_->Output() == this) OutputOf_->SetOutput(Previous_);
  OutputOf_ = nullptr;
  Previous_ = nullptr;
}

bool DebugCoreModule::link(iLYNDispatch2 *global) {
  if (!global || !ensureObject(u"Debug", global)) return false;
  if (ScriptEngine *e = engine(); e && e->Output() != this) {
    Previous_ = e->Output();
    OutputOf_ = e;
    e->SetOutput(this);
  }
  return bindAll(global, true);
}

bool DebugCoreModule::unlink(iLYNDispatch2 *global) {
  Restore();
  Stored_.clear();
  if (!global) return false;
  return bindAll(global, false);
}

bool DebugCoreModule::bindAll(iLYNDispatch2 *global, bool link) {
  return BindUtil(this, global, u"Debug", link)
      .Function(u"message", &DebugCoreModule::message)
      .Function(u"notice", &DebugCoreModule::notice)
      .Property(u"silentLog", &DebugCoreModule::silentLog, &DebugCoreModule::setSilentLog)
      .Property(u"storeLogOnEmptyOutput", &DebugCoreModule::storeLogOnEmptyOutput,
                &DebugCoreModule::setStoreLogOnEmptyOutput)
      .Function(u"getStoredLog", &DebugCoreModule::takeStoredLog)
      .succeeded();
}

void DebugCoreModule::Emit(bool isError, const tLYNChar *text) {
  if (SilentLog_) return;
  if (iLYNConsoleOutput *console = LYNGetRegisteredConsoleOutput(); console && console != this) {
    // The stored lines go first, in order; the log is taken over before sending, so a console that
    // writes back here does not see them twice.
    std::vector<Entry> stored;
    stored.swap(Stored_);
    for (const Entry &e : stored) {
      if (e.IsError) console->OutputErrorLine(e.Text.c_str());
      else console->OutputLine(e.Text.c_str());
    }
    if (isError) console->OutputErrorLine(text ? text : u"");
    else console->OutputLine(text ? text : u"");
    return;
  }
  if (StoreLog_) Stored_.push_back(Entry{isError, tLYNString(text ? text : u"")});
}

void DebugCoreModule::setStoreLogOnEmptyOutput(bool store) {
  StoreLog_ = store;
  if (!store) Stored_.clear();
}

tLYNString DebugCoreModule::takeStoredLog() {
  std::u16string out;
  for (const Entry &e : Stored_) {
    out += e.IsError ? u'!' : u'-';
    out += e.Text.View();
    out += u'\n';
  }
  Stored_.clear();
  return tLYNString(std::u16string_view(out));
}

void DebugCoreModule::Print(bool isError, int32_t numparams, tLYNVariant **param) {
  std::u16string line;
  for (int32_t i = 0; i < numparams; ++i) {
    if (i) line += u", ";
    if (param[i]) line += param[i]->AsString().View();
  }
  const tLYNString text{std::u16string_view(line)};
  // Through the engine's output, which is this module unless the host replaced it; without an
  // engine the line takes this module's own path.
  if (ScriptEngine *e = engine()) {
    if (isError) e->PrintErrorLine(text);
    else e->PrintLine(text);
  } else {
    Emit(isError, text.c_str());
  }
}

tLYNError DebugCoreModule::message(tLYNVariant *, int32_t numparams, tLYNVariant **param) {
  Print(false, numparams, param);
  return ResultOk;
}

tLYNError DebugCoreModule::notice(tLYNVariant *, int32_t numparams, tLYNVariant **param) {
  Print(true, numparams, param);
  return ResultOk;
}

void LYNRegisterDebugCoreModule() { LYNRegisterModule<DebugCoreModule>(u"DebugCore"); }
