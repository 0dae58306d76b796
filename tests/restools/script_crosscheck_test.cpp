// The script classes end to end where a script alone cannot see the outcome: executables written by
// scripts checked by independent readers (pefile, wrestool, icotool), a storage too large to write,
// data that goes away under a loaded reader, and writers destroyed while open.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/errors.h"
#include "host/script_engine.h"
#include "restools/resource_module.h"
#include "host/storages_module.h"
#include "restools_support.h"
#include "storage/binary_file_stream.h"
#include "storage/local_media.h"
#include "storage/storage_media.h"

using namespace restest;

namespace {

// huge://x/... is a storage of 4 GiB that gives no bytes.
struct HugeStream : tLYNBinaryStream {
  // Seek, Read and Write do nothing and answer 0, while GetSize claims 1 << 32 = 4294967296 bytes.
  // A writer that checks the size first sees a storage too large without a single byte being
  // served.
  int64_t Seek(int64_t, int) override { return 0; }
  uint32_t Read(void *, uint32_t) override { return 0; }
  uint32_t Write(const void *, uint32_t) override { return 0; }
  int64_t GetSize() override { return int64_t{1} << 32; }
};

class HugeScheme : public StorageMediaScheme {
 public:
  void getInfo(StorageSchemeInfo &info) override { info.Name = u"huge://"; }
  tLYNBinaryStream *open(const tLYNString &, const tLYNString &, uint32_t) override { return new HugeStream(); }
  bool getFileInfo(const tLYNString &, const tLYNString &, StorageEntry &) override { return false; }
  bool listNames(const tLYNString &, const tLYNString &, std::vector<tLYNString> &) override { return false; }
  bool reservedOperation(const tLYNString &, const tLYNString &, intptr_t, intptr_t) override { return false; }
  bool getLocalName(const tLYNString &, const tLYNString &, tLYNString &) override { return false; }
  int32_t operate(const tLYNString &, const tLYNString &, int32_t) override { return 0; }
  bool getSize(const tLYNString &, const tLYNString &, uint64_t &) override { return false; }
  bool listEntries(const tLYNString &, const tLYNString &, std::vector<StorageEntry> &) override { return false; }
};

struct ScriptFixture : ::testing::Test {
  ScriptEngine *engine = nullptr;
  ScratchDir dir;

  ScriptFixture() {
    // huge is static because the process-wide manager keeps its address for the rest of the run.
    // The lambda behind `once` runs the registrations only on the first fixture built, while each
    // test still builds its own fixture.
    static HugeScheme huge;
    static const bool once = [] {
      LYNInstallLocalFileOpener(&LYNOpenLocalFileStream);
      LYNRegisterLocalMedia(0);
      LYNGetStorageMediaManager().registerScheme(&huge);
      LYNRegisterResourceWriterModule();
      LYNRegisterStoragesCoreModule();
      return true;
    }();
    (void)once;
    engine = new ScriptEngine();
    // linkModule can only find these modules because the block above registered them first.
    EXPECT_TRUE(engine->linkModule(tLYNString(u"ResourceWriter"), 0));
    EXPECT_TRUE(engine->linkModule(tLYNString(u"StoragesCore"), 0));
  }
  ~ScriptFixture() override {
    // The test DestroyingAnOpenWriterDropsItsChanges has already called ShutDownEngine itself, so
    // for that test this is a second call.
    engine->ShutDownEngine();
    engine->Release();
  }

  // Runs the script with `dir` standing for the scratch directory's storage name.
  std::string Run(std::string text) {
    const std::string storage = "local://" + dir.Path.string();
    for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, storage);
    tLYNVariant result;
    // An eLYN thrown out of the script comes back as "error: " plus its message. Otherwise the
    // result is rendered readably, for example (string)"written" or (int)1.
    try {
      engine->RunScriptText(tLYNString::FromUtf8(text), &result, nullptr, nullptr, 0);
    } catch (eLYN &e) {
      return "error: " + e.GetMessage().ToUtf8();
    }
    return LYNVariantToReadableString(result).ToUtf8();
  }
};

