/*
 * Implements the script object Plugins. link loads a library, looks up "V2Link" and passes it the
 * process-wide exporter; it keeps a holder only when the plug-in accepts. unlink calls "V2Unlink"
 * and removes the holder only when the plug-in agrees. getList returns the names in link order.
 * One binder chain adds or removes the three functions depending on its flag, so module link and
 * unlink bind the same set.
 */
#include "plugins/plugins_module.h"

#include <cstdint>

#include "builtins/array_class.h"
#include "host/module_registry.h"
#include "host/simple_binder.h"
#include "plugins/function_exporter.h"
#include "plugins/plugin_library.h"
#include "storage/storage_media.h"

namespace {

using tLinkEntry = int32_t (*)(iPXCFunctionExporter *exporter);
using tUnlinkEntry = int32_t (*)();

}  // namespace

bool PluginsModule::link(iLYNDispatch2 *global) {
  // The object must exist on the global before bindAll can attach functions to it; on unlink it is
  // left in place.
  return global && ensureObject(u"Plugins", global) && bindAll(global, true);
}

bool PluginsModule::unlink(iLYNDispatch2 *global) { return global && bindAll(global, false); }

bool PluginsModule::bindAll(iLYNDispatch2 *global, bool link) {
  return BindUtil(this, global, u"Plugins", link)
      .Function(u"link", &PluginsModule::linkPlugin)
      .Function(u"unlink", &PluginsModule::unlinkPlugin)
      .Function(u"getList", &PluginsModule::getList)
      .succeeded();
}

tLYNVariant PluginsModule::linkPlugin(const tLYNString &name) {
  // The duplicate check compares the name as the script gave it, before any mapping to a local
  // file.
  for (const PluginHolder &p : Plugins_)
    if (p.Name == name) return tLYNVariant(int64_t{-1});

  PluginHolder holder{nullptr, name};
  tLYNString localname;
  // The storage manager turns the script's name into a file name; a name it cannot map answers
  // false before anything is loaded.
  if (!LYNGetStorageMediaManager().getLocalName(name, localname)) return tLYNVariant(false);
  holder.Library = LYNLoadPluginLibrary(localname);
  if (!holder.Library) return tLYNVariant(false);
  auto entry = reinterpret_cast<tLinkEntry>(LYNFindPluginEntry(holder.Library, "V2Link"));
  if (!entry) return tLYNVariant(false);  // the library stays loaded; the holder just forgets it
  // A refusal drops the holder without calling "V2Unlink"; the library stays loaded.
  if (entry(&LYNGetFunctionExporter()) == 0) return tLYNVariant(false);
  Plugins_.push_back(std::move(holder));
  return tLYNVariant(true);
}

tLYNResult<bool> PluginsModule::unlinkPlugin(const tLYNString &name) {
  for (auto it = Plugins_.begin(); it != Plugins_.end(); ++it) {
    if (!(it->Name == name)) continue;
    // A holder whose handle was forgotten by a refused unlink answers false without calling
    // "V2Unlink" again.
    if (!it->Library) return false;
    auto entry = reinterpret_cast<tUnlinkEntry>(LYNFindPluginEntry(it->Library, "V2Unlink"));
    const bool agreed = !entry || entry() != 0;  // a missing entry counts as agreement
    // "V2Unlink" may have run script code that changed the list: find the holder again.
    for (auto again = Plugins_.begin(); again != Plugins_.end(); ++again) {
      if (!(again->Name == name)) continue;
      // The handle is forgotten even on refusal, so a later unlink of this name stops at the null
      // check above and the name stays listed.
      again->Library = nullptr;
      if (agreed) Plugins_.erase(again);
      break;
    }
    return agreed;
  }
  // Reached only when no holder has this exact name.
  return tLYNFailure{ErrorFail};
}

tLYNVariant PluginsModule::getList() {
  tLYNVariant result = LYNCreateArrayValue();
  tLYNArrayNI *items = LYNGetArrayNI(result.AsObject());
  // Each call builds a new array, so a script holding an earlier list does not see later links or
  // unlinks.
  for (const PluginHolder &p : Plugins_) items->AddString(p.Name);
  return result;
}

void LYNRegisterPluginsModule() { LYNRegisterModule<PluginsModule>(u"Plugins"); }
