// PluginsModule (module "Plugins"): the object `Plugins` with link, unlink and getList, and the list of
// linked plug-ins in link order. A plug-in is a shared object with the C entry points "V2Link" (given
// the function exporter; non-zero accepts) and "V2Unlink" (non-zero agrees to go). Libraries are never
// unloaded; a holder only forgets its handle. Module unlink removes the script functions and keeps the
// list; destroying the module drops the list without asking any plug-in.
#pragma once
#include <vector>

#include "engine/native_result.h"
#include "host/script_module.h"

// One linked plug-in: the storage name the script gave (kept unchanged) and the library handle, null
// once an unlink was refused or the entry was missing.
struct PluginHolder {
  void *Library = nullptr;
  tLYNString Name;
};

class PluginsModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

  // Script functions. link: true when loaded and accepted, false otherwise, the integer -1 when a
  // plug-in of that exact name is already listed. unlink: true when the plug-in agreed and was removed,
  // false when it refused (or an earlier unlink was refused); ErrorFail for a name not listed.
  tLYNVariant linkPlugin(const tLYNString &name);
  tLYNResult<bool> unlinkPlugin(const tLYNString &name);
  tLYNVariant getList();

  const std::vector<PluginHolder> &plugins() const { return Plugins_; }

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);
  std::vector<PluginHolder> Plugins_;
};

// Registers the module as "Plugins".
void LYNRegisterPluginsModule();
