// Icon and cursor data: icon and cursor files (.ico, .cur), the images they hold, and the group
// directories that tie the image resources of an executable together.
//
// File layout (little-endian): a 6-byte header (reserved 0, type 1 for icons or 2 for cursors, image
// count), one 16-byte entry per image (width, height, colour count, reserved: one byte each; planes or
// hot-spot x, bit count or hot-spot y: 16-bit; data size and data offset: 32-bit), then the image data.
// A group directory (the data of a group-icon or group-cursor resource) has the same header and one
// 14-byte entry per image: the first 12 bytes of the file entry and a 16-bit resource identifier.
//
// Every reader here checks each length and offset against the bytes it was given.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint16_t {
  IconTypeIcon = 1,
  IconTypeCursor = 2,
};

// One image of an icon or cursor file.
struct IconImageItem {
  int32_t Id = -1;  // resource identifier, -1 when unset
  std::array<uint8_t, 16> Entry{};
  std::vector<uint8_t> Data;
};

// A whole icon or cursor file.
class IconFile {
 public:
  // Loads a file: nothing from 5 bytes or fewer; the header only when it is not that of an icon or
  // cursor file (reserved 0, type 1 or 2, a count of images whose entries fit); nothing at all when an
  // image's data lies outside the bytes. Answers the number of images loaded.
  size_t load(const uint8_t *data, size_t size);
  // The file: the header with the number of images, the entries with their data offsets computed
  // again (the images' data follow the entries in order), then the data.
  std::vector<uint8_t> save() const;
  void clear() { *this = IconFile(); }

  uint16_t type() const { return Type_; }
  bool isCursor() const { return Type_ == IconTypeCursor; }
  // Changing the type clears the planes and bit-count (hot-spot) fields of every image.
  void setCursor(bool cursor);
  const std::array<uint8_t, 6> &header() const { return Header_; }
  void setHeader(const std::array<uint8_t, 6> &header);

  std::vector<IconImageItem> &images() { return Images_; }
  const std::vector<IconImageItem> &images() const { return Images_; }
  // Replaces an image's data; the entry's data size follows it.
  void setImageData(size_t index, std::vector<uint8_t> data);
  // Makes the file a cursor file when it is not, then stores the hot spot.
  void setHotSpot(size_t index, uint16_t x, uint16_t y);
  bool hotSpot(size_t index, uint16_t &x, uint16_t &y) const;

 private:
  std::array<uint8_t, 6> Header_{};
  uint16_t Type_ = 0;
  std::vector<IconImageItem> Images_;
};

// A group directory.
class IconGroupDirectory {
 public:
  // Loads a directory (header reserved 0, type 1 or 2, a count of entries that fit); answers the number
  // of entries loaded (0 for anything else).
  size_t load(const uint8_t *data, size_t size);
  std::vector<uint8_t> save() const;
  void clear() { *this = IconGroupDirectory(); }

  // Takes the header of the file and one entry per image, described from the image's data (a PNG
  // image by its IHDR chunk, a bitmap by its information header, otherwise the stored entry), and the
  // image's identifier (its low 16 bits).
  void fromIcon(const IconFile &icon);
  // A file with the directory's header and one image per entry: the entry's first 8 bytes, no data,
  // and the entry's identifier.
  void toIcon(IconFile &icon) const;

  const std::vector<std::array<uint8_t, 14>> &entries() const { return Entries_; }

 private:
  std::array<uint8_t, 6> Header_{};
  std::vector<std::array<uint8_t, 14>> Entries_;
};

// The 12 leading bytes of a directory entry describing an image: its file entry brought up to date
// from its data.
std::array<uint8_t, 12> IconDirectoryEntry(const IconImageItem &image, bool cursor);

// The helpers of the resource writer, on icon files only (type 1, count not 0, the entries inside the
// bytes): the number of images (0 for anything else), the data of one image, and the group
// directory with identifiers counting up from `firstId`. The last two answer false for a file or an
// image that is not valid.
uint32_t IconFileImageCount(const uint8_t *data, size_t size);
bool IconFileImageData(const uint8_t *data, size_t size, uint32_t index, std::vector<uint8_t> &out);
bool IconFileGroup(const uint8_t *data, size_t size, uint32_t firstId, std::vector<uint8_t> &out);
