/*
 * Exposes icon and cursor data to scripts. IconImage wraps an IconFile and IconGroup wraps an
 * IconGroupDirectory. Each method converts script values (octets, indexes, objects) into calls on
 * those data classes and turns the results back into script values. Every script index passes
 * through at() before it reaches the data layer. IconGroup::toIcon creates its result through the
 * global class ResourceIconImage, so LYNSetResourceGlobalSource must first be given a source that
 * answers the global object.
 */
#include "restools/icon_classes.h"

#include "engine/ref.h"
#include "host/simple_binder.h"
#include "restools/resource_util.h"

namespace {

// Null until LYNSetResourceGlobalSource is called; toIcon then fails with ErrorNativeClassCrash.
iLYNDispatch2 *(*g_globalObject)() = nullptr;

}  // namespace

void LYNSetResourceGlobalSource(iLYNDispatch2 *(*globalObject)()) { g_globalObject = globalObject; }

IconImage *LYNIconImageOf(iLYNDispatch2 *object) { return LYNBind::ResolveThis<IconImage>(object); }

// ---------------------------------------------------------------------------------------------------
// ResourceIconImage

tLYNError IconImage::create(IconImage **out, int32_t count, tLYNVariant **args) {
  auto made = std::make_unique<IconImage>();
  const uint8_t *data;
  size_t size;
  // An argument that is not an octet is ignored, and the object starts empty rather than failing
  // construction.
  if (count > 0 && args[0] && LYNOctetBytes(*args[0], data, size)) made->File.load(data, size);
  *out = made.release();
  return ResultOk;
}

std::optional<size_t> IconImage::at(int64_t index) const {
  // Negative indexes are rejected before the unsigned comparison. For example, with 3 images, -1
  // and 3 both give empty, while 0 to 2 map to themselves.
  if (index < 0 || static_cast<uint64_t>(index) >= File.images().size()) return std::nullopt;
  return static_cast<size_t>(index);
}

tLYNResult<int64_t> IconImage::fromOctet(tLYNVariant data) {
  const uint8_t *bytes;
  size_t size;
  if (!LYNOctetBytes(data, bytes, size)) return tLYNFailure{ErrorInvalidParameter};
  // load clears the image list first, so a failed load answers 0 and leaves no images, not the
  // previous ones.
  return static_cast<int64_t>(File.load(bytes, size));
}

tLYNVariant IconImage::toOctet() const { return LYNOctetValue(File.save()); }

int64_t IconImage::getID(int64_t index) const {
  const std::optional<size_t> i = at(index);
  return i ? File.images()[*i].Id : -1;
}

bool IconImage::setID(int64_t index, int64_t id) {
  const std::optional<size_t> i = at(index);
  // The identifier keeps only what fits in 32 bits.
  if (i) File.images()[*i].Id = static_cast<int32_t>(id);
  return i.has_value();
}

tLYNVariant IconImage::getImage(int64_t index) const {
  const std::optional<size_t> i = at(index);
  return i ? LYNOctetValue(File.images()[*i].Data) : tLYNVariant();
}

tLYNResult<bool> IconImage::setImage(int64_t index, tLYNVariant data) {
  const uint8_t *bytes;
  size_t size;
  // The octet is checked before the index, so a non-octet value is an error even for an index out
  // of range.
  if (!LYNOctetBytes(data, bytes, size)) return tLYNFailure{ErrorInvalidParameter};
  const std::optional<size_t> i = at(index);
  if (i) File.setImageData(*i, std::vector<uint8_t>(bytes, bytes + size));
  return i.has_value();
}

tLYNVariant IconImage::getHotSpot(int64_t index) const {
  const std::optional<size_t> i = at(index);
  uint16_t x, y;
  // hotSpot answers false for an icon file, so an icon yields void here, as an out-of-range index
  // does.
  if (!i || !File.hotSpot(*i, x, y)) return tLYNVariant();
  return LYNIntegerArrayValue({x, y});
}

bool IconImage::setHotSpot(int64_t index, int64_t x, int64_t y) {
  const std::optional<size_t> i = at(index);
  // Setting a hot spot turns an icon file into a cursor file and clears the planes and bit-count
  // fields of every image. The coordinates keep their low 16 bits, so 65537 is stored as 1.
  if (i) File.setHotSpot(*i, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
  return i.has_value();
}

// ---------------------------------------------------------------------------------------------------
// ResourceIconGroup

tLYNError IconGroup::create(IconGroup **out, int32_t count, tLYNVariant **args) {
  auto made = std::make_unique<IconGroup>();
  const uint8_t *data;
  size_t size;
  if (count > 0 && args[0]) {
    // An octet takes priority; only a value that is not an octet is tried as a ResourceIconImage.
    if (LYNOctetBytes(*args[0], data, size)) {
      made->Directory.load(data, size);
    } else if (const IconImage *icon = LYNIconImageOf(args[0]->ObjectOrNull())) {
      made->Directory.fromIcon(icon->File);
    }
  }
  *out = made.release();
  return ResultOk;
}

tLYNResult<int64_t> IconGroup::fromOctet(tLYNVariant data) {
  const uint8_t *bytes;
  size_t size;
  if (!LYNOctetBytes(data, bytes, size)) return tLYNFailure{ErrorInvalidParameter};
  return static_cast<int64_t>(Directory.load(bytes, size));
}

tLYNVariant IconGroup::toOctet() const { return LYNOctetValue(Directory.save()); }

tLYNResult<int64_t> IconGroup::fromIcon(tLYNVariant icon) {
  const IconImage *image = LYNIconImageOf(icon.ObjectOrNull());
  if (!image) return tLYNFailure{ErrorInvalidParameter};
  // The directory is replaced as a whole, header included, from the image's file.
  Directory.fromIcon(image->File);
  return static_cast<int64_t>(Directory.entries().size());
}

tLYNResult<tLYNVariant> IconGroup::toIcon() const {
  // Adopt takes over the reference the source adds, so it is released when global goes out of
  // scope on every path.
  const tLYNObjectRef global = tLYNObjectRef::Adopt(g_globalObject ? g_globalObject() : nullptr);
  tLYNVariant cls;
  if (!global || LYNFailed(global->PropertyGet(0, u"ResourceIconImage", nullptr, &cls, global.Get())) ||
      !cls.ObjectOrNull())
    return tLYNFailure{ErrorNativeClassCrash};
  iLYNDispatch2 *instance = nullptr;
  if (LYNFailed(cls.RawObject()->CreateInstance(0, nullptr, nullptr, &instance, 0, nullptr, cls.RawObject())) ||
      !instance)
    return tLYNFailure{ErrorNativeClassCrash};
  // The result adopts the reference from CreateInstance, so the failure return below releases the
  // new object.
  tLYNVariant made = tLYNVariant::Adopt(instance, instance);
  IconImage *icon = LYNIconImageOf(instance);
  if (!icon) return tLYNFailure{ErrorNativeClassCrash};
  // The images get their entry bytes and identifiers but no data, since a directory holds none.
  Directory.toIcon(icon->File);
  return made;
}
