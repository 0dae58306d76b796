/*
 * Writes a copy of a PE image whose resource section is rebuilt from a ResourceTree, streaming the
 * unchanged parts from the source. RewriteImage checks the image with CheckRewritable and picks a
 * placement: in place, in place with the relocation section moved behind it, or a new last
 * section. It then plans the new file as Chunks in file order, gives each its new offset, and
 * derives header fields and 4-byte Patches for file offsets that move. Output writes the chunks in
 * order through a gathering buffer while PEChecksum sums each byte, then seeks back to store the
 * checksum.
 */
#include "restools/pe_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// Size of the copy buffer and of the read window in Output::resourceData.
constexpr size_t kCopyBuffer = size_t{1} << 20;
constexpr uint32_t kMaxFileAlignment = 0x10000;
constexpr uint32_t kDirBoundImport = 11;
constexpr uint32_t kSectionHeaderSize = 40;
// Each debug directory entry is 28 bytes, and its file-offset pointer to raw data is at byte 24.
constexpr uint32_t kDebugEntrySize = 28;
constexpr uint32_t kDebugRawPointerField = 24;

bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }
// Rounds v up to a multiple of a, which must be nonzero; for example, Align(0x1234, 0x200) =
// 0x1400.
uint64_t Align(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// One stretch of the new file, in file order.
struct Chunk {
  // Header is the rebuilt header buffer and Copy is a section's raw data copied with patches.
  // Resource is the new resource section, and Tail is everything after the last raw data.
  enum Kind { Header, Copy, Resource, Tail } What;
  uint64_t OldStart = 0;  // the stretch of the source it comes from (Header, Copy, Tail)
  uint64_t OldEnd = 0;
  uint64_t NewStart = 0;
  // Set in one pass after all chunks are planned; NewLength is fixed when a chunk is made.
  uint64_t NewLength = 0;
  int Section = -1;        // the section whose raw data it is
  bool Aligned = false;    // starts on a file-alignment boundary (a section added behind the others)
};

// A 4-byte value written over the source at a file offset while it is copied.
struct Patch {
  // Offset in the source file; the patch lands in whichever copied stretch holds its bytes.
  uint64_t OldOffset;
  uint32_t Value;
};

// Writes each byte of each patch that falls in [start, start + n) of the source, so a patch split
// across two pieces is written partly in each. The patches are unsorted, so every call checks all
// of them.
void ApplyPatches(const std::vector<Patch> &patches, uint64_t start, uint8_t *buffer, size_t n) {
  for (const Patch &p : patches) {
    for (uint32_t k = 0; k < 4; ++k) {
      const uint64_t at = p.OldOffset + k;
      if (at >= start && at - start < n) buffer[at - start] = static_cast<uint8_t>(p.Value >> (8 * k));
    }
  }
}

// Sequential output with the image checksum taken on the way.
class Output {
 public:
  explicit Output(tLYNBinaryStream &out) : Out_(out) {}

  // Small writes (the pieces of a section of many small resources) are gathered into larger ones.
  bool write(const uint8_t *data, size_t n) {
    // Bytes are summed before gathering, in write order, which is new-file order.
    Sum_.add(data, n);
    if (n < kGather) {
      // Pending_ never exceeds kGather bytes, because a small write that would overflow it flushes
      // first.
      if (Pending_.size() + n > kGather && !flush()) return false;
      Pending_.insert(Pending_.end(), data, data + n);
      return true;
    }
    // A large write flushes what is pending first, so the order of bytes is kept.
    return flush() && put(data, n);
  }
  bool flush() {
    const bool ok = put(Pending_.data(), Pending_.size());
    Pending_.clear();
    return ok;
  }
  bool put(const uint8_t *data, size_t n) {
    while (n > 0) {
      // Splits the data into pieces of at most 1 GiB, so each count fits the uint32_t it is
      // compared as.
      const auto piece = static_cast<uint32_t>(std::min<size_t>(n, size_t{1} << 30));
      // errno is cleared so that a short write which sets no errno reports WriteFault, not a stale
      // error.
      errno = 0;
      if (Out_.Write(data, piece) != piece) {
        Error_ = errno ? ResError::FromErrno(errno) : ResError(ResCode::WriteFault);
        return false;
      }
      data += piece;
      n -= piece;
    }
    return true;
  }
  bool zeros(uint64_t n) {
    // The zeros go through write, so they are summed and gathered like other bytes.
    static const uint8_t none[4096] = {};
    while (n > 0) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(n, sizeof none));
      if (!write(none, piece)) return false;
      n -= piece;
    }
    return true;
  }
  // Copies a stretch of the source, with the patches that fall into it.
  bool copy(const PESource &source, uint64_t start, uint64_t end, const std::vector<Patch> &patches,
            std::vector<uint8_t> &buffer) {
    for (uint64_t at = start; at < end;) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(end - at, buffer.size()));
      if (!source.readAt(at, buffer.data(), piece)) {
        Error_ = ResCode::ReadFault;
        return false;
      }
      ApplyPatches(patches, at, buffer.data(), piece);
      if (!write(buffer.data(), piece)) return false;
      at += piece;
    }
    return true;
  }
  // Writes the pieces of data of a resource section whose first `from` bytes are written.
  bool resourceData(const PEImage &image, const PESource &source, const ResourceSectionLayout &layout, uint64_t from,
                    std::vector<uint8_t> &buffer) {
    // The zero padding before each piece assumes its Offset is at or past from, which tracks the
    // end of what has been written. A piece's bytes come from memory, from a shared window of the
    // source (small pieces the file backs), or from readRva in buffer-sized steps.
    for (const ResourceSectionPiece &piece : layout.Pieces) {
      const ResourceData &d = *piece.Data;
      if (!zeros(piece.Offset - from)) return false;
      if (d.Bytes) {
        if (!write(d.Bytes->data(), d.Bytes->size())) return false;
        from = piece.Offset + d.Bytes->size();
        continue;
      }
      uint64_t at;
      // Example: with the window read at 0x5000, a 0x40-byte piece at file offset 0x5100 comes
      // from Window_[0x100] with no new read.
      if (d.Size <= kGather && image.fileOffset(d.Rva, d.Size, at)) {
        // Small pieces of data kept in the image lie close together: they come from a window of it.
        if (at < WindowStart_ || at + d.Size > WindowStart_ + Window_.size()) {
          // The window is at most kCopyBuffer bytes and stops at the end of the source. fileOffset
          // has already checked that the piece ends inside the file, and d.Size is at most
          // kGather, so the window covers it.
          Window_.resize(static_cast<size_t>(std::min<uint64_t>(kCopyBuffer, source.size() - at)));
          WindowStart_ = at;
          if (!source.readAt(at, Window_.data(), Window_.size())) {
            // Cleared so that a failed read leaves no window for later pieces to reuse.
            Window_.clear();
            Error_ = ResCode::ReadFault;
            return false;
          }
        }
        if (!write(Window_.data() + (at - WindowStart_), d.Size)) return false;
        from = piece.Offset + d.Size;
        continue;
      }
      // Large pieces, and pieces the file does not wholly back, use readRva, which gives zeros
      // past a section's raw data.
      for (uint32_t done = 0; done < d.Size;) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(d.Size - done, buffer.size()));
        if (const ResError e = image.readRva(source, d.Rva + done, n, buffer.data())) {
          Error_ = e;
          return false;
        }
        if (!write(buffer.data(), n)) return false;
        done += n;
      }
      from = piece.Offset + d.Size;
    }
    // Pads only to layout.Size; the caller adds the rest up to the aligned raw size.
    return zeros(uint64_t{layout.Size} - from);
  }
  // Flushes so the sum covers every byte, then overwrites the 4-byte field at its absolute offset.
  // This is the only seek, so it must come after all other writes.
  bool patchChecksum(uint32_t offset) {
    if (!flush()) return false;
    uint8_t field[4];
    PEPut32(field, Sum_.finish());
    errno = 0;
    if (Out_.Seek(offset, 0) != offset || Out_.Write(field, 4) != 4) {
      Error_ = errno ? ResError::FromErrno(errno) : ResError(ResCode::WriteFault);
      return false;
    }
    return true;
  }
  const ResError &error() const { return Error_; }

 private:
  // Threshold both for gathering small writes and for serving pieces from the window.
  static constexpr size_t kGather = 64 * 1024;
  tLYNBinaryStream &Out_;
  PEChecksum Sum_;
  ResError Error_;
  std::vector<uint8_t> Pending_;
  std::vector<uint8_t> Window_;
  uint64_t WindowStart_ = 0;
};

