// The shipped program end to end: fixsavepath run on configuration files in a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class FixSavePath : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fixsavepath-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

  void Write(const std::string &name, const std::string &text) {
    std::ofstream(Dir + "/" + name, std::ios::binary) << text;
  }
  std::string Read(const std::string &name) {
    std::ifstream in(Dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the program in the scratch directory (`env` goes before it); answers the exit status.
  int Run(const std::string &args, const std::string &env = "", const std::string &program = "fixsavepath") {
    const std::string exe = std::string(LYN_TEST_BINARY_DIR) + "/" + program;
    const int status = std::system(
        ("cd '" + Dir + "' && " + env + " '" + exe + "' " + args + " >.stdout 2>.stderr </dev/null").c_str());
    Out = Read(".stdout");
    Err = Read(".stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The names in the scratch directory, sorted.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(Dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Dir, Out, Err;
};

const char kConfig[] =
    "[game]\r\n"
    "name=test\r\n"
    "datapath=C:\\old\\save\r\n"
    "Datapath=C:\\old\\other\r\n"
    "datapath=xyz C:\\old C:\\old\r\n"
    "\r\n"
    "last=C:\\old";

TEST_F(FixSavePath, Outcomes) {
  struct Case {
    const char *Name;
    const char *Args;
    int Status;
    const char *Stdout;
    const char *File;  // the file afterwards; null: unchanged
  } cases[] = {
      {"replaces the first occurrence in each datapath line", "-cffile=a.ini '-from=C:\\old' '-to=D:\\new'", 0,
       "savepath fixed.\r\n",
       "[game]\r\nname=test\r\ndatapath=D:\\new\\save\r\nDatapath=C:\\old\\other\r\n"
       "datapath=xyz D:\\new C:\\old\r\n\r\nlast=C:\\old\r\n"},
      {"a match at position 0 does not qualify", "-cffile=a.ini -from=datapath= -to=x", 1,
       "savepath problem not found.\r\n", nullptr},
      {"the name is case-sensitive", "-cffile=a.ini -from=Datapath -to=x", 1, "savepath problem not found.\r\n",
       nullptr},
      {"an empty from never qualifies", "-cffile=a.ini -to=x", 1, "savepath problem not found.\r\n", nullptr},
      {"a later argument overrides an earlier one", "-cffile=b.ini -cffile=a.ini -from=nothing '-from=C:\\old' -to=E:",
       0, "savepath fixed.\r\n",
       "[game]\r\nname=test\r\ndatapath=E:\\save\r\nDatapath=C:\\old\\other\r\ndatapath=xyz E: C:\\old\r\n\r\n"
       "last=C:\\old\r\n"},
      {"values may contain =; a missing to removes the text", "-cffile=a.ini -from=save=no '-from=\\save'", 0,
       "savepath fixed.\r\n",
       "[game]\r\nname=test\r\ndatapath=C:\\old\r\nDatapath=C:\\old\\other\r\ndatapath=xyz C:\\old C:\\old\r\n\r\n"
       "last=C:\\old\r\n"},
      {"other arguments are ignored", "x -y -cffile -from=C: -cffile=a.ini -to=a=b", 0, "savepath fixed.\r\n",
       "[game]\r\nname=test\r\ndatapath=a=b\\old\\save\r\nDatapath=C:\\old\\other\r\n"
       "datapath=xyz a=b\\old C:\\old\r\n\r\nlast=C:\\old\r\n"},
      {"no arguments: nothing is done", "", 0, "", nullptr},
      {"an empty file name: nothing is done", "-cffile= -from=C: -to=D:", 0, "", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Write("a.ini", kConfig);
    EXPECT_EQ(Run(c.Args), c.Status) << Err;
    EXPECT_EQ(Out, c.Stdout);
    EXPECT_EQ(Err, "");
    EXPECT_EQ(Read("a.ini"), c.File ? c.File : kConfig);
  }
}

TEST_F(FixSavePath, LineEndingsAreNormalisedOnlyWhenTheFileIsWritten) {
  Write("lf.ini", "a\ndatapath=C:\\old\nb");
  EXPECT_EQ(Run("-cffile=lf.ini '-from=\\old' '-to=\\new'"), 0);
  EXPECT_EQ(Read("lf.ini"), "a\r\ndatapath=C:\\new\r\nb\r\n");
  Write("cr.ini", "a\rdatapath=x\r");
  EXPECT_EQ(Run("-cffile=cr.ini -from=q"), 1);
  EXPECT_EQ(Read("cr.ini"), "a\rdatapath=x\r");
}

TEST_F(FixSavePath, AMissingFileIsAnError) {
  EXPECT_EQ(Run("-cffile=missing.ini -from=a -to=b"), 2);
  EXPECT_NE(Err.find("missing.ini"), std::string::npos) << Err;
}

TEST_F(FixSavePath, AFileThatCannotBeWrittenBackIsAnErrorAfterTheFixAndStaysIntact) {
  // Files of the run may not grow beyond 1 KiB: the console output fits, the rewritten file does not.
  std::string config = "datapath=C:\\old\\save\n";
  for (int i = 0; i < 200; ++i) config += "line " + std::to_string(i) + "\n";
  // With the file-size signal ignored by the caller or left at its default (which would end the
  // program without a word): either way the limit is a write error.
  for (const char *signal : {"trap '' XFSZ;", ""}) {
    SCOPED_TRACE(signal);
    Write("big.ini", config);
    EXPECT_EQ(Run("-cffile=big.ini '-from=\\old' -to=x", std::string(signal) + " ulimit -f 1;"), 2);
    EXPECT_EQ(Out.substr(0, 17), "savepath fixed.\r\n");
    EXPECT_NE(Err.find("Write error"), std::string::npos) << Err;
    EXPECT_EQ(Read("big.ini"), config);
    EXPECT_EQ(Names(), std::vector<std::string>({".stderr", ".stdout", "big.ini"}));
  }
}

// SIGTERM, SIGINT or SIGHUP arriving while the fixed file is being written end the program as usual,
// but leave no temporary beside the file and the file as it was, also when it is rewritten in place
// (a file with a second name). The program is stopped as soon as the writing shows in the directory,
// so that the signal surely finds it in the middle of the write.
TEST_F(FixSavePath, ASignalDuringTheWriteLeavesNoTraceAndTheFileIntact) {
  std::string config;
  while (config.size() < (6u << 20)) config += "datapath=C:\\old\\save\\" + std::string(60, 'x') + "\r\n";
  struct Case {
    int Signal;
    bool SecondName;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.Signal) + (c.SecondName ? " in place" : ""));
    std::system(("rm -f '" + Dir + "'/*").c_str());
    Write("big.ini", config);
    if (c.SecondName) {
      ASSERT_EQ(::link((Dir + "/big.ini").c_str(), (Dir + "/other.ini").c_str()), 0);
    }
    const std::vector<std::string> before = Names();

    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, Dir.c_str(), c.SecondName ? IN_MODIFY : IN_CREATE), 0);
    const std::string exe = std::string(LYN_TEST_BINARY_DIR) + "/fixsavepath";
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(Dir.c_str()) != 0) ::_exit(126);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(exe.c_str(), exe.c_str(), "-cffile=big.ini", "-from=C:\\old", "-to=D:\\new", nullptr);
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    alignas(inotify_event) char events[4096];
    ASSERT_GT(::read(watch, events, sizeof events), 0);  // the writing has begun
    ::kill(pid, SIGSTOP);
    ::close(watch);
    if (!c.SecondName) {
      EXPECT_EQ(Names().size(), before.size() + 1) << "the new file beside the target";
    }
    ::kill(pid, c.Signal);
    ::kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << status;
    EXPECT_EQ(Names(), before);
    EXPECT_TRUE(Read("big.ini") == config);
  }
}

