// The process console, the DebugCore module (Debug object, silent mode, stored log, output hand-over)
// and the SystemCore module (System functions and their argument rules).
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "../support/captured_console.h"
#include "engine/errors.h"
#include "engine/storage_hooks.h"
#include "host/debug_module.h"
#include "host/fprintf_console.h"
#include "host/module_registry.h"
#include "host/script_engine.h"
#include "host/system_module.h"

namespace {

// Publishes the object DSProbe; linked on demand by the scripts.
class ProbeObjectModule : public SingleObjectModule {
 public:
  // Publishes a fresh custom object under the name DSProbe.
  const tLYNChar *objectName() const override { return u"DSProbe"; }
  iLYNDispatch2 *createObject() override { return LYNCreateCustomObject(); }
};

void RegisterModules() {
  // The static local registers the three modules once per process, although every fixture
  // construction calls this function.
  static const bool once = [] {
    LYNRegisterDebugCoreModule();
    LYNRegisterSystemCoreModule();
    LYNRegisterModule<ProbeObjectModule>(u"DSProbe");
    return true;
  }();
  (void)once;
}

// The start script handed to runStorage through the text hook.
std::u16string g_script;
// The first Read hands over all of g_script and answers its length; every later Read answers 0,
// which ends the text. The size hint is ignored.
struct ScriptStream : iLYNTextReadStream {
  bool done = false;
  size_t Read(tLYNString &target, size_t) override {
    if (done) return 0;
    done = true;
    target = tLYNString(std::u16string_view(g_script));
    return g_script.size();
  }
};
// Both names are ignored, so any path opened through this hook reads g_script through a new
// stream.
iLYNTextReadStream *OpenScript(const tLYNString &, const tLYNString &) { return new ScriptStream(); }

const tLYNString kDebugCore(u"DebugCore");
const tLYNString kSystemCore(u"SystemCore");

// An engine with DebugCore and SystemCore linked; the captured console is the registered console.
struct HostFixture : ::testing::Test {
  CapturedConsole console;
  // The console and hooks are saved before the constructor registers the captured console, and the
  // destructor restores them. The line ending is also reset to "\r\n" there, since some tests
  // change it.
  iLYNConsoleOutput *savedConsole = LYNGetRegisteredConsoleOutput();
  tLYNStorageHooks savedHooks = LYNStorageHooks();
  ScriptEngine *engine = nullptr;

  HostFixture() {
    RegisterModules();
    LYNRegisterConsoleOutput(&console);
    engine = new ScriptEngine();
    engine->SetOutput(nullptr);  // as at start-up: no output until DebugCore takes over
    EXPECT_TRUE(engine->linkModule(kDebugCore, 0));
    EXPECT_TRUE(engine->linkModule(kSystemCore, 0));
  }
  ~HostFixture() override {
    engine->ShutDownEngine();
    engine->Release();
    LYNRegisterConsoleOutput(savedConsole);
    LYNStorageHooks() = savedHooks;
    LYNSetLineEnding(tLYNString(u"\r\n"));
  }

