// Writing a PE image again with a new resource section.
//
// The image is copied from its source with the new section in place of the old one, and every header
// field that depends on the layout is brought up to date: the section table, SizeOfImage,
// SizeOfInitializedData, SizeOfHeaders, the resource and relocation data directories, the file
// positions held by the debug directory and the COFF symbol table pointer, and the checksum (computed
// again when the image had one). Code and data of the other sections keep their addresses.
//
// Where the new resource section goes:
//   - at the old section's address when it fits before the next section (or the old section is the
//     last one): the file positions of the sections after it move by whole file-alignment steps;
//   - at the old address when only the base relocation section follows: the relocation section moves
//     up behind it (its contents do not depend on its own address);
//   - otherwise, and when the image had no resource section of its own, as a new section ".rsrc" at
//     the end of the image; an old section stays where it was, unused, so no other address changes.
// Data after the last section (an overlay) is kept. A certificate table (a signature over the whole
// file) cannot stay valid once the file changes: it is removed from the file and from its directory,
// so the result is an unsigned image rather than one with a broken signature.
#pragma once
#include <vector>

#include "engine/storage_hooks.h"
#include "restools/pe_image.h"
#include "restools/resource_tree.h"

enum class ResourcePlacement {
  None,        // no resources, no section
  InPlace,     // at the old section's address
  MovedRelocations,
  NewSection,  // a new section at the end of the image
};

struct PERewriteNotes {
  ResourcePlacement Placement = ResourcePlacement::None;
  bool CertificateRemoved = false;
};

// The checks an image must pass before it can be rewritten (sections in address order without
// overlaps, raw data inside the file and apart, usable alignments, room for the resource directory
// entry). BadExeFormat otherwise.
ResError CheckRewritable(const PEImage &image, uint64_t fileSize);

// Writes the image with the tree as its resources to `out` (which must be empty and seekable). An
// empty tree removes the resource directory of an image that has no resource section of its own.
ResError RewriteImage(const PEImage &image, const PESource &source, const ResourceTree &tree, tLYNBinaryStream &out,
                      PERewriteNotes *notes = nullptr);

// The image checksum of a file's bytes, with the 4 bytes of the checksum field counted as zero.
class PEChecksum {
 public:
  void add(const uint8_t *data, size_t n);
  uint32_t finish() const;

 private:
  uint64_t Sum_ = 0;
  uint64_t Length_ = 0;
};
