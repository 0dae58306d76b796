/*
 * Parses the bytes of a version resource into a VersionBlock tree, writes the tree back, and edits
 * it for VersionInfoData. ReadSpan decodes one block's header, key and value bounds, all clamped
 * to the block. ReadBlock and ReadChildren recurse through the data and give each block a kind
 * from its place: root children by key, then StringFileInfo to StringTable to String, and
 * VarFileInfo to Var. ValueOf and WriteBlock rebuild the bytes, filling each length field only
 * after its children are appended. The VersionInfoData methods set fixed fields by name, set
 * strings in a translation's table, and add, remove or copy languages across both the string
 * tables and the "Translation" list.
 */
#include "restools/version_info.h"

#include <algorithm>

#include "restools/pe_image.h"

namespace {

// Thirteen 32-bit fields (Signature through FileDateLS) of 4 bytes each.
constexpr size_t kFixedSize = 52;
constexpr int kMaxDepth = 8;  // the layout has four levels; deeper nesting is not version data
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
// A flag bit that makeDefault sets in FileFlags and addLang adds to both FileFlagsMask and
// FileFlags.
constexpr uint32_t kInfoInferred = 0x10;

// Rounds up to a multiple of 4, for example 13 to 16, while 16 stays 16.
size_t Align4(size_t v) { return (v + 3) & ~size_t{3}; }

VersionBlock Block(VersionBlock::Kind kind, std::u16string key, uint16_t type) {
  VersionBlock b;
  b.What = kind;
  b.Key = std::move(key);
  b.Type = type;
  return b;
}

// Only a to z are folded, so a table key written in upper-case hex such as "ABCD0000" still
// matches the lower-case "abcd0000" from VersionTableKey.
bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
           return upper(x) == upper(y);
         });
}

// The parts of one block in the data.
struct BlockSpan {
  size_t End;          // the end of the block (its total length)
  uint16_t ValueLength;
  uint16_t Type;
  std::u16string Key;
  size_t Value;        // where the value starts
  size_t ValueBytes;   // its bytes (as far as the block holds them)
  size_t Children;     // where the children start
};

// `binary` reads the value length as bytes whatever the block's type says (the root's fixed information).
bool ReadSpan(const uint8_t *data, size_t start, size_t limit, BlockSpan &span, bool binary = false) {
  // Testing limit < start first keeps limit - start from wrapping around; 6 is the size of the
  // three 16-bit header fields.
  if (limit < start || limit - start < 6) return false;
  const size_t total = PEGet16(data + start);
  // The total must cover the header and fit inside the parent, which is what bounds every later
  // read.
  if (total < 6 || total > limit - start) return false;
  span.End = start + total;
  span.ValueLength = PEGet16(data + start + 2);
  span.Type = PEGet16(data + start + 4);
  span.Key.clear();
  size_t p = start + 6;
  for (;; p += 2) {
    if (p + 2 > span.End) return false;  // the key has no end
    const char16_t c = static_cast<char16_t>(PEGet16(data + p));
    if (c == 0) break;
    span.Key.push_back(c);
  }
  // Clamping to End gives a key that ends at the block's end an empty value instead of an offset
  // past the block.
  span.Value = std::min(Align4(p + 2), span.End);
  // A text block counts UTF-16 characters, so a ValueLength of 5 with type 1 means 10 bytes; the
  // root passes binary so its 52 stays 52 bytes.
  const size_t declared = span.Type == 1 && !binary ? size_t{span.ValueLength} * 2 : span.ValueLength;
  span.ValueBytes = std::min(declared, span.End - span.Value);
  // Children begin at the next 4-byte boundary after the value, never past the block.
  span.Children = std::min(Align4(span.Value + span.ValueBytes), span.End);
  return true;
}

// Declared ahead because ReadChildren and ReadBlock call each other.
bool ReadBlock(const uint8_t *data, size_t start, size_t limit, VersionBlock::Kind kind, int depth, VersionBlock &out,
               size_t &end);