TEST_F(FixSavePath, CodePagesWhoseAsciiIsNotPlainBytesAreRefusedAtStartUp) {
  struct Case {
    const char *CodePage;
    bool Accepted;
  } cases[] = {
      {"UTF-7", false},  {"UTF-16", false}, {"UTF-16LE", false}, {"1200", false},  {"UTF-32", false},
      {"IBM037", false}, {"ISO-2022-JP", false}, {"UTF-8", true}, {"65001", true}, {"1252", true},
      {"932", true},     {"ISO-8859-15", true},
  };
  Write("run.lyn", "Debug.message(\"ran\");");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.CodePage);
    const std::string env = std::string("LYN2_CODEPAGE=") + c.CodePage;
    Write("a.ini", kConfig);
    const int fixer = Run("-cffile=a.ini '-from=C:\\old' '-to=D:\\new'", env);
    const std::string fixerErr = Err;
    EXPECT_EQ(fixer, c.Accepted ? 0 : 2) << fixerErr;
    EXPECT_EQ(Read("a.ini") == kConfig, !c.Accepted);
    const int runner = Run("run.lyn", env, "lyn2");
    EXPECT_EQ(runner, c.Accepted ? 0 : 2) << Err;
    EXPECT_EQ(Out, c.Accepted ? "ran\n" : "");  // the lyn2 runner ends lines with LF
    for (const std::string &err : {fixerErr, Err}) {
      if (c.Accepted) {
        EXPECT_EQ(err, "");
      } else {
        EXPECT_NE(err.find("cannot be used"), std::string::npos) << err;
        EXPECT_NE(err.find("UTF-8 (65001)"), std::string::npos) << err;
      }
    }
  }
}

}  // namespace
