/*
 * Gives host modules their shared behaviour: the identity answer to NativeInstanceAccess,
 * attachment to one engine, and creation of a named object. SingleObjectModule sets or removes one
 * member of the global object, and ModuleList keeps linked modules as its own members, named by
 * module name, beside a vector of the names in link order.
 */
#include "host/script_module.h"

#include "host/script_engine.h"

// ---------------------------------------------------------------------------------------------------
// ScriptModule

tLYNError ScriptModule::NativeInstanceAccess(int32_t command, int32_t classid, iLYNNativeInstance **pointer) {
  if (command != 2) return ErrorNotImplemented;
  return classid == LYNModuleIdentity && !pointer ? ResultOk : ErrorFail;
}

bool ScriptModule::attach(ScriptEngine *engine, int32_t argument) {
  // Re-attaching to the same engine is allowed; only a different engine is refused.
  if (Engine_ && Engine_ != engine) return false;
  Engine_ = engine;
  if (argument != 0) return applyArgument(argument);
  return true;
}

bool ScriptModule::ensureObject(const tLYNChar *name, iLYNDispatch2 *start) {
  ScriptEngine *engine = Engine_ ? Engine_ : GetScriptEngine(false, false);
  const tLYNObjectRef global = tLYNObjectRef::Adopt(start || !engine ? nullptr : engine->GlobalObject());
  iLYNDispatch2 *obj = start ? start : global.Get();
  if (!obj) return false;
  tLYNVariant current;
  // A member holding a non-null object is kept; a missing member, a non-object or a null object is
  // replaced by a new empty object.
  if (LYNSucceeded(obj->PropertyGet(IgnoreProperty, name, nullptr, &current, obj)) && current.IsObject() &&
      current.RawObject())
    return true;
  iLYNDispatch2 *fresh = LYNCreateCustomObject();
  const tLYNVariant value = tLYNVariant::Adopt(fresh, fresh);
  return LYNSucceeded(obj->PropertySet(MemberEnsure | IgnoreProperty, name, nullptr, &value, obj));
}

// ---------------------------------------------------------------------------------------------------
// SingleObjectModule

bool SingleObjectModule::link(iLYNDispatch2 *global) {
  if (!global) return false;
  iLYNDispatch2 *obj = createObject();
  if (!obj) return false;
  const tLYNVariant value = tLYNVariant::Adopt(obj, obj);
  return LYNSucceeded(global->PropertySet(MemberEnsure | IgnoreProperty, objectName(), nullptr, &value, global));
}

bool SingleObjectModule::unlink(iLYNDispatch2 *global) {
  if (!global) return false;
  return LYNSucceeded(global->RemoveMember(0, objectName(), nullptr, global));
}

// ---------------------------------------------------------------------------------------------------
// ModuleList

ScriptModule *ModuleList::find(const tLYNString &name) {
  if (name.IsEmpty()) return nullptr;
  tLYNVariant value;
  if (LYNFailed(PropertyGet(IgnoreProperty, name.c_str(), nullptr, &value, this)) || !value.IsObject()) return nullptr;
  // A member holding some other kind of object gives null through the cast.
  return dynamic_cast<ScriptModule *>(value.RawObject());
}

bool ModuleList::add(const tLYNString &name, ScriptModule *module) {
  tLYNVariant value(module, module);
  if (LYNFailed(PropertySet(MemberEnsure | IgnoreProperty, name.c_str(), nullptr, &value, this))) return false;
  // The name is recorded only after a successful store; adding the same name twice records it
  // twice, which is why remove erases every occurrence.
  Names_.push_back(name);
  return true;
}

tLYNError ModuleList::remove(const tLYNString &name) {
  std::erase(Names_, name);
  return RemoveMember(0, name.c_str(), nullptr, this);
}
