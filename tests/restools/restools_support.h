// Shared by the resource tool tests: the fixture files, scratch directories, and a resource listing
// in the form the independent cross-check (pe_crosscheck.py) reads.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "restools/resource_library.h"
#include "restools/resource_tree.h"

namespace restest {

inline std::string Fixture(const std::string &name) {
  return std::string(LYN_TEST_SOURCE_DIR) + "/tests/restools/fixtures/" + name;
}

inline std::vector<uint8_t> ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A directory of its own for one test, removed with everything in it.
struct ScratchDir {
  std::filesystem::path Path;
  ScratchDir() {
    char pattern[] = "/tmp/lyn2-restools-XXXXXX";
    Path = ::mkdtemp(pattern);
  }
  ~ScratchDir() { std::filesystem::remove_all(Path); }
  std::string file(const std::string &name) const { return (Path / name).string(); }
  // Copies a fixture in and answers the copy's path.
  std::string copy(const std::string &fixture, const std::string &as = "") const {
    const std::string target = file(as.empty() ? fixture : as);
    std::filesystem::copy_file(Fixture(fixture), target, std::filesystem::copy_options::overwrite_existing);
    return target;
  }
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(Path), {}));
  }
};

inline std::string IdText(const ResourceId &id) {
  if (id.isNumber()) return "#" + std::to_string(id.number());
  std::string text;
  for (char16_t c : id.text()) text.push_back(static_cast<char>(c));  // the tests use ASCII names
  return text;
}

inline std::string Hex(const std::vector<uint8_t> &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out.empty() ? "-" : out;
}

// One line per resource: type, name, language, data in hexadecimal; in the tree's order.
inline std::vector<std::string> Listing(const ResourceTree &tree, const PEImage *image, const PESource *source) {
  std::vector<std::string> lines;
  for (const ResourceType &t : tree.types()) {
    for (const ResourceName &n : t.Names) {
      for (const ResourceLang &l : n.Langs) {
        std::vector<uint8_t> data;
        if (ReadResourceData(l.Data, image, source, data)) data.assign({0xde, 0xad});
        lines.push_back(IdText(t.Id) + " " + IdText(n.Id) + " " + std::to_string(l.Lang) + " " + Hex(data));
      }
    }
  }
  return lines;
}

inline std::vector<std::string> FileListing(const std::string &path) {
  PEImage image;
  ResError error;
  auto source = PEFileSource::open(path, error);
  if (!source || image.parse(*source)) return {"unreadable"};
  ResourceTree tree;
  tree.read(image, *source);
  return Listing(tree, &image, source.get());
}

// Runs the independent readers on a file, with the further checks pe_crosscheck.py knows; answers
// their complaints ("" when they agree with the listing).
inline std::string CrossCheck(const std::string &path, const std::vector<std::string> &listing,
                              const std::vector<std::string> &checks = {}) {
  const std::string expected = path + ".expected";
  {
    std::ofstream out(expected);
    for (const std::string &line : listing) out << line << "\n";
  }
  const std::string report = path + ".report";
  std::string command = "/usr/bin/python3 " + std::string(LYN_TEST_SOURCE_DIR) + "/tests/restools/pe_crosscheck.py '" +
                              path + "' '" + expected + "'";
  for (const std::string &check : checks) command += " '" + check + "'";
  command += " > '" + report + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::remove(expected.c_str());
  std::remove(report.c_str());
  if (status != 0 && text.empty()) text = "the cross-check did not run: " + command;
  return status == 0 ? "" : text;
}

}  // namespace restest
