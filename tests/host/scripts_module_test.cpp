// The Scripts object shared with other modules, the trace outside any script and the failures of
// compileStorage that only the storage hooks can produce.
#include "host/scripts_module.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/errors.h"
#include "engine/storage_hooks.h"
#include "host/module_registry.h"
#include "host/script_engine.h"
#include "host/simple_binder.h"

namespace {

// Adds `probe` to the Scripts object, as further modules do.
class ProbeModule : public ScriptModule {
 public:
  // ensureObject reuses a Scripts object that already exists or creates a new one; unlinking
  // removes only the probe binding and leaves the object.
  bool link(iLYNDispatch2 *global) override { return ensureObject(u"Scripts", global) && bind(global, true); }
  bool unlink(iLYNDispatch2 *global) override { return bind(global, false); }

 private:
  // Returns 7; the first script adds Scripts.eval("1") to it, which gives 8.
  static int64_t probe() { return 7; }
  bool bind(iLYNDispatch2 *global, bool link) {
    return BindUtil(this, global, u"Scripts", link).Function(u"probe", &probe).succeeded();
  }
};

// Storage hooks that find nothing, or only a source text.
struct SourceStream : iLYNTextReadStream {
  // Every call replaces the target with the whole source and answers its length, ignoring the
  // count.
  size_t Read(tLYNString &target, size_t) override {
    target = tLYNString(u"return 1;");
    return target.Length();
  }
};
iLYNTextReadStream *NoText(const tLYNString &, const tLYNString &) { return nullptr; }
iLYNTextReadStream *SourceText(const tLYNString &, const tLYNString &) { return new SourceStream(); }
tLYNBinaryStream *NoBinary(const tLYNString &) { return nullptr; }

const tLYNString kScriptsCore(u"ScriptsCore");
const tLYNString kProbe(u"ScriptsProbe");

struct ScriptsFixture : ::testing::Test {
  ScriptEngine *engine = nullptr;
  tLYNStorageHooks savedHooks = LYNStorageHooks();

  ScriptsFixture() {
    // The fixture is built once per test, but the modules are registered only on the first
    // construction in the process.
    static const bool once = [] {
      LYNRegisterScriptsCoreModule();
      LYNRegisterModule<ProbeModule>(u"ScriptsProbe");
      return true;
    }();
    (void)once;
    engine = new ScriptEngine();
    // Only ScriptsCore is linked here; tests link ScriptsProbe themselves.
    EXPECT_TRUE(engine->linkModule(kScriptsCore, 0));
  }
  ~ScriptsFixture() override {
    LYNStorageHooks() = savedHooks;
    engine->ShutDownEngine();
    engine->Release();
  }

  // The script's readable result, or "error: " and the message.
  std::string Run(const std::string &text) {
    tLYNVariant result;
    try {
      engine->RunScriptText(tLYNString::FromUtf8(text), &result, nullptr, nullptr, 0);
    } catch (eLYN &e) {
      return "error: " + e.GetMessage().ToUtf8();
    }
    return LYNVariantToReadableString(result).ToUtf8();
  }
};

TEST_F(ScriptsFixture, SharesTheScriptsObjectWithOtherModules) {
  ASSERT_TRUE(engine->linkModule(kProbe, 0));
  EXPECT_EQ(Run("return Scripts.probe() + Scripts.eval(\"1\");"), "(int)8");

  // After ScriptsCore is unlinked, the Scripts object stays with probe in it, and only eval is
  // gone.
  ASSERT_TRUE(engine->unlinkModule(kScriptsCore));
  EXPECT_EQ(Run("return typeof Scripts.eval + \" \" + Scripts.probe();"), "(string)\"undefined 7\"");

  ASSERT_TRUE(engine->linkModule(kScriptsCore, 0));
  // Unlinking the probe removes only probe, and the relinked eval still works on the same object.
  ASSERT_TRUE(engine->unlinkModule(kProbe));
  EXPECT_EQ(Run("return typeof Scripts.probe + \" \" + Scripts.eval(\"2\");"), "(string)\"undefined 2\"");
}

TEST_F(ScriptsFixture, TraceIsEmptyOutsideScripts) {
  iLYNDispatch2 *global = engine->GlobalObject();
  tLYNVariant scripts;
  ASSERT_EQ(global->PropertyGet(0, u"Scripts", nullptr, &scripts, global), ResultOk);
  // The reference from GlobalObject is released once the property has been read.
  global->Release();
  // The result starts out non-empty, so a call that left it untouched would not pass for an empty
  // trace.
  tLYNVariant trace(u"not called");
  EXPECT_EQ(scripts.AsObject()->FuncCall(0, u"getTraceString", nullptr, &trace, 0, nullptr, nullptr), ResultOk);
  EXPECT_EQ(LYNVariantToReadableString(trace).ToUtf8(), "(string)\"\"");
}

TEST_F(ScriptsFixture, CompileStorageNamesTheStorageThatGaveNoStream) {
  struct Case {
    tLYNTextReadStreamHook text;
    const char *message;
  } cases[] = {
      {&NoText, "error: Scripts.compileStorage: input file not found: in.lyn"},
      {&SourceText, "error: Scripts.compileStorage: output failed: out.lyb"},
  };
  // Each case sets both hooks; the fixture's destructor restores the saved ones. With NoText the
  // input is missing; with SourceText the source compiles, and the binary hook that gives no
  // stream makes the output fail.
  for (const Case &c : cases) {
    LYNStorageHooks().OpenTextRead = c.text;
    LYNStorageHooks().OpenBinaryWrite = &NoBinary;
    EXPECT_EQ(Run("Scripts.compileStorage(\"in.lyn\", \"out.lyb\");"), c.message);
  }
}

}  // namespace