// On the first bad child it sets ok to false and returns, keeping the children already read in the
// vector.
void ReadChildren(const uint8_t *data, const BlockSpan &span, VersionBlock::Kind kind, int depth,
                  std::vector<VersionBlock> &children, bool &ok) {
  size_t at = span.Children;
  // Fewer than 6 bytes left cannot hold a header, so such trailing bytes are skipped.
  while (ok && at + 6 <= span.End) {
    // An empty length is padding at the end of the parent, not a block.
    if (PEGet16(data + at) == 0) break;
    VersionBlock child;
    size_t childEnd;
    VersionBlock::Kind childKind = kind;
    // Only load calls this with Other at depth 1; a root child with any other key stays Other.
    if (kind == VersionBlock::Other && depth == 1) {
      // Children of the root: the two known blocks by their keys.
      BlockSpan peek;
      if (ReadSpan(data, at, span.End, peek)) {
        if (peek.Key == u"StringFileInfo") childKind = VersionBlock::StringFileInfo;
        else if (peek.Key == u"VarFileInfo") childKind = VersionBlock::VarFileInfo;
      }
    }
    if (!ReadBlock(data, at, span.End, childKind, depth, child, childEnd)) {
      ok = false;
      return;
    }
    children.push_back(std::move(child));
    // If the aligned end passes span.End, the loop condition ends the scan.
    at = Align4(childEnd);
  }
}

bool ReadBlock(const uint8_t *data, size_t start, size_t limit, VersionBlock::Kind kind, int depth, VersionBlock &out,
               size_t &end) {
  BlockSpan span;
  // Root children are read at depth 1, so blocks nested 8 deep fail the whole read.
  if (depth >= kMaxDepth || !ReadSpan(data, start, limit, span)) return false;
  end = span.End;
  out.What = kind;
  out.Key = span.Key;
  out.Type = span.Type;
  const uint8_t *value = data + span.Value;
  switch (kind) {
    case VersionBlock::String:
      for (size_t i = 0; i + 2 <= span.ValueBytes; i += 2) {
        const char16_t c = static_cast<char16_t>(PEGet16(value + i));
        if (c == 0) break;
        out.Text.push_back(c);
      }
      break;
    case VersionBlock::Var:
      // Each 32-bit value is built from two 16-bit words, the first becoming the high half; words
      // 0x0001 and 0x0002 give 0x00010002.
      if (span.ValueBytes % 4 == 0) {
        for (size_t i = 0; i < span.ValueBytes; i += 4)
          out.Values.push_back(uint32_t{PEGet16(value + i)} << 16 | PEGet16(value + i + 2));
        break;
      }
      out.What = VersionBlock::Other;  // not a list of values: kept as it is
      [[fallthrough]];
    case VersionBlock::Other:
      out.Raw.assign(value, value + span.ValueBytes);
      out.RawLength = span.ValueLength;
      break;
    // The container kinds do not keep their value bytes, so save writes them with no value and a
    // length of 0.
    default: break;
  }
  // Children of String, Var and Other blocks are read as Other and kept raw.
  VersionBlock::Kind childKind = VersionBlock::Other;
  if (kind == VersionBlock::StringFileInfo) childKind = VersionBlock::StringTable;
  else if (kind == VersionBlock::StringTable) childKind = VersionBlock::String;
  else if (kind == VersionBlock::VarFileInfo) childKind = VersionBlock::Var;
  bool ok = true;
  ReadChildren(data, span, childKind, depth + 1, out.Children, ok);
  return ok;
}

