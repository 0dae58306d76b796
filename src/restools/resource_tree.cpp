/*
 * Reads an image's resource directory into a ResourceTree, looks resources up and changes them,
 * and lays the tree out again as the bytes of a resource section. Reading goes through
 * DirectoryReader, which confines every read to the area from the directory's RVA to the end of
 * the file-backed part of its section. It reads each directory at most once and caps the total
 * length of names, so a damaged or looping directory yields a partial tree rather than a failure.
 * Name lookup folds ASCII case only. BuildResourceSection sorts the tree, sizes every part, then
 * writes the directories, data entries, names and, optionally, the data. The data entries hold
 * offsets from the section start, which RebaseResourceSection turns into RVAs by adding the
 * section's address.
 */
#include "restools/resource_tree.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>

namespace {

// In an entry's identifier word, this bit marks a name string. In its target word, it marks a
// subdirectory rather than a data entry.
constexpr uint32_t kHighBit = 0x80000000u;
// Each piece of data starts at a multiple of 8 bytes from the section start.
constexpr uint32_t kDataAlignment = 8;

// Only the ASCII letters a to z are folded. Any other character, such as an accented letter,
// compares as it is.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Rounds up to a multiple of a. For example, AlignUp(13, 8) is 16 and AlignUp(16, 8) stays 16.
uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// Reads the directory structure inside the resource area: the bytes from the directory's RVA to the
// end of the file-backed part of its section.
class DirectoryReader {
 public:
  // Each name code unit takes 2 bytes, so the names of a sound area cannot total more than size /
  // 2 units. A 4096-byte area allows 2048 units over all names, even when many entries point at
  // the same string.
  DirectoryReader(const PEImage &image, const PESource &source, uint64_t base, uint32_t size)
      : Image_(image), Source_(source), Base_(base), Size_(size), NameBudget_(size / 2) {}

  // The (identifier word, target word) pairs of the directory at `offset`; none when the directory
  // does not fit in the area or was read before.
  std::vector<std::pair<uint32_t, uint32_t>> entries(uint32_t offset) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // Directories already read yield nothing, so a subdirectory pointing back at the root or at an
    // ancestor cannot loop or repeat.
    if (!Visited_.insert(offset).second) return out;
    uint8_t header[16];
    if (!read(offset, header, sizeof header)) return out;
    // The header's two counts, named entries and numbered entries, are added, because the entries
    // of both kinds follow the header together.
    const uint32_t listed = uint32_t{PEGet16(header + 12)} + PEGet16(header + 14);
    // The header read succeeded, so offset + 16 is at most Size_ and this cannot underflow.
    // Example: with Size_ 100 and offset 60, (100 - 60 - 16) / 8 gives 3, so a header listing 10
    // entries yields only 3.
    const uint32_t fits = (Size_ - offset - 16) / 8;
    const uint32_t count = std::min(listed, fits);
    std::vector<uint8_t> raw(8 * size_t{count});
    if (!read(offset + 16, raw.data(), raw.size())) return out;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) out.emplace_back(PEGet32(&raw[8 * i]), PEGet32(&raw[8 * i + 4]));
    return out;
  }

  // The type, name or language of an entry; false when its name does not fit.
  bool id(uint32_t word, ResourceId &out) {
    if (!(word & kHighBit)) {
      // A numbered identifier is the word's low 16 bits.
      out = ResourceId::number(static_cast<uint16_t>(word));
      return true;
    }
    const uint32_t offset = word & ~kHighBit;
    uint8_t length[2];
    if (!read(offset, length, 2)) return false;
    const uint32_t units = PEGet16(length);
    // A name longer than the remaining budget fails and the entry is skipped. Units are charged
    // only after the text has been read.
    if (units > NameBudget_) return false;
    std::vector<uint8_t> raw(2 * size_t{units});
    if (!read(offset + 2, raw.data(), raw.size())) return false;
    NameBudget_ -= units;
    std::u16string text(units, u'\0');
    for (uint32_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(PEGet16(&raw[2 * i]));
    out = ResourceId::name(std::move(text));
    return true;
  }

  // The data entry at `offset`; false when it does not fit or its data is not in the file.
  bool data(uint32_t offset, ResourceData &out) {
    uint8_t raw[16];
    if (!read(offset, raw, sizeof raw)) return false;
    out.Rva = PEGet32(raw);
    out.Size = PEGet32(raw + 4);
    out.CodePage = PEGet32(raw + 8);
    uint64_t at;
    // The entry is kept only when its RVA range maps to file bytes. The offset itself is not kept
    // here, since it is found again from the RVA when the data is read.
    return Image_.fileOffset(out.Rva, out.Size, at);
  }

 private:
  // Directories, entries and names are small and near each other: they are taken from a window of
  // the area read at once, so a tree of thousands of resources costs a few reads, not thousands.
  bool read(uint32_t offset, void *out, size_t n) {
    // Written so that no sum can overflow: n is compared with Size_ - offset rather than offset +
    // n with Size_.
    if (offset > Size_ || n > Size_ - offset) return false;
    // Requests larger than 16 KiB bypass the window so they do not evict the small structures
    // around them.
    if (n > kWindow / 4) return Source_.readAt(Base_ + offset, out, n);
    // The window is refilled starting at the request. It is at most 64 KiB and ends at the area
    // end. It always covers the request, because n is at most Size_ - offset.
    if (offset < WindowStart_ || offset + n > WindowStart_ + Window_.size()) {
      Window_.resize(std::min<size_t>(kWindow, Size_ - offset));
      WindowStart_ = offset;
      if (!Source_.readAt(Base_ + offset, Window_.data(), Window_.size())) {
        // Clearing the window stops a failed fill from being taken as cached bytes by a later
        // request.
        Window_.clear();
        return false;
      }
    }
    // A zero-length request copies nothing, which also avoids passing a possibly null pointer to
    // memcpy.
    if (n) std::memcpy(out, Window_.data() + (offset - WindowStart_), n);
    return true;
  }

  static constexpr size_t kWindow = 64 * 1024;
  std::vector<uint8_t> Window_;
  uint64_t WindowStart_ = 0;

  const PEImage &Image_;
  const PESource &Source_;
  uint64_t Base_;
  uint32_t Size_;
  uint32_t NameBudget_;  // code units of names still allowed
  std::unordered_set<uint32_t> Visited_;
};

