// ResourceLibrary: an executable file loaded for reading its resources, in place of the operating
// system's "load as data file" and its find, load and enumerate functions.
//
// load() opens the file, checks its headers and reads its resource tree; the file stays open until
// the library is destroyed, so the data read later is that of the file as it was loaded even when it
// is replaced meanwhile. A damaged resource directory is read as far as it is sound (see
// resource_tree.h); only headers that are not those of an image make load() fail.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "restools/pe_image.h"
#include "restools/resource_tree.h"

class ResourceLibrary {
 public:
  // FileNotFound and the other open errors, AccessDenied for a directory, BadExeFormat for a file
  // that is not a PE image.
  ResError load(const std::string &path);
  // Over a source that outlives the library (memory images; the fuzz target).
  ResError load(const PESource &source);

  const ResourceTree &tree() const { return Tree_; }
  // The resource a loader would find (see ResourceTree::find).
  ResError find(const ResourceId &type, const ResourceId &name, uint16_t lang, const ResourceLang *&found) const {
    return Tree_.find(type, name, lang, found);
  }
  // The bytes of a resource found before.
  ResError read(const ResourceLang &resource, std::vector<uint8_t> &out) const {
    return ReadResourceData(resource.Data, &Image_, Source_, out);
  }

 private:
  std::unique_ptr<PEFileSource> File_;
  const PESource *Source_ = nullptr;
  PEImage Image_;
  ResourceTree Tree_;
};
