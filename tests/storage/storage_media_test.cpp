// Storage names, the storage media manager, redirect schemes, the file-system schemes and the
// engine's storage hooks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "storage/binary_file_stream.h"
#include "storage/local_media.h"
#include "storage/memory_stream.h"
#include "storage/storage_media.h"

namespace {

// Two overloads so that both string literals and names built with std::string (such as base +
// "a.txt") convert from UTF-8 without a cast at the call site.
tLYNString S(const char *utf8) { return tLYNString::FromUtf8(utf8); }
tLYNString S(const std::string &utf8) { return tLYNString::FromUtf8(utf8); }

// A null scheme yields "(none)" instead of being dereferenced, so a failed resolution shows up as
// a readable mismatch in the assertion message.
std::string SchemeName(StorageMediaScheme *scheme) {
  if (!scheme) return "(none)";
  StorageSchemeInfo info;
  scheme->getInfo(info);
  return info.Name.ToUtf8();
}

// Yields an empty string when getcwd fails. It supplies the expected local name of the
// drive-relative row "c:rel/x.txt", which resolves against the process directory.
std::string CurrentDirectory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

// A scheme that records the last call it received; open answers a memory stream or throws.
class RecordingScheme : public StorageMediaScheme {
 public:
  explicit RecordingScheme(const tLYNChar *name) : Name_(name) {}
  void getInfo(StorageSchemeInfo &info) override { info.Name = Name_; }
  // The call is recorded before the throw check, so a failing open still leaves its domain and
  // path in last. When it does not throw, it returns a new memory stream over a copy of contents,
  // which the caller must delete.
  tLYNBinaryStream *open(const tLYNString &domain, const tLYNString &path, uint32_t) override {
    record(domain, path);
    if (throwOnOpen) RaiseError(u"target failed");
    return new BinaryMemoryStream(contents);
  }
  bool getFileInfo(const tLYNString &domain, const tLYNString &path, StorageEntry &) override { return record(domain, path); }
  bool listNames(const tLYNString &domain, const tLYNString &path, std::vector<tLYNString> &) override {
    return record(domain, path);
  }
  bool reservedOperation(const tLYNString &, const tLYNString &, intptr_t, intptr_t) override { return false; }
  bool getLocalName(const tLYNString &domain, const tLYNString &path, tLYNString &) override { return record(domain, path); }
  // Answers 7 because record always yields true. A test can then tell that a call reached this
  // scheme rather than a redirect scheme answering 0 itself.
  int32_t operate(const tLYNString &domain, const tLYNString &path, int32_t) override { return record(domain, path) ? 7 : 0; }
  bool getSize(const tLYNString &domain, const tLYNString &path, uint64_t &) override { return record(domain, path); }
  bool listEntries(const tLYNString &domain, const tLYNString &path, std::vector<StorageEntry> &) override {
    return record(domain, path);
  }

  std::string last;  // "domain|path" of the last call
  bool throwOnOpen = false;
  std::string contents = "fake";

 private:
  // Stores the domain and path as "domain|path" exactly as received, with case kept, so tests can
  // check what the manager forwarded.
  bool record(const tLYNString &domain, const tLYNString &path) {
    last = domain.ToUtf8() + "|" + path.ToUtf8();
    return true;
  }
  // Only the pointer is kept; every test passes a string literal, which outlives the scheme.
  const tLYNChar *Name_;
};

// Forwards to the scheme named by its target text, with "/fwd" in front of the path.
class ForwardScheme : public RedirectMediaScheme {
 public:
  // The target is named only by the text that redirect returns. In the redirect test this scheme
  // is built before its target is registered and still reaches it.
  ForwardScheme(const tLYNChar *name, const tLYNChar *target, StorageMediaManager &m)
      : RedirectMediaScheme(nullptr, m), Name_(name), TargetText_(target) {}
  void getInfo(StorageSchemeInfo &info) override { info.Name = Name_; }
  bool redirect(tLYNString &, tLYNString &path, tLYNString &targetName) override {
    path = u"/fwd" + path;
    targetName = TargetText_;
    return true;
  }

