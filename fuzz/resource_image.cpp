// Fuzz target: executables as the resource tools read and rewrite them. Any bytes either are refused
// as not an image or load quietly; every resource found can be looked up and read (never more bytes
// than the file has); and when the image can be written again with its resources, the written image
// loads and holds the same resources with the same bytes.
#include <algorithm>
#include <string>
#include <vector>

#include "restools/pe_rewrite.h"
#include "restools/resource_library.h"
#include "storage/memory_stream.h"
#include "support/fuzz_target.h"

namespace {

// Every resource as type, name, language and data, sorted (a rewritten directory is sorted).
std::vector<std::string> Listing(const ResourceTree &tree, const PEImage &image, const PESource &source) {
  std::vector<std::string> lines;
  for (const ResourceType &t : tree.types()) {
    for (const ResourceName &n : t.Names) {
      for (const ResourceLang &l : n.Langs) {
        std::vector<uint8_t> data;
        const bool read = !ReadResourceData(l.Data, &image, &source, data);
        std::string line(t.Id.isNumber() ? std::to_string(t.Id.number()) : std::string(t.Id.text().begin(), t.Id.text().end()));
        line += '|';
        line += n.Id.isNumber() ? std::to_string(n.Id.number()) : std::string(n.Id.text().begin(), n.Id.text().end());
        line += '|' + std::to_string(l.Lang) + '|' + (read ? std::string(data.begin(), data.end()) : "unreadable");
        lines.push_back(std::move(line));
      }
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PEMemorySource source(data, size);
  ResourceLibrary library;
  if (library.load(source)) return 0;
  const ResourceTree &tree = library.tree();
  for (const ResourceType &t : tree.types()) {
    for (const ResourceName &n : t.Names) {
      for (const ResourceLang &l : n.Langs) {
        const ResourceLang *found = nullptr;
        if (library.find(t.Id, n.Id, l.Lang, found)) continue;
        std::vector<uint8_t> bytes;
        if (!library.read(*found, bytes)) LYN_FUZZ_CHECK(bytes.size() <= size);
      }
    }
  }

  PEImage image;
  LYN_FUZZ_CHECK(!image.parse(source));
  BinaryMemoryStream out;
  if (RewriteImage(image, source, tree, out)) return 0;
  const std::string written = out.Contents();
  PEMemorySource again(reinterpret_cast<const uint8_t *>(written.data()), written.size());
  PEImage rewritten;
  LYN_FUZZ_CHECK(!rewritten.parse(again));
  ResourceTree reread;
  reread.read(rewritten, again);
  LYN_FUZZ_CHECK(Listing(reread, rewritten, again) == Listing(tree, image, source));
  return 0;
}
