#include "restools/version_info_class.h"

#include "builtins/array_class.h"
#include "engine/errors.h"
#include "restools/resource_util.h"

tLYNError VersionInfo::create(VersionInfo **out, int32_t count, tLYNVariant **args) {
  auto made = std::make_unique<VersionInfo>();
  if (count > 0 && args[0] && args[0]->IsInteger()) made->Data.makeDefault(static_cast<uint32_t>(args[0]->RawInteger()));
  *out = made.release();
  return ResultOk;
}

tLYNError VersionInfo::fromOctet(tLYNVariant *result, tLYNVariant *data) {
  const uint8_t *bytes;
  size_t size;
  if (!LYNOctetBytes(data, bytes, size)) return ErrorInvalidParameter;
  const bool loaded = Data.load(bytes, size);
  if (result) *result = tLYNVariant(loaded);
  return ResultOk;
}

tLYNError VersionInfo::toOctet(tLYNVariant *result) {
  std::vector<uint8_t> bytes;
  // A block's length is 16 bits: longer strings cannot be stored.
  if (!Data.save(bytes)) RaiseError(u"too large version information");
  if (result) *result = LYNOctetValue(bytes);
  return ResultOk;
}

tLYNError VersionInfo::getLangList(tLYNVariant *result) {
  tLYNVariant array = LYNCreateArrayValue();
  tLYNArrayNI *items = LYNGetArrayNI(array.RawObject());
  for (uint32_t v : Data.languages()) items->Add(tLYNVariant(int64_t{v}));
  if (result) *result = std::move(array);
  return ResultOk;
}
