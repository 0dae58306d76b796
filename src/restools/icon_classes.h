// The script classes of icons and cursors: ResourceIconImage (the native type IconImage: a whole icon
// or cursor file) and ResourceIconGroup (IconGroup: a group directory). Both are plain values in memory
// (see icon_data.h); scripts write their octets with ResourceWriter.
#pragma once
#include <optional>

#include "engine/native_result.h"
#include "engine/variant.h"
#include "restools/icon_data.h"

class IconImage {
 public:
  // new ResourceIconImage(optional octet).
  static tLYNError create(IconImage **out, int32_t count, tLYNVariant **args);

  // The number of images loaded; ErrorInvalidParameter for a value that is not an octet.
  tLYNResult<int64_t> fromOctet(tLYNVariant data);
  tLYNVariant toOctet() const;
  int64_t count() const { return static_cast<int64_t>(File.images().size()); }
  bool isCursor() const { return File.isCursor(); }
  void setCursor(bool cursor) { File.setCursor(cursor); }
  // Out of range: -1, false, void or false.
  int64_t getID(int64_t index) const;
  bool setID(int64_t index, int64_t id);
  tLYNVariant getImage(int64_t index) const;
  tLYNResult<bool> setImage(int64_t index, tLYNVariant data);
  // [x, y] of a cursor's image; void for an icon or out of range.
  tLYNVariant getHotSpot(int64_t index) const;
  bool setHotSpot(int64_t index, int64_t x, int64_t y);

  IconFile File;

 private:
  // The position of an image, or empty when the index is out of range.
  std::optional<size_t> at(int64_t index) const;
};

class IconGroup {
 public:
  // new ResourceIconGroup(optional ResourceIconImage or octet).
  static tLYNError create(IconGroup **out, int32_t count, tLYNVariant **args);

  // The number of entries loaded; ErrorInvalidParameter for a value that is not an octet.
  tLYNResult<int64_t> fromOctet(tLYNVariant data);
  tLYNVariant toOctet() const;
  // The number of entries; ErrorInvalidParameter for a value that is not a ResourceIconImage.
  tLYNResult<int64_t> fromIcon(tLYNVariant icon);
  // A new object of the global class ResourceIconImage; ErrorNativeClassCrash without that class.
  tLYNResult<tLYNVariant> toIcon() const;

  IconGroupDirectory Directory;
};

// The IconImage of a script object, or null when it is not a ResourceIconImage.
IconImage *LYNIconImageOf(iLYNDispatch2 *object);

// Where toIcon finds the class ResourceIconImage: a function answering the global object of the engine
// the resource module is linked into, with one added reference (null while it is not linked).
void LYNSetResourceGlobalSource(iLYNDispatch2 *(*globalObject)());