// Writing: the value of a block and its value-length field.
void ValueOf(const VersionBlock &b, std::vector<uint8_t> &value, uint16_t &length) {
  value.clear();
  switch (b.What) {
    case VersionBlock::String:
      for (char16_t c : b.Text) {
        value.push_back(static_cast<uint8_t>(c));
        value.push_back(static_cast<uint8_t>(c >> 8));
      }
      // The NUL is always written, so "1.0" gives 8 bytes, with a length of 4 for type 1 and 8 for
      // type 0.
      value.push_back(0);
      value.push_back(0);
      // A text value counts characters (with the NUL); a binary one bytes.
      length = static_cast<uint16_t>(std::min<size_t>(b.Type == 1 ? b.Text.size() + 1 : value.size(), UINT16_MAX));
      break;
    case VersionBlock::Var:
      for (uint32_t v : b.Values) {
        uint8_t words[4];
        PEPut16(words, v >> 16);
        PEPut16(words + 2, v & 0xffff);
        value.insert(value.end(), words, words + 4);
      }
      // Two values give 8 bytes: the length is 4 words for type 1 or 8 bytes for type 0.
      length = static_cast<uint16_t>(std::min<size_t>(b.Type == 1 ? value.size() / 2 : value.size(), UINT16_MAX));
      break;
    case VersionBlock::Other:
      value = b.Raw;
      // RawLength is the number as read, even when Raw was cut short by the block's end.
      length = b.RawLength;
      break;
    default: length = 0; break;
  }
}

// Appends a block at `out`'s end (which is on a 4-byte boundary); false when it is too long.
bool WriteBlock(std::vector<uint8_t> &out, const std::u16string &key, uint16_t type, const std::vector<uint8_t> &value,
                uint16_t valueLength, const std::vector<VersionBlock> &children) {
  // The 6 header bytes are reserved now and filled at the end, once the total length including the
  // children is known.
  const size_t start = out.size();
  out.resize(start + 6);
  for (char16_t c : key) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  out.resize(Align4(out.size()), 0);
  out.insert(out.end(), value.begin(), value.end());
  std::vector<uint8_t> childValue;
  for (const VersionBlock &child : children) {
    // Each child starts on a 4-byte boundary; no padding follows the last child, so the total ends
    // at that child's end.
    out.resize(Align4(out.size()), 0);
    uint16_t length;
    ValueOf(child, childValue, length);
    // A child that is too long fails every block above it.
    if (!WriteBlock(out, child.Key, child.Type, childValue, length, child.Children)) return false;
  }
  const size_t total = out.size() - start;
  if (total > UINT16_MAX) return false;
  PEPut16(out.data() + start, static_cast<uint32_t>(total));
  PEPut16(out.data() + start + 2, valueLength);
  PEPut16(out.data() + start + 4, type);
  return true;
}

}  // namespace

// Fills from the last digit, taking the low 4 bits at each step: 0xABC gives "00000abc".
std::u16string VersionTableKey(uint32_t translation) {
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string key(8, u'0');
  for (int i = 7; i >= 0; --i, translation >>= 4) key[static_cast<size_t>(i)] = digits[translation & 15];
  return key;
}

// Only Signature, FileFlagsMask, FileFlags and FileOS are set; every other fixed field stays 0
// from clear().
void VersionInfoData::makeDefault(uint32_t translation) {
  clear();
  Key_ = u"VS_VERSION_INFO";
  Type_ = 0;
  Fixed_[Signature] = kFixedSignature;
  Fixed_[FileFlagsMask] = 0x3F;
  Fixed_[FileFlags] = kInfoInferred;
  Fixed_[FileOS] = 0x40004;
  VersionBlock table = Block(VersionBlock::StringTable, VersionTableKey(translation), 1);
  VersionBlock strings = Block(VersionBlock::StringFileInfo, u"StringFileInfo", 1);
  strings.Children.push_back(std::move(table));
  // Type 0 makes ValueOf count this list's length in bytes.
  VersionBlock list = Block(VersionBlock::Var, u"Translation", 0);
  list.Values.push_back(translation);
  VersionBlock vars = Block(VersionBlock::VarFileInfo, u"VarFileInfo", 1);
  vars.Children.push_back(std::move(list));
  Children_.push_back(std::move(strings));
  Children_.push_back(std::move(vars));
}

