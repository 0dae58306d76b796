/*
 * Parses a PE image from an open file or a block of memory into PEImage: the DOS header, the COFF
 * file header, the optional header with its data directories, and the section table. Both sources
 * check every range against their size before reading, so parse only asks for ranges and treats
 * any failed read as a malformed image. parse starts from a default image, so nothing from an
 * earlier parse survives; on failure, the fields read so far stay set. After a successful parse,
 * sectionOf, fileOffset and readRva map RVAs through the stored section table and read bytes from
 * the source passed in.
 */
#include "restools/pe_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// parse rejects a larger count before it allocates the section table buffer, which caps that
// buffer at 96 * 40 bytes.
constexpr uint32_t kMaxSections = 96;  // what the system's loader accepts
constexpr uint32_t kPE32Magic = 0x10b;
constexpr uint32_t kPE32PlusMagic = 0x20b;
// PE32+ widens the fields before the directories, so they start 16 bytes later; the 4 bytes just
// before either start hold the directory count.
constexpr uint32_t kPE32DirOffset = 96;  // data directories inside the optional header
constexpr uint32_t kPE32PlusDirOffset = 112;

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Sources

PEFileSource::~PEFileSource() { ::close(Fd_); }

// Retries open on EINTR. On failure the result is null and error holds the errno or a ResCode; on
// success error is reset. Each failure after the open closes the descriptor.
std::unique_ptr<PEFileSource> PEFileSource::open(const std::string &path, ResError &error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = ResError::FromErrno(errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = ResError::FromErrno(errno);
    ::close(fd);
    return nullptr;
  }
  // Only a regular file has a meaningful st_size. A directory gives AccessDenied, and any other
  // non-regular file (pipe, device) gives BadExeFormat.
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? ResError(ResCode::AccessDenied) : ResError(ResCode::BadExeFormat);
    ::close(fd);
    return nullptr;
  }
  error = ResError();
  // The size is fixed here, and readAt checks ranges against it, not against the current file
  // length.
  return std::unique_ptr<PEFileSource>(new PEFileSource(fd, static_cast<uint64_t>(st.st_size)));
}

