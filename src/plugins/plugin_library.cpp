#include "plugins/plugin_library.h"

#include <dlfcn.h>

#include <string>

void *LYNLoadPluginLibrary(const tLYNString &localname) {
  if (localname.IsEmpty()) return nullptr;
  std::string path = localname.ToNarrow();
  if (path.find('/') == std::string::npos) path = "./" + path;
  // Local symbols: two plug-ins may export the same names ("V2Link" in every one of them).
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *LYNFindPluginEntry(void *library, const char *name) {
  return library ? dlsym(library, name) : nullptr;
}