template <class T>
T *FindById(std::vector<T> &list, const ResourceId &id) {
  for (T &item : list)
    if (item.Id.matches(id)) return &item;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Identifiers

std::u16string ResourceUpperCase(std::u16string text) {
  for (char16_t &c : text) c = Upper(c);
  return text;
}

bool ResourceId::matches(const ResourceId &other) const {
  if (isNumber() || other.isNumber()) return Number_ == other.Number_;
  // Names match when they have the same length and equal characters after ASCII folding. For
  // example, "Icon" matches "ICON", but "Icon" does not match "Icons".
  if (Name_.size() != other.Name_.size()) return false;
  for (size_t i = 0; i < Name_.size(); ++i)
    if (Upper(Name_[i]) != Upper(other.Name_[i])) return false;
  return true;
}

bool ResourceId::before(const ResourceId &a, const ResourceId &b) {
  // Names sort before numbers. Numbers sort by value. Names sort by ASCII-folded code units, so
  // "abc" comes before "ABD" and "AB" comes before "abc".
  if (a.isNumber() != b.isNumber()) return !a.isNumber();
  if (a.isNumber()) return a.Number_ < b.Number_;
  return std::lexicographical_compare(a.Name_.begin(), a.Name_.end(), b.Name_.begin(), b.Name_.end(),
                                      [](char16_t x, char16_t y) { return Upper(x) < Upper(y); });
}

// ---------------------------------------------------------------------------------------------------
// Reading

void ResourceTree::read(const PEImage &image, const PESource &source) {
  HasDirectory_ = false;
  Types_.clear();
  const PEDataDirectory dir = image.directory(PEDirResource);
  // With no directory, a directory address outside every section, or one past the section's
  // file-backed bytes, the tree stays empty and HasDirectory_ stays false.
  if (dir.Rva == 0) return;
  const int index = image.sectionOf(dir.Rva);
  if (index < 0) return;
  const PESection &section = image.sections()[static_cast<size_t>(index)];
  const uint64_t backedEnd = uint64_t{section.VirtualAddress} + section.backedSize();
  if (backedEnd <= dir.Rva) return;
  // The area is capped at 2^31 bytes, so every offset inside it fits below kHighBit.
  const auto areaSize = static_cast<uint32_t>(std::min<uint64_t>(backedEnd - dir.Rva, kHighBit));
  uint64_t base;
  if (!image.fileOffset(dir.Rva, areaSize, base)) return;

  uint8_t root[16];
  // HasDirectory_ becomes true only when the 16-byte root header can be read. An unreadable root
  // leaves the tree reported as having no directory.
  if (areaSize < sizeof root || !source.readAt(base, root, sizeof root)) return;
  DirectoryReader reader(image, source, base, areaSize);
  HasDirectory_ = true;
  // Each level takes only what belongs there: subdirectories for types and names, data entries
  // for languages.
  for (const auto &[typeWord, typeTarget] : reader.entries(0)) {
    ResourceType type;
    // A type entry whose target is a data entry instead of a subdirectory, or whose name cannot be
    // read, is skipped along with everything below it.
    if (!(typeTarget & kHighBit) || !reader.id(typeWord, type.Id)) continue;
    for (const auto &[nameWord, nameTarget] : reader.entries(typeTarget & ~kHighBit)) {
      ResourceName name;
      if (!(nameTarget & kHighBit) || !reader.id(nameWord, name.Id)) continue;
      for (const auto &[langWord, langTarget] : reader.entries(nameTarget & ~kHighBit)) {
        ResourceLang lang;
        // The language is the low 16 bits of the entry's identifier word. Named languages and
        // languages that point at subdirectories are dropped below.
        lang.Lang = static_cast<uint16_t>(langWord);
        if ((langWord & kHighBit) || (langTarget & kHighBit) || !reader.data(langTarget, lang.Data)) continue;
        name.Langs.push_back(std::move(lang));
      }
      // A name whose languages were all dropped is still kept, with an empty list. SortTree leaves
      // such names out of a built section.
      type.Names.push_back(std::move(name));
    }
    Types_.push_back(std::move(type));
  }
}

// ---------------------------------------------------------------------------------------------------
// Lookup and changes

const ResourceType *ResourceTree::findType(const ResourceId &type) const {
  // The cast only lets the shared FindById run on a const tree. The result goes back out as a
  // const pointer.
  return FindById(const_cast<std::vector<ResourceType> &>(Types_), type);
}

const ResourceName *ResourceTree::findName(const ResourceType &type, const ResourceId &name) {
  return FindById(const_cast<std::vector<ResourceName> &>(type.Names), name);
}

ResError ResourceTree::find(const ResourceId &type, const ResourceId &name, uint16_t lang,
                            const ResourceLang *&found) const {
  found = nullptr;
  if (!HasDirectory_) return ResCode::ResourceDataNotFound;
  const ResourceType *t = findType(type);
  if (!t) return ResCode::ResourceTypeNotFound;
  const ResourceName *n = findName(*t, name);
  if (!n) return ResCode::ResourceNameNotFound;
  auto exact = [&](uint16_t wanted) -> const ResourceLang * {
    for (const ResourceLang &l : n->Langs)
      if (l.Lang == wanted) return &l;
    return nullptr;
  };
  // primary keeps the low 10 bits. Example: lang 0x0409 tries 0x0409, then 0x0009, then 0. A lang
  // whose primary part is 0, such as 0 or 0x0400, finally falls back to the name's first language
  // in file order.
  const uint16_t primary = lang & 0x3ff;
  found = exact(lang);
  if (!found) found = exact(primary);
  if (!found) found = exact(0);
  if (!found && primary == 0 && !n->Langs.empty()) found = &n->Langs.front();
  return found ? ResError() : ResError(ResCode::ResourceLangNotFound);
}

// Creates the type and the name on demand, and appends them in list order. An existing language
// gets its data replaced, so a (type, name, lang) triple never appears twice through this method.
void ResourceTree::set(const ResourceId &type, const ResourceId &name, uint16_t lang, ResourceData data) {
  ResourceType *t = FindById(Types_, type);
  if (!t) {
    Types_.push_back(ResourceType{type, {}});
    t = &Types_.back();
  }
  ResourceName *n = FindById(t->Names, name);
  if (!n) {
    t->Names.push_back(ResourceName{name, {}});
    n = &t->Names.back();
  }
  for (ResourceLang &l : n->Langs) {
    if (l.Lang == lang) {
      l.Data = std::move(data);
      return;
    }
  }
  n->Langs.push_back(ResourceLang{lang, std::move(data)});
}

void ResourceTree::remove(const ResourceId &type, const ResourceId &name, uint16_t lang) {
  ResourceType *t = FindById(Types_, type);
  if (!t) return;
  ResourceName *n = FindById(t->Names, name);
  if (!n) return;
  std::erase_if(n->Langs, [&](const ResourceLang &l) { return l.Lang == lang; });
  // n stays valid after erasing from Langs, because that does not move Names. The pointer
  // difference gives the index of the empty name to erase.
  if (n->Langs.empty()) t->Names.erase(t->Names.begin() + (n - t->Names.data()));
  // Likewise for t. Removing a type's last name removes the type too, so the tree holds no empty
  // types or names after a remove.
  if (t->Names.empty()) Types_.erase(Types_.begin() + (t - Types_.data()));
}

ResError ReadResourceData(const ResourceData &data, const PEImage *image, const PESource *source,
                          std::vector<uint8_t> &out) {
  // Bytes held in memory take precedence over the Rva and Size fields.
  if (data.Bytes) {
    out = *data.Bytes;
    return ResError();
  }
  // Data that still lives in the image can only be read with both the image and its source.
  if (!image || !source) return ResCode::InvalidAddress;
  out.resize(data.Size);
  return image->readRva(*source, data.Rva, data.Size, out.data());
}

// ---------------------------------------------------------------------------------------------------
// Laying out a section

namespace {

struct SortedName {
  const ResourceName *Name;
  std::vector<const ResourceLang *> Langs;
};
struct SortedType {
  const ResourceType *Type;
  std::vector<SortedName> Names;
};

// Builds a sorted view without copying data. Names without languages and types left without names
// are left out. The stable sorts keep the file order of equal keys, such as two entries with the
// same language.
std::vector<SortedType> SortTree(const ResourceTree &tree) {
  std::vector<SortedType> types;
  for (const ResourceType &t : tree.types()) {
    SortedType st{&t, {}};
    for (const ResourceName &n : t.Names) {
      if (n.Langs.empty()) continue;
      SortedName sn{&n, {}};
      for (const ResourceLang &l : n.Langs) sn.Langs.push_back(&l);
      std::stable_sort(sn.Langs.begin(), sn.Langs.end(),
                       [](const ResourceLang *a, const ResourceLang *b) { return a->Lang < b->Lang; });
      st.Names.push_back(std::move(sn));
    }
    if (st.Names.empty()) continue;
    std::stable_sort(st.Names.begin(), st.Names.end(),
                     [](const SortedName &a, const SortedName &b) { return ResourceId::before(a.Name->Id, b.Name->Id); });
    types.push_back(std::move(st));
  }
  std::stable_sort(types.begin(), types.end(),
                   [](const SortedType &a, const SortedType &b) { return ResourceId::before(a.Type->Id, b.Type->Id); });
  return types;
}

// Named entries sort first, matching the header, which counts named entries at offset 12 and
// numbered ones at offset 14. The other header fields stay zero because the buffer starts zeroed.
void PutDirectoryHeader(uint8_t *p, const std::vector<const ResourceId *> &ids) {
  uint32_t named = 0;
  for (const ResourceId *id : ids) named += id->isNumber() ? 0 : 1;
  PEPut16(p + 12, named);
  PEPut16(p + 14, static_cast<uint32_t>(ids.size()) - named);
}

}  // namespace

ResError BuildResourceSection(const ResourceTree &tree, const PEImage *image, const PESource *source,
                              std::vector<uint8_t> &out, ResourceSectionLayout &layout, bool withData) {
  const std::vector<SortedType> types = SortTree(tree);

  // Sizes: the directories level by level, then the data entries, the names, the data.
  uint64_t dirBytes = 16 + 8 * uint64_t{types.size()};
  uint64_t langCount = 0;
  for (const SortedType &t : types) {
    dirBytes += 16 + 8 * uint64_t{t.Names.size()};
    for (const SortedName &n : t.Names) {
      dirBytes += 16 + 8 * uint64_t{n.Langs.size()};
      langCount += n.Langs.size();
    }
  }
  const uint64_t entriesStart = dirBytes;
  uint64_t at = entriesStart + 16 * langCount;
  const uint64_t namesStart = at;
  for (const SortedType &t : types) {
    if (!t.Type->Id.isNumber()) at += 2 + 2 * uint64_t{t.Type->Id.text().size()};
    for (const SortedName &n : t.Names)
      if (!n.Name->Id.isNumber()) at += 2 + 2 * uint64_t{n.Name->Id.text().size()};
  }
  // Name and subdirectory offsets share a word with the flag bit, so everything up to the end of
  // the names must stay below 2^31.
  if (at >= kHighBit) return ResCode::ImageTooLarge;  // directory offsets carry a flag in their top bit
  const uint64_t namesEnd = at;

  // Each piece of data once: data shared in memory or kept at one place of the image is laid out once.
  std::map<const void *, uint64_t> memoryPlaces;
  std::map<std::pair<uint32_t, uint32_t>, uint64_t> imagePlaces;
  std::vector<uint64_t> dataOffset;
  dataOffset.reserve(langCount);
  for (const SortedType &t : types) {
    for (const SortedName &n : t.Names) {
      for (const ResourceLang *l : n.Langs) {
        const ResourceData &d = l->Data;
        // Empty data points at the section's start, an address inside it (its end may not be).
        if ((d.Bytes ? d.Bytes->size() : d.Size) == 0) {
          dataOffset.push_back(0);
          continue;
        }
        // Data is shared by the address of its in-memory buffer, or by its (Rva, Size) range in
        // the image. UINT64_MAX marks a key not placed yet. Two separate buffers with equal
        // contents are still laid out twice.
        uint64_t *place = d.Bytes ? &memoryPlaces.try_emplace(d.Bytes.get(), UINT64_MAX).first->second
                                  : &imagePlaces.try_emplace({d.Rva, d.Size}, UINT64_MAX).first->second;
        if (*place == UINT64_MAX) {
          *place = AlignUp(at, kDataAlignment);
          at = *place + (d.Bytes ? d.Bytes->size() : d.Size);
        }
        dataOffset.push_back(*place);
      }
    }
  }
  // The section size is rounded to the data alignment and must fit the 32-bit size fields.
  const uint64_t total = AlignUp(at, kDataAlignment);
  if (total > UINT32_MAX) return ResCode::ImageTooLarge;
  layout.EntriesStart = static_cast<uint32_t>(entriesStart);
  layout.EntryCount = static_cast<uint32_t>(langCount);
  layout.Size = static_cast<uint32_t>(total);
  layout.Pieces.clear();

  try {
    // Without data, only the directories, entries and names are produced. layout.Size still gives
    // the full size, and Pieces tells the caller where each piece of data belongs.
    out.assign(static_cast<size_t>(withData ? total : namesEnd), 0);
    layout.Pieces.reserve(langCount);
  } catch (const std::bad_alloc &) {
    return ResCode::NotEnoughMemory;
  }
  uint8_t *p = out.data();
  // Name directories start right after the root and its entries.
  uint64_t nextDir = 16 + 8 * uint64_t{types.size()};
  uint64_t nextEntry = entriesStart;
  uint64_t nextName = namesStart;
  size_t dataIndex = 0;
  uint64_t written = 0;  // data is laid out in order, so shared data ends before what is written
  auto putId = [&](uint8_t *entry, const ResourceId &id) {
    if (id.isNumber()) {
      PEPut32(entry, id.number());
      return;
    }
    // Names are written when first met, in the same traversal order used to size them, so they end
    // exactly at namesEnd.
    PEPut32(entry, static_cast<uint32_t>(nextName) | kHighBit);
    const std::u16string &text = id.text();
    PEPut16(p + nextName, static_cast<uint32_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) PEPut16(p + nextName + 2 + 2 * i, text[i]);
    nextName += 2 + 2 * text.size();
  };

  std::vector<const ResourceId *> ids;
  for (const SortedType &t : types) ids.push_back(&t.Type->Id);
  PutDirectoryHeader(p, ids);
  // The name directories follow the root, the language directories follow all name directories.
  uint64_t langDir = nextDir;
  for (const SortedType &t : types) langDir += 16 + 8 * uint64_t{t.Names.size()};
  for (size_t ti = 0; ti < types.size(); ++ti) {
    const SortedType &t = types[ti];
    uint8_t *typeEntry = p + 16 + 8 * ti;
    putId(typeEntry, t.Type->Id);
    PEPut32(typeEntry + 4, static_cast<uint32_t>(nextDir) | kHighBit);
    uint8_t *nameDir = p + nextDir;
    ids.clear();
    for (const SortedName &n : t.Names) ids.push_back(&n.Name->Id);
    PutDirectoryHeader(nameDir, ids);
    nextDir += 16 + 8 * uint64_t{t.Names.size()};
    for (size_t ni = 0; ni < t.Names.size(); ++ni) {
      const SortedName &n = t.Names[ni];
      uint8_t *nameEntry = nameDir + 16 + 8 * ni;
      putId(nameEntry, n.Name->Id);
      PEPut32(nameEntry + 4, static_cast<uint32_t>(langDir) | kHighBit);
      uint8_t *langDirectory = p + langDir;
      // Languages are numbered entries, so only the numbered count at offset 14 is set.
      PEPut16(langDirectory + 14, static_cast<uint32_t>(n.Langs.size()));
      langDir += 16 + 8 * uint64_t{n.Langs.size()};
      for (size_t li = 0; li < n.Langs.size(); ++li) {
        const ResourceLang &l = *n.Langs[li];
        PEPut32(langDirectory + 16 + 8 * li, l.Lang);
        // No flag bit: the target is a data entry, which holds the data's offset.
        PEPut32(langDirectory + 16 + 8 * li + 4, static_cast<uint32_t>(nextEntry));
        const uint64_t offset = dataOffset[dataIndex++];
        const uint32_t size = l.Data.Bytes ? static_cast<uint32_t>(l.Data.Bytes->size()) : l.Data.Size;
        uint8_t *entry = p + nextEntry;
        // The offset is still relative to the section start. RebaseResourceSection turns it into
        // an RVA.
        PEPut32(entry, static_cast<uint32_t>(offset));
        PEPut32(entry + 4, size);
        PEPut32(entry + 8, l.Data.CodePage);
        nextEntry += 16;
        if (offset + size <= written) continue;  // shared data, already in place
        written = offset + size;
        // Each nonempty piece is recorded once, at its first use, even when withData is false.
        if (size) layout.Pieces.push_back({offset, &l.Data});
        if (!withData) continue;
        if (l.Data.Bytes) {
          if (size) std::memcpy(p + offset, l.Data.Bytes->data(), size);
        } else if (!image || !source) {
          return ResCode::InvalidAddress;
        } else if (const ResError e = image->readRva(*source, l.Data.Rva, size, p + offset)) {
          return e;
        }
      }
    }
  }
  return ResError();
}

ResError RebaseResourceSection(std::vector<uint8_t> &section, const ResourceSectionLayout &layout, uint32_t baseRva) {
  // The section's address plus its size must fit in 32 bits. For example, a base of 0xFFFFF000
  // with a size of 0x2000 fails.
  if (std::max<uint64_t>(section.size(), layout.Size) > uint64_t{UINT32_MAX} - baseRva) return ResCode::ImageTooLarge;
  // Only the first word of each data entry changes. The directory offsets stay relative to the
  // section, which is how they are stored.
  for (uint32_t i = 0; i < layout.EntryCount; ++i) {
    uint8_t *entry = section.data() + layout.EntriesStart + 16 * size_t{i};
    // The base is added to what is already there, so each built section is rebased exactly once.
    PEPut32(entry, PEGet32(entry) + baseRva);
  }
  return ResError();
}
