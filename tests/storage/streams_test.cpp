// Binary streams (local files, memory) and text over them: open modes, safe replacement of written
// files, code-page conversion in chunks, and the standard stream buffer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "platform/codepage.h"
#include "storage/binary_file_stream.h"
#include "storage/memory_stream.h"
#include "storage/text_stream.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path &p, const std::string &bytes) { std::ofstream(p, std::ios::binary) << bytes; }

mode_t Permissions(const fs::path &p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Names in a directory, so that a test can see that no temporary file was left behind.
std::vector<std::string> Names(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<tLYNBinaryStream> Open(const fs::path &p, uint32_t mode) {
  return std::unique_ptr<tLYNBinaryStream>(LYNOpenLocalFileStream(p.string(), mode));
}

// Runs `body` in a child process and answers its exit status (or 128 + signal).
template <class F>
int InChild(F body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class StreamFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "lyn2-streams-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    Dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Dir, ec);
  }
  fs::path Dir;
};

// Selects the process code page for one test.
class tCodePageGuard {
 public:
  explicit tCodePageGuard(const char *codepage) {
    if (const char *v = std::getenv("LYN2_CODEPAGE")) Saved_ = v;
    ::setenv("LYN2_CODEPAGE", codepage, 1);
    LYNResetProcessCodePage();
  }
  ~tCodePageGuard() {
    if (Saved_)
      ::setenv("LYN2_CODEPAGE", Saved_->c_str(), 1);
    else
      ::unsetenv("LYN2_CODEPAGE");
    LYNResetProcessCodePage();
  }

 private:
  std::optional<std::string> Saved_;
};

// ---- Local file streams ----

TEST_F(StreamFiles, OpenModes) {
  struct Case {
    const char *what;
    uint32_t mode;
    std::optional<std::string> initial;  // nullopt: the file does not exist
    bool opens;
    int64_t position;  // position right after opening
    uint32_t written;  // what Write("XY") answers
    std::optional<std::string> final;
  } cases[] = {
      {"read", 0, "abc", true, 0, 0, "abc"},
      {"read missing", 0, std::nullopt, false, 0, 0, std::nullopt},
      {"write", 1, "abc", true, 0, 2, "XY"},
      {"write missing", 1, std::nullopt, true, 0, 2, "XY"},
      {"append", 2, "abc", true, 3, 2, "abcXY"},
      {"append missing", 2, std::nullopt, true, 0, 2, "XY"},
      {"update", 3, "abcd", true, 0, 2, "XYcd"},
      {"update missing", 3, std::nullopt, false, 0, 0, std::nullopt},
      {"other low bits read", 0x17, "abc", true, 0, 0, "abc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::path p = Dir / "f.txt";
    fs::remove(p);
    if (c.initial) WriteFile(p, *c.initial);
    auto s = Open(p, c.mode);
    ASSERT_EQ(s != nullptr, c.opens);
    if (s) {
      EXPECT_EQ(s->Seek(0, 1), c.position);
      EXPECT_EQ(s->Write("XY", 2), c.written);
      s.reset();
    }
    EXPECT_EQ(fs::exists(p) ? std::optional<std::string>(ReadFile(p)) : std::nullopt, c.final);
    EXPECT_EQ(Names(Dir), c.final ? std::vector<std::string>{"f.txt"} : std::vector<std::string>{});
  }
}

TEST_F(StreamFiles, DirectoriesAndBadNamesDoNotOpen) {
  fs::create_directory(Dir / "sub");
  for (uint32_t mode : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(Open(Dir / "sub", mode), nullptr);
    EXPECT_EQ(Open(Dir / "missing" / "f.txt", mode), nullptr);
    EXPECT_EQ(LYNOpenLocalFileStream("", mode), nullptr);
  }
  EXPECT_EQ(Open(Dir / "sub/", 1), nullptr);
  EXPECT_EQ(Names(Dir / "sub"), std::vector<std::string>{});
}

TEST_F(StreamFiles, SeekReadSizeAndCut) {
  WriteFile(Dir / "f.bin", "0123456789");
  auto s = Open(Dir / "f.bin", 3);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetSize(), 10);
  EXPECT_EQ(s->Seek(0, 2), 10);
  EXPECT_EQ(s->Seek(-3, 1), 7);
  EXPECT_EQ(s->Seek(4, 9), 4);   // an unknown origin counts from the start
  EXPECT_EQ(s->Seek(-1, 0), 0);  // refused
  s->Seek(8, 0);
  char buf[8] = {};
  EXPECT_EQ(s->Read(buf, sizeof buf), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  s->Seek(4, 0);
  EXPECT_TRUE(s->SetEndOfFile());
  EXPECT_EQ(s->GetSize(), 4);
  s.reset();
  EXPECT_EQ(ReadFile(Dir / "f.bin"), "0123");
}

// Write mode leaves the file as it was until the stream is closed, then replaces it whole.
TEST_F(StreamFiles, WriteReplacesOnClose) {
  fs::path p = Dir / "f.txt";
  WriteFile(p, "old contents");
  ::chmod(p.c_str(), 0640);
  std::unique_ptr<LYNBinaryFileStream> s(static_cast<LYNBinaryFileStream *>(LYNOpenLocalFileStream(p, 1)));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetSize(), 0);
  EXPECT_EQ(s->Write("new", 3), 3u);
  EXPECT_EQ(ReadFile(p), "old contents");
  EXPECT_TRUE(s->Close());
  EXPECT_TRUE(s->Close());
  EXPECT_EQ(ReadFile(p), "new");
  EXPECT_EQ(Permissions(p), 0640u);
  EXPECT_EQ(Names(Dir), std::vector<std::string>{"f.txt"});

  // A new file gets the permissions any created file gets.
  mode_t mask = ::umask(022);
  Open(Dir / "g.txt", 1).reset();
  ::umask(mask);
  EXPECT_EQ(Permissions(Dir / "g.txt"), 0644u);

  // A relative name keeps meaning the file it named when the stream was opened.
  fs::path cwd = fs::current_path();
  fs::current_path(Dir);
  auto rel = Open("f.txt", 1);
  fs::current_path(cwd);
  ASSERT_TRUE(rel);
  rel->Write("rel", 3);
  rel.reset();
  EXPECT_EQ(ReadFile(p), "rel");
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"f.txt", "g.txt"}));
}

