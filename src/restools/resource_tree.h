// The resource tree of an executable: types, their names, and per name the languages, each with the
// data of one resource, in the order the file holds them.
//
// The tree is read from the resource directory of a PE image (three levels: type, name, language;
// named entries and numbered entries as the file lists them) and can be laid out again as a new
// resource section. Reading is quiet about damage: an entry whose directory, name or data does not lie
// inside the resource area (or whose data is not backed by the file) is left out, a directory reached a
// second time is not read again (so loops end), and names are read only while their total length stays
// within the area's size; what is left is the tree a loader could use. Nothing read from the file can
// make the tree larger than the file's resource area.
//
// Data read from a file stays in the file (its RVA and size) until it is read or laid out; data given by
// an update is held in memory, shared between copies of the tree.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "restools/pe_image.h"
#include "restools/res_error.h"

// A resource type or name: a number (0 to 65535) or a name.
class ResourceId {
 public:
  ResourceId() = default;
  static ResourceId number(uint16_t n) {
    ResourceId id;
    id.Number_ = n;
    return id;
  }
  static ResourceId name(std::u16string text) {
    ResourceId id;
    id.Name_ = std::move(text);
    return id;
  }
  bool isNumber() const { return Number_ >= 0; }
  uint16_t number() const { return static_cast<uint16_t>(Number_); }
  const std::u16string &text() const { return Name_; }

  // Numbers are equal, or names are equal without regard to the case of ASCII letters (as the
  // system's resource functions compare them).
  bool matches(const ResourceId &other) const;
  // The order of a directory that a loader searches: names first, by their upper-case code units,
  // then numbers in ascending order.
  static bool before(const ResourceId &a, const ResourceId &b);

 private:
  int32_t Number_ = -1;  // -1 for a name
  std::u16string Name_;
};

// The text in upper case (ASCII letters only), as names are stored by an update.
std::u16string ResourceUpperCase(std::u16string text);

struct ResourceData {
  uint32_t CodePage = 0;
  uint32_t Size = 0;
  uint32_t Rva = 0;                                   // in the source image, when Bytes is null
  std::shared_ptr<const std::vector<uint8_t>> Bytes;  // data held in memory
};

struct ResourceLang {
  uint16_t Lang = 0;
  ResourceData Data;
};

struct ResourceName {
  ResourceId Id;
  std::vector<ResourceLang> Langs;
};

struct ResourceType {
  ResourceId Id;
  std::vector<ResourceName> Names;
};

class ResourceTree {
 public:
  // Reads the resource directory of an image. An image without one gives an empty tree that
  // hasDirectory() tells apart from an empty directory.
  void read(const PEImage &image, const PESource &source);

  bool hasDirectory() const { return HasDirectory_; }
  const std::vector<ResourceType> &types() const { return Types_; }
  bool empty() const { return Types_.empty(); }

  const ResourceType *findType(const ResourceId &type) const;
  static const ResourceName *findName(const ResourceType &type, const ResourceId &name);

  // The resource a loader finds for a language: the language itself, else its primary language
  // with the neutral sub-language, else the neutral language; a request for a neutral language
  // (primary 0) takes the first language listed when none of these exists. Fails with
  // ResourceDataNotFound (no directory), ResourceTypeNotFound, ResourceNameNotFound or
  // ResourceLangNotFound.
  ResError find(const ResourceId &type, const ResourceId &name, uint16_t lang, const ResourceLang *&found) const;

  // Adds the resource, or replaces the data of the same type, name and language.
  void set(const ResourceId &type, const ResourceId &name, uint16_t lang, ResourceData data);
  // Removes the resource (nothing when it does not exist); a name without languages and a type
  // without names go with it.
  void remove(const ResourceId &type, const ResourceId &name, uint16_t lang);
  // Removes every resource.
  void clear() { Types_.clear(); }

 private:
  bool HasDirectory_ = false;
  std::vector<ResourceType> Types_;
};

// Reads the data of one resource: from memory, or from the image (InvalidAddress or ReadFault when
// the image no longer gives it).
ResError ReadResourceData(const ResourceData &data, const PEImage *image, const PESource *source,
                          std::vector<uint8_t> &out);

// A piece of data in a laid-out section: its offset from the section's start, and the resource data.
struct ResourceSectionPiece {
  uint64_t Offset;
  const ResourceData *Data;
};

// Where the data entries of a laid-out section are (16 bytes each, one after the other), the whole
// section's size, and its pieces of data in the order of their offsets (each once).
struct ResourceSectionLayout {
  uint32_t EntriesStart = 0;
  uint32_t EntryCount = 0;
  uint32_t Size = 0;
  std::vector<ResourceSectionPiece> Pieces;
};

// Lays the tree out as the contents of a resource section: every directory (sorted as a loader
// expects, empty names and types left out), then the data entries, the names, and the data, each
// piece of data on an 8-byte boundary and data shared by several entries once. The data entries hold
// RVAs relative to the section's start until RebaseResourceSection places it. Data kept in the image
// is read through `image` and `source`. Fails with ImageTooLarge when the section would not fit in an
// image's address space. Without `withData`, `out` ends where the data begins, so that a large
// section can be written piece by piece from the layout's pieces (see WriteResourceData).
ResError BuildResourceSection(const ResourceTree &tree, const PEImage *image, const PESource *source,
                              std::vector<uint8_t> &out, ResourceSectionLayout &layout, bool withData = true);
// Makes the data entries of a laid-out section point into it at `baseRva`.
ResError RebaseResourceSection(std::vector<uint8_t> &section, const ResourceSectionLayout &layout, uint32_t baseRva);
