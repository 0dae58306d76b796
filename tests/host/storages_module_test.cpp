// The Storages functions where the storage itself decides the outcome: streams that report more than
// they give or take, sizes beyond 32 bits, an empty file, and the module's link and unlink.
#include "host/storages_module.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "engine/errors.h"
#include "host/script_engine.h"
#include "storage/binary_file_stream.h"
#include "storage/local_media.h"
#include "storage/storage_media.h"

namespace {

// A stream that reports `Size` bytes, gives at most the three bytes "abc" and takes half of every write.
struct ShortStream : tLYNBinaryStream {
  explicit ShortStream(int64_t size) : Size(size) {}
  int64_t Size;
  int64_t Seek(int64_t, int) override { return 0; }
  uint32_t Read(void *buffer, uint32_t count) override {
    const uint32_t n = count < 3 ? count : 3;
    std::memcpy(buffer, "abc", n);
    return n;
  }
  uint32_t Write(const void *, uint32_t count) override { return count / 2; }
  int64_t GetSize() override { return Size; }
};

// short://x/huge is 2^32 bytes large, short://x/four four bytes; every other name is one byte.
class ShortScheme : public StorageMediaScheme {
 public:
  void getInfo(StorageSchemeInfo &info) override { info.Name = u"short://"; }
  tLYNBinaryStream *open(const tLYNString &, const tLYNString &path, uint32_t) override {
    if (path == u"/huge") return new ShortStream(int64_t{1} << 32);
    return new ShortStream(path == u"/four" ? 4 : 1);
  }
  bool getFileInfo(const tLYNString &, const tLYNString &, StorageEntry &) override { return false; }
  bool listNames(const tLYNString &, const tLYNString &, std::vector<tLYNString> &) override { return false; }
  bool reservedOperation(const tLYNString &, const tLYNString &, intptr_t, intptr_t) override { return false; }
  bool getLocalName(const tLYNString &, const tLYNString &, tLYNString &) override { return false; }
  int32_t operate(const tLYNString &, const tLYNString &, int32_t) override { return 0; }
  bool getSize(const tLYNString &, const tLYNString &, uint64_t &) override { return false; }
  bool listEntries(const tLYNString &, const tLYNString &, std::vector<StorageEntry> &) override { return false; }
};

struct StoragesFixture : ::testing::Test {
  ScriptEngine *engine = nullptr;

  StoragesFixture() {
    static ShortScheme shortscheme;
    static const bool once = [] {
      LYNInstallLocalFileOpener(&LYNOpenLocalFileStream);
      LYNRegisterLocalMedia(0);
      LYNGetStorageMediaManager().registerScheme(&shortscheme);
      LYNRegisterStoragesCoreModule();
      return true;
    }();
    (void)once;
    engine = new ScriptEngine();
    EXPECT_TRUE(engine->linkModule(tLYNString(u"StoragesCore"), 0));
  }
  ~StoragesFixture() override {
    engine->ShutDownEngine();
    engine->Release();
  }

  // The script's readable result, or "error: " and the message.
  std::string Run(const std::string &text) {
    tLYNVariant result;
    try {
      engine->RunScriptText(tLYNString::FromUtf8(text), &result, nullptr, nullptr, 0);
    } catch (eLYN &e) {
      return "error: " + e.GetMessage().ToUtf8();
    }
    return LYNVariantToReadableString(result).ToUtf8();
  }
};

TEST_F(StoragesFixture, OctetLoadTakesTheBytesTheStreamGives) {
  char dir[] = "/tmp/lyn-storages-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string empty = std::string(dir) + "/empty.bin";
  std::ofstream(empty).close();

  struct Case {
    std::string name;
    std::string result;
  } cases[] = {
      {"local://" + empty, "(octet)<%  %>"},
      {"short://x/four", "(octet)<% 61 62 63 %>"},  // four announced, three given
      {"short://x/huge", "error: Storages.octetLoad: too large input: short://x/huge"},
  };
  for (const Case &c : cases) EXPECT_EQ(Run("return Storages.octetLoad(\"" + c.name + "\");"), c.result) << c.name;

  unlink(empty.c_str());
  rmdir(dir);
}

TEST_F(StoragesFixture, OctetSaveAnswersTheCountTheStreamTook) {
  EXPECT_EQ(Run("return Storages.octetSave(\"short://x/out\", <% 01 02 03 04 05 %>);"), "(int)2");
}

TEST_F(StoragesFixture, UnlinkRemovesTheFunctionsAndKeepsTheObject) {
  EXPECT_EQ(Run("Storages.mine = 1; return typeof Storages.fstat;"), "(string)\"Object\"");
  ASSERT_TRUE(engine->unlinkModule(tLYNString(u"StoragesCore")));
  EXPECT_EQ(Run("return typeof Storages.fstat;"), "(string)\"undefined\"");
  EXPECT_EQ(Run("return Storages.mine;"), "(int)1");
  // Linking again reuses the object that is there.
  ASSERT_TRUE(engine->linkModule(tLYNString(u"StoragesCore"), 0));
  EXPECT_EQ(Run("return Storages.mine + Storages.isExistentStorage(\"short://x/four\");"), "(int)1");
}

}  // namespace