// Icons from an icon file, edited version information and a string table, written by a script.
const char *kWriteEverything = R"(
  var icon = new ResourceIconImage(Storages.octetLoad("DIR/two.ico"));
  var w = new ResourceWriter("DIR/target.exe");
  w.setLang(9, 1);
  for (var i = 0; i < icon.count; i++) {
    icon.setID(i, 200 + i);
    w.write(rtIcon, 200 + i, icon.getImage(i));
  }
  w.write(rtGroupIcon, "APP", (new ResourceIconGroup(icon)).toOctet());
  var v = new ResourceVersionInfo(0x040904B0);
  v.changeInfo("FileVersion", 0x0002000300040005);
  v.changeString("CompanyName", "Written by a script", 0x040904B0);
  v.changeString("FileDescription", "Cross-checked", 0x040904B0);
  w.write(rtVersion, 1, v.toOctet());
  w.write(rtString, 2, ResourceWriter.makeStringTable(["", "seventeen?", "eighteen"]));
  w.close();
  return "written";
)";

}  // namespace

// Every fixture, nores.exe included, is copied to target.exe and rewritten by the script. The
// listing is then checked by pe_crosscheck.py, including the file version 0x0002000300040005,
// whose four 16-bit parts read 2.3.4.5.
TEST_F(ScriptFixture, ExecutablesWrittenByScriptsPassTheIndependentReaders) {
  dir.copy("two.ico");
  for (const char *fixture : {"prog32.exe", "prog64.exe", "nores.exe"}) {
    SCOPED_TRACE(fixture);
    // overwrite_existing lets each pass replace the previous pass's target.exe.
    const std::string target = dir.copy(fixture, "target.exe");
    ASSERT_EQ(Run(kWriteEverything), "(string)\"written\"");
    EXPECT_EQ(CrossCheck(target, FileListing(target),
                         {"icon-group=APP:" + Fixture("two.ico"), "version=CompanyName:Written by a script",
                          "version=FileDescription:Cross-checked", "file-version=2.3.4.5"}),
              "");
  }
}

TEST_F(ScriptFixture, StorageTooLargeToWrite) {
  dir.copy("prog64.exe", "target.exe");
  // The data source named here reports a size of 4 GiB, so write throws "too large file:" plus the
  // name. The script catches that and returns the message.
  EXPECT_EQ(Run(R"(
    var w = new ResourceWriter("DIR/target.exe");
    try { w.write(rtRcData, 1, "huge://x/big"); } catch (e) { return e.message; }
  )"), "(string)\"too large file:huge://x/big\"");
}

TEST_F(ScriptFixture, DataGoneFromUnderALoadedReader) {
  const std::string target = dir.copy("prog64.exe", "target.exe");
  // This script stores r as a global, and the second Run below uses it in the same engine.
  EXPECT_EQ(Run(R"(
    var r = new ResourceReader("DIR/target.exe");
    r.setLang(9, 1);
    return r.isExistentResource(rtRcData, 300);
  )"), "(int)1");
  // Cut in place: the reader reads its data when asked.
  std::filesystem::resize_file(target, 0x1000);
  EXPECT_EQ(Run("try { r.read(rtRcData, 300); } catch (e) { return e.message; }"),
            "(string)\"LoadResource: The system cannot read from the specified device.\"");
}

TEST_F(ScriptFixture, DestroyingAnOpenWriterDropsItsChanges) {
  const std::string target = dir.copy("prog64.exe", "target.exe");
  const std::vector<uint8_t> before = ReadBytes(target);
  EXPECT_EQ(Run(R"(
    var w = new ResourceWriter("DIR/target.exe", true);
    w.write(rtRcData, 1, <% 01 %>);
    w = void;
    return 1;
  )"), "(int)1");
  // The comparison comes after the engine shuts down, so it sees the file once the engine is
  // finished with the dropped writer.
  engine->ShutDownEngine();
  EXPECT_EQ(ReadBytes(target), before);
  // Only target.exe remains in the scratch directory: the dropped writer left no other file there.
  EXPECT_EQ(dir.entries(), 1u);
}
