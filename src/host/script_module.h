// Host modules: ScriptModule (a native object that adds names to the script world when linked and
// removes them when unlinked), SingleObjectModule (publishes one global object) and the engine's
// ModuleList of linked modules.
#pragma once
#include <vector>

#include "engine/custom_object.h"

class ScriptEngine;

// The class id a module answers to in NativeInstanceAccess (get, null out-pointer): how binder callbacks
// recognise that their context object is a module.
constexpr int32_t LYNModuleIdentity = 0x7F534D4F;

class ScriptModule : public tLYNDispatch {
 public:
  ScriptModule() = default;

  // Kind 2 with LYNModuleIdentity and a null out-pointer: ResultOk; kind 2 otherwise: ErrorFail; any
  // other kind: ErrorNotImplemented.
  tLYNError NativeInstanceAccess(int32_t command, int32_t classid, iLYNNativeInstance **pointer) override;
  void OnBeforeDestroy() override {}
  ~ScriptModule() override = default;

  // Adds the module's names; `global` is borrowed.
  virtual bool link(iLYNDispatch2 *global) { return true; }
  // Removes them; `global` is null when the engine is gone.
  virtual bool unlink(iLYNDispatch2 *global) { return true; }
  // The integer argument of a link request.
  virtual bool applyArgument(int32_t argument) { return true; }

  ScriptEngine *engine() const { return Engine_; }
  // Attaches the module to an engine: false (and nothing changes) when it belongs to another engine;
  // otherwise the engine is set and, for a non-zero argument, applyArgument's answer is returned.
  bool attach(ScriptEngine *engine, int32_t argument);
  void detach() { Engine_ = nullptr; }
  bool linked() const { return Linked_; }
  void setLinked(bool linked) { Linked_ = linked; }
  const tLYNString &name() const { return Name_; }
  void setName(const tLYNString &name) { Name_ = name; }

  // Makes sure `start` (default: the global object of the module's engine, else of the process engine)
  // has a member `name` holding an object, creating an empty object when it has not. True when the
  // object exists afterwards.
  bool ensureObject(const tLYNChar *name, iLYNDispatch2 *start = nullptr);

 private:
  ScriptEngine *Engine_ = nullptr;
  bool Linked_ = false;
  tLYNString Name_;
};

// A module whose link sets one object into the global object and whose unlink removes it.
class SingleObjectModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

  // The member name in the global object.
  virtual const tLYNChar *objectName() const = 0;
  // A new object with one reference (null on failure).
  virtual iLYNDispatch2 *createObject() = 0;
};

// The modules linked into one engine: each is a member named by its module name holding an object value
// (object and context both the module); the names are also kept in link order.
class ModuleList : public tLYNCustomObject {
 public:
  ModuleList() = default;

  // The linked module of that name, or null (no reference added).
  ScriptModule *find(const tLYNString &name);
  // Stores the module (adds references) and records the name; false when the store failed.
  bool add(const tLYNString &name, ScriptModule *module);
  // Forgets every occurrence of the name and removes the member (releasing the module).
  tLYNError remove(const tLYNString &name);
  const std::vector<tLYNString> &names() const { return Names_; }

 private:
  std::vector<tLYNString> Names_;
};
