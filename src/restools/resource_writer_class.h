// ResourceWriter: the script class that replaces, adds and deletes resources of an executable in one
// update transaction (see resource_update.h), with the helpers that build string-table and icon
// resource data.
//
// A writer is closed or open; it owns its transaction. Closing commits the changes (unless told not
// to, or nothing was changed); destroying an open writer drops them.
#pragma once
#include <memory>

#include "restools/resource_update.h"
#include "restools/resource_util.h"

class ResourceWriter : public ResourceUtil {
 public:
  ResourceWriter() = default;
  ~ResourceWriter();

  // new ResourceWriter(optional storage, optional delete-existing flag).
  static tLYNError create(ResourceWriter **out, int32_t count, tLYNVariant **args);

  // open(storage, optional delete-existing): 1 when the file is open, 0 when the storage has no local
  // file. An open transaction is dropped first.
  int64_t open(tLYNString storage, std::optional<bool> deleteExisting);
  // close(optional commit, default true).
  void close(std::optional<bool> commit);
  tLYNResult<int64_t> setLang(tLYNVariant primary, std::optional<tLYNVariant> sub) {
    return changeLanguage(primary, sub);
  }
  // write(type, name, data): data is an octet, or a storage name whose contents are written.
  // ErrorFail when closed, ErrorInvalidParameter for a type or name of another kind.
  tLYNResult<void> write(tLYNVariant type, tLYNVariant name, tLYNVariant data);
  // clear(type, name): deletes the resource of the current language.
  tLYNResult<void> clear(tLYNVariant type, tLYNVariant name);

  // Static helpers.
  static tLYNVariant makeStringTable(tLYNVariant items);
  static int64_t getIconDataCount(tLYNVariant icon);
  static tLYNVariant makeIconData(tLYNVariant icon, int64_t index);
  static tLYNVariant makeGroupIcon(tLYNVariant icon, int64_t firstId);

 private:
  void drop();

  std::unique_ptr<ResourceUpdate> Update_;
  bool Modified_ = false;
};
