// Version information: the data of a version resource (VS_VERSIONINFO) as a tree, read from and
// written to its binary layout, with the edits scripts make to it.
//
// Layout: nested blocks, each a 16-bit total length, a 16-bit value length, a 16-bit type (1 text,
// 0 binary), a NUL-terminated UTF-16 key, padding to a 4-byte boundary (counted from the start of the
// data), the value, then the child blocks, each on a 4-byte boundary. The root ("VS_VERSION_INFO") holds
// the 52-byte fixed file information; its children are "StringFileInfo" (string tables keyed by a
// translation value as 8 hexadecimal digits, each holding key/value strings) and "VarFileInfo" (blocks
// such as "Translation" whose value is a list of 32-bit translation values, each stored as two 16-bit
// words, language first). Other blocks are kept as they were read.
//
// A translation value carries a language identifier in its high 16 bits and a code page in its low 16.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VersionBlock {
  enum Kind : uint8_t { Other, StringFileInfo, StringTable, String, VarFileInfo, Var };

  Kind What = Other;
  std::u16string Key;
  uint16_t Type = 1;
  std::u16string Text;            // String: the value without its NUL
  std::vector<uint32_t> Values;   // Var: the translation values
  std::vector<uint8_t> Raw;       // Other: the value's bytes
  uint16_t RawLength = 0;         // Other: the value length as the data gave it
  std::vector<VersionBlock> Children;
};

class VersionInfoData {
 public:
  // Fields of the fixed file information, in their order in the data.
  enum Field : uint8_t {
    Signature, StrucVersion, FileVersionMS, FileVersionLS, ProductVersionMS, ProductVersionLS,
    FileFlagsMask, FileFlags, FileOS, FileType, FileSubtype, FileDateMS, FileDateLS, FieldCount
  };

  // The tree of a new resource for one translation value: the fixed information of an ordinary
  // file, an empty string table and the translation list with that value.
  void makeDefault(uint32_t translation);
  void clear() { *this = VersionInfoData(); }

  // Reads the data; true only when it is one root block of exactly its length. The tree is empty
  // after a false answer.
  bool load(const uint8_t *data, size_t size);
  // The data; false (and nothing) when a block would be longer than its 16-bit length field can say.
  bool save(std::vector<uint8_t> &out) const;

  // Sets a fixed-information field by its name ("FileVersion", "FileFlags", ...; exact case); the
  // version and date pairs take the high half of the value as their most significant part.
  bool changeInfo(std::u16string_view name, int64_t value);
  uint32_t field(Field f) const { return Fixed_[f]; }

  // Sets the string of the table of the translation, adding it when missing; false without that table.
  bool changeString(const std::u16string &key, const std::u16string &value, uint32_t translation);
  // The values of "Translation" (none when there is no such block).
  std::vector<uint32_t> languages() const;
  // Each needs both "StringFileInfo" and "VarFileInfo"; it then does its string-table part and its
  // translation part, both always, and answers true only when both succeeded.
  bool addLang(uint32_t translation);
  bool removeLang(uint32_t translation);
  bool copyLang(uint32_t source, uint32_t target);

  const std::vector<VersionBlock> &children() const { return Children_; }

 private:
  VersionBlock *child(VersionBlock::Kind kind, std::u16string_view key);
  static VersionBlock *table(VersionBlock &fileInfo, uint32_t translation);
  VersionBlock *translationBlock();

  std::u16string Key_;
  uint16_t Type_ = 0;
  uint32_t Fixed_[FieldCount] = {};
  std::vector<VersionBlock> Children_;
};

// The key of a string table: the translation value as 8 lower-case hexadecimal digits.
std::u16string VersionTableKey(uint32_t translation);