  // The script's readable result, "error: " and the message, or "exit " and the exit code.
  std::string Run(const std::string &text) {
    tLYNVariant result;
    try {
      tLYNString name(u"test.lyn");
      engine->RunScriptText(tLYNString::FromUtf8(text), &result, nullptr, &name, 0);
    } catch (eLYN &e) {
      return "error: " + e.GetMessage().ToUtf8();
    } catch (eLYNSilent &) {
      return "exit " + std::to_string(engine->GetExitCode());
    }
    return LYNVariantToReadableString(result).ToUtf8();
  }
  int32_t RunStart(const std::u16string &script) {
    // Installs hooks holding only OpenTextRead, so the start path is read from g_script. The
    // result of runStorage is compared with the exit code in the tests.
    g_script = script;
    LYNStorageHooks() = tLYNStorageHooks();
    LYNStorageHooks().OpenTextRead = OpenScript;
    return engine->runStorage(tLYNString(u"mem://./start.lyn"), tLYNString(), nullptr);
  }
};

using Lines = std::vector<std::string>;
// These prefixes are matched with rfind(prefix, 0) == 0, which checks that a result starts with
// them.
const std::string kConversion = "error: Cannot convert the variable type";
const std::string kBadCount = "error: Invalid argument count";

// ---------------------------------------------------------------------------------------------------
// Debug

TEST_F(HostFixture, MessageAndNoticeWriteOneLineToTheirChannels) {
  struct Case {
    const char *script;
    Lines lines;
  } cases[] = {
      {"Debug.message(1, \"a\", 2.5);", {"1, a, 2.5"}},
      {"Debug.message();", {""}},
      {"Debug.message(void, \"x\");", {", x"}},
      {"Debug.notice(\"warn\", 3);", {"E:warn, 3"}},
      {"Debug.notice();", {"E:"}},
  };
  for (const Case &c : cases) {
    // The lines are cleared for each case, so each comparison sees only that script's output.
    console.lines.clear();
    EXPECT_EQ(Run(c.script), "(void)") << c.script;
    EXPECT_EQ(console.lines, c.lines) << c.script;
  }
}

TEST_F(HostFixture, OctetArgumentFailsWithoutWritingALine) {
  EXPECT_EQ(Run("Debug.message(1, <% 01 02 %>);").rfind(kConversion, 0), 0u);
  // The engine's own dump of the failure may follow; the line itself is not written.
  for (const std::string &line : console.lines) EXPECT_NE(line.rfind("1", 0), 0u) << line;
}

TEST_F(HostFixture, EngineLinesPassThroughTheModule) {
  ASSERT_NE(engine->Output(), nullptr);
  // While DebugCore is linked, the engine's output is the module itself, so engine lines reach the
  // console through it.
  EXPECT_EQ(engine->Output(), static_cast<iLYNConsoleOutput *>(dynamic_cast<DebugCoreModule *>(
                                  engine->findLinkedModule(kDebugCore))));
  engine->PrintErrorLine(tLYNString(u"report"));
  engine->PrintLine(tLYNString(u"plain"));
  EXPECT_EQ(console.lines, (Lines{"E:report", "plain"}));
}

TEST_F(HostFixture, SilentLogDropsScriptAndEngineLines) {
  EXPECT_EQ(Run("return Debug.silentLog;"), "(int)0");
  // With silentLog on, script lines, engine error lines and the uncaught exception's report are
  // all dropped rather than stored.
  EXPECT_EQ(Run("Debug.silentLog = true; Debug.message(\"m\"); Debug.notice(\"n\"); return Debug.silentLog;"),
            "(int)1");
  engine->PrintErrorLine(tLYNString(u"report"));
  EXPECT_EQ(Run("throw new Exception(\"uncaught\");").rfind("error: ", 0), 0u);
  EXPECT_TRUE(console.lines.empty());
  // Nothing was kept for later either.
  EXPECT_EQ(Run("Debug.silentLog = false; Debug.message(\"back\"); return Debug.getStoredLog();"), "(string)\"\"");
  EXPECT_EQ(console.lines, Lines{"back"});
}

TEST_F(HostFixture, FlagPropertiesTakeTheTruthValue) {
  struct Case {
    const char *value;
    const char *answer;
  } cases[] = {{"1", "(int)1"}, {"0", "(int)0"}, {"2.5", "(int)1"}, {"\"7\"", "(int)1"}, {"\"text\"", "(int)0"},
               {"\"\"", "(int)0"}, {"void", "(int)0"}};
  // Each value is written to both flags and read back as an int. Nonzero numbers and "7" read as
  // 1, while "text", "" and void read as 0. Only return values are checked, so nothing may be
  // written to the console.
  for (const char *flag : {"silentLog", "storeLogOnEmptyOutput"})
    for (const Case &c : cases) {
      const std::string script = std::string("Debug.") + flag + " = " + c.value + "; return Debug." + flag + ";";
      EXPECT_EQ(Run(script), c.answer) << script;
    }
  EXPECT_TRUE(console.lines.empty());
}

TEST_F(HostFixture, StoredLogHoldsLinesUntilAConsoleIsRegistered) {
  // With no console registered, lines are stored. In the stored text, message lines start with
  // "-", notice and engine error lines start with "!", and each ends with "\n". Reading the log
  // also empties it.
  LYNRegisterConsoleOutput(nullptr);
  EXPECT_EQ(Run("return Debug.storeLogOnEmptyOutput;"), "(int)1");
  EXPECT_EQ(Run("return Debug.getStoredLog();"), "(string)\"\"");
  Run("Debug.message(\"a\"); Debug.notice(\"b\");");
  engine->PrintErrorLine(tLYNString(u"report"));
  EXPECT_EQ(Run("return Debug.getStoredLog();"), "(string)\"-a\\n!b\\n!report\\n\"");
  EXPECT_EQ(Run("return Debug.getStoredLog();"), "(string)\"\"");

  // The first line that finds a console sends the stored lines first, each on its own channel.
  Run("Debug.notice(\"c\"); Debug.message(\"d\");");
  // The next line written after a console is registered sends the stored "c" and "d" first, each
  // on its own channel, and then "e".
  LYNRegisterConsoleOutput(&console);
  Run("Debug.message(\"e\");");
  EXPECT_EQ(console.lines, (Lines{"E:c", "d", "e"}));
  EXPECT_EQ(Run("return Debug.getStoredLog();"), "(string)\"\"");
}

TEST_F(HostFixture, StoreFlagOffEmptiesTheLogAndDropsLines) {
  LYNRegisterConsoleOutput(nullptr);
  // Turning the flag off empties the stored "a", and "b" is dropped because nothing is stored.
  Run("Debug.message(\"a\"); Debug.storeLogOnEmptyOutput = false; Debug.message(\"b\");");
  EXPECT_EQ(Run("Debug.storeLogOnEmptyOutput = true; return Debug.getStoredLog();"), "(string)\"\"");
  LYNRegisterConsoleOutput(&console);
  Run("Debug.message(\"c\");");
  EXPECT_EQ(console.lines, Lines{"c"});
}

TEST_F(HostFixture, UnlinkGivesTheEngineItsPreviousOutputBack) {
  // Linked at start-up with no output before: afterwards nothing is shown at all.
  EXPECT_TRUE(engine->unlinkModule(kDebugCore));
  EXPECT_EQ(engine->Output(), nullptr);
  EXPECT_EQ(Run("return typeof Debug;"), "(string)\"Object\"");
  EXPECT_EQ(Run("return typeof Debug.message + typeof Debug.silentLog + typeof Debug.getStoredLog;"),
            "(string)\"undefinedundefinedundefined\"");
  engine->PrintErrorLine(tLYNString(u"report"));
  EXPECT_TRUE(console.lines.empty());

  // A previous output comes back; an output the host set meanwhile is left alone.
  CapturedConsole other("other:");
  engine->SetOutput(&other);
  ASSERT_TRUE(engine->linkModule(kDebugCore, 0));
  EXPECT_NE(engine->Output(), &other);
  EXPECT_TRUE(engine->unlinkModule(kDebugCore));
  EXPECT_EQ(engine->Output(), &other);

  ASSERT_TRUE(engine->linkModule(kDebugCore, 0));
  CapturedConsole replaced;
  engine->SetOutput(&replaced);
  EXPECT_TRUE(engine->unlinkModule(kDebugCore));
  EXPECT_EQ(engine->Output(), &replaced);
  // replaced is destroyed at the end of the test, before the fixture shuts the engine down, so the
  // engine must not keep it as output.
  engine->SetOutput(nullptr);
}

// ---------------------------------------------------------------------------------------------------
// System

TEST_F(HostFixture, ExitEndsTheStartScriptSilentlyWithItsCode) {
  struct Case {
    const char16_t *script;
    int32_t code;
  } cases[] = {
      {u"System.exit(5); Debug.message(\"not reached\");", 5},
      {u"System.exit();", 0},
      {u"System.exit(void);", 0},
      {u"System.exit(-3);", -3},
      {u"System.exit(\"7\");", 7},
      {u"System.exit(2.9);", 2},
      // Not an exception the script can catch.
      {u"function f() { System.exit(4); } try { f(); } catch (e) { Debug.message(\"caught\"); } return 9;", 4},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(RunStart(c.script), c.code) << tLYNString(c.script).ToUtf8();
    EXPECT_TRUE(console.lines.empty()) << tLYNString(c.script).ToUtf8();
  }
}

TEST_F(HostFixture, LinkAndUnlinkModulesByName) {
  const struct {
    const char *script;
    const char *result;
  } steps[] = {
      {"return typeof global.DSProbe;", "(string)\"undefined\""},
      {"return System.linkModule(\"DSProbe\");", "(int)1"},
      {"return System.linkModule(\"DSProbe\");", "(int)1"},
      {"return typeof DSProbe;", "(string)\"Object\""},
      {"return System.linkModule(\"NoSuchModule\");", "(int)0"},
      {"return System.unlinkModule(\"DSProbe\");", "(int)1"},
      {"return System.unlinkModule(\"DSProbe\");", "(int)0"},
      {"return typeof global.DSProbe;", "(string)\"undefined\""},
  };
  for (const auto &s : steps) EXPECT_EQ(Run(s.script), s.result) << s.script;
}

TEST_F(HostFixture, ArgumentsMustBeStringsAndPresent) {
  struct Case {
    const char *script;
    std::string error;
  } cases[] = {
      {"System.linkModule(1);", kConversion},
      {"System.linkModule();", kBadCount},
      {"System.unlinkModule(void);", kConversion},
      {"System.unlinkModule();", kBadCount},
      {"System.setLineEnding(10);", kConversion},
      {"System.getPreProcessValue(1);", kConversion},
      {"System.getPreProcessValue();", kBadCount},
      {"System.setPreProcessValue(\"a\");", kBadCount},
      {"System.setPreProcessValue(1, 2);", kConversion},
      {"System.setPreProcessValue(\"a\", new Exception(\"x\"));", kConversion},
  };
  // The second Run in the message only executes when the check fails. Afterwards, the failed calls
  // must have left the value "a" at 0 and the line ending at "\r\n".
  for (const Case &c : cases) EXPECT_EQ(Run(c.script).rfind(c.error, 0), 0u) << c.script << " -> " << Run(c.script);
  EXPECT_EQ(engine->GetConditionalValue(tLYNString(u"a")), 0);
  EXPECT_EQ(LYNGetLineEnding(), tLYNString(u"\r\n"));
}

TEST_F(HostFixture, PreProcessValuesAreThirtyTwoBitIntegers) {
  // A name that was never set reads as 0.
  EXPECT_EQ(Run("return System.getPreProcessValue(\"neverSet\");"), "(int)0");
  struct Case {
    const char *value;
    const char *stored;
  } cases[] = {{"3", "(int)3"}, {"3.9", "(int)3"}, {"\"12\"", "(int)12"}, {"0x100000005", "(int)5"},
               {"-1", "(int)-1"}};
  for (const Case &c : cases) {
    const std::string script =
        std::string("System.setPreProcessValue(\"dsValue\", ") + c.value + "); return System.getPreProcessValue(\"dsValue\");";
    EXPECT_EQ(Run(script), c.stored) << script;
  }
  // The last case, -1, is also what the engine itself reports for the name.
  EXPECT_EQ(engine->GetConditionalValue(tLYNString(u"dsValue")), -1);
}

TEST_F(HostFixture, SetLineEndingAnswersThePreviousOneAndReachesTheConsole) {
  std::FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // The error stream is null, so the notice below is dropped and only the output stream is
  // checked.
  FPrintfConsole file(out, nullptr, 65001);
  LYNRegisterConsoleOutput(&file);

  // setLineEnding answers the previous ending. With no argument or void it restores "\r\n", so "a,
  // 1" ends with "\n" and "b" ends with "\r\n".
  EXPECT_EQ(Run("return System.setLineEnding(\"\\n\");"), "(string)\"\\r\\n\"");
  Run("Debug.message(\"a\", 1);");
  EXPECT_EQ(Run("return System.setLineEnding();"), "(string)\"\\n\"");
  Run("Debug.message(\"b\"); Debug.notice(\"to a null stream\");");
  EXPECT_EQ(Run("System.setLineEnding(\"\"); return System.setLineEnding(void);"), "(string)\"\"");
  EXPECT_EQ(LYNGetLineEnding(), tLYNString(u"\r\n"));

  char buf[64] = {};
  std::rewind(out);
  const size_t n = std::fread(buf, 1, sizeof buf, out);
  std::fclose(out);
  EXPECT_EQ(std::string(buf, n), "a, 1\nb\r\n");
}

TEST_F(HostFixture, FunctionsFailOnceTheModuleHasLostItsEngine) {
  const char *calls[] = {"linkModule(\"DSProbe\")", "unlinkModule(\"DSProbe\")", "exit(1)", "setLineEnding(\"\\n\")",
                         "getPreProcessValue(\"a\")", "setPreProcessValue(\"a\", 1)", "doCompact()"};
  std::string keep;
  for (const char *c : calls) {
    // name is the text before "(", so keep becomes, for example, "global.held_exit = System.exit;
    // ...". The held functions outlive the unlink.
    const std::string name(c, std::string(c).find('('));
    keep += "global.held_" + name + " = System." + name + "; ";
  }
  ASSERT_EQ(Run(keep + "return System.unlinkModule(\"SystemCore\");"), "(int)1");
  EXPECT_EQ(Run("return typeof System + typeof System.exit;"), "(string)\"Objectundefined\"");
  for (const char *c : calls) {
    const std::string script = std::string("return held_") + c + ";";
    // Each held function answers ErrorFail once its module has been unlinked from the engine.
    EXPECT_EQ(Run(script), "error: Unknown failure : FFFFFFFF") << script;
  }
  // The held calls left no trace: DSProbe was not linked and the line ending is unchanged.
  EXPECT_EQ(engine->findLinkedModule(tLYNString(u"DSProbe")), nullptr);
  EXPECT_EQ(LYNGetLineEnding(), tLYNString(u"\r\n"));
}

// ---------------------------------------------------------------------------------------------------
// FPrintfConsole

TEST(FPrintfConsoleTest, WritesEachChannelInItsCodePage) {
  struct Case {
    unsigned codepage;
    std::string bytes;
  } cases[] = {{65001, "caf\xC3\xA9\r\n"}, {1252, "caf\xE9\r\n"}};
  for (const Case &c : cases) {
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    ASSERT_TRUE(out && err);
    FPrintfConsole console(out, err, c.codepage);
    console.OutputLine(u"caf\u00E9");
    console.OutputErrorLine(u"error");
    // Each stream is read back from the start and then closed.
    for (auto [stream, expected] : {std::pair{out, c.bytes}, std::pair{err, std::string("error\r\n")}}) {
      char buf[32] = {};
      std::rewind(stream);
      const size_t n = std::fread(buf, 1, sizeof buf, stream);
      EXPECT_EQ(std::string(buf, n), expected) << c.codepage;
      std::fclose(stream);
    }
  }
  // With both streams null, the lines are dropped. The test only requires these calls to return.
  FPrintfConsole none(nullptr, nullptr, 0);
  none.OutputLine(u"dropped");
  none.OutputErrorLine(u"dropped");
}

}  // namespace
