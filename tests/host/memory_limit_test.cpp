// Both programs under an address-space limit (ulimit -v, in a child shell): running out of string memory
// is an error that scripts catch and the fixer reports, never a crash, and the file being fixed stays as
// it was. Sanitizer builds cannot run under such a limit (their shadow memory alone exceeds it).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class MemoryLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
    char tmpl[] = "/tmp/memory-limit-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
  }
  void TearDown() override {
    if (!Dir.empty()) std::system(("rm -rf '" + Dir + "'").c_str());
  }
  std::string Read(const std::string &name) {
    std::ifstream in(Dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs a program of the build in the scratch directory under the limit (KiB); answers the exit
  // status, or 128 + the signal that ended it.
  int Run(const std::string &program, const std::string &args, int limitKiB) {
    const std::string exe = std::string(LYN_TEST_BINARY_DIR) + "/" + program;
    const std::string command = "cd '" + Dir + "' && ulimit -v " + std::to_string(limitKiB) + " && '" + exe + "' " +
                                args + " >.stdout 2>.stderr </dev/null";
    const int status = std::system(("bash -c \"" + command + "\"").c_str());
    Out = Read(".stdout");
    Err = Read(".stderr");
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  std::string Dir, Out, Err;
};

// Each limit runs out at another point: while the heap takes new pages, while a long text grows, while
// the error itself is being handled.
const int kLimitsKiB[] = {40000, 60000, 80000, 100000};

TEST_F(MemoryLimit, AScriptCatchesExhaustedStringMemory) {
  std::ofstream(Dir + "/fill.lyn") << "var a = [];\n"
                                      "try { for (var i = 0; ; i++) a.add(\"x\" + i); }\n"
                                      "catch (e) { var n = a.count; a = void; Debug.message(\"caught: \" + e.message); "
                                      "return 3; }\n";
  for (int limit : kLimitsKiB) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(Run("lyn2", "fill.lyn", limit), 3) << Err;
    EXPECT_NE(Out.find("caught: "), std::string::npos) << Out;
  }
}

TEST_F(MemoryLimit, TheFixerReportsExhaustedMemoryAndKeepsTheFile) {
  // About 30 MB of lines, more than any of the limits leaves room for as text.
  std::string config;
  const std::string line = "datapath=C:\\old\\save\\" + std::string(40, 'x') + "\r\n";
  while (config.size() < (30u << 20)) config += line;
  std::ofstream(Dir + "/big.cfg", std::ios::binary) << config;
  for (int limit : kLimitsKiB) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(Run("fixsavepath", "-cffile=big.cfg '-from=C:\\old' '-to=D:\\new'", limit), 2) << Err;
    EXPECT_TRUE(Err.find("Cannot allocate the string memory block") != std::string::npos ||
                Err.find("Insufficient memory") != std::string::npos)
        << Err;
    EXPECT_TRUE(Read("big.cfg") == config);
  }
}

}  // namespace
