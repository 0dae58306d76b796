// The update transaction and the section rewriting on real executables: every placement of the new
// resource section, overlays and certificate tables, what commit and discard leave on the disk; each
// result is read back by our reader and checked by independent readers (pe_crosscheck.py).
#include <gtest/gtest.h>

#include <functional>

#include "restools/pe_rewrite.h"
#include "restools/resource_update.h"
#include "restools_support.h"
#include "storage/memory_stream.h"

using namespace restest;

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

ResourceId Num(uint16_t n) { return ResourceId::number(n); }
ResourceId Name(const char16_t *s) { return ResourceId::name(s); }

void Put(ResourceUpdate &u, ResourceId type, ResourceId name, uint16_t lang, const std::vector<uint8_t> &data) {
  ASSERT_FALSE(u.update(type, name, lang, data.data(), data.size()));
}

struct RewriteCase {
  const char *label;
  const char *fixture;
  bool deleteExisting;
  std::function<void(ResourceUpdate &)> change;
  ResourcePlacement placement;
};

}  // namespace

TEST(PEChecksum, AgreesWithTheLinker) {
  for (const char *name : {"prog32.exe", "prog64.exe", "notlast.exe", "nores.exe"}) {
    std::vector<uint8_t> bytes = ReadBytes(Fixture(name));
    PEMemorySource source(bytes.data(), bytes.size());
    PEImage image;
    ASSERT_FALSE(image.parse(source)) << name;
    ASSERT_NE(image.checksum(), 0u) << name;
    PEPut32(bytes.data() + image.optionalHeaderOffset() + PEImage::CheckSumField, 0);
    PEChecksum sum;
    // In pieces of odd sizes: a word may be split between two pieces.
    for (size_t at = 0; at < bytes.size(); at += 333) sum.add(bytes.data() + at, std::min<size_t>(333, bytes.size() - at));
    EXPECT_EQ(sum.finish(), image.checksum()) << name;
  }
}

TEST(ResourceRewrite, EveryPlacementGivesAnImageOtherReadersAgreeWith) {
  const RewriteCase cases[] = {
      {"last section, grown", "prog64.exe", false,
       [](ResourceUpdate &u) {
         Put(u, Num(3), Num(1), 1033, Bytes(3000, 1));
         Put(u, Num(10), Name(u"big"), 0, Bytes(20000, 2));
       },
       ResourcePlacement::InPlace},
      {"last section, shrunk by a deletion", "prog64.exe", false,
       [](ResourceUpdate &u) { ASSERT_FALSE(u.remove(Num(10), Num(300), 1033)); }, ResourcePlacement::InPlace},
      {"relocations follow, the change fits", "prog32.exe", false,
       [](ResourceUpdate &u) { Put(u, Num(10), Name(u"GREETING"), 1041, Bytes(40, 3)); }, ResourcePlacement::InPlace},
      {"relocations follow and move up", "prog32.exe", false,
       [](ResourceUpdate &u) { Put(u, Num(10), Num(7), 1033, Bytes(20000, 4)); }, ResourcePlacement::MovedRelocations},
      {"a data section follows, the address range has room", "notlast.exe", false,
       [](ResourceUpdate &u) { Put(u, Num(10), Num(7), 1033, Bytes(2000, 5)); }, ResourcePlacement::InPlace},
      {"a data section follows, no room", "notlast.exe", false,
       [](ResourceUpdate &u) { Put(u, Num(10), Num(7), 1033, Bytes(20000, 6)); }, ResourcePlacement::NewSection},
      {"no resources before", "nores.exe", false,
       [](ResourceUpdate &u) {
         Put(u, Num(10), Name(u"ONE"), 0, Bytes(5, 7));
         Put(u, Name(u"KIND"), Num(2), 1041, Bytes(6, 8));
       },
       ResourcePlacement::NewSection},
      {"every resource deleted", "prog64.exe", true, [](ResourceUpdate &) {}, ResourcePlacement::InPlace},
      {"empty data laid out last", "prog64.exe", false,
       [](ResourceUpdate &u) { Put(u, Num(0xffff), Num(1), 0, {}); }, ResourcePlacement::InPlace},
      {"written again unchanged", "prog32.exe", false, [](ResourceUpdate &) {}, ResourcePlacement::InPlace},
  };
  for (const RewriteCase &c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string path = dir.copy(c.fixture);
    ResourceUpdate update;
    ASSERT_FALSE(update.begin(path, c.deleteExisting));
    c.change(update);
    // What the file must hold afterwards: the tree as the transaction left it.
    ResError error;
    auto original = PEFileSource::open(path, error);
    PEImage originalImage;
    ASSERT_FALSE(originalImage.parse(*original));
    std::vector<std::string> expected = Listing(update.tree(), &originalImage, original.get());
    PERewriteNotes notes;
    ASSERT_FALSE(update.end(false, &notes));
    EXPECT_EQ(notes.Placement, c.placement);
    EXPECT_EQ(dir.entries(), 1u) << "the temporary file is gone";

    std::vector<std::string> got = FileListing(path);
    // The new directory is sorted as a loader needs it; the transaction keeps the order of changes.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(CrossCheck(path, expected), "");
  }
}

