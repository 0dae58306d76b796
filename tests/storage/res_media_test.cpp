// The resource scheme over a test resource table: which names open which blob, read-only access,
// and a start script run from a blob through the engine's storage hooks.
#include "storage/res_media.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/captured_console.h"
#include "host/program_resources.h"
#include "host/script_engine.h"
#include "storage/storage_media.h"

namespace {

tLYNString S(const std::string &utf8) { return tLYNString::FromUtf8(utf8); }

std::string ReadAll(tLYNBinaryStream &stream) {
  std::string out;
  char buf[256];
  while (uint32_t n = stream.Read(buf, sizeof buf)) out.append(buf, n);
  return out;
}

const uint8_t kData[] = {'d', 'a', 't', 'a', 0, 1};
const char kScript[] = "var x = 3;\nreturn x * 2 + 1;\n";
const tLYNProgramBlob kBlobs[] = {
    {"data.bin", kData, sizeof kData},
    {"start.lyn", reinterpret_cast<const uint8_t *>(kScript), sizeof kScript - 1},
    {"empty", nullptr, 0},
};
const tLYNProgramResources kResources = {nullptr, 0, kBlobs, sizeof kBlobs / sizeof kBlobs[0]};

// A manager of its own with the resource scheme, and the test table as the program's resources.
struct ResMedia : ::testing::Test {
  static void SetUpTestSuite() { LYNGetStorageMediaManager(); }  // older than every test manager

  ResMedia() {
    LYNSetProgramResources(&kResources);
    manager.registerScheme(&res);
    manager.setCurrentLocation(S("res://./rcdata/"));
  }
  ~ResMedia() override { LYNSetProgramResources(saved); }

  std::string Get(const tLYNString &name, uint32_t mode = 0) {
    std::unique_ptr<tLYNBinaryStream> in(manager.open(name, mode));
    return in ? ReadAll(*in) : "(none)";
  }

  const tLYNProgramResources *saved = LYNGetProgramResources();
  StorageMediaManager manager;
  ResourceMediaScheme res;
};

TEST_F(ResMedia, NamesSelectBlobs) {
  const std::string data(reinterpret_cast<const char *>(kData), sizeof kData);
  struct Case {
    std::string name, contents;
  } cases[] = {
      {"res://./rcdata/data.bin", data},
      {"RES://./RCDATA/DATA.BIN", data},          // directory and name without regard to case
      {"res://elsewhere/rcdata/data.bin", data},  // the domain is ignored
      {"res://./x/../rcdata/./data.bin", data},
      {"res://.\\rcdata\\data.bin", data},
      {"data.bin", data},  // relative to res://./rcdata/
      {"res://./rcdata/empty", ""},
      {"res://./rcdata/missing", "(none)"},
      {"res://./data/data.bin", "(none)"},  // only /rcdata/ exists
      {"res://./rcdata/sub/data.bin", "(none)"},
      {"res://./data.bin", "(none)"},
      {"res://./rcdata/", "(none)"},
      {"res://./rcdata/data", "(none)"},
  };
  for (const Case &c : cases) EXPECT_EQ(Get(S(c.name)), c.contents) << c.name;
  // A name with a zero inside does not stand for the blob named by its first part.
  EXPECT_EQ(Get(tLYNString(u"res://./rcdata/data.bin\0x", 25)), "(none)");

  uint64_t size = 0;
  EXPECT_TRUE(manager.getSize(S("res://./rcdata/Data.Bin"), size));
  EXPECT_EQ(size, sizeof kData);
  EXPECT_FALSE(manager.getSize(S("res://./rcdata/missing"), size));
}

TEST_F(ResMedia, ReadOnlyAndUndescribed) {
  for (uint32_t mode : {1u, 2u, 3u, 4u}) EXPECT_EQ(Get(S("data.bin"), mode), "(none)") << mode;

  // Each open is a copy of its own: writing into it leaves the blob alone.
  {
    std::unique_ptr<tLYNBinaryStream> s(manager.open(S("data.bin"), 0));
    EXPECT_EQ(s->GetSize(), 6);
    EXPECT_EQ(s->Write("XY", 2), 2u);
  }
  EXPECT_EQ(Get(S("data.bin")).substr(0, 4), "data");

  StorageEntry entry;
  std::vector<tLYNString> names;
  std::vector<StorageEntry> entries;
  tLYNString local;
  EXPECT_FALSE(manager.getFileInfo(S("data.bin"), entry));
  EXPECT_FALSE(manager.listNames(S("res://./rcdata/"), names));
  EXPECT_FALSE(manager.listEntries(S("res://./rcdata/"), entries));
  EXPECT_FALSE(manager.getLocalName(S("data.bin"), local));
  for (int32_t code : {0, 1, 2, 3, 4}) EXPECT_EQ(manager.operate(S("data.bin"), code), 0);

  StorageSchemeInfo info;
  res.getInfo(info);
  EXPECT_EQ(info.Flags, 1u);
  EXPECT_EQ(info.Name.ToUtf8(), "res://");
}

// The start script's situation: a source text kept as a blob runs through the engine's hooks.
TEST_F(ResMedia, ScriptRunsFromABlob) {
  CapturedConsole console;
  ScriptEngine *engine = new ScriptEngine();
  engine->SetOutput(&console);
  EXPECT_EQ(engine->runStorage(S("res://./rcdata/START.LYN"), tLYNString(), nullptr), 7);
  // A missing blob fails to open: reported, exit code 0.
  EXPECT_EQ(engine->runStorage(S("res://./rcdata/missing.lyn"), tLYNString(), nullptr), 0);
  engine->ShutDownEngine();
  engine->Release();
  EXPECT_EQ(console.lines, std::vector<std::string>{"E:StoragesMedia: open failed: res://./rcdata/missing.lyn"});
}

TEST(ResMediaRegistration, ProcessWideScheme) {
  EXPECT_TRUE(LYNRegisterResourceMedia());
  EXPECT_NE(LYNGetStorageMediaManager().findScheme(S("res://")), nullptr);
}

}  // namespace