TEST_F(StreamFiles, WriteThroughSymbolicLinkReplacesItsTarget) {
  fs::create_directory(Dir / "real");
  WriteFile(Dir / "real" / "f.txt", "old");
  ::chmod((Dir / "real" / "f.txt").c_str(), 0600);
  fs::create_symlink("real/f.txt", Dir / "link");  // relative to the link's directory
  fs::create_symlink("link", Dir / "link2");       // a chain
  fs::create_symlink("real/new.txt", Dir / "dangling");
  for (const char *name : {"link2", "dangling"}) {
    auto s = Open(Dir / name, 1);
    ASSERT_TRUE(s) << name;
    s->Write(name, 4);
  }
  EXPECT_TRUE(fs::is_symlink(Dir / "link"));
  EXPECT_TRUE(fs::is_symlink(Dir / "link2"));
  EXPECT_TRUE(fs::is_symlink(Dir / "dangling"));
  EXPECT_EQ(ReadFile(Dir / "real" / "f.txt"), "link");
  EXPECT_EQ(ReadFile(Dir / "real" / "new.txt"), "dang");
  EXPECT_EQ(Permissions(Dir / "real" / "f.txt"), 0600u);
  EXPECT_EQ(Names(Dir / "real"), (std::vector<std::string>{"f.txt", "new.txt"}));
}

