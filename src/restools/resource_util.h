// ResourceUtil: what the resource writer and reader classes share: the current language and setLang,
// the conversion of type and name arguments, storage names to local files, and the errors that carry
// a system message.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/native_result.h"
#include "engine/variant.h"
#include "restools/res_error.h"
#include "restools/resource_tree.h"

class ResourceUtil {
 public:
  uint16_t language() const { return Lang_; }

  // setLang(primary, optional sub): each an integer or a language name (see language_table.h); the
  // identifier primary | sub << 10 (16 bits) becomes the current language and the result.
  // ErrorInvalidParameter for an argument of another kind.
  tLYNResult<int64_t> changeLanguage(const tLYNVariant &primary, const std::optional<tLYNVariant> &sub);

 private:
  uint16_t Lang_ = 0;  // neutral until set
};

// A type or name argument: a string is a name ("#123" stands for the number 123, as the system's
// resource functions read it), an integer a number (its low 16 bits). False for any other value.
bool LYNResourceIdArgument(const tLYNVariant &value, ResourceId &id);
// A resource type or name as a script value: an integer or a string.
tLYNVariant LYNResourceIdValue(const ResourceId &id);

// The local file of a storage name; empty when the storage layer gives none.
std::optional<std::string> LYNStorageLocalFile(const tLYNString &storage);

// Raises "<operation>: <system message>".
[[noreturn]] void LYNRaiseResourceError(const tLYNChar *operation, const ResError &error);

// A new octet value with a copy of the bytes (the empty octet for none).
tLYNVariant LYNOctetValue(const std::vector<uint8_t> &bytes);
// The bytes of an octet value, or null (with size 0) for the empty octet; false for other kinds.
bool LYNOctetBytes(const tLYNVariant &value, const uint8_t *&data, size_t &size);
// A new Array value of integers.
tLYNVariant LYNIntegerArrayValue(const std::vector<int64_t> &items);
