// The language table: the names of the primary languages (LANG_...) and sub-languages (SUBLANG_...)
// with their numbers, as language identifiers are built from them (primary | sub << 10).
//
// The resource module builds the one table of the engine when it is linked and releases it when it
// is unlinked; setLang of the resource classes looks names up in it while it exists.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class LanguageTable {
 public:
  LanguageTable();

  // The number of a name as it is written in the table (upper case, with its prefix).
  std::optional<uint16_t> find(std::u16string_view name) const;
  size_t size() const { return Names_.size(); }

  // The table of the engine, or null while the resource module is not linked.
  static const LanguageTable *current() { return Current_; }
  static void setCurrent(const LanguageTable *table) { Current_ = table; }

 private:
  std::unordered_map<std::u16string_view, uint16_t> Names_;
  static inline const LanguageTable *Current_ = nullptr;
};

// The number of a language name given to setLang: the name in upper case (ASCII letters only), looked
// up as it is and then with `prefix` ("LANG_" or "SUBLANG_") in front. Empty when the table does not
// exist or has neither name.
std::optional<uint16_t> LookUpLanguageName(std::u16string_view name, std::u16string_view prefix);