// The section with a directory starting at its address and no other directory in it: a section that
// belongs to that directory alone. -1 when there is none.
int OwnSection(const PEImage &image, uint32_t dirIndex) {
  const PEDataDirectory dir = image.directory(dirIndex);
  // A directory with RVA 0 counts as absent.
  if (dir.Rva == 0) return -1;
  const int index = image.sectionOf(dir.Rva);
  if (index < 0) return -1;
  const PESection &s = image.sections()[static_cast<size_t>(index)];
  // Only the resource directory must begin exactly at the section's address.
  if (dirIndex == PEDirResource && s.VirtualAddress != dir.Rva) return -1;
  for (uint32_t d = 0; d < image.directoryCount(); ++d) {
    // The certificate entry holds a file offset, so looking it up as an RVA would say nothing
    // about this section.
    if (d == dirIndex || d == PEDirCertificate) continue;
    const PEDataDirectory other = image.directory(d);
    if (other.Rva && image.sectionOf(other.Rva) == index) return -1;
  }
  return index;
}

// With whole set, the header is written from scratch for an added section. Otherwise only the size
// and position fields change, and the source header's name, flags and other fields stay.
void PutSectionHeader(uint8_t *h, const PESection &s, bool whole) {
  if (whole) {
    std::memset(h, 0, kSectionHeaderSize);
    std::memcpy(h, s.Name, 8);
    PEPut32(h + 36, s.Characteristics);
  }
  PEPut32(h + 8, s.VirtualSize);
  PEPut32(h + 12, s.VirtualAddress);
  PEPut32(h + 16, s.RawSize);
  PEPut32(h + 20, s.RawPointer);
}