TEST(ResourceRewrite, OverlayStaysAndTheCertificateTableGoes) {
  ScratchDir dir;
  std::vector<uint8_t> bytes = ReadBytes(Fixture("prog64.exe"));
  PEMemorySource probe(bytes.data(), bytes.size());
  PEImage image;
  ASSERT_FALSE(image.parse(probe));
  // Data after the last section, then a certificate table (on an 8-byte boundary), then more data.
  const std::string before = "OVERLAY-BEFORE";
  bytes.insert(bytes.end(), before.begin(), before.end());
  while (bytes.size() % 8) bytes.push_back(0);
  const auto certAt = static_cast<uint32_t>(bytes.size());
  std::vector<uint8_t> cert = Bytes(64, 9);
  PEPut32(cert.data(), 64);
  bytes.insert(bytes.end(), cert.begin(), cert.end());
  const std::string after = "OVERLAY-AFTER";
  bytes.insert(bytes.end(), after.begin(), after.end());
  PEPut32(bytes.data() + image.directoryOffset(PEDirCertificate), certAt);
  PEPut32(bytes.data() + image.directoryOffset(PEDirCertificate) + 4, 64);
  const std::string path = dir.file("signed.exe");
  WriteBytes(path, bytes);

  ResourceUpdate update;
  ASSERT_FALSE(update.begin(path, false));
  Put(update, Num(10), Num(9), 0, Bytes(10000, 10));
  PERewriteNotes notes;
  ASSERT_FALSE(update.end(false, &notes));
  EXPECT_TRUE(notes.CertificateRemoved);

  const std::vector<uint8_t> out = ReadBytes(path);
  const std::string tail(out.end() - static_cast<long>(before.size() + 2 + after.size()), out.end());
  EXPECT_EQ(tail, before + std::string(2, '\0') + after) << "the overlay without the table";
  PEMemorySource written(out.data(), out.size());
  PEImage rewritten;
  ASSERT_FALSE(rewritten.parse(written));
  EXPECT_EQ(rewritten.directory(PEDirCertificate).Rva, 0u);
  EXPECT_EQ(rewritten.directory(PEDirCertificate).Size, 0u);
  EXPECT_EQ(CrossCheck(path, FileListing(path)), "");
}

