#include "host/system_module.h"

#include "engine/errors.h"
#include "host/module_registry.h"
#include "host/script_engine.h"
#include "host/simple_binder.h"

namespace {

// A name or text argument: a string value, never converted.
tLYNString StringArgument(const tLYNVariant *value) {
  static const tLYNVariant none;
  const tLYNVariant &v = value ? *value : none;
  if (!v.IsString()) RaiseConversionError(v, u"string");
  return tLYNString(v.RawString());
}

// An optional argument: null when missing or void.
const tLYNVariant *OptionalArgument(int32_t numparams, tLYNVariant **param) {
  if (numparams < 1 || !param[0] || param[0]->IsVoid()) return nullptr;
  return param[0];
}

void SetResult(tLYNVariant *result, tLYNVariant value) {
  if (result) *result = std::move(value);
}

}  // namespace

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

tLYNError SystemCoreModule::linkModule(tLYNVariant *result, tLYNVariant *name) {
  ScriptEngine *e = engine();
  if (!e) return ErrorFail;
  SetResult(result, tLYNVariant(e->linkModule(StringArgument(name), 0)));
  return ResultOk;
}

tLYNError SystemCoreModule::unlinkModule(tLYNVariant *result, tLYNVariant *name) {
  ScriptEngine *e = engine();
  if (!e) return ErrorFail;
  const tLYNString text = StringArgument(name);
  tLYNVariant keep(this);  // unlinking this module itself must not end the call under it
  SetResult(result, tLYNVariant(e->unlinkModule(text)));
  return ResultOk;
}

tLYNError SystemCoreModule::exit(tLYNVariant *, int32_t numparams, tLYNVariant **param) {
  ScriptEngine *e = engine();
  if (!e) return ErrorFail;
  const tLYNVariant *code = OptionalArgument(numparams, param);
  e->exitScript(code ? static_cast<int32_t>(code->AsInteger()) : 0);
}

tLYNError SystemCoreModule::setLineEnding(tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  if (!engine()) return ErrorFail;
  const tLYNVariant *text = OptionalArgument(numparams, param);
  tLYNString ending = text ? StringArgument(text) : tLYNString(u"\r\n");
  tLYNString previous = LYNGetLineEnding();
  LYNSetLineEnding(ending);
  SetResult(result, tLYNVariant(previous));
  return ResultOk;
}

tLYNError SystemCoreModule::getPreProcessValue(tLYNVariant *result, tLYNVariant *name) {
  ScriptEngine *e = engine();
  if (!e) return ErrorFail;
  SetResult(result, tLYNVariant(e->GetConditionalValue(StringArgument(name))));
  return ResultOk;
}

tLYNError SystemCoreModule::setPreProcessValue(tLYNVariant *, tLYNVariant *name, tLYNVariant *value) {
  ScriptEngine *e = engine();
  if (!e) return ErrorFail;
  const tLYNString key = StringArgument(name);
  e->SetConditionalValue(key, static_cast<int32_t>(value->AsInteger()));
  return ResultOk;
}

tLYNError SystemCoreModule::doCompact(tLYNVariant *) {
  ScriptEngine *e = engine();
  if (!e) return ErrorFail;
  e->Compact();
  return ResultOk;
}

void LYNRegisterSystemCoreModule() { LYNRegisterModule<SystemCoreModule>(u"SystemCore"); }
