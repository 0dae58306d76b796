// FlexOctet where scripts cannot reach: ranges and overwrites at the ends of the 64-bit argument range,
// and storages that are too large to load or do not store what was saved.
#include "crypto/flexible_octet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "crypto/flex_octet_module.h"
#include "engine/errors.h"
#include "engine/ref.h"
#include "host/script_engine.h"
#include "storage/storage_media.h"

namespace {

constexpr int64_t kMin = INT64_MIN;
constexpr int64_t kMax = INT64_MAX;

TEST(FlexibleOctet, RangesAtTheEndsOfTheArguments) {
  struct Case {
    std::optional<int64_t> Start, Length;
    bool Valid;
    size_t From, Count;
  } cases[] = {
      {std::nullopt, std::nullopt, true, 0, 3},
      {1, std::nullopt, true, 1, 2},
      {3, std::nullopt, true, 3, 0},
      {4, std::nullopt, false, 0, 0},
      {2, -2, true, 0, 2},
      {-1, std::nullopt, true, 0, 2},  // the length shrinks by what lies before the start
      {-5, 2, false, 0, 0},
      {0, kMax, true, 0, 3},
      {kMax, kMax, false, 0, 0},
      {kMin, kMax, false, 0, 0},  // ends one byte before the start
      {kMin, kMin, false, 0, 0},
      {kMax, kMin, true, 0, 3},  // a range reaching back from far behind covers the whole buffer
      {1, kMin, true, 0, 1},
  };
  for (const Case &c : cases) {
    const auto range = FlexibleOctet::Range(3, c.Start, c.Length);
    ASSERT_EQ(range.has_value(), c.Valid) << c.Start.value_or(-99) << ", " << c.Length.value_or(-99);
    if (range) {
      EXPECT_EQ(range->Start, c.From);
      EXPECT_EQ(range->Length, c.Count);
    }
  }
}

TEST(FlexibleOctet, OverwritesFarOutside) {
  const uint8_t data[] = {1, 2};
  FlexibleOctet f;
  EXPECT_EQ(f.overwrite(data, kMin), ResultOk);  // wholly before the start
  EXPECT_EQ(f.size(), 0u);
  EXPECT_EQ(f.overwrite(data, kMax), ErrorInvalidParameter);
  EXPECT_EQ(f.overwrite(data, int64_t{UINT32_MAX}), ErrorInvalidParameter);
  EXPECT_EQ(f.overwrite(data, -1), ResultOk);  // the second byte lands at 0
  EXPECT_EQ(f.bytes(), std::vector<uint8_t>{2});
  EXPECT_FALSE(f.resize(uint64_t{UINT32_MAX} + 1));
  EXPECT_EQ(f.indexOf(data, kMax, 1), std::optional<int64_t>(-1));
  EXPECT_EQ(f.indexOf(std::span<const uint8_t>(data, 1), 0, kMax), std::optional<int64_t>(-1));
}

// ---------------------------------------------------------------------------------------------------
// Storages that misbehave.

struct FakeStream : tLYNBinaryStream {
  int64_t Size = 0;
  bool Stores = true;
  bool ShortWrites = false;
  int64_t Seek(int64_t, int) override { return 0; }
  uint32_t Read(void *, uint32_t) override { return 0; }
  uint32_t Write(const void *, uint32_t count) override { return ShortWrites ? count / 2 : count; }
  int64_t GetSize() override { return Size; }
  bool Commit() override { return Stores; }
};

// fake://x/huge is 2^32 bytes; fake://x/lost loses what is written; fake://x/short takes half of a write.
class FakeScheme : public StorageMediaScheme {
 public:
  void getInfo(StorageSchemeInfo &info) override { info.Name = u"fake://"; }
  tLYNBinaryStream *open(const tLYNString &, const tLYNString &path, uint32_t) override {
    auto *stream = new FakeStream();
    stream->Size = path == u"/huge" ? int64_t{1} << 32 : 0;
    stream->Stores = path != u"/lost";
    stream->ShortWrites = path == u"/short";
    return stream;
  }
  bool getFileInfo(const tLYNString &, const tLYNString &, StorageEntry &) override { return false; }
  bool listNames(const tLYNString &, const tLYNString &, std::vector<tLYNString> &) override { return false; }
  bool reservedOperation(const tLYNString &, const tLYNString &, intptr_t, intptr_t) override { return false; }
  bool getLocalName(const tLYNString &, const tLYNString &, tLYNString &) override { return false; }
  int32_t operate(const tLYNString &, const tLYNString &, int32_t) override { return 0; }
  bool getSize(const tLYNString &, const tLYNString &, uint64_t &) override { return false; }
  bool listEntries(const tLYNString &, const tLYNString &, std::vector<StorageEntry> &) override { return false; }
};

TEST(FlexibleOctet, StoragesThatMisbehave) {
  static FakeScheme fake;
  LYNGetStorageMediaManager().registerScheme(&fake);
  LYNRegisterFlexOctetModule();
  const auto engine = tLYNRef<ScriptEngine>::Adopt(new ScriptEngine());
  ASSERT_TRUE(engine->linkModule(tLYNString(u"FlexOctet"), 0));
  auto run = [&](const char *text) {
    try {
      engine->RunScriptText(tLYNString::FromUtf8(text), nullptr, nullptr, nullptr, 0);
    } catch (eLYN &e) {
      return e.GetMessage().ToUtf8();
    }
    return std::string("no error");
  };
  EXPECT_EQ(run("(new FlexOctet()).load('fake://x/huge');"), "FlexOctet: too large input: fake://x/huge");
  EXPECT_EQ(run("(new FlexOctet(1)).save('fake://x/lost');"), "Write error");
  EXPECT_EQ(run("(new FlexOctet(<% 01 02 %>)).save('fake://x/short');"), "Write error");
  EXPECT_EQ(run("(new FlexOctet(<% 01 02 %>)).save('fake://x/fine');"), "no error");
  engine->ShutDownEngine();
}

}  // namespace
