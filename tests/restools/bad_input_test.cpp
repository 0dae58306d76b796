// Damaged and hostile input: executables with broken headers or resource directories (loops, absurd
// counts, offsets outside the file, truncation), and random mutations of real executables, icon files
// and version data. Every case ends in an error or a quiet "no resource", never a crash, a hang or a
// huge allocation, and whatever the rewriting accepts it writes as an image that reads back the same.
//
// The mutation loops stand in for the libFuzzer targets of the same parsers.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "restools/icon_data.h"
#include "restools/pe_rewrite.h"
#include "restools/resource_library.h"
#include "restools/resource_update.h"
#include "restools/version_info.h"
#include "restools_support.h"
#include "storage/memory_stream.h"

using namespace restest;

namespace {

// Everything a script can do with a loaded file: list, read, and write it again. When the rewrite
// succeeds, the new image must hold the same resources.
void Exercise(const std::vector<uint8_t> &bytes) {
  PEMemorySource source(bytes.data(), bytes.size());
  ResourceLibrary library;
  // load, find, parse and RewriteImage signal failure with a true result, so each early return or
  // continue is the quiet refusal these tests accept.
  if (library.load(source)) return;
  const ResourceTree &tree = library.tree();
  for (const ResourceType &t : tree.types()) {
    for (const ResourceName &n : t.Names) {
      for (const ResourceLang &l : n.Langs) {
        const ResourceLang *found = nullptr;
        // A listed entry that find cannot locate is skipped rather than read.
        if (library.find(t.Id, n.Id, l.Lang, found)) continue;
        std::vector<uint8_t> data;
        library.read(*found, data);
        // No resource read out of a file can be larger than the file, so a size taken on trust
        // from damaged data shows up here.
        EXPECT_LE(data.size(), bytes.size());
      }
    }
  }
  PEImage image;
  // Parsing must succeed because the library already loaded these same bytes.
  ASSERT_FALSE(image.parse(source));
  BinaryMemoryStream out;
  // A refused rewrite is allowed; only an image the rewrite accepted is read back and compared.
  if (RewriteImage(image, source, tree, out)) return;
  const std::string written = out.Contents();
  const std::vector<uint8_t> copy(written.begin(), written.end());
  PEMemorySource again(copy.data(), copy.size());
  PEImage rewritten;
  ASSERT_FALSE(rewritten.parse(again));
  ResourceTree reread;
  reread.read(rewritten, again);
  std::vector<std::string> before = Listing(tree, &image, &source);
  std::vector<std::string> after = Listing(reread, &rewritten, &again);
  // Both listings are sorted because the rewritten directory may order entries differently from
  // the original.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
}

// These are file offsets of the PE signature, the optional header and the resource directory, plus
// the resource directory's RVA, used to aim each piece of damage.
struct Layout {
  uint32_t PeOffset;
  uint32_t Optional;
  uint32_t ResourceFile;  // file offset of the resource directory
  uint32_t ResourceRva;
};

Layout LayoutOf(const std::vector<uint8_t> &bytes) {
  PEMemorySource source(bytes.data(), bytes.size());
  PEImage image;
  EXPECT_FALSE(image.parse(source));
  uint64_t at = 0;
  // fileOffset maps the resource RVA to a file offset and requires the 16-byte directory header to
  // lie in the file.
  EXPECT_TRUE(image.fileOffset(image.directory(PEDirResource).Rva, 16, at));
  // The signature's four bytes sit just before the file header, hence the minus 4.
  return {image.fileHeaderOffset() - 4, image.optionalHeaderOffset(), static_cast<uint32_t>(at),
          image.directory(PEDirResource).Rva};
}

}  // namespace

