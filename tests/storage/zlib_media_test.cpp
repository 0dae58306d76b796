// The zlib filter scheme: where names lead, compression on write and decompression on read, hostile
// compressed data, and text and scripts through the engine's storage hooks.
#include "storage/zlib_media.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/captured_console.h"
#include "engine/errors.h"
#include "host/script_engine.h"
#include "storage/binary_file_stream.h"
#include "storage/local_media.h"
#include "storage/mem_media.h"
#include "storage/storage_media.h"

namespace {

tLYNString S(const std::string &utf8) { return tLYNString::FromUtf8(utf8); }

std::string ReadAll(tLYNBinaryStream &stream) {
  std::string out;
  char buf[4096];
  while (uint32_t n = stream.Read(buf, sizeof buf)) out.append(buf, n);
  return out;
}

// Bytes that do not compress (a fixed pseudo-random sequence).
std::string Noise(size_t n) {
  std::string out(n, '\0');
  uint32_t x = 12345;
  for (char &c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

std::string Compress(const std::string &data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()), data.size(), 6);
  out.resize(size);
  return out;
}

// A manager of its own with mem:// and local:// as targets and a zlib:// that refuses to inflate
// more than 1 MiB.
struct ZlibMedia : ::testing::Test {
  static constexpr uint64_t kLimit = 1 << 20;
  static void SetUpTestSuite() { LYNGetStorageMediaManager(); }  // older than every test manager

  ZlibMedia() {
    manager.registerScheme(&mem);
    manager.registerScheme(&local);
    manager.registerScheme(&zlib);
    manager.setCurrentLocation(S("mem://./"));
  }

  void Put(const std::string &name, const std::string &bytes) {
    std::unique_ptr<tLYNBinaryStream> out(manager.open(S(name), 1));
    ASSERT_TRUE(out) << name;
    out->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  std::string Get(const std::string &name) {
    std::unique_ptr<tLYNBinaryStream> in(manager.open(S(name), 0));
    return in ? ReadAll(*in) : "(none)";
  }
  // The message of the engine error opening the name raises.
  std::string OpenError(const std::string &name) {
    try {
      std::unique_ptr<tLYNBinaryStream> in(manager.open(S(name), 0));
    } catch (const eLYNError &e) {
      return e.GetMessage().ToUtf8();
    }
    return "(no error)";
  }

  StorageMediaManager manager;
  MemoryMediaScheme mem;
  LocalMediaScheme local{u'/'};
  ZLibDeflateInflateFilterScheme zlib{manager, kLimit};
};

TEST_F(ZlibMedia, RoundTrips) {
  struct Case {
    const char *what;
    std::vector<std::string> writes;
  } cases[] = {
      {"nothing", {}},
      {"empty writes", {"", ""}},
      {"text", {"hello, ", "compressed ", "world\n"}},
      {"noise", {Noise(100000)}},
      {"many writes", std::vector<std::string>(40, Noise(5000))},
      {"one large compressible write", {std::string(kLimit, 'z')}},
  };
  for (const Case &c : cases) {
    std::string all;
    {
      std::unique_ptr<tLYNBinaryStream> out(manager.open(S("zlib://mem:./z"), 1));
      ASSERT_TRUE(out) << c.what;
      for (const std::string &w : c.writes) {
        EXPECT_EQ(out->Write(w.data(), static_cast<uint32_t>(w.size())), w.size()) << c.what;
        all += w;
      }
      // Nothing reaches the target before the stream is destroyed.
      EXPECT_EQ(Get("mem://./z"), "") << c.what;
    }
    EXPECT_EQ(Get("zlib://mem:./z"), all) << c.what;

    // The target holds a zlib stream (level 6 header) that zlib itself decodes.
    std::string raw = Get("mem://./z");
    ASSERT_GE(raw.size(), 2u) << c.what;
    EXPECT_EQ(raw.substr(0, 2), "\x78\x9c") << c.what;
    std::string back(all.size(), '\0');
    uLongf size = back.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(back.data()), &size, reinterpret_cast<const Bytef *>(raw.data()),
                         raw.size()),
              Z_OK)
        << c.what;
    EXPECT_EQ(size, all.size()) << c.what;
    EXPECT_TRUE(back == all) << c.what;
  }
}