bool VersionInfoData::load(const uint8_t *data, size_t size) {
  clear();
  BlockSpan span;
  // The root is read with binary set so its value length counts bytes, and its length must equal
  // size exactly.
  if (size == 0 || !ReadSpan(data, 0, size, span, true) || span.End != size) return false;
  Key_ = span.Key;
  Type_ = span.Type;
  // With fewer than 52 value bytes the fixed fields stay 0 from clear().
  if (span.ValueBytes >= kFixedSize)
    for (int i = 0; i < FieldCount; ++i) Fixed_[i] = PEGet32(data + span.Value + 4 * i);
  bool ok = true;
  // Kind Other at depth 1 makes ReadChildren sort the root's children by key.
  ReadChildren(data, span, VersionBlock::Other, 1, Children_, ok);
  // A bad child anywhere empties the whole tree, not just that branch.
  if (!ok) clear();
  return ok;
}

bool VersionInfoData::save(std::vector<uint8_t> &out) const {
  out.clear();
  // Exactly 52 fixed bytes are always written, so any root value bytes past the first 52 are not
  // kept.
  std::vector<uint8_t> fixed(kFixedSize);
  for (int i = 0; i < FieldCount; ++i) PEPut32(fixed.data() + 4 * i, Fixed_[i]);
  if (WriteBlock(out, Key_, Type_, fixed, kFixedSize, Children_)) return true;
  out.clear();
  return false;
}

bool VersionInfoData::changeInfo(std::u16string_view name, int64_t value) {
  static const struct {
    std::u16string_view Name;
    Field Low;
    int High;  // the field of the high half, or -1
  } kFields[] = {
      {u"Signature", Signature, -1},         {u"StrucVersion", StrucVersion, -1},
      {u"FileFlagsMask", FileFlagsMask, -1}, {u"FileFlags", FileFlags, -1},
      {u"FileOS", FileOS, -1},               {u"FileType", FileType, -1},
      {u"FileSubtype", FileSubtype, -1},     {u"FileVersion", FileVersionLS, FileVersionMS},
      {u"ProductVersion", ProductVersionLS, ProductVersionMS},
      {u"FileDate", FileDateLS, FileDateMS},
  };
  // The value's bits are split: for "FileVersion", 0x0001000200030004 stores 0x00030004 in
  // FileVersionLS and 0x00010002 in FileVersionMS. Single fields take the low 32 bits and ignore
  // the rest.
  const auto bits = static_cast<uint64_t>(value);
  for (const auto &f : kFields) {
    if (f.Name != name) continue;
    Fixed_[f.Low] = static_cast<uint32_t>(bits);
    if (f.High >= 0) Fixed_[f.High] = static_cast<uint32_t>(bits >> 32);
    return true;
  }
  // An unknown name changes nothing.
  return false;
}

VersionBlock *VersionInfoData::child(VersionBlock::Kind kind, std::u16string_view key) {
  for (VersionBlock &b : Children_)
    if (b.What == kind && b.Key == key) return &b;
  return nullptr;
}

VersionBlock *VersionInfoData::table(VersionBlock &fileInfo, uint32_t translation) {
  const std::u16string key = VersionTableKey(translation);
  for (VersionBlock &t : fileInfo.Children)
    if (t.What == VersionBlock::StringTable && SameIgnoringAsciiCase(t.Key, key)) return &t;
  return nullptr;
}

VersionBlock *VersionInfoData::translationBlock() {
  VersionBlock *vars = child(VersionBlock::VarFileInfo, u"VarFileInfo");
  if (!vars) return nullptr;
  for (VersionBlock &v : vars->Children)
    if (v.What == VersionBlock::Var && v.Key == u"Translation") return &v;
  return nullptr;
}