bool PEFileSource::readAt(uint64_t offset, void *out, size_t n) const {
  // Testing n against Size_ - offset once offset <= Size_ is known keeps offset + n from wrapping
  // around.
  if (offset > Size_ || n > Size_ - offset) return false;
  auto *p = static_cast<uint8_t *>(out);
  // Loops because pread may return fewer bytes than asked; pread leaves the descriptor's file
  // position alone, so the method can be const.
  while (n > 0) {
    const ssize_t got = ::pread(Fd_, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // the file shrank or cannot be read
    p += got;
    offset += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool PEMemorySource::readAt(uint64_t offset, void *out, size_t n) const {
  if (offset > Size_ || n > Size_ - offset) return false;
  // Skips memcpy for an empty read, because passing a null pointer to memcpy is undefined even for
  // zero bytes.
  if (n) std::memcpy(out, Data_ + offset, n);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Headers

ResError PEImage::parse(const PESource &source) {
  *this = PEImage();
  // FileSize_ is kept so fileOffset can check header-area ranges against the file.
  FileSize_ = source.size();
  uint8_t dos[64];
  if (!source.readAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return ResCode::BadExeFormat;
  // The 32-bit field at 0x3c of the DOS header gives the file offset of the PE signature.
  PeOffset_ = PEGet32(dos + 0x3c);
  if (PeOffset_ > 0x7fffffff) return ResCode::BadExeFormat;  // keeps every header offset within 32 bits

  // Holds the 4-byte signature plus the 20-byte COFF header, so a COFF field sits 4 bytes past its
  // own offset: section count at 6, symbol table pointer at 12, optional header size at 20.
  uint8_t coff[24];
  if (!source.readAt(PeOffset_, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0)
    return ResCode::BadExeFormat;
  const uint32_t sectionCount = PEGet16(coff + 6);
  SymbolTable_ = PEGet32(coff + 12);
  const uint32_t optionalSize = PEGet16(coff + 20);
  if (sectionCount > kMaxSections) return ResCode::BadExeFormat;

  // optionalSize comes from a 16-bit field, so this buffer is at most 65535 bytes; fewer than 2
  // bytes cannot hold the magic.
  std::vector<uint8_t> optional(optionalSize);
  if (optionalSize < 2 || !source.readAt(optionalHeaderOffset(), optional.data(), optionalSize))
    return ResCode::BadExeFormat;
  const uint8_t *o = optional.data();
  const uint32_t magic = PEGet16(o);
  uint32_t dirStart;
  if (magic == kPE32Magic) {
    dirStart = kPE32DirOffset;
  } else if (magic == kPE32PlusMagic) {
    dirStart = kPE32PlusDirOffset;
    Is64_ = true;
  } else {
    return ResCode::BadExeFormat;
  }
  // dirStart is at least 96, so passing this check also puts every fixed field read below (up to
  // byte 68) inside the buffer.
  if (optionalSize < dirStart) return ResCode::BadExeFormat;
  SizeOfInitializedData_ = PEGet32(o + SizeOfInitializedDataField);
  SectionAlignment_ = PEGet32(o + 32);
  FileAlignment_ = PEGet32(o + 36);
  SizeOfImage_ = PEGet32(o + SizeOfImageField);
  SizeOfHeaders_ = PEGet32(o + SizeOfHeadersField);
  CheckSum_ = PEGet32(o + CheckSumField);
  // The count field says how many directories there are; only those inside the header are read.
  DirCount_ = std::min<uint32_t>({PEGet32(o + dirStart - 4), PEDirCount, (optionalSize - dirStart) / 8});
  // DirOffset_ is the file offset of directory 0, for directoryOffset. With the cap above, a
  // 224-byte PE32 header has room for (224 - 96) / 8 = 16 entries, so a count field of 20 reads
  // only 16.
  DirOffset_ = optionalHeaderOffset() + dirStart;
  for (uint32_t i = 0; i < DirCount_; ++i) {
    Dirs_[i].Rva = PEGet32(o + dirStart + 8 * i);
    Dirs_[i].Size = PEGet32(o + dirStart + 8 * i + 4);
  }

  // The section table starts right after the optional header, at the size the COFF header
  // declares.
  SectionTable_ = optionalHeaderOffset() + optionalSize;
  std::vector<uint8_t> table(40 * sectionCount);
  if (!source.readAt(SectionTable_, table.data(), table.size())) return ResCode::BadExeFormat;
  Sections_.resize(sectionCount);
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint8_t *h = table.data() + 40 * i;
    PESection &s = Sections_[i];
    // The name is copied as 8 raw bytes and need not end in a NUL.
    std::memcpy(s.Name, h, 8);
    s.VirtualSize = PEGet32(h + 8);
    s.VirtualAddress = PEGet32(h + 12);
    s.RawSize = PEGet32(h + 16);
    s.RawPointer = PEGet32(h + 20);
    s.Characteristics = PEGet32(h + 36);
  }
  return ResError();
}

// Scans in table order and returns the first section whose memory extent holds the RVA; a section
// whose memory size is zero never matches.
int PEImage::sectionOf(uint32_t rva) const {
  for (size_t i = 0; i < Sections_.size(); ++i) {
    const PESection &s = Sections_[i];
    if (rva >= s.VirtualAddress && uint64_t{rva} - s.VirtualAddress < s.memorySize()) return static_cast<int>(i);
  }
  return -1;
}

// An RVA range ending inside both SizeOfHeaders and the file maps to the same offset. Otherwise
// the whole range must lie in the backed part of the section holding its start. Example: a section
// at RVA 0x2000 with 0x200 raw bytes at file offset 0x400 maps RVA 0x2010 size 0x10 to 0x410, but
// size 0x200 fails because it ends 0x210 into the section.
bool PEImage::fileOffset(uint32_t rva, uint32_t size, uint64_t &offset) const {
  const uint64_t end = uint64_t{rva} + size;
  if (end <= SizeOfHeaders_ && end <= FileSize_) {
    offset = rva;
    return true;
  }
  const int index = sectionOf(rva);
  if (index < 0) return false;
  const PESection &s = Sections_[static_cast<size_t>(index)];
  if (end - s.VirtualAddress > s.backedSize()) return false;
  offset = uint64_t{s.RawPointer} + (rva - s.VirtualAddress);
  // Also fails when the section's raw data claims to extend past the end of the file.
  return offset + size <= FileSize_;
}

// Unlike fileOffset, the range may run past a section's raw data, as long as it stays inside its
// memory extent.
ResError PEImage::readRva(const PESource &source, uint32_t rva, uint32_t size, uint8_t *out) const {
  if (size == 0) return ResError();
  const uint64_t end = uint64_t{rva} + size;
  // No FileSize_ check is needed here, because readAt itself fails on a range past the source.
  if (end <= SizeOfHeaders_) return source.readAt(rva, out, size) ? ResError() : ResError(ResCode::ReadFault);
  const int index = sectionOf(rva);
  if (index < 0) return ResCode::InvalidAddress;
  const PESection &s = Sections_[static_cast<size_t>(index)];
  const uint64_t offsetInSection = rva - s.VirtualAddress;
  if (end - s.VirtualAddress > s.memorySize()) return ResCode::InvalidAddress;
  // The file backs the section's first bytes; the rest of its memory is zero.
  const uint64_t backed = offsetInSection < s.backedSize() ? s.backedSize() - offsetInSection : 0;
  // Example: VirtualSize 0x1000 and RawSize 0x200; reading 0x100 bytes at 0x180 into the section
  // takes 0x80 bytes from the file and writes 0x80 zeros.
  const uint32_t fromFile = static_cast<uint32_t>(std::min<uint64_t>(backed, size));
  if (fromFile && !source.readAt(uint64_t{s.RawPointer} + offsetInSection, out, fromFile)) return ResCode::ReadFault;
  std::memset(out + fromFile, 0, size - fromFile);
  return ResError();
}