// A write that fails part way (the file size limit is hit) never changes the original file, whether the
// file is replaced or rewritten in place (a file with a second name), and whether or not the process
// ignores the file-size signal itself: the stream ignores it, so the limit is a failed write.
TEST_F(StreamFiles, FailedWriteKeepsOriginal) {
  struct Case {
    const char *what;
    bool ignoreSignal;  // the process ignores SIGXFSZ before the stream is opened
    bool linked;        // the file has a second name, so it is rewritten in place
  } cases[] = {{"signal ignored", true, false},
               {"signal at its default", false, false},
               {"rewritten in place", false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::path p = Dir / "f.txt";
    WriteFile(p, "original");
    if (c.linked) fs::create_hard_link(p, Dir / "g.txt");
    int status = InChild([&] {
      if (c.ignoreSignal) ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim = {4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &lim);
      std::unique_ptr<LYNBinaryFileStream> s(static_cast<LYNBinaryFileStream *>(LYNOpenLocalFileStream(p, 1)));
      if (!s) return 10;
      std::string big(65536, 'x');
      if (s->Write(big.data(), static_cast<uint32_t>(big.size())) == big.size()) return 11;
      return s->Close() ? 12 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(p), "original");
    const std::vector<std::string> names = {"f.txt", "g.txt"};
    EXPECT_EQ(Names(Dir), std::vector<std::string>(names.begin(), names.begin() + (c.linked ? 2 : 1)));
    if (c.linked) {
      EXPECT_EQ(ReadFile(Dir / "g.txt"), "original");
    }
    fs::remove_all(Dir);
    fs::create_directory(Dir);
  }
}

// Discarding a write keeps the target as it was, whether a new file was written beside it or the
// target itself was being rewritten (a file with a second name).
TEST_F(StreamFiles, DiscardKeepsTheTarget) {
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "rewritten in place" : "replaced");
    fs::path p = Dir / "f.txt";
    WriteFile(p, "original");
    if (linked) fs::create_hard_link(p, Dir / "g.txt");
    std::unique_ptr<LYNBinaryFileStream> s(static_cast<LYNBinaryFileStream *>(LYNOpenLocalFileStream(p, 1)));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->WritesTarget(), linked);
    ASSERT_EQ(s->Write("new", 3), 3u);
    s->Discard();
    EXPECT_FALSE(s->Close());
    s.reset();
    EXPECT_EQ(ReadFile(p), "original");
    const std::vector<std::string> names = {"f.txt", "g.txt"};
    EXPECT_EQ(Names(Dir), std::vector<std::string>(names.begin(), names.begin() + (linked ? 2 : 1)));
    fs::remove_all(Dir);
    fs::create_directory(Dir);
  }
}

// A read-only target does not open for writing, and a missing file in a directory where no file can
// be made cannot be created; neither leaves anything behind.
TEST_F(StreamFiles, UnwritableTargetDoesNotOpen) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the writer as another user";
  fs::create_directory(Dir / "locked");
  fs::create_directory(Dir / "open");
  WriteFile(Dir / "open" / "f.txt", "read-only");
  ::chmod((Dir / "locked").c_str(), 0555);
  ::chmod((Dir / "open").c_str(), 0777);
  ::chmod((Dir / "open" / "f.txt").c_str(), 0444);
  ::chmod(Dir.c_str(), 0755);
  int status = InChild([&] {
    // Permissions do not hold back the superuser: drop to an ordinary user.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
    if (LYNOpenLocalFileStream(Dir / "locked" / "new.txt", 1)) return 11;
    if (LYNOpenLocalFileStream(Dir / "open" / "f.txt", 1)) return 12;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(Dir / "open" / "f.txt"), "read-only");
  EXPECT_EQ(Names(Dir / "open"), std::vector<std::string>{"f.txt"});
  EXPECT_EQ(Names(Dir / "locked"), std::vector<std::string>{});
}

// Where replacing the file by a new one would fail or change what the file is, a writable file is
// rewritten in place, keeping its owner, group, permission bits and every name. The writer is an
// ordinary user (uid 65534) who may be in the group kGroup.
TEST_F(StreamFiles, WritableFilesThatCannotBeReplacedAreRewrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users and run the writer as one";
  constexpr uid_t kWriter = 65534, kOther = 65533;
  constexpr gid_t kGroup = 4242, kOtherGroup = 4343;
  struct Case {
    const char *what;
    mode_t dirMode;
    uid_t owner;
    gid_t group;
    mode_t fileMode;
    bool writerInGroup;
    bool secondName;
  } cases[] = {
      {"read-only directory", 0555, kWriter, kWriter, 0644, false, false},
      {"sticky directory, the file of another user", 01777, kOther, kOther, 0666, false, false},
      {"second name", 0777, kWriter, kWriter, 0644, false, true},
      {"owner the writer cannot give", 0777, kOther, kOther, 0666, false, false},
      {"group of the writer's other groups", 0777, kWriter, kGroup, 0664, true, false},
      {"owner and group of others, writable through the group", 0777, kOther, kGroup, 0664, true, false},
      {"group the writer is not in", 0777, kWriter, kOtherGroup, 0666, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = Dir / "d";
    const fs::path p = dir / "f.txt";
    fs::create_directory(dir);
    WriteFile(p, "old text that is longer than the new");
    if (c.secondName) fs::create_hard_link(p, dir / "g.txt");
    ASSERT_EQ(::chown(p.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(p.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.dirMode), 0);
    ::chmod(Dir.c_str(), 0755);
    int status = InChild([&] {
      const gid_t groups[] = {kGroup};
      if (::setgroups(c.writerInGroup ? 1 : 0, groups) != 0 || ::setgid(kWriter) != 0 || ::setuid(kWriter) != 0)
        return 10;
      auto s = Open(p, 1);
      if (!s) return 11;
      if (s->Write("new", 3) != 3) return 12;
      return s->Commit() ? 0 : 13;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(p), "new");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    EXPECT_EQ(st.st_nlink, c.secondName ? 2u : 1u);
    const std::vector<std::string> names = {"f.txt", "g.txt"};
    EXPECT_EQ(Names(dir), std::vector<std::string>(names.begin(), names.begin() + (c.secondName ? 2 : 1)));
    if (c.secondName) {
      EXPECT_EQ(ReadFile(dir / "g.txt"), "new");
    }
    ::chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
  }
}

// A file that is a mount point (a file bound over another) cannot be replaced: the refused rename falls
// back to rewriting it in place, which the file bound there shows.
TEST_F(StreamFiles, ABoundFileIsRewrittenInPlace) {
  const fs::path source = Dir / "source.txt", target = Dir / "target.txt";
  WriteFile(source, "old source");
  WriteFile(target, "old target");
  int status = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return 20;
    auto s = Open(target, 1);
    if (!s) return 11;
    if (s->Write("new", 3) != 3) return 12;
    if (!s->Commit()) return 13;
    return ReadFile(target) == "new" ? 0 : 14;
  });
  if (status == 20) GTEST_SKIP() << "no private mount namespace here to bind a file in";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(source), "new");
  EXPECT_EQ(ReadFile(target), "old target");
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"source.txt", "target.txt"}));
}

