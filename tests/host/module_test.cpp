// The module registry, ScriptModule and SingleObjectModule, and linking and unlinking through the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/captured_console.h"
#include "engine/errors.h"
#include "host/module_registry.h"
#include "host/script_engine.h"
#include "host/script_module.h"
#include "host/simple_binder.h"

namespace {

// A module that records what happens to it: binds Counter.hello, can be told to fail its link, and
// answers applyArgument with "argument is even".
struct Journal {
  // Rises in the constructor and falls in the destructor, so it counts the CounterModule instances
  // alive; tests use it to see that the engine makes one module per link and frees it on unlink or
  // engine release.
  int live = 0;
  // Holds "link", "unlink" and "arg N" in the order the calls arrived; tests compare the whole
  // sequence, so order matters.
  std::vector<std::string> calls;
  bool failLink = false;
  bool sawNullGlobal = false;
};
// The registry, not the test, creates the modules, so they can only report through this global;
// each EngineFixture resets it.
Journal g_journal;

class CounterModule : public ScriptModule {
 public:
  CounterModule() { ++g_journal.live; }
  ~CounterModule() override { --g_journal.live; }

  // Records the call first, so a forced failure still shows up in calls. The && means bindAll
  // never runs when the Counter object cannot be ensured.
  bool link(iLYNDispatch2 *global) override {
    g_journal.calls.push_back("link");
    if (g_journal.failLink) return false;
    return ensureObject(u"Counter", global) && bindAll(global, true);
  }
  bool unlink(iLYNDispatch2 *global) override {
    g_journal.calls.push_back("unlink");
    // After ShutDownEngine the engine unlinks with a null global; answering false here makes
    // unlinkModule answer false.
    if (!global) {
      g_journal.sawNullGlobal = true;
      return false;
    }
    return bindAll(global, false);
  }
  // Even arguments succeed: 4 gives true and 3 gives false, as
  // LinkTwiceCreatesOnceAndPassesTheArgument expects.
  bool applyArgument(int32_t argument) override {
    g_journal.calls.push_back("arg " + std::to_string(argument));
    return argument % 2 == 0;
  }

