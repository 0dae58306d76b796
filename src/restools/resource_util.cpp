/*
 * Converts between script values and the resource layer: language identifiers from integers or
 * language names, type and name arguments to ResourceId and back, storage names to local paths,
 * octet and array values, and script errors that carry the system message. The only state is
 * ResourceUtil's current language, set by changeLanguage; the other functions stand alone.
 */
#include "restools/resource_util.h"

#include "builtins/array_class.h"
#include "engine/errors.h"
#include "engine/ref.h"
#include "restools/language_table.h"
#include "storage/storage_media.h"

namespace {

// One part of a language identifier: an integer, or a name looked up with its prefix. False for a
// value of another kind.
bool LanguagePart(const tLYNVariant &value, const tLYNChar *prefix, const tLYNChar *unknown, uint16_t &out) {
  if (value.IsInteger()) {
    // An integer keeps only its low 16 bits.
    out = static_cast<uint16_t>(value.RawInteger());
    return true;
  }
  if (!value.IsString()) return false;
  const tLYNString name(value.RawString());
  const std::optional<uint16_t> found = LookUpLanguageName(name.View(), prefix);
  // An unknown name raises a script error whose text is `unknown` followed by the name.
  if (!found) RaiseError(unknown + name);
  out = *found;
  return true;
}

}  // namespace

tLYNResult<int64_t> ResourceUtil::changeLanguage(const tLYNVariant &primary, const std::optional<tLYNVariant> &sub) {
  uint16_t p = 0, s = 0;
  if (!LanguagePart(primary, u"LANG_", u"unknown primary language: ", p)) return tLYNFailure{ErrorInvalidParameter};
  if (sub && !LanguagePart(*sub, u"SUBLANG_", u"unknown sub language: ", s)) return tLYNFailure{ErrorInvalidParameter};
  // The primary part fills the low 10 bits and the sub part sits above them: primary 0x09 with sub
  // 0x01 gives 0x0409. Without a sub argument s stays 0.
  Lang_ = static_cast<uint16_t>(p | s << 10);
  return int64_t{Lang_};
}

bool LYNResourceIdArgument(const tLYNVariant &value, ResourceId &id) {
  if (value.IsInteger()) {
    id = ResourceId::number(static_cast<uint16_t>(value.RawInteger()));
    return true;
  }
  if (!value.IsString()) return false;
  const tLYNString held(value.RawString());
  const std::u16string_view text = held.View();
  // Only "#" followed by one to five characters can be a number. The loop keeps multiplying after
  // a non-digit, but the digits flag decides: "#123" gives 123, while "#70000" (above 0xffff) and
  // "#12a" stay names.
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
  // Any other string, "#" alone included, is a name exactly as given.
  id = ResourceId::name(std::u16string(text));
  return true;
}

tLYNVariant LYNResourceIdValue(const ResourceId &id) {
  if (id.isNumber()) return tLYNVariant(int64_t{id.number()});
  return tLYNVariant(tLYNString(std::u16string_view(id.text())));
}

std::optional<std::string> LYNStorageLocalFile(const tLYNString &storage) {
  tLYNString local;
  // An empty local name counts as no local file.
  if (!LYNGetStorageMediaManager().getLocalName(storage, local) || local.IsEmpty()) return std::nullopt;
  return local.ToNarrow();
}

void LYNRaiseResourceError(const tLYNChar *operation, const ResError &error) {
  RaiseError(tLYNString(operation) + u": " + ResErrorMessage(error));
}

tLYNVariant LYNOctetValue(const std::vector<uint8_t> &bytes) {
  const auto octet = tLYNRef<tLYNVariantOctet>::Adopt(LYNCreateOctet(bytes.data(), bytes.size()));
  return tLYNVariant(octet.Get());
}

bool LYNOctetBytes(const tLYNVariant &value, const uint8_t *&data, size_t &size) {
  data = nullptr;
  size = 0;
  if (!value.IsOctet()) return false;
  // A null octet pointer is the empty octet: data stays null, size 0, and the result is still
  // true.
  if (const tLYNVariantOctet *octet = value.RawOctet()) {
    data = octet->Data;
    size = octet->Length;
  }
  return true;
}

tLYNVariant LYNIntegerArrayValue(const std::vector<int64_t> &items) {
  tLYNVariant array = LYNCreateArrayValue();
  tLYNArrayNI *list = LYNGetArrayNI(array.RawObject());
  list->Reserve(items.size());
  for (int64_t v : items) list->Add(tLYNVariant(v));
  return array;
}