void PutDirectory(std::vector<uint8_t> &header, const PEImage &image, uint32_t index, PEDataDirectory dir) {
  // A directory slot past the image's count does not exist in the header, so nothing is written.
  if (index >= image.directoryCount()) return;
  PEPut32(header.data() + image.directoryOffset(index), dir.Rva);
  PEPut32(header.data() + image.directoryOffset(index) + 4, dir.Size);
}

bool AllZero(const std::vector<uint8_t> &bytes, uint64_t from, uint64_t to) {
  // to is clamped to the buffer, so bytes past it count as zero; the caller fills any growth with
  // zeros.
  to = std::min<uint64_t>(to, bytes.size());
  for (uint64_t i = from; i < to; ++i)
    if (bytes[i]) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

void PEChecksum::add(const uint8_t *data, size_t n) {
  // Sums the bytes as little-endian 16-bit words across calls, so the result does not depend on
  // how the data is split into pieces.
  if (n == 0) return;
  // Example: pieces {0x11} then {0x22, 0x33}. 0x11 is added as a low byte, 0x22 as its high byte
  // (0x2211 together), and 0x33 as the low byte of the next word.
  if (Length_ & 1) {  // the high byte of a word begun by the previous piece
    Sum_ += uint64_t{data[0]} << 8;
    ++data;
    --n;
    ++Length_;
  }
  Length_ += n;
  for (; n >= 2; data += 2, n -= 2) Sum_ += PEGet16(data);
  if (n) Sum_ += data[0];
}

uint32_t PEChecksum::finish() const {
  uint64_t s = Sum_;
  while (s >> 16) s = (s & 0xffff) + (s >> 16);
  return static_cast<uint32_t>(s + Length_);
}

ResError CheckRewritable(const PEImage &image, uint64_t fileSize) {
  const uint32_t sa = image.sectionAlignment();
  const uint32_t fa = image.fileAlignment();
  // Align only works with nonzero alignments, and the power-of-two test also rejects zero.
  if (!IsPowerOfTwo(sa) || !IsPowerOfTwo(fa) || fa > sa || fa > kMaxFileAlignment) return ResCode::BadExeFormat;
  // The resource slot (index 2) must exist so PutDirectory can write it.
  if (image.directoryCount() <= PEDirResource) return ResCode::BadExeFormat;
  if (image.sizeOfHeaders() < image.sectionTableEnd() || image.sizeOfHeaders() > fileSize) return ResCode::BadExeFormat;
  const std::vector<PESection> &sections = image.sections();
  std::vector<const PESection *> raw;
  for (size_t i = 0; i < sections.size(); ++i) {
    const PESection &s = sections[i];
    if (i > 0 && s.VirtualAddress < uint64_t{sections[i - 1].VirtualAddress} + sections[i - 1].memorySize())
      return ResCode::BadExeFormat;
    if (uint64_t{s.VirtualAddress} + s.memorySize() > UINT32_MAX) return ResCode::BadExeFormat;
    // A section without raw data takes no file space, so its file position is not checked.
    if (s.RawSize == 0) continue;
    if (s.RawPointer < image.sectionTableEnd() || uint64_t{s.RawPointer} + s.RawSize > fileSize)
      return ResCode::BadExeFormat;
    raw.push_back(&s);
  }
  // Overlap of raw data is checked in file order, which can differ from address order.
  std::sort(raw.begin(), raw.end(), [](const PESection *a, const PESection *b) { return a->RawPointer < b->RawPointer; });
  for (size_t i = 1; i < raw.size(); ++i)
    if (raw[i]->RawPointer < uint64_t{raw[i - 1]->RawPointer} + raw[i - 1]->RawSize) return ResCode::BadExeFormat;
  const PEDataDirectory cert = image.directory(PEDirCertificate);
  // The certificate "RVA" is a file offset, so it is checked against the file size.
  if (cert.Size && uint64_t{cert.Rva} + cert.Size > fileSize) return ResCode::BadExeFormat;
  return ResError();
}

ResError RewriteImage(const PEImage &image, const PESource &source, const ResourceTree &tree, tLYNBinaryStream &out,
                      PERewriteNotes *notes) {
  const uint64_t fileSize = source.size();
  if (const ResError e = CheckRewritable(image, fileSize)) return e;
  const std::vector<PESection> &old = image.sections();
  std::vector<PESection> sections = old;
  const uint32_t sa = image.sectionAlignment();
  const uint32_t fa = image.fileAlignment();
  PERewriteNotes done;

  // The new resource section and where it goes.
  const int own = OwnSection(image, PEDirResource);
  // A section is built unless the tree is empty and no section belongs to resources alone; an
  // empty tree with such a section still rebuilds it.
  const bool withSection = !(tree.empty() && own < 0);
  std::vector<uint8_t> section;
  ResourceSectionLayout layout;
  if (withSection) {
    // Only the directories are built in memory; the data goes from where it is to the new file.
    if (const ResError e = BuildResourceSection(tree, &image, &source, section, layout, false)) return e;
    if (own < 0) {
      done.Placement = ResourcePlacement::NewSection;
    } else {
      const auto r = static_cast<size_t>(own);
      const bool last = r + 1 == old.size();
      // In place when the section is last, or when its new size ends by the next section's
      // address: resources at 0x5000 followed by a section at 0x8000 can take 0x3000 bytes.
      // Otherwise, if the only later section belongs to base relocations alone, that section moves
      // up behind the resources; any other layout gets a new section.
      if (last || uint64_t{old[r].VirtualAddress} + layout.Size <= old[r + 1].VirtualAddress)
        done.Placement = ResourcePlacement::InPlace;
      else if (r + 2 == old.size() && OwnSection(image, PEDirBaseReloc) == own + 1)
        done.Placement = ResourcePlacement::MovedRelocations;
      else
        done.Placement = ResourcePlacement::NewSection;
    }
  }

  PEDataDirectory resourceDir{};
  PEDataDirectory relocDir = image.directory(PEDirBaseReloc);
  int resourceIndex = -1;  // in the new section table
  const uint32_t sectionSize = layout.Size;
  if (done.Placement == ResourcePlacement::InPlace || done.Placement == ResourcePlacement::MovedRelocations) {
    resourceIndex = own;
    PESection &s = sections[static_cast<size_t>(own)];
    s.VirtualSize = sectionSize;
    // For example, 0x1234 bytes with file alignment 0x200 takes 0x1400 raw bytes.
    s.RawSize = static_cast<uint32_t>(Align(sectionSize, fa));
    if (done.Placement == ResourcePlacement::MovedRelocations) {
      PESection &reloc = sections[static_cast<size_t>(own) + 1];
      // The relocation section moves to the first section-aligned address past the grown
      // resources, and its directory keeps the same offset within that section.
      const uint64_t address = Align(uint64_t{s.VirtualAddress} + sectionSize, sa);
      if (address + reloc.memorySize() > UINT32_MAX) return ResCode::ImageTooLarge;
      relocDir.Rva = static_cast<uint32_t>(relocDir.Rva - reloc.VirtualAddress + address);
      reloc.VirtualAddress = static_cast<uint32_t>(address);
    }
  } else if (done.Placement == ResourcePlacement::NewSection) {
    PESection s;
    std::memcpy(s.Name, ".rsrc", 5);
    const PESection *last = old.empty() ? nullptr : &old.back();
    // Sections are in address order (checked by CheckRewritable), so a new section goes past the
    // last one's memory extent, or past the headers when there are none.
    const uint64_t address = last ? Align(uint64_t{last->VirtualAddress} + last->memorySize(), sa)
                                  : Align(image.sizeOfHeaders(), sa);
    if (address + sectionSize > UINT32_MAX) return ResCode::ImageTooLarge;
    s.VirtualAddress = static_cast<uint32_t>(address);
    s.VirtualSize = sectionSize;
    s.RawSize = static_cast<uint32_t>(Align(sectionSize, fa));
    s.Characteristics = PESectionInitializedData | PESectionMemRead;
    sections.push_back(s);
    resourceIndex = static_cast<int>(sections.size()) - 1;
  }
  if (resourceIndex >= 0) {
    const uint32_t base = sections[static_cast<size_t>(resourceIndex)].VirtualAddress;
    // Each placement reaches this point with the section's final RVA, so the rebase happens once
    // here.
    if (const ResError e = RebaseResourceSection(section, layout, base)) return e;
    resourceDir = {base, sectionSize};
  }
  // Only NewSection adds a section, and so a section header.
  const bool added = sections.size() > old.size();

  // The headers, with room for one more section header when one is added.
  std::vector<uint32_t> rawOrder;
  // Old sections with raw data, in file order; the header area is everything before the first of
  // them.
  for (uint32_t i = 0; i < old.size(); ++i)
    if (old[i].RawSize) rawOrder.push_back(i);
  std::sort(rawOrder.begin(), rawOrder.end(), [&](uint32_t a, uint32_t b) { return old[a].RawPointer < old[b].RawPointer; });
  // headerEnd can lie beyond SizeOfHeaders, so any bytes before the first raw data travel with the
  // header.
  const uint64_t headerEnd = rawOrder.empty() ? image.sizeOfHeaders() : old[rawOrder.front()].RawPointer;
  std::vector<uint8_t> header(static_cast<size_t>(headerEnd));
  if (!source.readAt(0, header.data(), header.size())) return ResCode::ReadFault;
  uint32_t sizeOfHeaders = image.sizeOfHeaders();
  PEDataDirectory boundDir = image.directory(kDirBoundImport);
  bool boundCleared = false;
  if (added) {
    const uint64_t tableEnd = image.sectionTableEnd();
    const uint64_t newTableEnd = tableEnd + kSectionHeaderSize;
    // Bound imports often follow the section table; they only speed up loading, so they give way.
    if (boundDir.Rva && boundDir.Rva < newTableEnd && uint64_t{boundDir.Rva} + boundDir.Size > tableEnd &&
        uint64_t{boundDir.Rva} + boundDir.Size <= header.size()) {
      // Bound import data is zeroed only when it overlaps the 40 bytes the new header needs and
      // lies wholly in the header buffer; its directory entry is then written as zero.
      std::memset(header.data() + boundDir.Rva, 0, boundDir.Size);
      boundDir = {};
      boundCleared = true;
    }
    // The new header must land on zeros (bytes past the header area are zeros to come).
    if (!AllZero(header, tableEnd, newTableEnd)) return ResCode::NoRoomForSection;
    if (newTableEnd > sizeOfHeaders) {
      // The header area grows by whole file-alignment steps, below the first section's address.
      const uint64_t grown = Align(newTableEnd, fa);
      uint64_t lowest = UINT32_MAX;
      for (const PESection &s : old) lowest = std::min<uint64_t>(lowest, s.VirtualAddress);
      // Example: a table ending at 0x2a8 with alignment 0x200 grows SizeOfHeaders to 0x400, which
      // is allowed only if no section starts below 0x400.
      if (grown > lowest) return ResCode::NoRoomForSection;
      sizeOfHeaders = static_cast<uint32_t>(grown);
      // header.size() is the Header chunk's new length, so each later stretch shifts by the
      // growth.
      if (header.size() < sizeOfHeaders) header.resize(sizeOfHeaders, 0);
    }
  }

  // The new file, stretch by stretch.
  std::vector<Chunk> chunks;
  chunks.push_back(Chunk{Chunk::Header, 0, headerEnd, 0, header.size()});
  for (size_t k = 0; k < rawOrder.size(); ++k) {
    const uint32_t i = rawOrder[k];
    const uint64_t start = old[i].RawPointer;
    // Each Copy chunk runs to the next raw data start, so gaps between sections are carried along;
    // the last one ends at its own raw end.
    const uint64_t end = k + 1 < rawOrder.size() ? old[rawOrder[k + 1]].RawPointer : start + old[i].RawSize;
    Chunk c{Chunk::Copy, start, end, 0, end - start, static_cast<int>(i)};
    // The old resource bytes are not copied, and remap skips this chunk, so file offsets inside
    // them map to 0.
    if (static_cast<int>(i) == resourceIndex) {
      c.What = Chunk::Resource;
      c.NewLength = sections[i].RawSize;
    }
    chunks.push_back(c);
  }
  const uint64_t tailStart = rawOrder.empty() ? headerEnd : chunks.back().OldEnd;
  const bool resourceHasChunk =
      std::any_of(chunks.begin(), chunks.end(), [](const Chunk &c) { return c.What == Chunk::Resource; });
  // A new section, or a resource section that had no raw data, has no chunk yet, so one goes after
  // the last raw data, aligned.
  if (resourceIndex >= 0 && !resourceHasChunk) {
    Chunk c{Chunk::Resource, 0, 0, 0, sections[static_cast<size_t>(resourceIndex)].RawSize, resourceIndex};
    c.Aligned = true;
    chunks.push_back(c);
  }
  PEDataDirectory certDir = image.directory(PEDirCertificate);
  uint64_t certStart = 0, certEnd = 0;  // the bytes of a certificate table left out of the tail
  // Any certificate table has its directory entry cleared and is reported in the notes; its bytes
  // are cut only when it starts in the tail.
  if (certDir.Size) {
    done.CertificateRemoved = true;
    if (certDir.Rva >= tailStart) {
      certStart = certDir.Rva;
      certEnd = uint64_t{certDir.Rva} + certDir.Size;
    }
    certDir = {};
  }
  // Example: a tail from 0x9000 to 0xa000 holding a 0x400-byte table at 0x9800 keeps 0xc00 bytes.
  Chunk tail{Chunk::Tail, tailStart, fileSize, 0, fileSize - tailStart - (certEnd - certStart)};
  chunks.push_back(tail);
  uint64_t position = 0;
  // Lays the chunks end to end, aligning only an added resource chunk, and records each section's
  // new raw pointer.
  for (Chunk &c : chunks) {
    if (c.Aligned) position = Align(position, fa);
    c.NewStart = position;
    position += c.NewLength;
    if (c.Section >= 0) {
      if (c.NewStart > UINT32_MAX) return ResCode::ImageTooLarge;
      sections[static_cast<size_t>(c.Section)].RawPointer = static_cast<uint32_t>(c.NewStart);
    }
  }

  // File offsets held by the image move with the stretch that holds them.
  auto remap = [&](uint64_t offset) -> uint32_t {
    // Maps an old file offset through the chunk holding it. The result is 0 in old resource data,
    // in the cut certificate table, outside every chunk, or past 32 bits. In the tail, offsets
    // after the cut move back by its length.
    for (const Chunk &c : chunks) {
      if (c.What == Chunk::Resource || offset < c.OldStart || offset >= c.OldEnd) continue;
      if (c.What != Chunk::Tail) return static_cast<uint32_t>(c.NewStart + (offset - c.OldStart));
      if (offset >= certStart && offset < certEnd) return 0;
      const uint64_t moved = c.NewStart + (offset - c.OldStart) - (offset >= certEnd ? certEnd - certStart : 0);
      return moved > UINT32_MAX ? 0 : static_cast<uint32_t>(moved);
    }
    return 0;
  };
  std::vector<Patch> patches;
  const PEDataDirectory debugDir = image.directory(PEDirDebug);
  uint64_t debugAt;
  // Only a debug directory that the file backs gets its entries' raw-data pointers remapped.
  if (debugDir.Rva && debugDir.Size && image.fileOffset(debugDir.Rva, debugDir.Size, debugAt)) {
    const uint32_t count = debugDir.Size / kDebugEntrySize;
    std::vector<uint8_t> entries(size_t{count} * kDebugEntrySize);
    if (!source.readAt(debugAt, entries.data(), entries.size())) return ResCode::ReadFault;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t pointer = PEGet32(&entries[size_t{i} * kDebugEntrySize + kDebugRawPointerField]);
      // Each patch sits at the entry's source file offset; a zero pointer means no raw data and is
      // left alone.
      if (pointer) patches.push_back({debugAt + uint64_t{i} * kDebugEntrySize + kDebugRawPointerField, remap(pointer)});
    }
  }

  // Header fields.
  uint8_t *h = header.data();
  const uint32_t fileHeader = image.fileHeaderOffset();
  const uint32_t optional = image.optionalHeaderOffset();
  // NumberOfSections is at byte 2 of the COFF header, and PointerToSymbolTable at byte 8.
  PEPut16(h + fileHeader + 2, static_cast<uint32_t>(sections.size()));
  if (image.symbolTablePointer()) PEPut32(h + fileHeader + 8, remap(image.symbolTablePointer()));
  // SizeOfImage becomes the largest section-aligned end of the headers or of any section's memory
  // extent.
  uint64_t imageEnd = Align(sizeOfHeaders, sa);
  for (const PESection &s : sections) imageEnd = std::max(imageEnd, Align(uint64_t{s.VirtualAddress} + s.memorySize(), sa));
  if (imageEnd > UINT32_MAX) return ResCode::ImageTooLarge;
  // Adjusted by each initialized-data section's change in raw size, with an added section counted
  // in full, then clamped to 32 bits.
  int64_t initialized = image.sizeOfInitializedData();
  for (size_t i = 0; i < sections.size(); ++i) {
    if (!(sections[i].Characteristics & PESectionInitializedData)) continue;
    initialized += int64_t{sections[i].RawSize} - (i < old.size() ? int64_t{old[i].RawSize} : 0);
  }
  PEPut32(h + optional + PEImage::SizeOfInitializedDataField,
          static_cast<uint32_t>(std::clamp<int64_t>(initialized, 0, UINT32_MAX)));
  PEPut32(h + optional + PEImage::SizeOfImageField, static_cast<uint32_t>(imageEnd));
  PEPut32(h + optional + PEImage::SizeOfHeadersField, sizeOfHeaders);
  // Zeroed so the running sum over the new file leaves the field out; patchChecksum stores the
  // real value at the end.
  PEPut32(h + optional + PEImage::CheckSumField, 0);
  PutDirectory(header, image, PEDirResource, resourceDir);
  // The certificate entry is rewritten only when the source had a table.
  if (image.directory(PEDirCertificate).Size) PutDirectory(header, image, PEDirCertificate, certDir);
  if (done.Placement == ResourcePlacement::MovedRelocations) PutDirectory(header, image, PEDirBaseReloc, relocDir);
  if (boundCleared) PutDirectory(header, image, kDirBoundImport, boundDir);
  for (size_t i = 0; i < sections.size(); ++i)
    PutSectionHeader(h + image.sectionTableOffset() + kSectionHeaderSize * i, sections[i], i >= old.size());
  // Patches in the header area go into the rebuilt buffer, because the Header chunk is written
  // directly rather than copied from the source.
  ApplyPatches(patches, 0, h, header.size());

  // Writing.
  Output output(out);
  // One buffer, between 1 byte and 1 MiB, is shared by every copy.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp<uint64_t>(fileSize, 1, kCopyBuffer)));
  uint64_t written = 0;
  for (const Chunk &c : chunks) {
    // Writes zeros for the alignment gap before a chunk; the count is zero when chunks follow
    // directly.
    bool ok = output.zeros(c.NewStart - written);
    switch (c.What) {
      case Chunk::Header: ok = ok && output.write(header.data(), header.size()); break;
      case Chunk::Copy: ok = ok && output.copy(source, c.OldStart, c.OldEnd, patches, buffer); break;
      case Chunk::Resource:
        // The built directories, then the data pieces after them, then zeros up to the aligned raw
        // size.
        ok = ok && output.write(section.data(), section.size()) &&
             output.resourceData(image, source, layout, section.size(), buffer) &&
             output.zeros(c.NewLength - layout.Size);
        break;
      case Chunk::Tail:
        // Copies around the cut certificate bytes.
        if (certEnd > certStart) {
          ok = ok && output.copy(source, c.OldStart, certStart, patches, buffer) &&
               output.copy(source, certEnd, c.OldEnd, patches, buffer);
        } else {
          ok = ok && output.copy(source, c.OldStart, c.OldEnd, patches, buffer);
        }
        break;
    }
    if (!ok) return output.error();
    written = c.NewStart + c.NewLength;
  }
  if (!output.flush()) return output.error();
  // The checksum is computed and stored only when the source image had a non-zero one.
  if (image.checksum() && !output.patchChecksum(optional + PEImage::CheckSumField)) return output.error();
  // The notes are filled only when the rewrite succeeds.
  if (notes) *notes = done;
  return ResError();
}