 private:
  // One BindUtil chain serves both directions: link true adds Counter.hello and false removes it,
  // and succeeded() reports the outcome.
  bool bindAll(iLYNDispatch2 *global, bool link) {
    return BindUtil(this, global, u"Counter", link).Function(u"hello", &CounterModule::hello).succeeded();
  }
  // name() is the name the module was registered under, so "TestCounter" yields "hello from
  // TestCounter".
  tLYNString hello() { return tLYNString(u"hello from ") + name(); }
};

// Publishes one object under "Single".
class SingleModule : public SingleObjectModule {
 public:
  const tLYNChar *objectName() const override { return u"Single"; }
  iLYNDispatch2 *createObject() override { return LYNCreateCustomObject(); }
};

void RegisterTestModules() {
  // The function-local static makes registration happen once however many fixtures run. Two names
  // for one class give two independent modules.
  static const bool once = [] {
    LYNRegisterModule<CounterModule>(u"TestCounter");
    LYNRegisterModule<CounterModule>(u"TestCounterTwin");
    LYNRegisterModule<SingleModule>(u"TestSingle");
    return true;
  }();
  (void)once;
}

struct EngineFixture : ::testing::Test {
  CapturedConsole console;
  // Tests may shut down, release and replace this engine; the destructor shuts down and releases
  // whichever engine is current at the end.
  ScriptEngine *engine = new ScriptEngine();
  EngineFixture() {
    RegisterTestModules();
    // Comes after registration and before any link, so every test starts with zero instances, no
    // calls and no forced failure.
    g_journal = Journal();
    engine->SetOutput(&console);
  }
  ~EngineFixture() override {
    engine->ShutDownEngine();
    engine->Release();
  }
  // Script errors come back as eLYN and are turned into "error: " text, so a failing script shows
  // up in an assertion instead of aborting the test.
  std::string Run(const std::string &text) {
    tLYNVariant result;
    try {
      tLYNString name(u"test.lyn");
      engine->RunScriptText(tLYNString::FromUtf8(text), &result, nullptr, &name, 0);
    } catch (eLYN &e) {
      return "error: " + e.GetMessage().ToUtf8();
    }
    return LYNVariantToReadableString(result).ToUtf8();
  }
  // GetModuleList is null while nothing is linked, and then the answer is an empty vector.
  std::vector<std::string> LinkedNames() {
    std::vector<std::string> out;
    if (ModuleList *list = engine->GetModuleList())
      for (const tLYNString &n : list->names()) out.push_back(n.ToUtf8());
    return out;
  }
};

// ---------------------------------------------------------------------------------------------------
// Registry

class NamedModule : public ScriptModule {};

// The pinned values fix the hash function; RegistrationFindsCreatesAndListsInOrder relies on it to
// put its three names in one bucket.
TEST(ModuleRegistryTest, KeyHashIsOneAtATimeOverCodeUnits) {
  EXPECT_EQ(LYNRegistryKeyHash(tLYNString()), 0u);
  EXPECT_EQ(LYNRegistryKeyHash(tLYNString(u"a")), 0xCA2E9442u);
  EXPECT_EQ(LYNRegistryKeyHash(tLYNString(u"The quick brown fox jumps over the lazy dog")), 0x519E91F5u);
}

TEST(ModuleRegistryTest, RegistrationFindsCreatesAndListsInOrder) {
  ModuleRegistry registry;
  EntryHolder<NamedModule> first, second;
  // Three names in one bucket: the head and two chained entries.
  const tLYNString names[] = {tLYNString(u"Mod0"), tLYNString(u"Mod46"), tLYNString(u"Mod148")};
  for (const tLYNString &n : names) {
    // Guards the premise: if the hash changed, the names would no longer share one of the 64
    // buckets and the chain would go untested.
    ASSERT_EQ(LYNRegistryKeyHash(n) % 64, LYNRegistryKeyHash(names[0]) % 64);
    EXPECT_TRUE(registry.registerModule(n, &first)) << n;
  }
  EXPECT_TRUE(registry.registerModule(tLYNString(u"Other"), &first));

  // A second registration under a taken name fails and leaves the first in place.
  EXPECT_FALSE(registry.registerModule(tLYNString(u"Mod46"), &second));
  EXPECT_FALSE(registry.registerModule(tLYNString(u"Other"), nullptr));

  std::vector<tLYNString> expected(std::begin(names), std::end(names));
  expected.push_back(tLYNString(u"Other"));
  // The list follows registration order, not bucket order, and the two rejected registrations
  // added nothing to it.
  EXPECT_EQ(registry.autoLinkList(), expected);

  for (const tLYNString &n : expected) {
    ScriptModule *m = registry.createModule(n);
    ASSERT_NE(m, nullptr) << n;
    EXPECT_EQ(m->name(), n);
    // A new module holds one reference and is not yet attached to an engine, so the test releases
    // it itself.
    EXPECT_EQ(m->RefCount(), 1u);
    EXPECT_EQ(m->engine(), nullptr);
    EXPECT_FALSE(m->linked());
    m->Release();
  }
  EXPECT_EQ(registry.createModule(tLYNString(u"Mod1")), nullptr);
  EXPECT_EQ(registry.createModule(tLYNString()), nullptr);
}

TEST(ScriptModuleTest, AnswersOnlyTheModuleIdentityQuery) {
  NamedModule m;
  iLYNNativeInstance *out = nullptr;
  struct Case {
    int32_t command;
    int32_t classid;
    iLYNNativeInstance **pointer;
    tLYNError answer;
  } cases[] = {
      {2, LYNModuleIdentity, nullptr, ResultOk},
      {2, LYNModuleIdentity, &out, ErrorFail},
      {2, 0, nullptr, ErrorFail},
      {1, LYNModuleIdentity, nullptr, ErrorNotImplemented},
      {3, LYNModuleIdentity, nullptr, ErrorNotImplemented},
  };
  // Only command 2 with LYNModuleIdentity and a null pointer answers ResultOk. A pointer or
  // another class id gives ErrorFail, and other commands give ErrorNotImplemented.
  for (const Case &c : cases)
    EXPECT_EQ(m.NativeInstanceAccess(c.command, c.classid, c.pointer), c.answer) << c.command << " " << c.classid;
  EXPECT_EQ(LYNModuleIdentity, 0x7F534D4F);
}

// ---------------------------------------------------------------------------------------------------
// Link and unlink

TEST_F(EngineFixture, LinkTwiceCreatesOnceAndPassesTheArgument) {
  EXPECT_TRUE(engine->linkModule(tLYNString(u"TestCounter"), 0));
  EXPECT_EQ(g_journal.live, 1);
  ScriptModule *m = engine->findLinkedModule(tLYNString(u"TestCounter"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->engine(), engine);
  EXPECT_TRUE(m->linked());
  EXPECT_EQ(Run("return Counter.hello();"), "(string)\"hello from TestCounter\"");

  // Already linked: argument 0 answers true, any other goes to applyArgument; nothing new is made.
  EXPECT_TRUE(engine->linkModule(tLYNString(u"TestCounter"), 0));
  // The module is already linked, so the answer is applyArgument's: 4 is even and succeeds, 3
  // fails.
  EXPECT_TRUE(engine->linkModule(tLYNString(u"TestCounter"), 4));
  EXPECT_FALSE(engine->linkModule(tLYNString(u"TestCounter"), 3));
  EXPECT_EQ(g_journal.live, 1);
  EXPECT_EQ(g_journal.calls, (std::vector<std::string>{"link", "arg 4", "arg 3"}));
  EXPECT_EQ(LinkedNames(), std::vector<std::string>{"TestCounter"});
}

TEST_F(EngineFixture, ArgumentOfAFirstLinkIsAppliedButDoesNotDecide) {
  EXPECT_TRUE(engine->linkModule(tLYNString(u"TestCounter"), 7));
  // On a first link the argument is applied before link, yet the result comes from link alone: 7
  // is odd and the link still succeeds.
  EXPECT_EQ(g_journal.calls, (std::vector<std::string>{"arg 7", "link"}));
}

TEST_F(EngineFixture, UnlinkTwiceRemovesNamesAndReleasesTheModule) {
  ASSERT_TRUE(engine->linkModule(tLYNString(u"TestCounter"), 0));
  ASSERT_TRUE(engine->linkModule(tLYNString(u"TestCounterTwin"), 0));
  EXPECT_EQ(LinkedNames(), (std::vector<std::string>{"TestCounter", "TestCounterTwin"}));
  EXPECT_EQ(g_journal.live, 2);

  // The engine drops its reference, so the instance is destroyed and live falls from 2 to 1.
  EXPECT_TRUE(engine->unlinkModule(tLYNString(u"TestCounter")));
  EXPECT_EQ(g_journal.live, 1);
  EXPECT_EQ(engine->findLinkedModule(tLYNString(u"TestCounter")), nullptr);
  EXPECT_EQ(LinkedNames(), std::vector<std::string>{"TestCounterTwin"});
  // Both modules bound Counter.hello; the unlink removed it.
  EXPECT_EQ(Run("return typeof Counter.hello;"), "(string)\"undefined\"");

  EXPECT_FALSE(engine->unlinkModule(tLYNString(u"TestCounter")));
  // The second unlinkModule found nothing and never reached the module, so only one "unlink" is
  // recorded.
  EXPECT_EQ(g_journal.calls, (std::vector<std::string>{"link", "link", "unlink"}));

  // Linking again makes a new module.
  EXPECT_TRUE(engine->linkModule(tLYNString(u"TestCounter"), 0));
  EXPECT_EQ(g_journal.live, 2);
  // A relinked module goes to the end of the list.
  EXPECT_EQ(LinkedNames(), (std::vector<std::string>{"TestCounterTwin", "TestCounter"}));
}

TEST_F(EngineFixture, FailedOrUnknownLinksLeaveNothingBehind) {
  EXPECT_FALSE(engine->linkModule(tLYNString(u"NoSuchModule"), 0));
  // An unknown name does not even create the module list.
  EXPECT_EQ(engine->GetModuleList(), nullptr);

  g_journal.failLink = true;
  EXPECT_FALSE(engine->linkModule(tLYNString(u"TestCounter"), 0));
  // The module made for the failed link is destroyed, and nothing is printed to the console.
  EXPECT_EQ(g_journal.live, 0);
  EXPECT_EQ(engine->findLinkedModule(tLYNString(u"TestCounter")), nullptr);
  EXPECT_TRUE(console.lines.empty());
}

TEST_F(EngineFixture, UnlinkAfterShutDownPassesNoGlobalObject) {
  ASSERT_TRUE(engine->linkModule(tLYNString(u"TestCounter"), 0));
  engine->ShutDownEngine();
  // The global object is gone but the module is still linked, so unlink gets null and answers
  // false; the module is released anyway.
  EXPECT_FALSE(engine->unlinkModule(tLYNString(u"TestCounter")));
  EXPECT_TRUE(g_journal.sawNullGlobal);
  EXPECT_EQ(g_journal.live, 0);
}

TEST_F(EngineFixture, ModulesStillLinkedGoWithTheEngine) {
  ASSERT_TRUE(engine->linkModule(tLYNString(u"TestCounter"), 0));
  engine->ShutDownEngine();
  // Releasing the engine destroys modules that are still linked without calling unlink. A fresh
  // engine is assigned so the destructor has one to shut down.
  engine->Release();
  engine = new ScriptEngine();
  EXPECT_EQ(g_journal.live, 0);
  EXPECT_EQ(g_journal.calls, std::vector<std::string>{"link"});  // no unlink at the end
}

TEST_F(EngineFixture, InitializeLinksTheAutoLinkListInOrder) {
  const std::vector<tLYNString> &names = LYNGetModuleRegistry().autoLinkList();
  ASSERT_FALSE(names.empty());
  // initialize links every auto-link name in registry order, the test modules among them.
  EXPECT_TRUE(engine->initialize());
  std::vector<std::string> expected;
  for (const tLYNString &n : names) expected.push_back(n.ToUtf8());
  EXPECT_EQ(LinkedNames(), expected);

  // One failing link makes the whole answer false; the others are still linked.
  engine->ShutDownEngine();
  engine->Release();
  engine = new ScriptEngine();
  engine->SetOutput(&console);
  g_journal.failLink = true;
  // With failLink set, TestCounter fails and is left unlinked while the other names still link, so
  // the overall answer is false.
  EXPECT_FALSE(engine->initialize());
  EXPECT_EQ(engine->findLinkedModule(tLYNString(u"TestCounter")), nullptr);
  EXPECT_NE(engine->findLinkedModule(tLYNString(u"TestSingle")), nullptr);
}

TEST_F(EngineFixture, SingleObjectModulePublishesAndRemovesItsObject) {
  ASSERT_TRUE(engine->linkModule(tLYNString(u"TestSingle"), 0));
  EXPECT_EQ(Run("return typeof Single;"), "(string)\"Object\"");
  EXPECT_TRUE(engine->unlinkModule(tLYNString(u"TestSingle")));
  EXPECT_EQ(Run("return typeof global.Single;"), "(string)\"undefined\"");

  SingleModule m;
  // A module that is not attached to an engine refuses a null global in both directions.
  EXPECT_FALSE(m.link(nullptr));
  EXPECT_FALSE(m.unlink(nullptr));
}

TEST_F(EngineFixture, EnsureObjectKeepsObjectsAndReplacesOtherValues) {
  CounterModule m;
  // attach ties the module to this engine, so ensureObject without a global argument works on this
  // engine's global.
  ASSERT_TRUE(m.attach(engine, 0));
  EXPECT_EQ(Run("class K { var tag = 1; } global.Kept = new K(); global.Plain = 5; return 0;"), "(int)0");
  EXPECT_TRUE(m.ensureObject(u"Kept"));
  EXPECT_TRUE(m.ensureObject(u"Plain"));
  EXPECT_TRUE(m.ensureObject(u"Fresh"));
  // Kept.tag still reads 1, so an existing object survives; the number in Plain was replaced by an
  // object, and Fresh was created.
  EXPECT_EQ(Run("return (string)Kept.tag + typeof Plain + typeof Fresh;"), "(string)\"1ObjectObject\"");

  // Attached to another engine: nothing changes.
  ScriptEngine *other = new ScriptEngine();
  // A module attached to one engine refuses a second one and keeps its first.
  EXPECT_FALSE(m.attach(other, 0));
  EXPECT_EQ(m.engine(), engine);
  other->ShutDownEngine();
  other->Release();
}

}  // namespace
