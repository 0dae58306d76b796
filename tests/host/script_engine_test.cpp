// The start-script run: failure translation, the script error report and the exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <sys/wait.h>
#include <vector>

#include "../support/captured_console.h"
#include "engine/errors.h"
#include "engine/storage_hooks.h"
#include "host/script_engine.h"
#include "vm/script_block.h"

namespace {

// A text stream whose read runs the test's action (which throws what the case needs).
std::function<void()> g_action;
// Read ignores its target and count and runs the case's action. Every action in these tests throws
// or exits, so the value 0 is reached only if an action returns.
struct ActionStream : iLYNTextReadStream {
  size_t Read(tLYNString &, size_t) override {
    g_action();
    return 0;
  }
};
// Installed as the OpenTextRead hook, so any name runStorage opens for reading yields a new
// ActionStream.
iLYNTextReadStream *OpenActionStream(const tLYNString &, const tLYNString &) { return new ActionStream(); }

// The saved hooks are copied when the member is initialized, before the constructor body replaces
// OpenTextRead, so the destructor can put back the originals.
struct RunFixture : ::testing::Test {
  CapturedConsole console{"O:"};
  ScriptEngine *engine = new ScriptEngine();
  tLYNStorageHooks saved = LYNStorageHooks();
  RunFixture() {
    engine->SetOutput(&console);
    LYNStorageHooks().OpenTextRead = OpenActionStream;
  }
  // Hooks are restored before the engine is shut down and released, so that later tests open
  // storage normally.
  ~RunFixture() override {
    LYNStorageHooks() = saved;
    engine->ShutDownEngine();
    engine->Release();
  }
  // The action goes into a global because the hook is a plain function with no context to carry
  // it.
  int32_t Run(std::function<void()> action) {
    g_action = std::move(action);
    return engine->runStorage(tLYNString(u"local://./dir/start.lyn"), tLYNString(), nullptr);
  }
};

tLYNScriptBlock *MakeBlock(bool compileError) {
  auto *b = new tLYNScriptBlock();
  b->SetName(tLYNString(u"start.lyn"), 5);  // the line offset does not enter the report
  b->SetScript(tLYNString(u"line1\nline2\r\nline3 here"));
  if (compileError) b->NoteCompileError();
  return b;
}

// Each thrown value becomes a single "E:" line with its text; the bare eLYN has an empty message.
// The run still answers 0.
TEST_F(RunFixture, ForeignFailuresAreReportedAsMessages) {
  struct Case {
    const char *name;
    std::function<void()> action;
    const char *line;
  } cases[] = {
      {"std exception", [] { throw std::runtime_error("boom"); }, "E:boom"},
      {"narrow C string", [] { throw "narrow text"; }, "E:narrow text"},
      {"wide C string", [] { throw static_cast<const tLYNChar *>(u"wide text"); }, "E:wide text"},
      {"engine error", [] { RaiseError(tLYNString(u"engine says")); }, "E:engine says"},
      {"bare eLYN", [] { throw eLYN(); }, "E:"},
  };
  for (const Case &c : cases) {
    console.lines.clear();
    EXPECT_EQ(Run(c.action), 0) << c.name;
    EXPECT_EQ(console.lines, std::vector<std::string>{c.line}) << c.name;
  }
}

TEST_F(RunFixture, ScriptErrorReportNamesBlockLineAndTrace) {
  EXPECT_EQ(Run([] {
              tLYNScriptBlock *b = MakeBlock(false);
              eLYNScriptException e(tLYNString(u"uncaught"), b, 14, tLYNVariant(int64_t{1}));
              // The test drops its own reference before throwing, and the report still reads the
              // block's name and text.
              b->Release();
              e.AppendTrace(tLYNString(u"f() at line 3"));
              e.AppendTrace(tLYNString(u"global"));
              throw e;
            }),
            0);
  EXPECT_EQ(console.lines,
            (std::vector<std::string>{"E:start.lyn:3", "E:uncaught", "E:trace:f() at line 3 <-- global"}));
  console.lines.clear();
  EXPECT_EQ(Run([] {
              tLYNScriptBlock *b = MakeBlock(false);
              eLYNScriptError e(tLYNString(u"runtime"), b, 0);
              b->Release();
              throw e;
            }),
            0);
  EXPECT_EQ(console.lines, (std::vector<std::string>{"E:start.lyn:1", "E:runtime"}));
}

TEST_F(RunFixture, CompileErrorGivesItsExitCode) {
  EXPECT_EQ(Run([] {
              tLYNScriptBlock *b = MakeBlock(true);
              eLYNCompileError e(tLYNString(u"Syntax error (syntax error)"), b, 7);
              b->Release();
              throw e;
            }),
            LYNExitCompileError);
  EXPECT_EQ(console.lines, (std::vector<std::string>{"E:start.lyn:2", "E:Syntax error (syntax error)"}));
}

// The value given to exitScript becomes runStorage's answer, negative values included, and nothing
// is written to the console.
TEST_F(RunFixture, ExitScriptIsSilent) {
  ScriptEngine *e = engine;
  EXPECT_EQ(Run([e] { e->exitScript(5); }), 5);
  EXPECT_TRUE(console.lines.empty());
  EXPECT_EQ(Run([e] { e->exitScript(-3); }), -3);
}

// A thrown value that is neither an eLYN, a std::exception nor a C string is reported as "unknown
// exception" and then thrown on to the caller.
TEST_F(RunFixture, UnknownFailuresAreReportedThenPassedOn) {
  EXPECT_THROW(Run([] { throw 42; }), int);
  EXPECT_EQ(console.lines, std::vector<std::string>{"E:unknown exception"});
}

// With default-constructed hooks nothing can be opened, and a storage that cannot be opened gives
// LYNExitNotLoaded without any message.
TEST_F(RunFixture, NothingToOpenMeansNotLoaded) {
  LYNStorageHooks() = tLYNStorageHooks();
  EXPECT_EQ(engine->runStorage(tLYNString(u"res://./rcdata/none.lyb"), tLYNString(), nullptr), LYNExitNotLoaded);
  EXPECT_TRUE(console.lines.empty());
}

// The first call, with both flags false, finds no engine. With the second flag true and no engine
// present, an eLYNError is thrown. With the first flag true an engine is created, and later calls
// return that same engine until it has been shut down and released.
TEST(ScriptEngineAccessor, CreatesOnceAndRefusesWhenMustExist) {
  EXPECT_EQ(GetScriptEngine(false, false), nullptr);
  try {
    GetScriptEngine(false, true);
    FAIL() << "no error";
  } catch (eLYNError &e) {
    EXPECT_EQ(e.GetMessage().ToUtf8(), "Unknown failure : FFFFF830");
  }
  ScriptEngine *e = GetScriptEngine(true, true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(GetScriptEngine(false, true), e);
  EXPECT_EQ(e->GetConditionalValue(tLYNString(u"version")), 33816604);
  e->ShutDownEngine();
  e->Release();
  EXPECT_EQ(GetScriptEngine(false, false), nullptr);
}

}  // namespace
