// Memory that grows with the input stays proportional to it: the peak resident size of lyn2 (measured by
// the system for the child process) while it loads a file of one long line, and while it compiles a long
// chain of constant strings. Sanitizer builds keep freed memory in quarantine, so they skip these.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class PeakMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' quarantine keeps freed memory resident";
    char tmpl[] = "/tmp/peak-memory-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
  }
  void TearDown() override {
    if (!Dir.empty()) std::system(("rm -rf '" + Dir + "'").c_str());
  }

  // Runs lyn2 with the arguments in the scratch directory; answers the peak resident size in KiB, or
  // -1 when it did not exit with status 0.
  long PeakKiB(std::vector<std::string> args) {
    const std::string exe = std::string(LYN_TEST_BINARY_DIR) + "/lyn2";
    args.insert(args.begin(), exe);
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(Dir.c_str()) != 0) _exit(126);
      std::vector<char *> argv;
      for (std::string &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    struct rusage use {};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return use.ru_maxrss;
  }
  void Write(const std::string &name, const std::string &text) {
    std::ofstream(Dir + "/" + name, std::ios::binary) << text;
  }

  std::string Dir;
};

TEST_F(PeakMemory, LoadingOneLongLineTakesAboutTwiceTheFile) {
  constexpr long kFileKiB = 24 * 1024;
  Write("line.txt", std::string(kFileKiB * 1024, 'x') + "\r\nshort\r\n");
  Write("load.lyn", "var a = []; a.load(\"line.txt\"); return a.count == 2 && a[0].length == " +
                        std::to_string(kFileKiB * 1024) + " ? 0 : 1;");
  Write("empty.lyn", "var a = []; return 0;");
  const long base = PeakKiB({"empty.lyn"});
  const long load = PeakKiB({"load.lyn"});
  ASSERT_GT(base, 0);
  ASSERT_GT(load, 0);
  // The line's text is two bytes per character; a piece being read and the file buffers come on top.
  EXPECT_LT(load - base, 2 * kFileKiB + kFileKiB / 4 + 8 * 1024) << "base " << base << " KiB";
}

TEST_F(PeakMemory, CompilingAConstantChainKeepsOnlyItsResult) {
  // 20,000 terms, each kept as an intermediate text, would take 400 MB; the result is 20,000 characters.
  std::string chain = "return \"\"";
  for (int i = 0; i < 20000; ++i) chain += " + \"a\"";
  Write("chain.lyn", chain + ";");
  Write("empty.lyn", "return 0;");
  const long base = PeakKiB({"-c", "empty.lyb", "empty.lyn"});
  const long chained = PeakKiB({"-c", "chain.lyb", "chain.lyn"});
  ASSERT_GT(base, 0);
  ASSERT_GT(chained, 0);
  EXPECT_LT(chained - base, 32 * 1024) << "base " << base << " KiB";
}

}  // namespace
