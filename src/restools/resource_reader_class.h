// ResourceReader: the script class that lists and reads the resources of an executable file loaded
// for reading (see resource_library.h).
//
// A reader is closed or loaded; it owns the loaded file, which closing or destroying the reader
// releases.
#pragma once
#include <memory>

#include "restools/resource_library.h"
#include "restools/resource_util.h"

class ResourceReader : public ResourceUtil {
 public:
  // new ResourceReader(optional storage).
  static tLYNError create(ResourceReader **out, int32_t count, tLYNVariant **args);

  // open(storage): 1 when loaded, 0 when the storage has no local file.
  int64_t open(tLYNString storage);
  void close() { Library_.reset(); }
  tLYNResult<int64_t> setLang(tLYNVariant primary, std::optional<tLYNVariant> sub) {
    return changeLanguage(primary, sub);
  }
  // isExistentResource(type, name): whether read would find it (no error for anything).
  bool isExistentResource(tLYNVariant type, tLYNVariant name);
  // read(type, name): an octet with the resource's bytes.
  tLYNVariant read(tLYNVariant type, tLYNVariant name);
  // Arrays in the file's order; void when nothing is loaded.
  tLYNVariant enumTypes();
  tLYNVariant enumNames(tLYNVariant type);
  tLYNVariant enumLangs(tLYNVariant type, tLYNVariant name);

 private:
  std::unique_ptr<ResourceLibrary> Library_;
};
