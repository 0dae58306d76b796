// The script classes of icons and cursors: ResourceIconImage (the native type IconImage: a whole icon
// or cursor file) and ResourceIconGroup (IconGroup: a group directory). Both are plain values in memory
// (see icon_data.h); scripts write their octets with ResourceWriter.
#pragma once
#include "engine/variant.h"
#include "restools/icon_data.h"

class IconImage {
 public:
  // new ResourceIconImage(optional octet).
  static tLYNError create(IconImage **out, int32_t count, tLYNVariant **args);

  tLYNError fromOctet(tLYNVariant *result, tLYNVariant *data);
  tLYNError toOctet(tLYNVariant *result);
  int64_t count() const { return static_cast<int64_t>(File.images().size()); }
  bool isCursor() const { return File.isCursor(); }
  void setCursor(bool cursor) { File.setCursor(cursor); }
  tLYNError getID(tLYNVariant *result, tLYNVariant *index);
  tLYNError setID(tLYNVariant *result, tLYNVariant *index, tLYNVariant *id);
  tLYNError getImage(tLYNVariant *result, tLYNVariant *index);
  tLYNError setImage(tLYNVariant *result, tLYNVariant *index, tLYNVariant *data);
  tLYNError getHotSpot(tLYNVariant *result, tLYNVariant *index);
  tLYNError setHotSpot(tLYNVariant *result, tLYNVariant *index, tLYNVariant *x, tLYNVariant *y);

  IconFile File;

 private:
  // The image at an index argument, or null when out of range.
  IconImageItem *image(const tLYNVariant *index);
};

class IconGroup {
 public:
  // new ResourceIconGroup(optional ResourceIconImage or octet).
  static tLYNError create(IconGroup **out, int32_t count, tLYNVariant **args);

  tLYNError fromOctet(tLYNVariant *result, tLYNVariant *data);
  tLYNError toOctet(tLYNVariant *result);
  tLYNError fromIcon(tLYNVariant *result, tLYNVariant *icon);
  // A new object of the global class ResourceIconImage.
  tLYNError toIcon(tLYNVariant *result);

  IconGroupDirectory Directory;
};

// The IconImage of a script object, or null when it is not a ResourceIconImage.
IconImage *LYNIconImageOf(iLYNDispatch2 *object);

// Where toIcon finds the class ResourceIconImage: the global object of the engine the resource
// module is linked into (null while it is not linked).
void LYNSetResourceGlobalSource(iLYNDispatch2 *(*globalObject)());
