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
  tLYNError open(tLYNVariant *result, int32_t count, tLYNVariant **args);
  // close(optional commit, default true).
  tLYNError close(tLYNVariant *result, int32_t count, tLYNVariant **args);
  tLYNError setLanguage(tLYNVariant *result, int32_t count, tLYNVariant **args) { return setLang(result, count, args); }
  // write(type, name, data): data is an octet, or a storage name whose contents are written.
  tLYNError write(tLYNVariant *result, tLYNVariant *type, tLYNVariant *name, tLYNVariant *data);
  // clear(type, name): deletes the resource of the current language.
  tLYNError clear(tLYNVariant *result, tLYNVariant *type, tLYNVariant *name);

  // Static helpers.
  static tLYNError makeStringTable(tLYNVariant *result, tLYNVariant *items);
  static tLYNError getIconDataCount(tLYNVariant *result, tLYNVariant *icon);
  static tLYNError makeIconData(tLYNVariant *result, tLYNVariant *icon, tLYNVariant *index);
  static tLYNError makeGroupIcon(tLYNVariant *result, tLYNVariant *icon, tLYNVariant *firstId);

 private:
  tLYNError openFile(const tLYNString &storage, bool deleteExisting, tLYNVariant *result);
  void drop();

  std::unique_ptr<ResourceUpdate> Update_;
  bool Modified_ = false;
};
