/*
 * Reads and writes icon and cursor files and group directories as byte buffers. Entries are kept
 * as raw bytes, so fields the code does not interpret survive a load and save. IconFile copies
 * each image's data out of the file and recomputes the data offsets when saving.
 * IconGroupDirectory copies only entries, and converts to and from an IconFile by describing each
 * image from its data. The free helpers read an icon file in place for the resource writer without
 * building an IconFile.
 */
#include "restools/icon_data.h"

#include <algorithm>
#include <cstring>

#include "restools/pe_image.h"

namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kFileEntrySize = 16;
constexpr size_t kGroupEntrySize = 14;
constexpr uint8_t kPngStart[16] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                                   0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52};
constexpr size_t kPngMinimum = 29;  // through the IHDR colour type

// PNG stores its fields big-endian, whereas the PE helpers read little-endian.
uint32_t GetBE32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// The header of a file or directory whose entries of `entrySize` bytes fit in `size` bytes.
bool ValidHeader(const uint8_t *data, size_t size, size_t entrySize, bool cursorsToo) {
  if (size < kHeaderSize) return false;
  const uint16_t type = PEGet16(data + 2);
  const uint16_t count = PEGet16(data + 4);
  const bool typeOk = type == IconTypeIcon || (cursorsToo && type == IconTypeCursor);
  // Dividing instead of multiplying count by entry size cannot overflow. For example, size 38 with
  // 16-byte entries gives (38-6)/16 = 2, so a count of up to 2 passes.
  return PEGet16(data) == 0 && typeOk && count != 0 && (size - kHeaderSize) / entrySize >= count;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Files

size_t IconFile::load(const uint8_t *data, size_t size) {
  clear();
  if (size <= 5) return 0;
  // The header and type are taken before validation, so an invalid file keeps them while the image
  // list stays empty.
  std::memcpy(Header_.data(), data, kHeaderSize);
  Type_ = PEGet16(data + 2);
  if (!ValidHeader(data, size, kFileEntrySize, true)) return 0;
  const uint16_t count = PEGet16(data + 4);
  Images_.resize(count);
  for (size_t i = 0; i < count; ++i)
    std::memcpy(Images_[i].Entry.data(), data + kHeaderSize + kFileEntrySize * i, kFileEntrySize);
  for (IconImageItem &image : Images_) {
    const uint32_t length = PEGet32(image.Entry.data() + 8);
    const uint32_t offset = PEGet32(image.Entry.data() + 12);
    // offset is checked first so that size - offset cannot wrap. For example, with size 100 and
    // offset 90, a length of 20 fails because it exceeds 10.
    if (offset > size || length > size - offset) {
      // One image outside the bytes discards the images already read, and load answers 0.
      clear();
      return 0;
    }
    image.Data.assign(data + offset, data + offset + length);
  }
  return Images_.size();
}

std::vector<uint8_t> IconFile::save() const {
  std::vector<uint8_t> out(Header_.begin(), Header_.end());
  // The count comes from the vector, so images added or removed through images() are reflected in
  // the saved file.
  PEPut16(out.data() + 4, static_cast<uint32_t>(Images_.size()));
  // The first image's data starts right after the header and entries. For example, 2 images start
  // at 6 + 32 = 38, and the second at 38 plus the first image's size.
  uint32_t offset = static_cast<uint32_t>(kHeaderSize + kFileEntrySize * Images_.size());
  for (const IconImageItem &image : Images_) {
    std::array<uint8_t, 16> entry = image.Entry;
    PEPut32(entry.data() + 12, offset);
    out.insert(out.end(), entry.begin(), entry.end());
    offset += static_cast<uint32_t>(image.Data.size());
  }
  for (const IconImageItem &image : Images_) out.insert(out.end(), image.Data.begin(), image.Data.end());
  return out;
}

void IconFile::setHeader(const std::array<uint8_t, 6> &header) {
  Header_ = header;
  Type_ = PEGet16(header.data() + 2);
}

void IconFile::setCursor(bool cursor) {
  const uint16_t type = cursor ? IconTypeCursor : IconTypeIcon;
  // Returning early on the same type keeps existing hot spots or bit counts intact.
  if (type == Type_) return;
  Type_ = type;
  PEPut16(Header_.data() + 2, type);
  // Bytes 4 to 7 mean planes and bit count for icons but the hot spot for cursors, so old values
  // would be misread after the switch.
  for (IconImageItem &image : Images_) std::memset(image.Entry.data() + 4, 0, 4);
}

void IconFile::setImageData(size_t index, std::vector<uint8_t> data) {
  // at() throws std::out_of_range for a bad index; the script methods check the index before
  // calling.
  IconImageItem &image = Images_.at(index);
  image.Data = std::move(data);
  PEPut32(image.Entry.data() + 8, static_cast<uint32_t>(image.Data.size()));
}

void IconFile::setHotSpot(size_t index, uint16_t x, uint16_t y) {
  // The type change comes first because it zeroes the very fields written below.
  setCursor(true);
  IconImageItem &image = Images_.at(index);
  PEPut16(image.Entry.data() + 4, x);
  PEPut16(image.Entry.data() + 6, y);
}

bool IconFile::hotSpot(size_t index, uint16_t &x, uint16_t &y) const {
  if (!isCursor() || index >= Images_.size()) return false;
  x = PEGet16(Images_[index].Entry.data() + 4);
  y = PEGet16(Images_[index].Entry.data() + 6);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Group directories

std::array<uint8_t, 12> IconDirectoryEntry(const IconImageItem &image, bool cursor) {
  std::array<uint8_t, 12> entry;
  // Starting from the stored entry keeps its bytes for data that is neither PNG nor a recognised
  // bitmap.
  std::memcpy(entry.data(), image.Entry.data(), entry.size());
  const std::vector<uint8_t> &d = image.Data;
  if (d.size() >= kPngMinimum && std::memcmp(d.data(), kPngStart, sizeof kPngStart) == 0) {
    const uint32_t width = GetBE32(d.data() + 16);
    const uint32_t height = GetBE32(d.data() + 20);
    // Dimensions of 256 or more are written as 0. For example, 256x256 gives 0,0 and 48x48 gives
    // 48,48.
    const bool large = width > 255 || height > 255;
    entry[0] = large ? 0 : static_cast<uint8_t>(width);
    entry[1] = large ? 0 : static_cast<uint8_t>(height);
    entry[2] = 0;
    entry[3] = 0;
    // Cursors keep the hot spot in bytes 4 to 7, so planes and bit count are written only for
    // icons.
    if (!cursor) {
      const uint8_t depth = d[24];
      const uint8_t colourType = d[25];
      PEPut16(entry.data() + 4, 1);
      // The alpha bit (4) of the colour type gives 32 and the colour bit (2) gives 24; otherwise
      // the IHDR bit depth is used. For example, colour type 6 gives 32.
      PEPut16(entry.data() + 6, (colourType & 4) ? 32 : (colourType & 2) ? 24 : depth);
    }
    PEPut32(entry.data() + 8, static_cast<uint32_t>(d.size()));
    return entry;
  }
  if (d.size() < 4) return entry;
  const uint32_t headerSize = PEGet32(d.data());
  int64_t width, height;
  uint16_t planes, bits;
  // A 12-byte header has 16-bit fields, while headers of 40 bytes or more have signed 32-bit
  // fields.
  if (headerSize == 12 && d.size() >= 12) {
    width = PEGet16(d.data() + 4);
    height = PEGet16(d.data() + 6);
    planes = PEGet16(d.data() + 8);
    bits = PEGet16(d.data() + 10);
  } else if (headerSize >= 40 && d.size() >= 16) {
    width = static_cast<int32_t>(PEGet32(d.data() + 4));
    height = static_cast<int32_t>(PEGet32(d.data() + 8));
    planes = PEGet16(d.data() + 12);
    bits = PEGet16(d.data() + 14);
  } else {
    return entry;
  }
  // The bitmap's height covers the colour and the mask bitmaps; the entry carries the image's.
  height /= 2;
  // Sizes outside 0 to 255, including negative heights, leave the stored width and height bytes
  // unchanged.
  if (width >= 0 && width < 256 && height >= 0 && height < 256) {
    entry[0] = static_cast<uint8_t>(width);
    entry[1] = static_cast<uint8_t>(height);
  }
  if (!cursor) {
    PEPut16(entry.data() + 4, planes);
    PEPut16(entry.data() + 6, bits);
  }
  return entry;
}

size_t IconGroupDirectory::load(const uint8_t *data, size_t size) {
  clear();
  // Unlike IconFile::load, invalid input leaves nothing behind, header included.
  if (size <= 5 || !ValidHeader(data, size, kGroupEntrySize, true)) return 0;
  std::memcpy(Header_.data(), data, kHeaderSize);
  Entries_.resize(PEGet16(data + 4));
  for (size_t i = 0; i < Entries_.size(); ++i)
    std::memcpy(Entries_[i].data(), data + kHeaderSize + kGroupEntrySize * i, kGroupEntrySize);
  return Entries_.size();
}

std::vector<uint8_t> IconGroupDirectory::save() const {
  std::vector<uint8_t> out(Header_.begin(), Header_.end());
  for (const auto &entry : Entries_) out.insert(out.end(), entry.begin(), entry.end());
  return out;
}

void IconGroupDirectory::fromIcon(const IconFile &icon) {
  clear();
  Header_ = icon.header();
  for (const IconImageItem &image : icon.images()) {
    std::array<uint8_t, 14> entry;
    const std::array<uint8_t, 12> described = IconDirectoryEntry(image, icon.isCursor());
    std::memcpy(entry.data(), described.data(), described.size());
    // An unset identifier of -1 is written as 0xffff.
    PEPut16(entry.data() + 12, static_cast<uint32_t>(image.Id) & 0xffff);
    Entries_.push_back(entry);
  }
}

void IconGroupDirectory::toIcon(IconFile &icon) const {
  icon.clear();
  icon.setHeader(Header_);
  for (const auto &entry : Entries_) {
    IconImageItem image;
    // Only width through bit count or hot spot are copied; size and offset stay zero because the
    // image has no data.
    std::memcpy(image.Entry.data(), entry.data(), 8);
    // The identifier is read back unsigned, so an entry written from -1 becomes 65535.
    image.Id = PEGet16(entry.data() + 12);
    icon.images().push_back(std::move(image));
  }
}

// ---------------------------------------------------------------------------------------------------
// Writer helpers

uint32_t IconFileImageCount(const uint8_t *data, size_t size) {
  // Cursor files are not accepted here and count as 0 images.
  return ValidHeader(data, size, kFileEntrySize, false) ? PEGet16(data + 4) : 0;
}

bool IconFileImageData(const uint8_t *data, size_t size, uint32_t index, std::vector<uint8_t> &out) {
  // An invalid file gives a count of 0, so every index fails here.
  if (index >= IconFileImageCount(data, size)) return false;
  const uint8_t *entry = data + kHeaderSize + kFileEntrySize * index;
  const uint32_t length = PEGet32(entry + 8);
  const uint32_t offset = PEGet32(entry + 12);
  if (offset > size || length > size - offset) return false;
  out.assign(data + offset, data + offset + length);
  return true;
}

bool IconFileGroup(const uint8_t *data, size_t size, uint32_t firstId, std::vector<uint8_t> &out) {
  const uint32_t count = IconFileImageCount(data, size);
  if (count == 0) return false;
  out.assign(data, data + kHeaderSize);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *entry = data + kHeaderSize + kFileEntrySize * i;
    // The first 12 bytes are copied as stored, not described from the data as fromIcon does.
    // Identifiers run from firstId, so firstId 10 with 3 images gives 10, 11 and 12.
    out.insert(out.end(), entry, entry + 12);
    uint8_t id[2];
    PEPut16(id, firstId + i);
    out.insert(out.end(), id, id + 2);
  }
  return true;
}