TEST_F(ZlibMedia, NamesLeadToTheirTargets) {
  struct Case {
    const char *name, *target;
  } cases[] = {
      {"zlib://mem:./a.z", "mem://./a.z"},
      {"ZLIB://MEM:./a.z", "mem://./a.z"},
      {"zlib://mem:other/x/../b.z", "mem://other/b.z"},
      {"zlib://data/c.z", "mem://./data/c.z"},  // relative to the current location
  };
  for (const Case &c : cases) {
    Put(c.name, c.name);
    EXPECT_EQ(Get(c.target).substr(0, 2), "\x78\x9c") << c.name;
    EXPECT_EQ(Get(c.name), c.name) << c.name;
  }
  ASSERT_TRUE(manager.setCurrentLocation(S("mem://./base/")));
  Put("zlib://sub/e.z", "e");
  EXPECT_NE(Get("mem://./base/sub/e.z"), "(none)");

  // Targets that do not exist, are not registered, or loop back.
  for (const char *name : {"zlib://mem:./missing", "zlib://none:./x", "zlib://zlib:mem:./a.z"})
    EXPECT_EQ(manager.open(S(name), 0), nullptr) << name;
  // Without a current location a relative name leads nowhere.
  StorageMediaManager bare;
  ZLibDeflateInflateFilterScheme unplaced(bare);
  bare.registerScheme(&mem);
  bare.registerScheme(&unplaced);
  EXPECT_EQ(bare.open(S("zlib://data/c.z"), 0), nullptr);
  EXPECT_NE(std::unique_ptr<tLYNBinaryStream>(bare.open(S("zlib://mem:./a.z"), 0)), nullptr);
}

TEST_F(ZlibMedia, ModesAndForwardedOperations) {
  Put("zlib://mem:./dir/a.z", std::string(1000, 'a'));
  for (uint32_t mode : {2u, 3u, 4u}) EXPECT_EQ(manager.open(S("zlib://mem:./dir/a.z"), mode), nullptr) << mode;

  // Sizes and listings are those of the compressed files; operate is not forwarded.
  uint64_t size = 0, compressed = 0;
  EXPECT_TRUE(manager.getSize(S("zlib://mem:./dir/a.z"), size));
  EXPECT_TRUE(manager.getSize(S("mem://./dir/a.z"), compressed));
  EXPECT_EQ(size, compressed);
  EXPECT_LT(size, 1000u);
  std::vector<tLYNString> names;
  ASSERT_TRUE(manager.listNames(S("zlib://mem:./dir/"), names));
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].ToUtf8(), "a.z");
  EXPECT_EQ(manager.operate(S("zlib://mem:./dir/a.z"), LYN_SM_MEM_QUERY), 0);
  EXPECT_EQ(manager.operate(S("zlib://mem:./dir/a.z"), LYN_SM_MEM_DELETE_FILE), 0);

  // An empty target is handed back as it is, without a decoding error.
  Put("mem://./empty", "");
  EXPECT_EQ(Get("zlib://mem:./empty"), "");
}

TEST_F(ZlibMedia, LocalFiles) {
  std::string dir = ::testing::TempDir() + "zlib_media_test." + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  LYNInstallLocalFileOpener(&LYNOpenLocalFileStream);
  const std::string name = "zlib://local:" + dir + "/a.z";
  Put(name, "stored in a file");
  EXPECT_EQ(Get(name), "stored in a file");
  EXPECT_GT(std::filesystem::file_size(dir + "/a.z"), 2u);
  std::filesystem::remove_all(dir);
}