// ---- Memory streams ----

TEST(MemoryStreams, ReadWriteSeek) {
  BinaryMemoryStream s;
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.Write("hello world", 11), 11u);
  EXPECT_EQ(s.GetSize(), 11);
  EXPECT_EQ(s.Seek(0, 1), 11);
  EXPECT_EQ(s.Seek(-5, 2), 6);
  EXPECT_EQ(s.Write("there", 5), 5u);
  EXPECT_EQ(s.Seek(0, 7), 0);
  char buf[16] = {};
  EXPECT_EQ(s.Read(buf, sizeof buf), 11u);
  EXPECT_EQ(std::string(buf, 11), "hello there");
  EXPECT_EQ(s.Seek(12, 0), -1);  // past the end: refused, position kept
  EXPECT_EQ(s.Seek(-1, 0), -1);
  EXPECT_EQ(s.Seek(0, 1), 11);
  EXPECT_EQ(s.Write("!", 1), 1u);
  EXPECT_EQ(s.Contents(), "hello there!");
  EXPECT_THROW(s.SetEndOfFile(), eLYNError);

  BinaryMemoryStream filled("abc");
  EXPECT_EQ(filled.Read(buf, 2), 2u);
  EXPECT_EQ(filled.Write("Z", 1), 1u);
  EXPECT_EQ(filled.Contents(), "abZ");
}

// Streams over one buffer share its data and its position; a known size is answered as given.
TEST(MemoryStreams, SharedBuffer) {
  std::stringbuf buf(std::ios::in | std::ios::out);
  BasicBinaryStream a(&buf), b(&buf), sized(&buf, 3);
  a.Write("hello", 5);
  EXPECT_EQ(b.Seek(0, 1), 5);
  EXPECT_EQ(b.GetSize(), 5);
  EXPECT_EQ(sized.GetSize(), 3);
  b.Seek(1, 0);
  char c[4] = {};
  a.Read(c, 3);
  EXPECT_EQ(std::string(c, 3), "ell");
  b.Write("!", 1);
  EXPECT_EQ(buf.str(), "hell!");
}

// ---- Text ----

