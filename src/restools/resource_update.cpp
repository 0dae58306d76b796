/*
 * Carries out one resource update on an executable file. begin opens the file as an image source,
 * checks that it can be opened for writing, parses and checks the image and, unless existing
 * resources are deleted, reads its resource tree; only when every check passes do the path,
 * source, image and tree become the object's state. update and remove change only that tree. end
 * takes the source and tree out of the object, so the transaction is over on every path, and then
 * either returns or rewrites the image into a stream for the same path and commits it.
 */
#include "restools/resource_update.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <set>
#include <vector>

#include "storage/binary_file_stream.h"

namespace {

// The file must be writable where it is, as replacing it would need.
ResError CheckWritable(const std::string &path) {
  // Opened write-only without create or truncate flags, so a missing file fails and the content is
  // not touched; an interrupted open is retried, and the descriptor is closed at once because only
  // the error matters.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ResError::FromErrno(errno);
  ::close(fd);
  return ResError();
}

}  // namespace

ResourceId ResourceUpdate::Stored(const ResourceId &id) {
  // Names are stored upper case, e.g. u"myIcon" becomes u"MYICON"; numbers pass unchanged.
  return id.isNumber() ? id : ResourceId::name(ResourceUpperCase(id.text()));
}

ResError ResourceUpdate::begin(const std::string &path, bool deleteExisting) {
  // Cleared first, so a failed begin leaves the object inactive instead of holding an earlier
  // transaction.
  Source_.reset();
  Tree_.clear();
  ResError error;
  std::unique_ptr<PEFileSource> source = PEFileSource::open(path, error);
  if (!source) return error;
  if ((error = CheckWritable(path))) return error;
  PEImage image;
  // Both checks share one error value; the short circuit runs CheckRewritable only on a parsed
  // image.
  if ((error = image.parse(*source)) || (error = CheckRewritable(image, source->size()))) return error;
  ResourceTree tree;
  if (!deleteExisting) {
    tree.read(image, *source);
    // Every resource is copied into the new section; data that overlaps or is shared could make that
    // section far larger than the file, which no real image does.
    std::set<std::pair<uint32_t, uint32_t>> places;
    // Keyed on (RVA, size), so entries sharing exactly the same data count once: two languages at
    // the same RVA with size 0x200 add 0x200 once, while overlapping ranges with another start or
    // size each count. A 64-bit total cannot overflow on 32-bit sizes.
    uint64_t total = 0;
    for (const ResourceType &t : tree.types())
      for (const ResourceName &n : t.Names)
        for (const ResourceLang &l : n.Langs)
          if (places.insert({l.Data.Rva, l.Data.Size}).second) total += l.Data.Size;
    if (total > source->size()) return ResCode::InvalidData;
  }
  // The object's state changes only here, after every check has passed.
  Path_ = path;
  Source_ = std::move(source);
  Image_ = image;
  Tree_ = std::move(tree);
  return ResError();
}

ResError ResourceUpdate::update(const ResourceId &type, const ResourceId &name, uint16_t lang, const uint8_t *data,
                                size_t size) {
  if (!active()) return ResCode::InvalidData;
  // Sizes are 32-bit in the tree, so larger data is rejected before any copy is made.
  if (size > UINT32_MAX) return ResCode::ImageTooLarge;
  ResourceData d;
  try {
    d.Bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  } catch (const std::bad_alloc &) {
    return ResCode::NotEnoughMemory;
  }
  d.Size = static_cast<uint32_t>(size);
  Tree_.set(Stored(type), Stored(name), lang, std::move(d));
  return ResError();
}

ResError ResourceUpdate::remove(const ResourceId &type, const ResourceId &name, uint16_t lang) {
  if (!active()) return ResCode::InvalidData;
  Tree_.remove(type, name, lang);
  return ResError();
}

ResError ResourceUpdate::end(bool discard, PERewriteNotes *notes) {
  if (!active()) return ResCode::InvalidData;
  // Moving the source out makes active() false from here on, even when the rewrite below fails;
  // clearing the tree leaves the moved-from object empty.
  std::unique_ptr<PEFileSource> source = std::move(Source_);
  ResourceTree tree = std::move(Tree_);
  Tree_.clear();
  if (discard) return ResError();

  // errno is zeroed so a failure that sets no system error is reported as AccessDenied.
  errno = 0;
  std::unique_ptr<tLYNBinaryStream> stream(LYNOpenLocalFileStream(Path_, LYN_BS_WRITE));
  if (!stream) return errno ? ResError::FromErrno(errno) : ResError(ResCode::AccessDenied);
  // Null when the stream is of another kind; the in-place path and the Discard calls are then
  // skipped.
  auto *file = dynamic_cast<LYNBinaryFileStream *>(stream.get());
  // A file that cannot be replaced (hard links, another owner, a directory closed to us) is rewritten
  // in place, which empties it: its content is read into memory first, with the file given back.
  std::vector<uint8_t> copy;
  std::unique_ptr<PEMemorySource> memory;
  // A stream that writes the target directly empties it, so it is dropped, the whole file is read
  // through the still-open source into memory, and the stream is opened again. copy is declared
  // before memory, so the buffer outlives the source that points into it.
  if (file && file->WritesTarget()) {
    file->Discard();
    stream.reset();
    try {
      copy.resize(source->size());
    } catch (const std::bad_alloc &) {
      return ResCode::NotEnoughMemory;
    }
    if (!source->readAt(0, copy.data(), copy.size())) return ResCode::ReadFault;
    memory = std::make_unique<PEMemorySource>(copy.data(), copy.size());
    errno = 0;
    stream.reset(LYNOpenLocalFileStream(Path_, LYN_BS_WRITE));
    if (!stream) return errno ? ResError::FromErrno(errno) : ResError(ResCode::AccessDenied);
    file = dynamic_cast<LYNBinaryFileStream *>(stream.get());
  }
  const PESource &from = memory ? static_cast<const PESource &>(*memory) : *source;
  // The unchanged resources and the rest of the image are read from the memory copy when there is
  // one.
  ResError error = RewriteImage(Image_, from, tree, *stream, notes);
  if (error) {
    // Discard keeps a partly written image from being committed.
    if (file) file->Discard();
    return error;
  }
  errno = 0;
  if (!stream->Commit()) return errno ? ResError::FromErrno(errno) : ResError(ResCode::WriteFault);
  return ResError();
}
