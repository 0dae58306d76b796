// Reading the resource directories of real executables, and how a loader picks a resource.
#include <gtest/gtest.h>

#include "restools/resource_library.h"
#include "restools_support.h"

using namespace restest;

namespace {

// Flattens the tree into one line per name: type id, name id, then each language of that name, all
// in the tree's order. IdText writes numbered ids as "#n", so a name GREETING under type 10 with
// two languages gives "#10 GREETING 1033 1041". No data is read, so only the directory structure
// is compared.
std::vector<std::string> Shape(const ResourceTree &tree) {
  std::vector<std::string> lines;
  for (const ResourceType &t : tree.types()) {
    for (const ResourceName &n : t.Names) {
      std::string line = IdText(t.Id) + " " + IdText(n.Id);
      for (const ResourceLang &l : n.Langs) line += " " + std::to_string(l.Lang);
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace

TEST(ResourceTree, ReadsTypesNamesAndLanguagesInTheFilesOrder) {
  // Named entries come first in each directory, as the file holds them.
  const std::vector<std::string> expected = {
      "MYTYPE HELLO 1033", "#1 #1 1033",  "#3 #1 1033",        "#3 #2 1033",  "#6 #1 1033 1041",
      "#6 #2 1033",        "#10 GREETING 1033 1041", "#10 #300 1033", "#12 #2 1033", "#14 #1 1033", "#16 #1 1033",
  };
  // Each of the three fixtures must give this identical listing, so the result cannot depend on
  // which of them the reader was given.
  for (const char *name : {"prog32.exe", "prog64.exe", "notlast.exe"}) {
    ResourceLibrary library;
    // load answers an error that tests false on success. ASSERT stops this test, because a tree
    // from a failed load would make the comparison meaningless.
    ASSERT_FALSE(library.load(Fixture(name))) << name;
    EXPECT_TRUE(library.tree().hasDirectory());
    EXPECT_EQ(Shape(library.tree()), expected) << name;
  }
  // A file with no resource directory still loads without error. Only hasDirectory reports that
  // the directory is absent.
  ResourceLibrary none;
  ASSERT_FALSE(none.load(Fixture("nores.exe")));
  EXPECT_FALSE(none.tree().hasDirectory());
}

TEST(ResourceTree, FindsWhatALoaderFinds) {
  ResourceLibrary library;
  ASSERT_FALSE(library.load(Fixture("prog64.exe")));
  // Each case gives a request (type, name, language) and the error code expected. On success it
  // also gives the language of the entry chosen and, when data is non-null, that entry's bytes.
  const struct {
    ResourceId type, name;
    uint16_t lang;
    ResCode error;
    uint16_t found;
    const char *data;
  } cases[] = {
      {ResourceId::number(10), ResourceId::name(u"GREETING"), 1041, ResCode::None, 1041, "konnichiwa"},
      {ResourceId::number(10), ResourceId::name(u"greeting"), 1033, ResCode::None, 1033, "hello"},
      // A neutral request takes the first language listed.
      {ResourceId::number(10), ResourceId::name(u"Greeting"), 0, ResCode::None, 1033, "hello"},
      {ResourceId::number(10), ResourceId::number(300), 0x400, ResCode::None, 1033, nullptr},
      // Another sub-language of a primary language that has no neutral form is not found.
      {ResourceId::number(10), ResourceId::name(u"GREETING"), 2057, ResCode::ResourceLangNotFound, 0, nullptr},
      {ResourceId::name(u"mytype"), ResourceId::name(u"hello"), 0, ResCode::None, 1033, "abc\x34\x12"},
      {ResourceId::number(10), ResourceId::name(u"MISSING"), 0, ResCode::ResourceNameNotFound, 0, nullptr},
      {ResourceId::number(99), ResourceId::number(1), 0, ResCode::ResourceTypeNotFound, 0, nullptr},
      {ResourceId::number(10), ResourceId::number(1), 0, ResCode::ResourceNameNotFound, 0, nullptr},
  };
  for (const auto &c : cases) {
    const ResourceLang *found = nullptr;
    const ResError error = library.find(c.type, c.name, c.lang, found);
    EXPECT_EQ(error.Code, c.error) << IdText(c.name) << " " << c.lang;
    // A failed find leaves found unset, so the rest of the loop body runs only on success.
    if (error) continue;
    EXPECT_EQ(found->Lang, c.found);
    std::vector<uint8_t> data;
    ASSERT_FALSE(library.read(*found, data));
    // A null data field skips the content check, but the read itself must still succeed.
    if (c.data) {
      EXPECT_EQ(std::string(data.begin(), data.end()), c.data);
    }
  }
  ResourceLibrary none;
  ASSERT_FALSE(none.load(Fixture("nores.exe")));
  const ResourceLang *found = nullptr;
  // With no directory, find fails with ResourceDataNotFound, not with a type or name error, even
  // though prog64.exe answers this same type 10 with ResourceNameNotFound.
  EXPECT_EQ(none.find(ResourceId::number(10), ResourceId::number(1), 0, found).Code, ResCode::ResourceDataNotFound);
}

// A missing file, a directory (the scratch directory's own path), and two regular files that are
// not images (300 bytes of 'x', and zero bytes) each map to one ResCode.
TEST(ResourceTree, LoadRefusesFilesThatAreNotImages) {
  ScratchDir dir;
  WriteBytes(dir.file("text.exe"), std::vector<uint8_t>(300, 'x'));
  WriteBytes(dir.file("empty.exe"), {});
  const struct {
    std::string path;
    ResCode code;
  } cases[] = {
      {dir.file("missing.exe"), ResCode::FileNotFound},
      {dir.Path.string(), ResCode::AccessDenied},
      {dir.file("text.exe"), ResCode::BadExeFormat},
      {dir.file("empty.exe"), ResCode::BadExeFormat},
  };
  for (const auto &c : cases) {
    // Each case gets a fresh library, so no state from an earlier load carries over.
    ResourceLibrary library;
    EXPECT_EQ(library.load(c.path).Code, c.code) << c.path;
  }
}