TEST(ResourceRewrite, HeaderAreaGrowsForANewSectionHeader) {
  // The section table moved to the end of the header area (a longer optional header), so that one more
  // section header passes the area's end: the area grows by a file-alignment step and every section's
  // data moves up by as much.
  ScratchDir dir;
  std::vector<uint8_t> bytes = ReadBytes(Fixture("nores.exe"));
  PEMemorySource probe(bytes.data(), bytes.size());
  PEImage image;
  ASSERT_FALSE(image.parse(probe));
  const uint32_t table = image.sectionTableOffset();
  const uint32_t tableSize = image.sectionTableEnd() - table;
  const uint32_t moved = image.sizeOfHeaders() - tableSize - 16;
  std::vector<uint8_t> entries(bytes.begin() + table, bytes.begin() + table + tableSize);
  std::fill(bytes.begin() + table, bytes.begin() + image.sizeOfHeaders(), 0);
  std::copy(entries.begin(), entries.end(), bytes.begin() + moved);
  PEPut16(&bytes[image.fileHeaderOffset() + 16], moved - image.optionalHeaderOffset());
  const std::string path = dir.file("moved.exe");
  WriteBytes(path, bytes);

  ResourceUpdate update;
  ASSERT_FALSE(update.begin(path, false));
  Put(update, Num(10), Num(1), 0, Bytes(100, 13));
  PERewriteNotes notes;
  ASSERT_FALSE(update.end(false, &notes));
  EXPECT_EQ(notes.Placement, ResourcePlacement::NewSection);
  const std::vector<uint8_t> out = ReadBytes(path);
  PEMemorySource written(out.data(), out.size());
  PEImage rewritten;
  ASSERT_FALSE(rewritten.parse(written));
  EXPECT_EQ(rewritten.sizeOfHeaders(), image.sizeOfHeaders() + image.fileAlignment());
  EXPECT_EQ(rewritten.sections().front().RawPointer, image.sections().front().RawPointer + image.fileAlignment());
  EXPECT_EQ(CrossCheck(path, FileListing(path)), "");
}

TEST(ResourceUpdate, DiscardAndFailedCommitsLeaveTheFileAsItWas) {
  ScratchDir dir;
  const std::string path = dir.copy("prog64.exe");
  const std::vector<uint8_t> before = ReadBytes(path);
  {
    ResourceUpdate update;
    ASSERT_FALSE(update.begin(path, true));
    Put(update, Num(10), Num(1), 0, Bytes(100, 11));
    ASSERT_FALSE(update.end(true));
  }
  EXPECT_EQ(ReadBytes(path), before);

  // An image whose header area is full cannot take another section header: the commit fails and
  // neither the file nor a temporary file is left changed.
  const std::string full = dir.copy("nores.exe");
  std::vector<uint8_t> bytes = ReadBytes(full);
  PEMemorySource probe(bytes.data(), bytes.size());
  PEImage image;
  ASSERT_FALSE(image.parse(probe));
  std::fill(bytes.begin() + image.sectionTableEnd(), bytes.begin() + image.sizeOfHeaders(), 0xcc);
  WriteBytes(full, bytes);
  ResourceUpdate update;
  ASSERT_FALSE(update.begin(full, false));
  Put(update, Num(10), Num(1), 0, Bytes(100, 12));
  EXPECT_EQ(update.end(false).Code, ResCode::NoRoomForSection);
  EXPECT_EQ(ReadBytes(full), bytes);
  EXPECT_EQ(dir.entries(), 2u);
}

TEST(ResourceUpdate, BeginRefusesWhatItCannotRewrite) {
  ScratchDir dir;
  WriteBytes(dir.file("text.exe"), std::vector<uint8_t>(300, 'x'));
  const struct {
    std::string path;
    ResCode code;
  } cases[] = {
      {dir.file("missing.exe"), ResCode::FileNotFound},
      {dir.file("text.exe") + "/a.exe", ResCode::PathNotFound},
      {dir.Path.string(), ResCode::AccessDenied},
      {dir.file("text.exe"), ResCode::BadExeFormat},
  };
  for (const auto &c : cases) {
    ResourceUpdate update;
    EXPECT_EQ(update.begin(c.path, false).Code, c.code) << c.path;
    EXPECT_FALSE(update.active());
  }
}

// A file with a second name cannot be replaced by a new file, so it is rewritten in place: the commit
// still reads the old image whole and both names see the new one.
TEST(ResourceUpdate, CommitOfAFileWithASecondName) {
  ScratchDir dir;
  const std::string path = dir.copy("prog64.exe");
  std::filesystem::create_hard_link(path, dir.file("second.exe"));
  const std::vector<std::string> before = FileListing(path);
  ResourceUpdate update;
  ASSERT_FALSE(update.begin(path, false));
  Put(update, Num(10), Name(u"ADDED"), 1033, Bytes(100, 13));
  ASSERT_FALSE(update.end(false));
  const std::vector<std::string> after = FileListing(path);
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(ReadBytes(dir.file("second.exe")), ReadBytes(path));
  EXPECT_EQ(dir.entries(), 2u);
  EXPECT_EQ(CrossCheck(path, after), "");
}
