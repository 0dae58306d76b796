// ResourceReader: the script class that lists and reads the resources of an executable file loaded
// for reading (see resource_library.h).
//
// A reader is closed or loaded; it owns the loaded file, which destroying the reader releases.
#pragma once
#include <memory>

#include "restools/resource_library.h"
#include "restools/resource_util.h"

class ResourceReader : public ResourceUtil {
 public:
  // new ResourceReader(optional storage).
  static tLYNError create(ResourceReader **out, int32_t count, tLYNVariant **args);

  // open(storage): 1 when loaded, 0 when the storage has no local file.
  tLYNError open(tLYNVariant *result, tLYNVariant *storage);
  tLYNError close(tLYNVariant *result);
  tLYNError setLanguage(tLYNVariant *result, int32_t count, tLYNVariant **args) { return setLang(result, count, args); }
  // isExistentResource(type, name): whether read would find it (no error for anything).
  tLYNError isExistentResource(tLYNVariant *result, tLYNVariant *type, tLYNVariant *name);
  // read(type, name): an octet with the resource's bytes.
  tLYNError read(tLYNVariant *result, tLYNVariant *type, tLYNVariant *name);
  // Arrays in the file's order; void when nothing is loaded.
  tLYNError enumTypes(tLYNVariant *result);
  tLYNError enumNames(tLYNVariant *result, tLYNVariant *type);
  tLYNError enumLangs(tLYNVariant *result, tLYNVariant *type, tLYNVariant *name);

 private:
  tLYNError openFile(const tLYNString &storage, tLYNVariant *result);

  std::unique_ptr<ResourceLibrary> Library_;
};
