#include "restools/icon_classes.h"

#include "builtins/array_class.h"
#include "host/simple_binder.h"
#include "restools/resource_util.h"

namespace {

iLYNDispatch2 *(*g_globalObject)() = nullptr;

void SetResult(tLYNVariant *result, tLYNVariant value) {
  if (result) *result = std::move(value);
}

}  // namespace

void LYNSetResourceGlobalSource(iLYNDispatch2 *(*globalObject)()) { g_globalObject = globalObject; }

IconImage *LYNIconImageOf(iLYNDispatch2 *object) { return LYNBind::ResolveThis<IconImage>(object); }

// ---------------------------------------------------------------------------------------------------
// ResourceIconImage

tLYNError IconImage::create(IconImage **out, int32_t count, tLYNVariant **args) {
  auto made = std::make_unique<IconImage>();
  const uint8_t *data;
  size_t size;
  if (count > 0 && LYNOctetBytes(args[0], data, size)) made->File.load(data, size);
  *out = made.release();
  return ResultOk;
}

IconImageItem *IconImage::image(const tLYNVariant *index) {
  const int64_t i = index->AsInteger();
  if (i < 0 || static_cast<uint64_t>(i) >= File.images().size()) return nullptr;
  return &File.images()[static_cast<size_t>(i)];
}

tLYNError IconImage::fromOctet(tLYNVariant *result, tLYNVariant *data) {
  const uint8_t *bytes;
  size_t size;
  if (!LYNOctetBytes(data, bytes, size)) return ErrorInvalidParameter;
  SetResult(result, tLYNVariant(static_cast<int64_t>(File.load(bytes, size))));
  return ResultOk;
}

tLYNError IconImage::toOctet(tLYNVariant *result) {
  SetResult(result, LYNOctetValue(File.save()));
  return ResultOk;
}

tLYNError IconImage::getID(tLYNVariant *result, tLYNVariant *index) {
  const IconImageItem *item = image(index);
  SetResult(result, tLYNVariant(int64_t{item ? item->Id : -1}));
  return ResultOk;
}

tLYNError IconImage::setID(tLYNVariant *result, tLYNVariant *index, tLYNVariant *id) {
  IconImageItem *item = image(index);
  if (item) item->Id = static_cast<int32_t>(id->AsInteger());
  SetResult(result, tLYNVariant(item != nullptr));
  return ResultOk;
}

tLYNError IconImage::getImage(tLYNVariant *result, tLYNVariant *index) {
  const IconImageItem *item = image(index);
  SetResult(result, item ? LYNOctetValue(item->Data) : tLYNVariant());
  return ResultOk;
}

tLYNError IconImage::setImage(tLYNVariant *result, tLYNVariant *index, tLYNVariant *data) {
  const uint8_t *bytes;
  size_t size;
  if (!LYNOctetBytes(data, bytes, size)) return ErrorInvalidParameter;
  IconImageItem *item = image(index);
  if (item) File.setImageData(static_cast<size_t>(item - File.images().data()), std::vector<uint8_t>(bytes, bytes + size));
  SetResult(result, tLYNVariant(item != nullptr));
  return ResultOk;
}

tLYNError IconImage::getHotSpot(tLYNVariant *result, tLYNVariant *index) {
  const IconImageItem *item = image(index);
  uint16_t x, y;
  if (!item || !File.hotSpot(static_cast<size_t>(item - File.images().data()), x, y)) {
    SetResult(result, tLYNVariant());
    return ResultOk;
  }
  tLYNVariant array = LYNCreateArrayValue();
  tLYNArrayNI *items = LYNGetArrayNI(array.RawObject());
  items->Add(tLYNVariant(int64_t{x}));
  items->Add(tLYNVariant(int64_t{y}));
  SetResult(result, std::move(array));
  return ResultOk;
}

tLYNError IconImage::setHotSpot(tLYNVariant *result, tLYNVariant *index, tLYNVariant *x, tLYNVariant *y) {
  IconImageItem *item = image(index);
  if (item)
    File.setHotSpot(static_cast<size_t>(item - File.images().data()), static_cast<uint16_t>(x->AsInteger()),
                    static_cast<uint16_t>(y->AsInteger()));
  SetResult(result, tLYNVariant(item != nullptr));
  return ResultOk;
}

// ---------------------------------------------------------------------------------------------------
// ResourceIconGroup

tLYNError IconGroup::create(IconGroup **out, int32_t count, tLYNVariant **args) {
  auto made = std::make_unique<IconGroup>();
  const uint8_t *data;
  size_t size;
  if (count > 0 && args[0]) {
    if (LYNOctetBytes(args[0], data, size)) {
      made->Directory.load(data, size);
    } else if (const IconImage *icon = args[0]->IsObject() ? LYNIconImageOf(args[0]->RawObject()) : nullptr) {
      made->Directory.fromIcon(icon->File);
    }
  }
  *out = made.release();
  return ResultOk;
}

tLYNError IconGroup::fromOctet(tLYNVariant *result, tLYNVariant *data) {
  const uint8_t *bytes;
  size_t size;
  if (!LYNOctetBytes(data, bytes, size)) return ErrorInvalidParameter;
  SetResult(result, tLYNVariant(static_cast<int64_t>(Directory.load(bytes, size))));
  return ResultOk;
}

tLYNError IconGroup::toOctet(tLYNVariant *result) {
  SetResult(result, LYNOctetValue(Directory.save()));
  return ResultOk;
}

tLYNError IconGroup::fromIcon(tLYNVariant *result, tLYNVariant *icon) {
  const IconImage *image = icon->IsObject() ? LYNIconImageOf(icon->RawObject()) : nullptr;
  if (!image) return ErrorInvalidParameter;
  Directory.fromIcon(image->File);
  SetResult(result, tLYNVariant(static_cast<int64_t>(Directory.entries().size())));
  return ResultOk;
}

tLYNError IconGroup::toIcon(tLYNVariant *result) {
  iLYNDispatch2 *global = g_globalObject ? g_globalObject() : nullptr;
  if (!global) return ErrorNativeClassCrash;
  tLYNVariant classValue;
  const tLYNError found = global->PropertyGet(0, u"ResourceIconImage", nullptr, &classValue, global);
  global->Release();
  iLYNDispatch2 *cls = LYNSucceeded(found) ? classValue.ObjectOrNull() : nullptr;
  if (!cls) return ErrorNativeClassCrash;
  iLYNDispatch2 *instance = nullptr;
  if (LYNFailed(cls->CreateInstance(0, nullptr, nullptr, &instance, 0, nullptr, cls)) || !instance)
    return ErrorNativeClassCrash;
  tLYNVariant made(instance, instance);
  instance->Release();
  IconImage *icon = LYNIconImageOf(instance);
  if (!icon) return ErrorNativeClassCrash;
  Directory.toIcon(icon->File);
  SetResult(result, std::move(made));
  return ResultOk;
}
