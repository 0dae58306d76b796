// The lyn2 program end to end: `lyn2 -c OUT FILE` writes a bytecode file that `lyn2 OUT` runs with the
// same output and exit status as the script text; compile errors and unreadable input are reported.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class Lyn2Compile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "/lyn2-compile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    Dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

  void Write(const std::string &name, const std::string &text) { std::ofstream(Dir + "/" + name) << text; }
  std::string Read(const std::string &name) {
    std::ifstream in(Dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string &name) { return access((Dir + "/" + name).c_str(), F_OK) == 0; }

  // Runs lyn2 with the arguments in the scratch directory; answers the exit status, keeps the output.
  int Lyn2(const std::string &args) {
    const std::string exe = std::string(LYN_TEST_BINARY_DIR) + "/lyn2";
    const int status =
        std::system(("cd '" + Dir + "' && '" + exe + "' " + args + " >.stdout 2>.stderr </dev/null").c_str());
    Out = Read(".stdout");
    Err = Read(".stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Dir, Out, Err;
};

const char kScript[] =
    "var sum = 0;\n"
    "for (var i = 1; i <= 10; i++) sum += i;\n"
    "Debug.message(sum);\n"
    "class Point {\n"
    "  var x, y;\n"
    "  function Point(ax, ay) { x = ax; y = ay; }\n"
    "  property squared { getter { return x * x + y * y; } }\n"
    "}\n"
    "try { throw new Point(3, 4); } catch (p) { Debug.message(\"caught \" + p.squared); }\n"
    "return 5;\n";

TEST_F(Lyn2Compile, CompiledScriptRunsLikeItsText) {
  Write("script.lyn", kScript);
  ASSERT_EQ(Lyn2("script.lyn"), 5) << Err;
  const std::string text_out = Out;
  EXPECT_EQ(text_out, "55\ncaught 25\n");
  for (const char *options : {"-c script.lyb", "-c script.lyb -g", "-g -c script.lyb"}) {
    ASSERT_EQ(Lyn2(std::string(options) + " script.lyn"), 0) << options << ": " << Out << Err;
    EXPECT_EQ(Read("script.lyb").substr(0, 8), std::string("LYN2100\0", 8)) << options;
    EXPECT_EQ(Lyn2("script.lyb"), 5) << options << ": " << Err;
    EXPECT_EQ(Out, text_out) << options;
  }
}

TEST_F(Lyn2Compile, FailuresLeaveNoOutputFile) {
  Write("bad.lyn", "var = ;\n");
  EXPECT_EQ(Lyn2("-c bad.lyb bad.lyn"), 47);  // -2001, as when running a script that does not compile
  EXPECT_NE(Err.find("Syntax error"), std::string::npos) << Err;
  EXPECT_FALSE(Exists("bad.lyb"));

  EXPECT_EQ(Lyn2("-c none.lyb none.lyn"), 1);  // nothing to read
  EXPECT_NE(Err.find("none.lyn"), std::string::npos) << Err;
  EXPECT_FALSE(Exists("none.lyb"));

  EXPECT_EQ(Lyn2("-c only.lyb"), 2);
  EXPECT_NE(Err.find("usage: lyn2"), std::string::npos);
}

}  // namespace
