/*
 * Binds the System functions into a System object on the global and forwards each of them to the
 * ScriptEngine this module belongs to. link ensures the object and then binds, and unlink walks
 * the same list with link set to false. Every bound method looks up engine() before it does
 * anything else.
 */
#include "host/system_module.h"

#include "engine/errors.h"
#include "host/module_registry.h"
#include "host/script_engine.h"
#include "host/simple_binder.h"

bool SystemCoreModule::link(iLYNDispatch2 *global) {
  return global && ensureObject(u"System", global) && bindAll(global, true);
}

bool SystemCoreModule::unlink(iLYNDispatch2 *global) { return global && bindAll(global, false); }

bool SystemCoreModule::bindAll(iLYNDispatch2 *global, bool link) {
  return BindUtil(this, global, u"System", link)
      .Function(u"linkModule", &SystemCoreModule::linkModule)
      .Function(u"unlinkModule", &SystemCoreModule::unlinkModule)
      .Function(u"exit", &SystemCoreModule::exit)
      .Function(u"setLineEnding", &SystemCoreModule::setLineEnding)
      .Function(u"getPreProcessValue", &SystemCoreModule::getPreProcessValue)
      .Function(u"setPreProcessValue", &SystemCoreModule::setPreProcessValue)
      .Function(u"doCompact", &SystemCoreModule::doCompact)
      .succeeded();
}

tLYNResult<bool> SystemCoreModule::linkModule(tLYNString name) {
  ScriptEngine *e = engine();
  if (!e) return tLYNFailure{ErrorFail};
  return e->linkModule(name, 0);
}

tLYNResult<bool> SystemCoreModule::unlinkModule(tLYNString name) {
  ScriptEngine *e = engine();
  if (!e) return tLYNFailure{ErrorFail};
  // Without this reference, a script unlinking SystemCore itself could destroy this module while
  // unlinkModule is still running on it.
  const tLYNVariant keep(this);  // unlinking this module itself must not end the call under it
  return e->unlinkModule(name);
}

tLYNResult<void> SystemCoreModule::exit(std::optional<int32_t> code) {
  ScriptEngine *e = engine();
  if (!e) return tLYNFailure{ErrorFail};
  // An exit called without an argument ends the script with code 0.
  e->exitScript(code.value_or(0));
}

tLYNResult<tLYNString> SystemCoreModule::setLineEnding(std::optional<tLYNString> ending) {
  if (!engine()) return tLYNFailure{ErrorFail};
  // The old ending is read before the new one is set so that a script can restore it later with
  // the returned value.
  tLYNString previous = LYNGetLineEnding();
  // With no argument, the default ending is restored rather than the current one being left in
  // place.
  LYNSetLineEnding(ending ? *ending : LYNGetDefaultLineEnding());
  return previous;
}

tLYNResult<int32_t> SystemCoreModule::getPreProcessValue(tLYNString name) {
  ScriptEngine *e = engine();
  if (!e) return tLYNFailure{ErrorFail};
  return e->GetConditionalValue(name);
}

tLYNResult<void> SystemCoreModule::setPreProcessValue(tLYNString name, int32_t value) {
  ScriptEngine *e = engine();
  if (!e) return tLYNFailure{ErrorFail};
  e->SetConditionalValue(name, value);
  return {};
}

tLYNResult<void> SystemCoreModule::doCompact() {
  ScriptEngine *e = engine();
  if (!e) return tLYNFailure{ErrorFail};
  e->Compact();
  return {};
}

void LYNRegisterSystemCoreModule() { LYNRegisterModule<SystemCoreModule>(u"SystemCore"); }