// Offsets follow the PE layout: 0x3c holds the header offset, signature+6 the section count,
// signature+20 the optional header size, and optional+108 the directory count in the 64-bit
// header. Directory 2 starts at optional+112+16. Root+12 holds the two 16-bit entry counts, and an
// entry's second word with the high bit set points to a subdirectory.
TEST(BadInput, DamagedExecutablesAreReadQuietly) {
  const std::vector<uint8_t> original = ReadBytes(Fixture("prog64.exe"));
  const Layout at = LayoutOf(original);
  const uint32_t root = at.ResourceFile;
  const uint32_t firstType = root + 16;  // the named type's entry
  const struct {
    const char *label;
    std::function<void(std::vector<uint8_t> &)> damage;
    bool loads;
  } cases[] = {
      {"not an image", [](std::vector<uint8_t> &b) { b[0] = 'X'; }, false},
      {"header offset past the end", [&](std::vector<uint8_t> &b) { PEPut32(&b[0x3c], 0xfffffff0); }, false},
      {"too many sections", [&](std::vector<uint8_t> &b) { PEPut16(&b[at.PeOffset + 6], 0xffff); }, false},
      {"optional header larger than the file", [&](std::vector<uint8_t> &b) { PEPut16(&b[at.PeOffset + 20], 0xffff); }, false},
      {"absurd directory count", [&](std::vector<uint8_t> &b) { PEPut32(&b[at.Optional + 108], 0xffffffff); }, true},
      {"resource directory outside the image",
       [&](std::vector<uint8_t> &b) { PEPut32(&b[at.Optional + 112 + 16], 0xfffffff0); }, true},
      {"root lists 65535 entries of both kinds",
       [&](std::vector<uint8_t> &b) { PEPut32(&b[root + 12], 0xffffffff); }, true},
      {"type directory is the root again (a loop)",
       [&](std::vector<uint8_t> &b) { PEPut32(&b[firstType + 4], 0x80000000); }, true},
      {"every type directory is the first one",
       [&](std::vector<uint8_t> &b) {
         // The first type's subdirectory offset is copied into eight type entries, so many types
         // share one name directory.
         const uint32_t first = PEGet32(&b[firstType + 4]);
         for (uint32_t i = 0; i < 8; ++i) PEPut32(&b[firstType + 8 * i + 4], first);
       },
       true},
      {"name offset outside the area", [&](std::vector<uint8_t> &b) { PEPut32(&b[firstType], 0xfffffff0); }, true},
      {"name longer than the area", [&](std::vector<uint8_t> &b) {
         // The high bit only marks the entry as named; the low bits give the name's offset from
         // the root, where its 16-bit length is overwritten.
         const uint32_t name = PEGet32(&b[firstType]) & 0x7fffffff;
         PEPut16(&b[root + name], 0xffff);
       }, true},
      {"data entry size past the end", [&](std::vector<uint8_t> &b) {
         // The first data entry follows the directories: find it through the first language entry.
         const uint32_t nameDir = PEGet32(&b[firstType + 4]) & 0x7fffffff;
         // Each step skips a 16-byte directory header and reads the first entry's offset word:
         // type to name directory, then name to language directory.
         const uint32_t langDir = PEGet32(&b[root + nameDir + 16 + 4]) & 0x7fffffff;
         // A language entry's offset has no high bit and leads to a data entry, whose RVA sits at
         // +0 and size at +4.
         const uint32_t entry = PEGet32(&b[root + langDir + 16 + 4]);
         PEPut32(&b[root + entry + 4], 0xffffffff);
       }, true},
      {"language entry pointing to a directory", [&](std::vector<uint8_t> &b) {
         const uint32_t nameDir = PEGet32(&b[firstType + 4]) & 0x7fffffff;
         const uint32_t langDir = PEGet32(&b[root + nameDir + 16 + 4]) & 0x7fffffff;
         // Setting only the high bit makes the leaf look like a subdirectory at offset 0, the
         // root.
         PEPut32(&b[root + langDir + 16 + 4], 0x80000000);
       }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> bytes = original;
    c.damage(bytes);
    PEMemorySource source(bytes.data(), bytes.size());
    ResourceLibrary library;
    // load returns false on success, so its negation must match whether the case expects the file
    // to load.
    EXPECT_EQ(!library.load(source), c.loads);
    Exercise(bytes);
  }
}

TEST(BadInput, TruncatedExecutables) {
  for (const char *name : {"prog32.exe", "notlast.exe"}) {
    const std::vector<uint8_t> whole = ReadBytes(Fixture(name));
    // The lengths are 0, 61, 122 and so on, which cuts each file inside its headers, its
    // directories and its data.
    for (size_t size = 0; size < whole.size(); size += 61) Exercise(std::vector<uint8_t>(whole.begin(), whole.begin() + size));
  }
}

TEST(BadInput, OverlappingResourceDataIsRefusedBeforeItIsCopied) {
  // Resources whose data overlap would make the copied section larger than the file.
  ScratchDir dir;
  std::vector<uint8_t> bytes = ReadBytes(Fixture("prog64.exe"));
  const Layout at = LayoutOf(bytes);
  std::vector<std::pair<uint32_t, uint32_t>> places;
  {
    PEMemorySource source(bytes.data(), bytes.size());
    ResourceLibrary library;
    ASSERT_FALSE(library.load(source));
    for (const ResourceType &t : library.tree().types())
      for (const ResourceName &n : t.Names)
        for (const ResourceLang &l : n.Langs) places.emplace_back(l.Data.Rva, l.Data.Size);
  }
  // Each data entry (found by its RVA and size) now covers 4 KB, starting 8 bytes after the previous.
  uint32_t shift = 0;
  // The resource area is scanned in 4-byte steps for the matching RVA and size pair. That pair
  // becomes a 4 KB span starting shift bytes into the resource section, so each span overlaps the
  // previous one by 4088 bytes.
  for (const auto &[rva, size] : places) {
    for (size_t off = at.ResourceFile; off + 8 <= bytes.size(); off += 4) {
      if (PEGet32(&bytes[off]) != rva || PEGet32(&bytes[off + 4]) != size) continue;
      PEPut32(&bytes[off], at.ResourceRva + shift);
      PEPut32(&bytes[off + 4], 0x1000);
      shift += 8;
      break;
    }
  }
  // Every data entry must have been found and changed, or the file would not overlap as intended.
  ASSERT_EQ(shift, 8 * places.size());
  const std::string path = dir.file("overlap.exe");
  WriteBytes(path, bytes);
  ResourceUpdate update;
  // Keeping the existing resources means copying their data, which is refused. Deleting them all
  // needs none of it, and end(true) then discards without writing.
  EXPECT_EQ(update.begin(path, false).Code, ResCode::InvalidData);
  EXPECT_FALSE(update.begin(path, true)) << "deleting every resource needs none of them";
  EXPECT_FALSE(update.end(true));
}

TEST(BadInput, MutatedExecutables) {
  // A fixed seed makes every run mutate the same bytes, so a failure can be repeated.
  std::mt19937 random(2023);
  for (const char *name : {"prog32.exe", "prog64.exe", "notlast.exe", "nores.exe"}) {
    const std::vector<uint8_t> original = ReadBytes(Fixture(name));
    const Layout at = LayoutOf(original);
    for (int round = 0; round < 400; ++round) {
      std::vector<uint8_t> bytes = original;
      const int changes = 1 + static_cast<int>(random() % 6);
      for (int i = 0; i < changes; ++i) {
        // Mostly the headers and the resource directory, where the structure is.
        const uint32_t area = random() % 3;
        // Two of the three areas aim at the first 0x400 bytes of the headers or of the resource
        // directory, the latter only when its offset is nonzero. The third area is anywhere in the
        // file, and positions past the end are skipped.
        const size_t where = area == 0   ? random() % 0x400
                             : area == 1 && at.ResourceFile ? at.ResourceFile + random() % 0x400
                                                            : random() % bytes.size();
        if (where < bytes.size()) bytes[where] = static_cast<uint8_t>(random());
      }
      Exercise(bytes);
    }
  }
}

TEST(BadInput, MutatedIconsAndVersionData) {
  std::mt19937 random(7);
  ResourceLibrary library;
  ASSERT_FALSE(library.load(Fixture("prog64.exe")));
  const ResourceLang *found = nullptr;
  // Type 16 holds the version data and type 14 the icon group; both are read whole before
  // mutating.
  ASSERT_FALSE(library.find(ResourceId::number(16), ResourceId::number(1), 0, found));
  std::vector<uint8_t> version;
  ASSERT_FALSE(library.read(*found, version));
  ASSERT_FALSE(library.find(ResourceId::number(14), ResourceId::number(1), 0, found));
  std::vector<uint8_t> group;
  ASSERT_FALSE(library.read(*found, group));
  const std::vector<std::vector<uint8_t>> icons = {ReadBytes(Fixture("two.ico")), ReadBytes(Fixture("arrow.cur")),
                                                   ReadBytes(Fixture("png.ico"))};
  // One to four bytes within the first 96 are changed, and in a quarter of rounds the copy is also
  // cut to a random shorter length.
  auto mutate = [&](std::vector<uint8_t> bytes) {
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      const size_t where = random() % std::min<size_t>(bytes.size(), 96);  // the headers and entries
      bytes[where] = static_cast<uint8_t>(random());
    }
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    return bytes;
  };
  for (int round = 0; round < 1500; ++round) {
    // A file that loads saves to a file that loads the same.
    const std::vector<uint8_t> icon = mutate(icons[round % icons.size()]);
    IconFile file;
    // IconFile::load returns the image count, so a nonzero result means it loaded.
    if (file.load(icon.data(), icon.size())) {
      const std::vector<uint8_t> saved = file.save();
      IconFile again;
      EXPECT_EQ(again.load(saved.data(), saved.size()), file.images().size());
      // Saving must be stable: a file loaded from saved bytes saves to the same bytes.
      EXPECT_EQ(again.save(), saved);
      IconGroupDirectory directory;
      directory.fromIcon(file);
      const std::vector<uint8_t> dirBytes = directory.save();
      IconGroupDirectory reread;
      // A group directory built from the icon must load back with one entry per image.
      EXPECT_EQ(reread.load(dirBytes.data(), dirBytes.size()), file.images().size());
    }
    const std::vector<uint8_t> groupBytes = mutate(group);
    IconGroupDirectory directory;
    if (directory.load(groupBytes.data(), groupBytes.size())) {
      IconFile made;
      directory.toIcon(made);
      EXPECT_EQ(made.images().size(), directory.entries().size());
    }
    std::vector<uint8_t> versionBytes = version;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) versionBytes[random() % versionBytes.size()] = static_cast<uint8_t>(random());
    VersionInfoData info;
    if (info.load(versionBytes.data(), versionBytes.size())) {
      std::vector<uint8_t> saved, again;
      // A loaded version block that will not save is skipped. Once saved, it must load again and
      // save to identical bytes.
      if (!info.save(saved)) continue;
      VersionInfoData reread;
      ASSERT_TRUE(reread.load(saved.data(), saved.size()));
      ASSERT_TRUE(reread.save(again));
      EXPECT_EQ(again, saved);
    }
  }
}