// Hostile data raises an engine error carrying the decompressor's text; it neither crashes nor
// holds more than the limit in memory.
TEST_F(ZlibMedia, BadCompressedData) {
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += "line " + std::to_string(i * 7919 % 1000) + "\n";
  const std::string good = Compress(lines);
  std::string corrupt = good;
  corrupt[good.size() / 2] ^= 0x55;
  std::string badCheck = good;
  badCheck.back() ^= 1;
  std::string dictionary = good;
  dictionary[1] = '\xbb';  // FDICT set; 0x78bb is a multiple of 31
  struct Case {
    const char *what;
    std::string bytes;
    const char *message;
  } cases[] = {
      {"not zlib", "plain text, not compressed", "zlib: incorrect header check"},
      {"raw deflate", good.substr(2), "zlib: incorrect header check"},
      {"one byte", "\x78", "zlib: unexpected end of compressed data"},
      {"truncated", good.substr(0, good.size() - 100), "zlib: unexpected end of compressed data"},
      {"check value cut off", good.substr(0, good.size() - 2), "zlib: unexpected end of compressed data"},
      {"corrupt block", corrupt, "zlib: "},
      {"bad check value", badCheck, "zlib: incorrect data check"},
      {"preset dictionary", dictionary, "zlib: need dictionary"},
      {"data after the end", good + "x", "zlib: data after the end of the compressed stream"},
      {"bomb", Compress(std::string(kLimit + 1, '\0')), "zlib: decompressed data exceeds the limit of 1048576 bytes"},
  };
  for (const Case &c : cases) {
    Put("mem://./bad", c.bytes);
    std::string message = OpenError("zlib://mem:./bad");
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << c.what << ": " << message;
    EXPECT_GT(message.size(), 6u) << c.what;
  }
  // Exactly the limit is still accepted.
  Put("mem://./bad", Compress(std::string(kLimit, '\0')));
  EXPECT_EQ(Get("zlib://mem:./bad").size(), kLimit);
}

TEST_F(ZlibMedia, TextThroughTheEngineHooks) {
  const tLYNStorageHooks &hooks = LYNStorageHooks();
  tLYNString text;
  for (int i = 0; i < 500; ++i) text += S("line " + std::to_string(i) + "\r\n");
  {
    std::unique_ptr<iLYNTextWriteStream> out(hooks.OpenTextWrite(S("zlib://mem:./t/notes.txt.z"), S("")));
    ASSERT_TRUE(out);
    out->Write(text);
  }
  std::unique_ptr<iLYNTextReadStream> in(hooks.OpenTextRead(S("zlib://t/notes.txt.z"), S("")));
  tLYNString read;
  EXPECT_EQ(in->Read(read, 0), text.Length());
  EXPECT_EQ(read, text);

  // A decoding failure reaches the caller of the hook as the engine error.
  Put("mem://./t/bad.z", "not compressed");
  try {
    hooks.OpenTextRead(S("zlib://t/bad.z"), S(""));
    ADD_FAILURE() << "no error";
  } catch (const eLYNError &e) {
    EXPECT_EQ(e.GetMessage().ToUtf8(), "zlib: incorrect header check");
  }
  EXPECT_THROW(hooks.OpenBinaryRead(S("zlib://t/missing.z")), eLYNError);
}

// A compressed script runs; a corrupt one is reported with the decompressor's text.
TEST_F(ZlibMedia, ScriptsRunFromCompressedStorages) {
  {
    std::unique_ptr<iLYNTextWriteStream> out(LYNStorageHooks().OpenTextWrite(S("zlib://dir/s.lyn"), S("")));
    out->Write(S("function f(a) { return a * 2; }\nreturn f(21);\n"));
  }
  Put("mem://./dir/bad.lyn", "\x78\x9c garbage");
  CapturedConsole console;
  ScriptEngine *engine = new ScriptEngine();
  engine->SetOutput(&console);
  EXPECT_EQ(engine->runStorage(S("zlib://mem:./dir/s.lyn"), tLYNString(), nullptr), 42);
  EXPECT_EQ(engine->runStorage(S("zlib://dir/bad.lyn"), tLYNString(), nullptr), 0);
  engine->ShutDownEngine();
  engine->Release();
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0].substr(0, 8), "E:zlib: ");
}

TEST(ZlibMediaRegistration, ProcessWideScheme) {
  EXPECT_TRUE(LYNRegisterZlibMedia());
  StorageMediaScheme *scheme = LYNGetStorageMediaManager().findScheme(S("zlib://"));
  ASSERT_NE(scheme, nullptr);
  StorageSchemeInfo info;
  scheme->getInfo(info);
  EXPECT_EQ(info.Description.ToUtf8(), "ZLib Deflate/Inflate Filter Scheme");
}

}  // namespace
