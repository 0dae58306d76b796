// PE images (Windows executables and libraries, 32- and 64-bit) as this layer reads them: the
// headers, the section table and the data directories, and the mapping of relative virtual addresses
// (RVAs) to places in the file.
//
// A PESource is where the bytes come from (an open file or a block of memory); a PEImage is the
// parsed header of one source and does not own it. Every length and offset read from the file is
// checked against the file before it is used: a malformed image fails to parse with BadExeFormat,
// it never reads outside the source.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "restools/res_error.h"

// Where the bytes of an image come from.
class PESource {
 public:
  virtual ~PESource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly n bytes at `offset`; false when the range is not wholly inside the source or the
  // read fails.
  virtual bool readAt(uint64_t offset, void *out, size_t n) const = 0;
};

// A local file, open for reading while the source lives.
class PEFileSource final : public PESource {
 public:
  ~PEFileSource() override;
  PEFileSource(const PEFileSource &) = delete;
  PEFileSource &operator=(const PEFileSource &) = delete;

  // Opens a regular file (a directory answers AccessDenied).
  static std::unique_ptr<PEFileSource> open(const std::string &path, ResError &error);

  uint64_t size() const override { return Size_; }
  bool readAt(uint64_t offset, void *out, size_t n) const override;
  int descriptor() const { return Fd_; }

 private:
  PEFileSource(int fd, uint64_t size) : Fd_(fd), Size_(size) {}
  int Fd_;
  uint64_t Size_;
};

// A block of memory (not owned).
class PEMemorySource final : public PESource {
 public:
  PEMemorySource(const uint8_t *data, size_t size) : Data_(data), Size_(size) {}
  uint64_t size() const override { return Size_; }
  bool readAt(uint64_t offset, void *out, size_t n) const override;

 private:
  const uint8_t *Data_;
  size_t Size_;
};

// Little-endian fields in a byte buffer.
inline uint16_t PEGet16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t PEGet32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void PEPut16(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PEPut32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Data directory numbers used here.
enum : uint32_t {
  PEDirResource = 2,
  PEDirCertificate = 4,  // its "RVA" is a file offset
  PEDirBaseReloc = 5,
  PEDirDebug = 6,
  PEDirCount = 16,
};

// Section characteristics used here.
enum : uint32_t {
  PESectionInitializedData = 0x40,
  PESectionMemRead = 0x40000000,
};

struct PESection {
  char Name[8] = {};
  uint32_t VirtualSize = 0;
  uint32_t VirtualAddress = 0;
  uint32_t RawSize = 0;
  uint32_t RawPointer = 0;
  uint32_t Characteristics = 0;

  // The extent of the section in memory (the raw size when no virtual size is given).
  uint32_t memorySize() const { return VirtualSize ? VirtualSize : RawSize; }
  // The part of the section that the file backs.
  uint32_t backedSize() const { return RawSize < memorySize() ? RawSize : memorySize(); }
};

struct PEDataDirectory {
  uint32_t Rva = 0;
  uint32_t Size = 0;
};

class PEImage {
 public:
  // Reads and checks the headers and the section table. Fails with BadExeFormat when the source is
  // not a PE image or its headers do not fit in it.
  ResError parse(const PESource &source);

  bool is64() const { return Is64_; }
  uint32_t sectionAlignment() const { return SectionAlignment_; }
  uint32_t fileAlignment() const { return FileAlignment_; }
  uint32_t sizeOfImage() const { return SizeOfImage_; }
  uint32_t sizeOfHeaders() const { return SizeOfHeaders_; }
  uint32_t checksum() const { return CheckSum_; }
  uint32_t sizeOfInitializedData() const { return SizeOfInitializedData_; }
  uint32_t symbolTablePointer() const { return SymbolTable_; }
  const std::vector<PESection> &sections() const { return Sections_; }
  PEDataDirectory directory(uint32_t index) const { return index < PEDirCount ? Dirs_[index] : PEDataDirectory{}; }
  uint32_t directoryCount() const { return DirCount_; }

  // File offsets of header fields, for writers that patch them.
  uint32_t fileHeaderOffset() const { return PeOffset_ + 4; }       // the COFF file header
  uint32_t optionalHeaderOffset() const { return PeOffset_ + 24; }  // the optional header
  uint32_t directoryOffset(uint32_t index) const { return DirOffset_ + 8 * index; }
  uint32_t sectionTableOffset() const { return SectionTable_; }
  uint32_t sectionTableEnd() const { return SectionTable_ + 40 * static_cast<uint32_t>(Sections_.size()); }
  // Offsets inside the optional header that differ between PE32 and PE32+ are the same up to the
  // checksum and subsystem fields; these are relative to optionalHeaderOffset().
  static constexpr uint32_t SizeOfInitializedDataField = 8;
  static constexpr uint32_t SizeOfImageField = 56;
  static constexpr uint32_t SizeOfHeadersField = 60;
  static constexpr uint32_t CheckSumField = 64;

  // The section whose memory extent holds the RVA, or -1.
  int sectionOf(uint32_t rva) const;
  // The file offset of an RVA range that the file backs entirely (the headers or one section's raw
  // data); false otherwise.
  bool fileOffset(uint32_t rva, uint32_t size, uint64_t &offset) const;
  // Reads an RVA range of the loaded image: bytes the file backs, zeros for the part of a section
  // past its raw data. InvalidAddress when the range is not inside the headers or one section, or
  // ReadFault when the source cannot give the bytes.
  ResError readRva(const PESource &source, uint32_t rva, uint32_t size, uint8_t *out) const;

 private:
  bool Is64_ = false;
  uint32_t PeOffset_ = 0;
  uint32_t DirOffset_ = 0;
  uint32_t DirCount_ = 0;
  uint32_t SectionTable_ = 0;
  uint32_t SectionAlignment_ = 0;
  uint32_t FileAlignment_ = 0;
  uint32_t SizeOfImage_ = 0;
  uint32_t SizeOfHeaders_ = 0;
  uint32_t CheckSum_ = 0;
  uint32_t SizeOfInitializedData_ = 0;
  uint32_t SymbolTable_ = 0;
  uint64_t FileSize_ = 0;
  PEDataDirectory Dirs_[PEDirCount];
  std::vector<PESection> Sections_;
};
