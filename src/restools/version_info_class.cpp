/*
 * Creates a VersionInfo, loads and saves its VersionInfoData from and to octets, and lists its
 * translation values for scripts.
 */
#include "restools/version_info_class.h"

#include "engine/errors.h"
#include "restools/resource_util.h"

tLYNError VersionInfo::create(VersionInfo **out, int32_t count, tLYNVariant **args) {
  auto made = std::make_unique<VersionInfo>();
  // A missing or non-integer argument leaves the tree empty.
  if (count > 0 && args[0] && args[0]->IsInteger()) made->Data.makeDefault(static_cast<uint32_t>(args[0]->RawInteger()));
  *out = made.release();
  return ResultOk;
}

tLYNResult<bool> VersionInfo::fromOctet(tLYNVariant data) {
  const uint8_t *bytes;
  size_t size;
  if (!LYNOctetBytes(data, bytes, size)) return tLYNFailure{ErrorInvalidParameter};
  // False also empties the tree.
  return Data.load(bytes, size);
}

tLYNVariant VersionInfo::toOctet() const {
  std::vector<uint8_t> bytes;
  // A block's length is 16 bits: longer strings cannot be stored.
  if (!Data.save(bytes)) RaiseError(u"too large version information");
  return LYNOctetValue(bytes);
}

tLYNVariant VersionInfo::getLangList() const {
  std::vector<int64_t> values;
  // Each 32-bit value widens to a non-negative 64-bit integer.
  for (uint32_t v : Data.languages()) values.push_back(v);
  return LYNIntegerArrayValue(values);
}