// A character whose bytes straddle the first 1024-byte chunk reads back whole, also when a Read
// with a byte count stops inside it.
TEST_F(StreamFiles, MultibyteCharacterAcrossChunks) {
  struct Case {
    const char *codepage;
    std::string bytes;
    std::u16string text;
    size_t at;  // first byte of the character
  } cases[] = {
      {"65001", "\xe2\x82\xac", u"\u20ac", 1023},
      {"65001", "\xf0\x9f\x98\x80", u"\U0001F600", 1022},
      {"932", "\x83\x5c", u"\u30bd", 1023},  // the second byte alone would be a backslash
      {"932", "\x82\xa0", u"\u3042", 1023},
      {"65001", "\xe2\x82\xac", u"\u20ac", 65535},  // the file is read 64 KiB at a time
      {"932", "\x83\x5c", u"\u30bd", 65535},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.codepage) + " at " + std::to_string(c.at));
    tCodePageGuard cp(c.codepage);
    WriteFile(Dir / "t.txt", std::string(c.at, 'a') + c.bytes + "z");
    std::u16string expected = std::u16string(c.at, u'a') + c.text + u"z";

    std::unique_ptr<iLYNTextReadStream> whole(LYNCreateTextReadAdaptor(Open(Dir / "t.txt", 0).release(), 0));
    ASSERT_TRUE(whole);
    tLYNString text;
    EXPECT_EQ(whole->Read(text, 0), expected.size());
    EXPECT_EQ(text.View(), expected);

    std::unique_ptr<iLYNTextReadStream> parts(LYNCreateTextReadAdaptor(Open(Dir / "t.txt", 0).release(), 0));
    EXPECT_EQ(parts->Read(text, c.at + 1), c.at);
    EXPECT_EQ(text.View(), std::u16string(c.at, u'a'));
    EXPECT_EQ(parts->Read(text, 0), c.text.size() + 1);
    EXPECT_EQ(text.View(), c.text + u"z");
  }
}

// Bytes that do not decode come back unchanged through reading and writing text, including a
// character cut short at the end of the file; a byte-order mark is ordinary text.
TEST_F(StreamFiles, UndecodableBytesRoundTrip) {
  tCodePageGuard cp("65001");
  const std::string bytes =
      "\xef\xbb\xbf"
      "ok \xff\xfe \xc0\xaf \xed\xa0\x80 \x80 caf\xc3\xa9 \xe2\x82";
  WriteFile(Dir / "in.txt", bytes);
  std::unique_ptr<iLYNTextReadStream> in(LYNCreateTextReadAdaptor(Open(Dir / "in.txt", 0).release(), 0));
  tLYNString text;
  in->Read(text, 0);
  EXPECT_EQ(text.View().substr(0, 6), u"\ufeffok \xdcff\xdcfe");
  EXPECT_EQ(text.View().substr(text.Length() - 3), u" \xdce2\xdc82");
  EXPECT_EQ(text.View(), LYNTextFromCodePage(bytes));
  EXPECT_EQ(LYNTextToCodePage(text.View()), bytes);

  std::unique_ptr<iLYNTextWriteStream> out(LYNCreateTextWriteAdaptor(Open(Dir / "out.txt", 1).release(), 0));
  out->Write(text);
  out.reset();
  EXPECT_EQ(ReadFile(Dir / "out.txt"), bytes);
}

TEST_F(StreamFiles, EmptyFileLeavesTargetAlone) {
  WriteFile(Dir / "empty.txt", "");
  std::unique_ptr<iLYNTextReadStream> in(LYNCreateTextReadAdaptor(Open(Dir / "empty.txt", 0).release(), 0));
  tLYNString text(u"kept");
  EXPECT_EQ(in->Read(text, 0), 0u);
  EXPECT_EQ(text, u"kept");
  EXPECT_EQ(LYNCreateTextReadAdaptor(nullptr, 0), nullptr);
  EXPECT_EQ(LYNCreateTextWriteAdaptor(nullptr, 0), nullptr);
}

// Each Write reaches the binary stream at once; what the code page cannot hold becomes its '?';
// a surrogate pair split between two writes stays one character, a lone one is '?' at the end.
TEST(TextWrite, EncodesEachWrite) {
  struct Case {
    const char *codepage;
    std::vector<std::u16string> writes;
    std::vector<std::string> after;  // the bytes after each write
    std::string closed;              // after the adaptor is destroyed
  } cases[] = {
      {"1252", {u"a\u00e9\u65e5", u"\u20ac"}, {"a\xe9?", "a\xe9?\x80"}, "a\xe9?\x80"},
      {"65001", {u"x\xd83d", u"\xde00y"}, {"x", "x\xf0\x9f\x98\x80y"}, "x\xf0\x9f\x98\x80y"},
      {"65001", {u"end\xd83d"}, {"end"}, "end?"},
      {"932", {u"\u30bd\u00e9"}, {"\x83\x5c?"}, "\x83\x5c?"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.codepage);
    tCodePageGuard cp(c.codepage);
    std::stringbuf buf(std::ios::in | std::ios::out);
    std::unique_ptr<iLYNTextWriteStream> out(LYNCreateTextWriteAdaptor(new BasicBinaryStream(&buf), 0));
    for (size_t i = 0; i < c.writes.size(); ++i) {
      out->Write(tLYNString(std::u16string_view(c.writes[i])));
      EXPECT_EQ(buf.str(), c.after[i]);
    }
    out.reset();
    EXPECT_EQ(buf.str(), c.closed);
  }
}