 private:
  const tLYNChar *Name_;
  const tLYNChar *TargetText_;
};

// A manager of its own (it owns the engine's hooks while it lives) with the file-system schemes.
struct MediaTest : ::testing::Test {
  // Creating the process-wide manager first makes every fixture manager the newer one. Installing
  // the local file opener lets local names open real files.
  static void SetUpTestSuite() {
    LYNGetStorageMediaManager();  // the process-wide manager is older than every test manager
    LYNInstallLocalFileOpener(&LYNOpenLocalFileStream);
  }

  // local is registered before the two redirect schemes are constructed.
  // DriveNamesNeedTheDriveScheme shows that a FileMediaScheme constructed before local is
  // registered never resolves file names.
  MediaTest() {
    manager.registerScheme(&local);
    file = std::make_unique<FileMediaScheme>(manager);
    drives = std::make_unique<WinDrvMediaScheme>(manager);
    manager.registerScheme(file.get());
    manager.registerScheme(drives.get());
  }

  // Failure comes back as "(none)", so table rows can expect a missing local name as an ordinary
  // string.
  std::string LocalName(const std::string &name) {
    tLYNString out;
    return manager.getLocalName(S(name), out) ? out.ToUtf8() : "(none)";
  }

  StorageMediaManager manager;
  // Uses '/' as its delimiter, as the expected local names such as "./data/x.txt" show.
  LocalMediaScheme local{u'/'};
  std::unique_ptr<FileMediaScheme> file;
  std::unique_ptr<WinDrvMediaScheme> drives;
};

// ---- name grammar ----

TEST(StorageNames, Canonicalisation) {
  // The rules, traced through the rows. "..." climbs two levels and "...." climbs three:
  // "/a/b/c/.../d" pops b and c, giving "/a/d". Climbing above the root is clamped ("/../x" gives
  // "/x"), though "/a/b/c/../../../.." collapses to the empty string. A trailing delimiter
  // survives ("/a/b/"), but a trailing "." does not. Backslashes become '/', repeated delimiters
  // merge, and segments that merely contain dots stay as they are.
  struct Case {
    const char *path, *canonical;
  } cases[] = {
      {"/a/./b", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a//b", "/a/b"},
      {"/../x", "/x"},
      {"/a/b/..", "/a"},
      {"/a/b/c/.../d", "/a/d"},
      {"\\a\\b\\..\\c", "/a/c"},
      {"/a/b/", "/a/b/"},
      {"/a/.", "/a"},
      {"/a/b/c/../../../..", ""},
      {"/a/../../../b", "/b"},
      {"/a..b/.c/..d./...x", "/a..b/.c/..d./...x"},
      {"/a/b/c/d/..../e", "/a/e"},
      {"//a///b//", "/a/b/"},
      {"../x", "../x"},  // the first segment of the text is ordinary
  };
  // The input text is streamed after each failure, so a broken row names itself.
  for (const Case &c : cases)
    EXPECT_EQ(LYNCanonicalizeStoragePath(S(c.path).View()).ToUtf8(), c.canonical) << c.path;
}

TEST(StorageNames, Splitting) {
  struct Case {
    const char *name;
    bool splits;
    const char *scheme, *domain, *path;
  } cases[] = {
      {"local://./a/../b", true, "local://", ".", "/b"},
      {"LOCAL://Dom/A", true, "LOCAL://", "Dom", "/A"},
      {"mem://x\\y\\z", true, "mem://", "x", "/y/z"},
      {"local:///tmp/a", true, "local://", "", "/tmp/a"},
      {"://d/p", true, "://", "d", "/p"},
      {"local://abc", false, "", "", ""},
      {"c:\\temp\\a.txt", false, "", "", ""},
      {"c:/temp/a.txt", false, "", "", ""},
      {"x1://d/p", false, "", "", ""},
      {"dir/local://./a", false, "", "", ""},
      {"plain.txt", false, "", "", ""},
  };
  for (const Case &c : cases) {
    tLYNString scheme, domain, path;
    // ASSERT so that a row that splits unexpectedly stops before its outputs are compared.
    ASSERT_EQ(LYNSplitStorageName(S(c.name), scheme, domain, path), c.splits) << c.name;
    if (!c.splits) continue;
    EXPECT_EQ(scheme.ToUtf8(), c.scheme) << c.name;
    EXPECT_EQ(domain.ToUtf8(), c.domain) << c.name;
    EXPECT_EQ(path.ToUtf8(), c.path) << c.name;
  }
}

// ---- resolution ----

TEST_F(MediaTest, ResolutionAgainstTheCurrentLocation) {
  // The domain "." makes the local names relative to the process directory, e.g. "./data/x.txt".
  ASSERT_TRUE(manager.setCurrentLocation(S("local://./")));
  std::string cwd = CurrentDirectory();
  struct Case {
    std::string name, scheme, domain, path, local;
  } cases[] = {
      {"data/x.txt", "local://", ".", "/data/x.txt", "./data/x.txt"},
      {"../x.txt", "local://", ".", "/x.txt", "./x.txt"},
      {"LOCAL://./a", "local://", ".", "/a", "./a"},
      {"Local://./Dir/A.TXT", "local://", ".", "/Dir/A.TXT", "./Dir/A.TXT"},
      {"unknown://x/y", "local://", ".", "/unknown:/x/y", "./unknown:/x/y"},
      {"local://abc", "local://", ".", "/local:/abc", "./local:/abc"},
      {"local:///tmp/a.txt", "local://", "", "/tmp/a.txt", "/tmp/a.txt"},
      {"/tmp/sub/../a.txt", "local://", "", "/tmp/a.txt", "/tmp/a.txt"},
      {"c:\\temp\\a.txt", "windrv://", "c", "\\temp\\a.txt", "/temp/a.txt"},
      {"c:/tmp/x", "windrv://", "c", "/tmp/x", "/tmp/x"},
      {"C:\\dir\\..\\a.txt", "windrv://", "C", "\\dir\\..\\a.txt", "/a.txt"},
      {"d:\\..\\..", "windrv://", "d", "\\..\\..", "/"},
      {"c:rel/x.txt", "windrv://", "c", "rel/x.txt", cwd + "/rel/x.txt"},
      {"file:///tmp/a.txt", "file://", "", "/tmp/a.txt", "/tmp/a.txt"},
      {"file://./c/dir/a.txt", "file://", ".", "/c/dir/a.txt", "/dir/a.txt"},
      {"file://./c", "file://", ".", "/c", "(none)"},
      {"file://host/dir/a.txt", "file://", "host", "/dir/a.txt", "(none)"},
  };
  // Each row checks both resolve and getLocalName, because a name can resolve yet have no local
  // form.
  for (const Case &c : cases) {
    StorageLocation at;
    ASSERT_TRUE(manager.resolve(S(c.name), at)) << c.name;
    EXPECT_EQ(SchemeName(at.Scheme), c.scheme) << c.name;
    EXPECT_EQ(at.Domain.ToUtf8(), c.domain) << c.name;
    EXPECT_EQ(at.Path.ToUtf8(), c.path) << c.name;
    EXPECT_EQ(LocalName(c.name), c.local) << c.name;
  }
}

TEST_F(MediaTest, CurrentLocation) {
  // The outputs start as "x" so the test can see that a failed getCurrentLocation clears them.
  tLYNString scheme = S("x"), domain = S("x"), path = S("x");
  EXPECT_FALSE(manager.getCurrentLocation(scheme, domain, path));
  EXPECT_TRUE(scheme.IsEmpty() && domain.IsEmpty() && path.IsEmpty());

  // Without a current location relative names do not resolve; scheme, drive and absolute names do.
  StorageLocation at;
  EXPECT_FALSE(manager.resolve(S("data/x.txt"), at));
  EXPECT_FALSE(manager.resolve(S("unknown://x/y"), at));
  EXPECT_FALSE(manager.resolve(S(""), at));
  EXPECT_TRUE(manager.resolve(S("local://./x"), at));
  EXPECT_TRUE(manager.resolve(S("c:\\x"), at));
  EXPECT_TRUE(manager.resolve(S("/x"), at));

  // Only names with a registered scheme are accepted; a refused name changes nothing.
  for (const char *refused : {"data/", "c:\\dir\\", "/tmp/", "unknown://./", "local://abc", ""})
    EXPECT_FALSE(manager.setCurrentLocation(S(refused))) << refused;
  // The refused names above left no current location behind.
  EXPECT_FALSE(manager.getCurrentLocation(scheme, domain, path));

  // The stored path is canonical and gains a trailing delimiter: "/base/./sub" becomes
  // "/base/sub/". "../x.txt" then resolves from that directory to "/base/x.txt".
  ASSERT_TRUE(manager.setCurrentLocation(S("LOCAL://./base/./sub")));
  ASSERT_TRUE(manager.getCurrentLocation(scheme, domain, path));
  EXPECT_EQ(scheme.ToUtf8(), "local://");
  EXPECT_EQ(domain.ToUtf8(), ".");
  EXPECT_EQ(path.ToUtf8(), "/base/sub/");
  EXPECT_EQ(LocalName("../x.txt"), "./base/x.txt");

  // A refused name after a successful one keeps the earlier location.
  EXPECT_FALSE(manager.setCurrentLocation(S("unknown://./")));
  ASSERT_TRUE(manager.getCurrentLocation(scheme, domain, path));
  EXPECT_EQ(path.ToUtf8(), "/base/sub/");
}

TEST_F(MediaTest, DriveNamesNeedTheDriveScheme) {
  // This manager has no windrv scheme, so drive names do not resolve and operate answers 0 as its
  // failure value. Relative names still reach the plain local scheme.
  StorageMediaManager bare;
  // A redirect scheme built before its target is registered never finds it.
  FileMediaScheme early(bare);
  LocalMediaScheme plain;  // delimiter 0: the system's own
  bare.registerScheme(&plain);
  bare.registerScheme(&early);
  ASSERT_TRUE(bare.setCurrentLocation(S("local://./")));
  StorageLocation at;
  EXPECT_FALSE(bare.resolve(S("c:\\a.txt"), at));
  EXPECT_EQ(bare.operate(S("c:\\a.txt"), LYN_SM_QUERY), 0);
  tLYNString out;
  // early was constructed before plain was registered, so even an absolute file name gets no local
  // name.
  EXPECT_FALSE(bare.getLocalName(S("file:///tmp/a"), out));
  ASSERT_TRUE(bare.getLocalName(S("a/b"), out));
  EXPECT_EQ(out.ToUtf8(), "./a/b");
}

TEST_F(MediaTest, SchemeRegistrationIgnoresCase) {
  // The two names differ only in case. Registering the second replaces the first, and
  // registerScheme still returns true.
  RecordingScheme first(u"Fake://"), second(u"fake://");
  EXPECT_TRUE(manager.registerScheme(&first));
  EXPECT_EQ(manager.findScheme(S("fake://")), &first);
  EXPECT_TRUE(manager.registerScheme(&second));
  EXPECT_EQ(manager.findScheme(S("fake://")), &second);
  EXPECT_EQ(manager.findScheme(S("Fake://")), nullptr);  // lookups take lower-case names
  // The scheme part is matched without regard to case, while the domain reaches the scheme with
  // its case kept ("Dom").
  EXPECT_EQ(manager.operate(S("FAKE://Dom/Path"), LYN_SM_QUERY), 7);
  EXPECT_EQ(second.last, "Dom|/Path");
}

// ---- redirect schemes ----

TEST_F(MediaTest, RedirectForwardsToTheNamedTarget) {
  RecordingScheme target(u"fake://");
  ForwardScheme via(u"via://", u"FAKE://", manager);
  manager.registerScheme(&target);
  manager.registerScheme(&via);

  std::unique_ptr<tLYNBinaryStream> stream(manager.open(S("via://d/a/b"), 0));
  EXPECT_TRUE(stream);
  EXPECT_EQ(target.last, "d|/fwd/a/b");
  StorageEntry entry;
  EXPECT_TRUE(manager.getFileInfo(S("via://e/f"), entry));
  EXPECT_EQ(target.last, "e|/fwd/f");
  std::vector<tLYNString> names;
  EXPECT_TRUE(manager.listNames(S("via://e/dir"), names));
  // listNames hands the target the directory path with a trailing delimiter added.
  EXPECT_EQ(target.last, "e|/fwd/dir/");
  // operate is answered by the redirect scheme itself.
  target.last.clear();
  EXPECT_EQ(manager.operate(S("via://d/a"), LYN_SM_QUERY), 0);
  EXPECT_EQ(target.last, "");

  // A failing target leaves the scheme usable.
  target.throwOnOpen = true;
  // The exception passes through the manager to the caller; the next open shows the scheme still
  // works afterwards.
  EXPECT_THROW(manager.open(S("via://d/x"), 0), eLYNError);
  target.throwOnOpen = false;
  stream.reset(manager.open(S("via://d/y"), 0));
  EXPECT_TRUE(stream);
  EXPECT_EQ(target.last, "d|/fwd/y");

  // An unregistered target fails.
  ForwardScheme nowhere(u"nowhere://", u"missing://", manager);
  manager.registerScheme(&nowhere);
  // A missing target yields nullptr rather than an exception.
  EXPECT_EQ(manager.open(S("nowhere://d/a"), 0), nullptr);
  uint64_t size = 0;
  EXPECT_FALSE(manager.getSize(S("nowhere://d/a"), size));
}

TEST_F(MediaTest, RedirectLoopsStop) {
  // Each hop adds "/fwd" to the path, so without a stop the forwarding would never end. The test
  // expects plain failure from open, getFileInfo and listEntries instead of a hang.
  ForwardScheme self(u"loop://", u"loop://", manager);
  ForwardScheme ping(u"ping://", u"pong://", manager), pong(u"pong://", u"ping://", manager);
  for (StorageMediaScheme *s : std::initializer_list<StorageMediaScheme *>{&self, &ping, &pong})
    manager.registerScheme(s);
  for (const char *name : {"loop://./a", "ping://./a"}) {
    EXPECT_EQ(manager.open(S(name), 0), nullptr) << name;
    StorageEntry entry;
    EXPECT_FALSE(manager.getFileInfo(S(name), entry)) << name;
    std::vector<StorageEntry> entries;
    EXPECT_FALSE(manager.listEntries(S(name), entries)) << name;
  }
}

// ---- local files ----

struct LocalFilesTest : MediaTest {
  LocalFilesTest() {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array. base has an
    // empty domain and ends in '/', so relative names resolve inside dir.
    char pattern[] = "/tmp/lyn-storage-XXXXXX";
    dir = mkdtemp(pattern);
    base = "local://" + dir + "/";
    EXPECT_TRUE(manager.setCurrentLocation(S(base)));
  }
  ~LocalFilesTest() override {
    // The error_code overloads keep cleanup from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::permissions(dir + "/ro.txt", std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir, ignored);
  }
  void WriteFile(const std::string &name, const std::string &bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string &name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Sorted because listing order is not fixed. A failed listing becomes the single name "(failed)"
  // so it compares in the same expectation.
  std::vector<std::string> Names(const std::string &name) {
    std::vector<tLYNString> names;
    std::vector<std::string> out;
    if (!manager.listNames(S(name), names)) return {"(failed)"};
    for (const tLYNString &n : names) out.push_back(n.ToUtf8());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dir, base;
};

TEST_F(LocalFilesTest, FileOperations) {
  // The query result is compared as a whole; an unknown operation code answers 0.
  EXPECT_EQ(manager.operate(S("x"), LYN_SM_QUERY), 31);
  EXPECT_EQ(manager.operate(S("x"), 99), 0);

  // Operations answer 1 on success and -1 on failure: an existing directory, a missing parent, a
  // non-empty directory, deleting a directory, or deleting a missing file.
  EXPECT_EQ(manager.operate(S("sub"), LYN_SM_CREATE_DIRECTORY), 1);
  EXPECT_EQ(manager.operate(S("sub"), LYN_SM_CREATE_DIRECTORY), -1);
  EXPECT_EQ(manager.operate(S("sub/new.txt"), LYN_SM_CREATE_FILE), 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/sub/new.txt"));
  EXPECT_EQ(manager.operate(S("none/new.txt"), LYN_SM_CREATE_FILE), -1);

  // Creating an existing file keeps its contents.
  WriteFile("kept.txt", "12345");
  EXPECT_EQ(manager.operate(S("kept.txt"), LYN_SM_CREATE_FILE), 1);
  EXPECT_EQ(ReadFile("kept.txt"), "12345");

  EXPECT_EQ(manager.operate(S("sub"), LYN_SM_REMOVE_DIRECTORY), -1);  // not empty
  EXPECT_EQ(manager.operate(S("sub"), LYN_SM_DELETE_FILE), -1);       // a directory
  EXPECT_EQ(manager.operate(S("sub/new.txt"), LYN_SM_DELETE_FILE), 1);
  EXPECT_EQ(manager.operate(S("sub/new.txt"), LYN_SM_DELETE_FILE), -1);
  EXPECT_EQ(manager.operate(S("sub"), LYN_SM_REMOVE_DIRECTORY), 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/sub"));
}

TEST_F(LocalFilesTest, InfoAndSize) {
  WriteFile("a.txt", "hello");
  std::filesystem::create_directory(dir + "/sub");
  // Access time is 1500000000.999999999 s and write time 1600000000.123456789 s. The entry reports
  // milliseconds truncated, not rounded: 1500000000999 rather than 1500000001000.
  const timespec times[2] = {{1500000000, 999999999}, {1600000000, 123456789}};  // access, write
  ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/a.txt").c_str(), times, 0), 0);

  StorageEntry entry;
  ASSERT_TRUE(manager.getFileInfo(S("a.txt"), entry));
  EXPECT_EQ(entry.Name.ToUtf8(), "a.txt");
  // Flags are compared exactly, so a plain file carries no bit at all.
  EXPECT_EQ(entry.Flags, 0u);
  EXPECT_EQ(entry.Size, 5u);
  EXPECT_EQ(entry.MTime, 1600000000123);
  EXPECT_EQ(entry.ATime, 1500000000999);
  EXPECT_GT(entry.CTime, 0);
  uint64_t size = 0;
  EXPECT_TRUE(manager.getSize(S("a.txt"), size));
  EXPECT_EQ(size, 5u);

  // The same file under every name form.
  for (const std::string &name : {base + "a.txt", dir + "/a.txt", "file://" + dir + "/a.txt",
                                  "file://./c" + dir + "/a.txt", "c:" + dir + "/a.txt", "C:" + dir + "\\sub\\..\\a.txt"}) {
    // Reset so that a getSize that fails without writing cannot pass on the previous 5.
    size = 0;
    EXPECT_TRUE(manager.getSize(S(name), size)) << name;
    EXPECT_EQ(size, 5u) << name;
  }

  ASSERT_TRUE(manager.getFileInfo(S("sub"), entry));
  EXPECT_EQ(entry.Name.ToUtf8(), "sub");
  EXPECT_EQ(entry.Flags, uint32_t{LYN_SE_DIRECTORY});
  EXPECT_EQ(entry.Size, 0u);
  // A directory has an entry with size 0, yet getSize refuses it.
  EXPECT_FALSE(manager.getSize(S("sub"), size));
  // Names are looked up exactly as given: with a delimiter at the end they name no file.
  for (const char *name : {"sub/", "a.txt/", "sub\\"}) EXPECT_FALSE(manager.getFileInfo(S(name), entry)) << name;

  WriteFile("ro.txt", "");
  WriteFile(".hidden", "");
  // Mode 0444 alone gives the read-only flag; the leading dot of ".hidden" alone gives the hidden
  // flag.
  chmod((dir + "/ro.txt").c_str(), 0444);
  ASSERT_TRUE(manager.getFileInfo(S("ro.txt"), entry));
  EXPECT_EQ(entry.Flags, uint32_t{LYN_SE_READONLY});
  ASSERT_TRUE(manager.getFileInfo(S(".hidden"), entry));
  EXPECT_EQ(entry.Flags, uint32_t{LYN_SE_HIDDEN});

  EXPECT_FALSE(manager.getFileInfo(S("missing.txt"), entry));
  EXPECT_FALSE(manager.getSize(S("missing.txt"), size));
}

TEST_F(LocalFilesTest, Listing) {
  WriteFile("a.txt", "abc");
  WriteFile(".hidden", "");
  std::filesystem::create_directory(dir + "/sub");
  // Names include "./" and "../", and directories carry a trailing '/'. The empty name, ".", base
  // and "sub/../" all name dir itself.
  std::vector<std::string> expected = {"../", "./", ".hidden", "a.txt", "sub/"};
  EXPECT_EQ(Names(""), expected);
  EXPECT_EQ(Names("."), expected);
  EXPECT_EQ(Names(base), expected);
  EXPECT_EQ(Names("sub/../"), expected);
  EXPECT_EQ(Names("sub"), (std::vector<std::string>{"../", "./"}));
  EXPECT_EQ(Names("missing"), std::vector<std::string>{"(failed)"});
  // Listing a regular file fails just as listing a missing name does.
  EXPECT_EQ(Names("a.txt"), std::vector<std::string>{"(failed)"});

  std::vector<StorageEntry> entries;
  ASSERT_TRUE(manager.listEntries(S(base), entries));
  ASSERT_EQ(entries.size(), 5u);
  for (const StorageEntry &e : entries) {
    std::string name = e.Name.ToUtf8();
    uint32_t flags = 0;
    // Entries carry no trailing delimiter; the directory state is in Flags instead.
    if (name == "." || name == ".." || name == "sub") flags = LYN_SE_DIRECTORY;
    if (name == ".hidden") flags = LYN_SE_HIDDEN;
    EXPECT_EQ(e.Flags, flags) << name;
    EXPECT_EQ(e.Size, name == "a.txt" ? 3u : 0u) << name;
    EXPECT_GT(e.MTime, 0) << name;
  }
  EXPECT_FALSE(manager.listEntries(S("missing/"), entries));
}

// ---- engine hooks ----

TEST_F(LocalFilesTest, HooksOpenStreamsByStorageName) {
  // The fixture's manager is the newest, so the hooks resolve relative names against base.
  const tLYNStorageHooks &hooks = LYNStorageHooks();
  const tLYNString text = S("first line\r\nsecond line");
  {
    // The writer stores "\r\n" unchanged. The second argument differs between this write and the
    // next ("ignored", then "a"), yet both produce the same bytes.
    std::unique_ptr<iLYNTextWriteStream> out(hooks.OpenTextWrite(S("notes.txt"), S("ignored")));
    ASSERT_TRUE(out);
    out->Write(text);
  }
  EXPECT_EQ(ReadFile("notes.txt"), "first line\r\nsecond line");
  {
    // Writing truncates.
    std::unique_ptr<iLYNTextWriteStream> out(hooks.OpenTextWrite(S(dir + "/notes.txt"), S("a")));
    out->Write(text);
  }
  std::unique_ptr<iLYNTextReadStream> in(hooks.OpenTextRead(S("file://" + dir + "/notes.txt"), S("")));
  ASSERT_TRUE(in);
  tLYNString read;
  // A count of 0 reads to the end, and the result is the number of characters read.
  EXPECT_EQ(in->Read(read, 0), text.Length());
  EXPECT_EQ(read, text);

  {
    std::unique_ptr<tLYNBinaryStream> out(hooks.OpenBinaryWrite(S("data.bin")));
    ASSERT_TRUE(out);
    // Write takes an explicit byte count, so the NUL bytes are stored like any other.
    EXPECT_EQ(out->Write("\0\1\2", 3), 3u);
  }
  std::unique_ptr<tLYNBinaryStream> bin(hooks.OpenBinaryRead(S("c:" + dir + "/data.bin")));
  ASSERT_TRUE(bin);
  char bytes[4] = {};
  // Asking for 4 bytes returns 3: a short read at the end of the file.
  EXPECT_EQ(bin->Read(bytes, 4), 3u);
  EXPECT_EQ(std::string(bytes, 3), std::string("\0\1\2", 3));
}

TEST_F(LocalFilesTest, HooksRaiseWhenTheStorageDoesNotOpen) {
  const tLYNStorageHooks &hooks = LYNStorageHooks();
  auto message = [](auto open) -> std::string {
    try {
      open();
    } catch (const eLYNError &e) {
      return e.GetMessage().ToUtf8();
    }
    return "(no error)";
  };
  // The message carries the name exactly as given, not its resolved form.
  EXPECT_EQ(message([&] { hooks.OpenBinaryRead(S("missing.bin")); }), "StoragesMedia: open failed: missing.bin");
  EXPECT_EQ(message([&] { hooks.OpenTextRead(S("missing.txt"), S("")); }), "StoragesMedia: open failed: missing.txt");
  EXPECT_EQ(message([&] { hooks.OpenBinaryWrite(S("none/x.bin")); }), "StoragesMedia: open failed: none/x.bin");
  EXPECT_EQ(message([&] { hooks.OpenTextWrite(S("none/x.txt"), S("")); }), "StoragesMedia: open failed: none/x.txt");
  EXPECT_EQ(message([&] { hooks.OpenBinaryRead(S("file://host/x")); }), "StoragesMedia: open failed: file://host/x");
}

TEST_F(MediaTest, HooksFollowTheNewestManager) {
  const tLYNStorageHooks &hooks = LYNStorageHooks();
  // Unresolved names fail through the hooks.
  EXPECT_THROW(hooks.OpenBinaryRead(S("unknown://x/y")), eLYNError);
  {
    StorageMediaManager inner;
    RecordingScheme fake(u"fake://");
    inner.registerScheme(&fake);
    ASSERT_TRUE(inner.setCurrentLocation(S("fake://dom/")));
    std::unique_ptr<iLYNTextReadStream> in(hooks.OpenTextRead(S("unknown://x/y"), S("")));
    tLYNString read;
    in->Read(read, 0);
    EXPECT_EQ(read.ToUtf8(), "fake");
    EXPECT_EQ(fake.last, "dom|/unknown:/x/y");
  }
  // Once inner is destroyed, the hooks return to the fixture's manager, which has no current
  // location, so the name fails to resolve again.
  EXPECT_THROW(hooks.OpenBinaryRead(S("unknown://x/y")), eLYNError);
}

// These hooks are used only as distinct addresses to compare against.
tLYNBinaryStream *ForeignBinaryHook(const tLYNString &) { return nullptr; }
iLYNTextReadStream *ForeignTextReadHook(const tLYNString &, const tLYNString &) { return nullptr; }
iLYNTextWriteStream *ForeignTextWriteHook(const tLYNString &, const tLYNString &) { return nullptr; }

TEST(StorageHooks, SavedAndRestored) {
  LYNGetStorageMediaManager();
  tLYNStorageHooks &hooks = LYNStorageHooks();
  // Copied so that later tests get the real hooks back.
  const tLYNStorageHooks original = hooks;
  hooks = tLYNStorageHooks{&ForeignBinaryHook, &ForeignBinaryHook, &ForeignTextReadHook, &ForeignTextWriteHook};
  {
    StorageMediaManager manager;
    // Constructing a manager replaces all four hooks. At destruction it restores the saved ones
    // except a hook that was changed in the meantime.
    EXPECT_NE(hooks.OpenBinaryRead, &ForeignBinaryHook);
    EXPECT_NE(hooks.OpenBinaryWrite, &ForeignBinaryHook);
    EXPECT_NE(hooks.OpenTextRead, &ForeignTextReadHook);
    EXPECT_NE(hooks.OpenTextWrite, &ForeignTextWriteHook);
    hooks.OpenBinaryWrite = nullptr;  // replaced by someone else: left alone at destruction
  }
  EXPECT_EQ(hooks.OpenBinaryRead, &ForeignBinaryHook);
  EXPECT_EQ(hooks.OpenBinaryWrite, nullptr);
  EXPECT_EQ(hooks.OpenTextRead, &ForeignTextReadHook);
  EXPECT_EQ(hooks.OpenTextWrite, &ForeignTextWriteHook);
  hooks = original;
}

// ---- process-wide registration ----

TEST(StorageRegistration, ProcessWideSchemes) {
  // Each registration returns true here, and findScheme then yields a scheme whose name equals the
  // lower-case lookup name.
  EXPECT_TRUE(LYNRegisterLocalMedia());
  EXPECT_TRUE(LYNRegisterFileMedia());
  EXPECT_TRUE(LYNRegisterWinDrvMedia());
  StorageMediaManager &manager = LYNGetStorageMediaManager();
  for (const char *name : {"local://", "file://", "windrv://"})
    EXPECT_EQ(SchemeName(manager.findScheme(S(name))), name);

  // The opener is installed once.
  LYNInstallLocalFileOpener(&LYNOpenLocalFileStream);
  EXPECT_EQ(LYNGetLocalFileOpener(), &LYNOpenLocalFileStream);
  EXPECT_FALSE(LYNInstallLocalFileOpener(&LYNOpenLocalFileStream));

  tLYNString local;
  // The process-wide schemes map a drive name, and the file form with a drive segment, to the same
  // local path.
  ASSERT_TRUE(manager.getLocalName(S("c:\\tmp\\x.txt"), local));
  EXPECT_EQ(local.ToUtf8(), "/tmp/x.txt");
  ASSERT_TRUE(manager.getLocalName(S("file://./d/tmp/x.txt"), local));
  EXPECT_EQ(local.ToUtf8(), "/tmp/x.txt");
}

}  // namespace
