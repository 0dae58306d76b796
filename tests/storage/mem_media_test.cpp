// The memory scheme: open modes, shared file buffers, directories by key prefix, listings, its own
// operate codes, and text and binary storages through the engine's storage hooks.
#include "storage/mem_media.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "storage/storage_media.h"

namespace {

tLYNString S(const std::string &utf8) { return tLYNString::FromUtf8(utf8); }

std::string ReadAll(tLYNBinaryStream &stream) {
  std::string out;
  char buf[256];
  while (uint32_t n = stream.Read(buf, sizeof buf)) out.append(buf, n);
  return out;
}

// A manager of its own (it owns the engine's hooks while it lives) with a fresh memory store.
struct MemMedia : ::testing::Test {
  static void SetUpTestSuite() { LYNGetStorageMediaManager(); }  // older than every test manager

  MemMedia() {
    manager.registerScheme(&mem);
    manager.setCurrentLocation(S("mem://./"));
  }

  // Writes the bytes as a new file (or over an old one).
  void Put(const std::string &name, const std::string &bytes) {
    std::unique_ptr<tLYNBinaryStream> out(manager.open(S(name), 1));
    ASSERT_TRUE(out) << name;
    ASSERT_EQ(out->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
  }
  std::string Get(const std::string &name) {
    std::unique_ptr<tLYNBinaryStream> in(manager.open(S(name), 0));
    return in ? ReadAll(*in) : "(none)";
  }
  std::vector<std::string> List(const std::string &name) {
    std::vector<tLYNString> names;
    EXPECT_TRUE(manager.listNames(S(name), names)) << name;
    std::vector<std::string> out;
    for (const tLYNString &n : names) out.push_back(n.ToUtf8());
    return out;
  }

  StorageMediaManager manager;
  MemoryMediaScheme mem;
};

using Names = std::vector<std::string>;

TEST_F(MemMedia, OpenModes) {
  // Only write and append create a file.
  for (uint32_t mode : {0u, 3u, 7u}) EXPECT_EQ(manager.open(S("mem://./new.txt"), mode), nullptr) << mode;
  EXPECT_EQ(Get("new.txt"), "(none)");

  Put("mem://./a.txt", "hello");
  EXPECT_EQ(Get("a.txt"), "hello");
  {
    std::unique_ptr<tLYNBinaryStream> s(manager.open(S("a.txt"), 2));  // append: at the end
    EXPECT_EQ(s->Seek(0, 1), 5);
    s->Write(" world", 6);
  }
  EXPECT_EQ(Get("a.txt"), "hello world");
  {
    std::unique_ptr<tLYNBinaryStream> s(manager.open(S("a.txt"), 3));  // update: at the start, in place
    EXPECT_EQ(s->Seek(0, 1), 0);
    s->Write("J", 1);
    EXPECT_EQ(s->GetSize(), 11);
  }
  EXPECT_EQ(Get("a.txt"), "Jello world");
  {
    std::unique_ptr<tLYNBinaryStream> s(manager.open(S("b.txt"), 2));  // append creates
    s->Write("b", 1);
  }
  EXPECT_EQ(Get("b.txt"), "b");
  Put("a.txt", "x");  // write empties
  EXPECT_EQ(Get("a.txt"), "x");

  // Keys are case-sensitive.
  EXPECT_EQ(Get("A.TXT"), "(none)");
}

// Streams on one file share its data and its position; the data outlives them, and a stream keeps
// working after its file was deleted.
TEST_F(MemMedia, StreamsShareTheFile) {
  std::unique_ptr<tLYNBinaryStream> a(manager.open(S("f"), 1));
  std::unique_ptr<tLYNBinaryStream> b(manager.open(S("f"), 2));
  a->Write("abc", 3);
  EXPECT_EQ(b->Seek(0, 1), 3);
  b->Write("def", 3);
  EXPECT_EQ(a->GetSize(), 6);
  a.reset();
  b.reset();
  EXPECT_EQ(Get("f"), "abcdef");

  std::unique_ptr<tLYNBinaryStream> kept(manager.open(S("f"), 0));
  EXPECT_EQ(manager.operate(S("f"), LYN_SM_MEM_DELETE_FILE), 1);
  EXPECT_EQ(Get("f"), "(none)");
  kept->Write("!", 1);
  kept->Seek(0, 0);
  EXPECT_EQ(ReadAll(*kept), "!bcdef");
}

TEST_F(MemMedia, DirectoriesAndListings) {
  Put("a/b.txt", "12345");
  Put("a/B.txt", "");
  Put("a/sub/c.txt", "c");
  Put("ab", "not in a/");
  Put("mem://other/a/x", "another domain");

  EXPECT_EQ(List("a/"), (Names{"./", "B.txt", "b.txt"}));  // code-unit order
  EXPECT_EQ(List("a"), (Names{"./", "B.txt", "b.txt"}));
  EXPECT_EQ(List("a/sub/"), (Names{"./", "c.txt"}));
  EXPECT_EQ(List("mem://./"), (Names{"./", "ab"}));  // subdirectories are not listed
  EXPECT_EQ(List("mem://other/a/"), (Names{"./", "x"}));
  EXPECT_EQ(List("x/"), Names{});                // unknown directory: empty, not a failure
  EXPECT_EQ(List("ab/"), Names{});               // a file is no directory
  EXPECT_EQ(List("mem://empty/"), Names{"./"});  // the root is always there

  std::vector<StorageEntry> entries;
  ASSERT_TRUE(manager.listEntries(S("a/"), entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Name.ToUtf8(), ".");
  EXPECT_EQ(entries[0].Flags, uint32_t{LYN_SE_DIRECTORY});
  EXPECT_EQ(entries[2].Name.ToUtf8(), "b.txt");
  EXPECT_EQ(entries[2].Flags, 0u);
  EXPECT_EQ(entries[2].Size, 5u);
  EXPECT_EQ(entries[2].MTime, -1);
  EXPECT_EQ(entries[2].ATime, -1);
  EXPECT_EQ(entries[2].CTime, -1);
  entries.clear();
  ASSERT_TRUE(manager.listEntries(S("x/"), entries));
  EXPECT_TRUE(entries.empty());

  struct Case {
    const char *name;
    bool exists;
    const char *entryName;
    uint32_t flags;
    uint64_t size;
  } cases[] = {
      {"a/b.txt", true, "b.txt", 0, 5},
      {"a", true, "a", LYN_SE_DIRECTORY, 0},
      {"a/", true, "a", LYN_SE_DIRECTORY, 0},
      {"a/sub", true, "sub", LYN_SE_DIRECTORY, 0},
      {"mem://./", true, ".", LYN_SE_DIRECTORY, 0},
      {"ab", true, "ab", 0, 9},
      {"a/b", false, "", 0, 0},  // "a/b.txt" is not inside a/b/
      {"x", false, "", 0, 0},
  };
  for (const Case &c : cases) {
    StorageEntry entry;
    ASSERT_EQ(manager.getFileInfo(S(c.name), entry), c.exists) << c.name;
    if (!c.exists) continue;
    EXPECT_EQ(entry.Name.ToUtf8(), c.entryName) << c.name;
    EXPECT_EQ(entry.Flags, c.flags) << c.name;
    EXPECT_EQ(entry.Size, c.size) << c.name;
    EXPECT_EQ(entry.MTime, -1) << c.name;
  }

  uint64_t size = 0;
  EXPECT_TRUE(manager.getSize(S("a/b.txt"), size));
  EXPECT_EQ(size, 5u);
  EXPECT_FALSE(manager.getSize(S("a"), size));
  EXPECT_FALSE(manager.getSize(S("x"), size));
  tLYNString local;
  EXPECT_FALSE(manager.getLocalName(S("a/b.txt"), local));
}

TEST_F(MemMedia, OperateCodes) {
  for (const char *name : {"d/1", "d/2", "d/sub/3", "d2", "e"}) Put(name, "x");
  EXPECT_EQ(manager.operate(S("e"), LYN_SM_MEM_QUERY), 21);
  // The local:// codes for creating and deleting do nothing here.
  for (int32_t code : {1, 2, 3, 5, -1}) EXPECT_EQ(manager.operate(S("e"), code), 0) << code;
  EXPECT_EQ(Get("e"), "x");

  EXPECT_EQ(manager.operate(S("e"), LYN_SM_MEM_DELETE_FILE), 1);
  EXPECT_EQ(manager.operate(S("e"), LYN_SM_MEM_DELETE_FILE), 0);
  EXPECT_EQ(manager.operate(S("d"), LYN_SM_MEM_DELETE_FILE), 0);  // a directory is no file

  // The path is the prefix as given: "d/" takes the files directly inside d; "d" would also take d2.
  EXPECT_EQ(manager.operate(S("d/"), LYN_SM_MEM_DELETE_INSIDE), 2);
  EXPECT_EQ(List("d/"), Names{});
  EXPECT_EQ(Get("d/sub/3"), "x");
  EXPECT_EQ(manager.operate(S("d/"), LYN_SM_MEM_DELETE_INSIDE), 0);
  EXPECT_EQ(manager.operate(S("mem://./d"), LYN_SM_MEM_DELETE_INSIDE), 1);
  EXPECT_EQ(Get("d2"), "(none)");
}

TEST_F(MemMedia, TextAndBinaryThroughTheEngineHooks) {
  const tLYNStorageHooks &hooks = LYNStorageHooks();
  const tLYNString text = S("first line\r\nzweite Zeile\r\n");
  {
    std::unique_ptr<iLYNTextWriteStream> out(hooks.OpenTextWrite(S("mem://./t/notes.txt"), S("")));
    ASSERT_TRUE(out);
    out->Write(text);
    out->Write(S("end"));
  }
  std::unique_ptr<iLYNTextReadStream> in(hooks.OpenTextRead(S("t/notes.txt"), S("")));
  tLYNString read;
  EXPECT_EQ(in->Read(read, 0), text.Length() + 3);
  EXPECT_EQ(read, text + S("end"));

  {
    std::unique_ptr<tLYNBinaryStream> out(hooks.OpenBinaryWrite(S("mem://./bin")));
    EXPECT_EQ(out->Write("\0\1\2", 3), 3u);
  }
  std::unique_ptr<tLYNBinaryStream> bin(hooks.OpenBinaryRead(S("bin")));
  EXPECT_EQ(ReadAll(*bin), std::string("\0\1\2", 3));

  try {
    hooks.OpenTextRead(S("mem://./new.txt"), S(""));
    ADD_FAILURE() << "no error";
  } catch (const eLYNError &e) {
    EXPECT_EQ(e.GetMessage().ToUtf8(), "StoragesMedia: open failed: mem://./new.txt");
  }
}

TEST(MemMediaRegistration, ProcessWideScheme) {
  EXPECT_TRUE(LYNRegisterMemoryMedia());
  StorageMediaScheme *scheme = LYNGetStorageMediaManager().findScheme(S("mem://"));
  ASSERT_NE(scheme, nullptr);
  StorageSchemeInfo info;
  info.Flags = 99;
  scheme->getInfo(info);
  EXPECT_EQ(info.Flags, 0u);
  EXPECT_EQ(info.Description.ToUtf8(), "Memory Storage Scheme");
}

}  // namespace
