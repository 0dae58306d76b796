// ResourceUpdate: one update transaction on the resources of an executable file, in place of the
// operating system's begin/update/end resource functions.
//
// begin() opens and checks the file and reads its resource tree (or starts from an empty tree when
// the existing resources are to be deleted); update() and remove() change the tree in memory only;
// end() either drops everything, leaving the file exactly as it was, or writes the image again with
// the new resources (see pe_rewrite.h) into a new file beside the target, which replaces the target
// only when it was written completely. A failed commit therefore leaves the old file in place.
//
// The file stays open for reading from begin() to end(): resources that were not changed are copied
// from it when the new image is written. Names of types and resources given to update() are stored in
// upper case, as names in executables are; they are compared without regard to the case of ASCII
// letters.
#pragma once
#include <memory>
#include <string>

#include "restools/pe_image.h"
#include "restools/pe_rewrite.h"
#include "restools/resource_tree.h"

class ResourceUpdate {
 public:
  // Opens the file for an update. Fails with the system error of the open (FileNotFound,
  // AccessDenied for a directory or a file that cannot be written, ...), BadExeFormat for a file that
  // is not an image this layer can rewrite, or InvalidData when the data of its resources overlaps so
  // that it would grow past the file's own size.
  ResError begin(const std::string &path, bool deleteExisting);
  bool active() const { return Source_ != nullptr; }

  // Adds or replaces a resource with a copy of the bytes.
  ResError update(const ResourceId &type, const ResourceId &name, uint16_t lang, const uint8_t *data, size_t size);
  // Deletes a resource (nothing happens when it does not exist).
  ResError remove(const ResourceId &type, const ResourceId &name, uint16_t lang);

  // Ends the transaction: with discard the file is left unchanged; otherwise the new image replaces
  // it. The transaction is over either way.
  ResError end(bool discard, PERewriteNotes *notes = nullptr);

  const ResourceTree &tree() const { return Tree_; }

 private:
  static ResourceId Stored(const ResourceId &id);

  std::string Path_;
  std::unique_ptr<PEFileSource> Source_;
  PEImage Image_;
  ResourceTree Tree_;
};
