/*
 * Stores module factories by name with an auto-link order, and builds named modules from them on
 * request.
 */
#include "host/module_registry.h"

#include "host/script_module.h"

bool ModuleRegistry::registerModule(const tLYNString &name, ModuleEntry *entry) {
  // Null or duplicate entries return early, so each name is listed once.
  if (!entry || !Table_.add(name, entry)) return false;
  AutoLink_.push_back(name);
  return true;
}

ScriptModule *ModuleRegistry::createModule(const tLYNString &name) const {
  ModuleEntry *entry = Table_.find(name);
  if (!entry) return nullptr;
  ScriptModule *module = entry->create();
  if (module) module->setName(name);
  return module;
}

ModuleRegistry &LYNGetModuleRegistry() {
  static ModuleRegistry registry;
  return registry;
}
