/*
 * Loads an executable's headers and resource tree, either from a path it opens itself or from a
 * source the caller keeps alive.
 */
#include "restools/resource_library.h"

ResError ResourceLibrary::load(const std::string &path) {
  ResError error;
  std::unique_ptr<PEFileSource> file = PEFileSource::open(path, error);
  if (!file) return error;
  if ((error = load(*file))) return error;
  // Moving the unique_ptr keeps the object's address, so Source_, which load(*file) pointed at
  // that object, stays valid.
  File_ = std::move(file);
  return ResError();
}

ResError ResourceLibrary::load(const PESource &source) {
  PEImage image;
  if (const ResError error = image.parse(source)) return error;
  Image_ = image;
  Tree_.read(Image_, source);
  Source_ = &source;
  return ResError();
}