// A binary stream that stores at most `room` bytes and may refuse to commit.
class tLimitedStream : public tLYNBinaryStream {
 public:
  tLimitedStream(size_t room, bool commits) : Room_(room), Commits_(commits) {}
  int64_t Seek(int64_t, int) override { return 0; }
  uint32_t Read(void *, uint32_t) override { return 0; }
  uint32_t Write(const void *, uint32_t count) override {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, Room_));
    Room_ -= n;
    return n;
  }
  int64_t GetSize() override { return 0; }
  bool Commit() override { return Commits_; }

 private:
  size_t Room_;
  bool Commits_;
};

TEST(TextWrite, CommitReportsTextThatWasNotStored) {
  struct Case {
    const char *what;
    size_t room;
    bool commits;
    bool raises;
  } cases[] = {
      {"everything stored", 100, true, false},
      {"a write came short", 3, true, true},
      {"the stream could not store its data", 100, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<iLYNTextWriteStream> out(LYNCreateTextWriteAdaptor(new tLimitedStream(c.room, c.commits), 0));
    out->Write(tLYNString(u"line one\r\n"));  // short writes are not raised as they happen
    if (c.raises) {
      try {
        out->Commit();
        ADD_FAILURE() << "no error";
      } catch (eLYNError &e) {
        EXPECT_EQ(e.GetMessage().ToUtf8(), "Write error");
      }
    } else {
      EXPECT_NO_THROW(out->Commit());
    }
  }
}

// Large writes are encoded and stored in pieces: characters split between pieces (a surrogate pair,
// a character whose bytes cross a 64 KiB boundary of the output) come out whole.
TEST(TextWrite, LargeWritesMatchTheWholeConversion) {
  tCodePageGuard cp("65001");
  std::u16string text;
  while (text.size() < 200000) {
    text += u"line with \u00e9 and \U0001F600 ";
    text += std::u16string(text.size() % 37, u'x');
    text += u"\r\n";
  }
  for (size_t at : {size_t{16383}, size_t{32767}, size_t{65535}, size_t{100000}}) text.replace(at, 2, u"\U0001F600");
  std::stringbuf buf(std::ios::in | std::ios::out);
  std::unique_ptr<iLYNTextWriteStream> out(LYNCreateTextWriteAdaptor(new BasicBinaryStream(&buf), 0));
  out->WriteView(std::u16string_view(text).substr(0, 100001));  // ends between the units of a pair
  out->Write(tLYNString(std::u16string_view(text).substr(100001)));
  EXPECT_NO_THROW(out->Commit());
  EXPECT_EQ(buf.str(), LYNWideToNarrow(text, 65001));

  // A stream that stops taking bytes part way through a large write.
  std::unique_ptr<iLYNTextWriteStream> failing(LYNCreateTextWriteAdaptor(new tLimitedStream(70000, true), 0));
  failing->WriteView(text);
  EXPECT_THROW(failing->Commit(), eLYNError);
}

TEST(TextWrite, ExplicitCodePage) {
  tCodePageGuard cp("65001");
  EXPECT_EQ(LYNTextToCodePage(u"\u00e9\u3042", 1252), "\xe9?");
  EXPECT_EQ(LYNTextFromCodePage("\x82\xa0", 932), u"\u3042");
  EXPECT_EQ(LYNTextToCodePage(u"\u00e9"), "\xc3\xa9");
}

// ---- Standard stream over a binary stream ----

TEST(StdStream, ReadsAndSeeksTheBinaryStream) {
  std::string data;
  for (int i = 0; i < 2000; ++i) data += "line " + std::to_string(i) + "\n";
  BinaryMemoryStream bin(data);
  StdLYNBinaryStreamForRead in(&bin);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "line 0");
  EXPECT_EQ(in.tellg(), 7);
  std::string big(10000, '\0');
  in.read(big.data(), static_cast<std::streamsize>(big.size()));
  EXPECT_EQ(big, data.substr(7, big.size()));
  in.seekg(-8, std::ios::end);
  std::getline(in, line);
  EXPECT_EQ(line, "ne 1999");
  EXPECT_FALSE(std::getline(in, line));
  in.clear();
  in.seekg(5);
  std::getline(in, line);
  EXPECT_EQ(line, "0");
}

}  // namespace
