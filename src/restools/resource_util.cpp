#include "restools/resource_util.h"

#include "engine/errors.h"
#include "restools/language_table.h"
#include "storage/storage_media.h"

namespace {

// One part of a language identifier: an integer, or a name looked up with its prefix.
tLYNError LanguagePart(const tLYNVariant *value, const tLYNChar *prefix, const tLYNChar *unknown, uint16_t &out) {
  if (!value || value->IsVoid()) {
    out = 0;
    return ResultOk;
  }
  if (value->IsInteger()) {
    out = static_cast<uint16_t>(value->RawInteger());
    return ResultOk;
  }
  if (!value->IsString()) return ErrorInvalidParameter;
  const tLYNString name(value->RawString());
  const std::optional<uint16_t> found = LookUpLanguageName(name.View(), prefix);
  if (!found) RaiseError(unknown + name);
  out = *found;
  return ResultOk;
}

}  // namespace

tLYNError ResourceUtil::setLang(tLYNVariant *result, int32_t count, tLYNVariant **args) {
  if (count < 1) return ErrorBadParameterCount;
  uint16_t primary, sub;
  if (!args[0] || args[0]->IsVoid()) return ErrorInvalidParameter;
  if (const tLYNError e = LanguagePart(args[0], u"LANG_", u"unknown primary language: ", primary); LYNFailed(e))
    return e;
  if (const tLYNError e = LanguagePart(count > 1 ? args[1] : nullptr, u"SUBLANG_", u"unknown sub language: ", sub);
      LYNFailed(e))
    return e;
  Lang_ = static_cast<uint16_t>(primary | sub << 10);
  if (result) *result = tLYNVariant(int64_t{Lang_});
  return ResultOk;
}

bool LYNResourceIdArgument(const tLYNVariant *value, ResourceId &id) {
  if (!value) return false;
  if (value->IsInteger()) {
    id = ResourceId::number(static_cast<uint16_t>(value->RawInteger()));
    return true;
  }
  if (!value->IsString()) return false;
  const std::u16string_view text = tLYNString(value->RawString()).View();
  if (text.size() > 1 && text.size() <= 6 && text[0] == u'#') {
    uint32_t n = 0;
    bool digits = true;
    for (char16_t c : text.substr(1)) {
      if (c < u'0' || c > u'9') digits = false;
      n = n * 10 + static_cast<uint32_t>(c - u'0');
    }
    if (digits && n <= 0xffff) {
      id = ResourceId::number(static_cast<uint16_t>(n));
      return true;
    }
  }
  id = ResourceId::name(std::u16string(text));
  return true;
}

tLYNVariant LYNResourceIdValue(const ResourceId &id) {
  if (id.isNumber()) return tLYNVariant(int64_t{id.number()});
  return tLYNVariant(tLYNString(std::u16string_view(id.text())));
}

std::optional<std::string> LYNStorageLocalFile(const tLYNString &storage) {
  tLYNString local;
  if (!LYNGetStorageMediaManager().getLocalName(storage, local) || local.IsEmpty()) return std::nullopt;
  return local.ToNarrow();
}

void LYNRaiseResourceError(const tLYNChar *operation, const ResError &error) {
  RaiseError(tLYNString(operation) + u": " + ResErrorMessage(error));
}

tLYNVariant LYNOctetValue(const std::vector<uint8_t> &bytes) {
  tLYNVariantOctet *octet = LYNCreateOctet(bytes.data(), bytes.size());
  tLYNVariant value(octet);
  if (octet) octet->Release();
  return value;
}

bool LYNOctetBytes(const tLYNVariant *value, const uint8_t *&data, size_t &size) {
  data = nullptr;
  size = 0;
  if (!value || !value->IsOctet()) return false;
  if (const tLYNVariantOctet *octet = value->RawOctet()) {
    data = octet->Data;
    size = octet->Length;
  }
  return true;
}