bool VersionInfoData::changeString(const std::u16string &key, const std::u16string &value, uint32_t translation) {
  VersionBlock *strings = child(VersionBlock::StringFileInfo, u"StringFileInfo");
  VersionBlock *t = strings ? table(*strings, translation) : nullptr;
  if (!t) return false;
  for (VersionBlock &s : t->Children) {
    // The key match is exact. When no string matches, a new text string is appended at the end of
    // the table.
    if (s.What == VersionBlock::String && s.Key == key) {
      s.Text = value;
      return true;
    }
  }
  VersionBlock s = Block(VersionBlock::String, key, 1);
  s.Text = value;
  t->Children.push_back(std::move(s));
  return true;
}

std::vector<uint32_t> VersionInfoData::languages() const {
  // The lookup helpers are non-const, but here they only read; the caller gets a copy of the
  // values.
  VersionBlock *list = const_cast<VersionInfoData *>(this)->translationBlock();
  return list ? list->Values : std::vector<uint32_t>();
}

bool VersionInfoData::addLang(uint32_t translation) {
  VersionBlock *strings = child(VersionBlock::StringFileInfo, u"StringFileInfo");
  VersionBlock *vars = child(VersionBlock::VarFileInfo, u"VarFileInfo");
  if (!strings || !vars) return false;
  bool tableDone = false;
  if (!table(*strings, translation)) {
    strings->Children.push_back(Block(VersionBlock::StringTable, VersionTableKey(translation), 1));
    tableDone = true;
  }
  VersionBlock *list = translationBlock();
  if (!list) {
    vars->Children.push_back(Block(VersionBlock::Var, u"Translation", 0));
    list = &vars->Children.back();
  }
  bool listDone = false;
  if (std::find(list->Values.begin(), list->Values.end(), translation) == list->Values.end()) {
    list->Values.push_back(translation);
    listDone = true;
  }
  // When the table or the value already existed, the other part's addition stays but the answer is
  // false and the flags stay unchanged.
  if (!tableDone || !listDone) return false;
  Fixed_[FileFlagsMask] |= kInfoInferred;
  Fixed_[FileFlags] |= kInfoInferred;
  return true;
}

bool VersionInfoData::removeLang(uint32_t translation) {
  VersionBlock *strings = child(VersionBlock::StringFileInfo, u"StringFileInfo");
  if (!strings || !child(VersionBlock::VarFileInfo, u"VarFileInfo")) return false;
  bool tableDone = false;
  if (VersionBlock *t = table(*strings, translation)) {
    // The index comes from the pointer's offset in the vector; only the first matching table is
    // removed.
    strings->Children.erase(strings->Children.begin() + (t - strings->Children.data()));
    tableDone = true;
  }
  bool listDone = false;
  if (VersionBlock *list = translationBlock()) {
    const auto at = std::find(list->Values.begin(), list->Values.end(), translation);
    if (at != list->Values.end()) {
      list->Values.erase(at);
      listDone = true;
    }
  }
  return tableDone && listDone;
}

bool VersionInfoData::copyLang(uint32_t source, uint32_t target) {
  VersionBlock *strings = child(VersionBlock::StringFileInfo, u"StringFileInfo");
  VersionBlock *vars = child(VersionBlock::VarFileInfo, u"VarFileInfo");
  if (!strings || !vars) return false;
  bool listDone = false;
  VersionBlock *list = translationBlock();
  if (!list) {
    vars->Children.push_back(Block(VersionBlock::Var, u"Translation", 0));
    list = &vars->Children.back();
  }
  // The target is added to the list before the table check, and stays even when the table part
  // fails.
  if (std::find(list->Values.begin(), list->Values.end(), target) == list->Values.end()) {
    list->Values.push_back(target);
    listDone = true;
  }
  // The strings of the source's table become the target's table.
  bool tableDone = false;
  const VersionBlock *from = table(*strings, source);
  if (from && !table(*strings, target)) {
    // The copy is made before push_back, which can reallocate strings->Children and move the block
    // that from points at. Its key takes the lower-case form.
    VersionBlock copy = *from;
    copy.Key = VersionTableKey(target);
    strings->Children.push_back(std::move(copy));
    tableDone = true;
  }
  return listDone && tableDone;
}
