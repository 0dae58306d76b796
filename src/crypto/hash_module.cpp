#include "crypto/hash_module.h"

#include <optional>
#include <vector>

#include "crypto/byte_text.h"
#include "crypto/digests.h"
#include "engine/errors.h"
#include "engine/ref.h"
#include "host/module_registry.h"
#include "host/simple_binder.h"

namespace {

// The bytes of a data argument by the octet conversion: void gives no bytes, an octet its own, every
// other kind raises the conversion error. Borrowed from the value.
const tLYNVariantOctet *DataBytes(const tLYNVariant &data) {
  if (data.IsVoid()) return nullptr;
  if (!data.IsOctet()) RaiseConversionError(data, u"octet");
  const tLYNVariantOctet *octet = data.RawOctet();
  return octet && octet->Length ? octet : nullptr;
}

// A hash type argument; raised before the data is looked at.
int32_t HashTypeArgument(const tLYNVariant &type) {
  const int64_t number = type.AsInteger();
  if (!LYNIsHashType(number)) RaiseError(u"Unknown hash type");
  return static_cast<int32_t>(number);
}

tLYNVariant OctetValue(const std::vector<uint8_t> &bytes) { return tLYNVariant(bytes.data(), bytes.size()); }

tLYNVariant TextValue(const std::u16string &text) { return tLYNVariant(tLYNString(text)); }

tLYNVariant HashString(int32_t type, const tLYNVariant &data) {
  const tLYNVariantOctet *bytes = DataBytes(data);
  if (!bytes) return tLYNVariant();
  const std::vector<uint8_t> digest = LYNDigest(type, bytes->Data, bytes->Length);
  return TextValue(LYNHexText(digest.data(), digest.size(), false));
}

tLYNVariant GetMD5HashString(const tLYNVariant &data) { return HashString(htMD5, data); }

tLYNVariant GetOctetHashString(const tLYNVariant &data, const tLYNVariant &type) {
  return HashString(HashTypeArgument(type), data);
}

tLYNVariant GetOctetHashOctet(const tLYNVariant &data, const tLYNVariant &type) {
  const int32_t number = HashTypeArgument(type);
  const tLYNVariantOctet *bytes = DataBytes(data);
  if (!bytes) return tLYNVariant();
  return OctetValue(LYNDigest(number, bytes->Data, bytes->Length));
}

tLYNVariant GetOctetHashSponge(const tLYNVariant &data, const tLYNVariant &length) {
  const tLYNVariantOctet *bytes = DataBytes(data);
  const int64_t n = length.AsInteger();
  if (!bytes || n <= 0) return tLYNVariant();
  if (n > UINT32_MAX) RaiseFromResultCode(ErrorInvalidParameter);  // longer than any octet
  const auto block = tLYNRef<tLYNVariantOctet>::Adopt(LYNAllocateOctet(static_cast<size_t>(n)));
  LYNShake256(bytes->Data, bytes->Length, block->Data, static_cast<size_t>(n));
  return tLYNVariant(block.Get());
}

tLYNVariant ToHexString(const tLYNVariant &data, std::optional<bool> upper) {
  const tLYNVariantOctet *bytes = DataBytes(data);
  if (!bytes) return tLYNVariant();
  return TextValue(LYNHexText(bytes->Data, bytes->Length, upper.value_or(false)));
}

tLYNVariant ToBase32String(const tLYNVariant &data, std::optional<bool> upper) {
  const tLYNVariantOctet *bytes = DataBytes(data);
  if (!bytes) return tLYNVariant();
  return TextValue(LYNBase32Text(bytes->Data, bytes->Length, upper.value_or(false)));
}

}  // namespace

bool HashModule::link(iLYNDispatch2 *global) {
  return global && ensureObject(u"Scripts", global) && bindAll(global, true);
}

bool HashModule::unlink(iLYNDispatch2 *global) { return global && bindAll(global, false); }

bool HashModule::bindAll(iLYNDispatch2 *global, bool link) {
  BindUtil bind(this, global, u"Scripts", link);
  for (const tLYNHashType &type : LYNHashTypes()) bind.Constant(type.ConstantName, tLYNVariant(type.Number));
  return bind.Function(u"getMD5HashString", &GetMD5HashString)
      .Function(u"getOctetHashString", &GetOctetHashString)
      .Function(u"getOctetHashOctet", &GetOctetHashOctet)
      .Function(u"getOctetHashSponge", &GetOctetHashSponge)
      .Function(u"toHexString", &ToHexString)
      .Function(u"toBase32String", &ToBase32String)
      .succeeded();
}

void LYNRegisterHashModule() { LYNRegisterModule<HashModule>(u"Hash"); }
