// The engine object: conditional values, the script cache, console helpers and the context dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/captured_console.h"
#include "engine/custom_object.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/global_classes.h"
#include "engine/ref.h"
#include "vm/script_block.h"

namespace {

// Each test gets a fresh engine whose output goes to a captured console, so the tests can compare
// printed lines exactly and the destructor can shut the engine down before dropping the test's
// reference.
struct EngineFixture : ::testing::Test {
  CapturedConsole console;
  tLYN *engine = new tLYN();
  // The output is redirected before any test body runs, so every line the engine prints ends up in
  // `console.lines`.
  EngineFixture() { engine->SetOutput(&console); }
  ~EngineFixture() override {
    // ShutDownEngine runs before the last Release. ShutDownFinalisesObjectsHeldInCycles also calls
    // it itself, so a second shutdown here must be harmless.
    engine->ShutDownEngine();
    engine->Release();
  }
  // A result slot is passed only when wantResult is set. The cache tests show this choice is part
  // of the cache key, so "1 + 2" evaluated with and without a result compiles twice.
  tLYNVariant Eval(const std::string &text, bool wantResult = true, const tLYNString *name = nullptr) {
    tLYNVariant result;
    engine->EvaluateExpression(tLYNString::FromUtf8(text), wantResult ? &result : nullptr, nullptr, name, 0);
    return result;
  }
  // Tells whether a block with exactly this script text still exists. A block evicted from the
  // cache and held by nothing else no longer appears in GetScriptBlocks.
  bool IsLive(const std::string &text) {
    const auto &blocks = engine->GetScriptBlocks();
    return std::any_of(blocks.begin(), blocks.end(),
                       [&](tLYNScriptBlock *b) { return b->GetScript().ToUtf8() == text; });
  }
};

// Two evaluations of the same unnamed text share one compiled block, so there is one cache entry
// and one live block after both.
TEST_F(EngineFixture, CacheCompilesAnUnnamedExpressionOnce) {
  EXPECT_EQ(Eval("1 + 2").AsInteger(), 3);
  EXPECT_EQ(Eval("1 + 2").AsInteger(), 3);
  EXPECT_EQ(engine->GetScriptCacheCount(), 1u);
  EXPECT_EQ(engine->GetScriptBlocks().size(), 1u);
  Eval("1 + 2", false);  // without a result: a second key
  EXPECT_EQ(engine->GetScriptCacheCount(), 2u);
}

// Named blocks, blocks using conditional compilation and blocks with more than one context are
// never cached, so all three evaluations leave the cache empty.
TEST_F(EngineFixture, CacheSkipsNamedAndConditionalBlocks) {
  tLYNString name(u"named");
  EXPECT_EQ(Eval("5", true, &name).AsInteger(), 5);
  EXPECT_EQ(Eval("@set(cc=1) 6").AsInteger(), 6);
  EXPECT_EQ(Eval("function() { return 1; }").IsObject(), true);  // more than one context
  EXPECT_EQ(engine->GetScriptCacheCount(), 0u);
}

// 65 distinct texts go into a cache that keeps 64. The first, "0 + 0", is evicted and its block
// dies, and "1 + 0" becomes the oldest survivor.
TEST_F(EngineFixture, CacheKeepsTheSixtyFourMostRecent) {
  for (int i = 0; i < 65; ++i) Eval(std::to_string(i) + " + 0");
  EXPECT_EQ(engine->GetScriptCacheCount(), 64u);
  EXPECT_FALSE(IsLive("0 + 0"));
  EXPECT_TRUE(IsLive("1 + 0"));
  Eval("1 + 0");  // a hit moves to the front: the next insertion drops "2 + 0"
  // "100 + 0" is a new text, so it forces exactly one eviction, and the oldest entry after the hit
  // on "1 + 0" is "2 + 0".
  Eval("100 + 0");
  EXPECT_TRUE(IsLive("1 + 0"));
  EXPECT_FALSE(IsLive("2 + 0"));
}

// "version" is predefined with a fixed value, and names never set read as 0. A value set with
// SetConditionalValue is visible to @if in later scripts.
TEST_F(EngineFixture, ConditionalValues) {
  EXPECT_EQ(engine->GetConditionalValue(tLYNString(u"version")), 33816604);
  EXPECT_EQ(engine->GetConditionalValue(tLYNString(u"unset")), 0);
  engine->SetConditionalValue(tLYNString(u"debug"), 3);
  EXPECT_EQ(Eval("@if(debug==3) 7 @endif").AsInteger(), 7);
  EXPECT_EQ(engine->GetConditionalValue(tLYNString(u"debug")), 3);
}

// Text is centred by left padding only: (9 - 3) / 2 = 3 spaces before "abc" and none after. Text
// wider than the width is printed unchanged. The separator pattern is repeated count times: "-="
// three times.
TEST_F(EngineFixture, ConsoleHelpers) {
  engine->PrintCentered(tLYNString(u"abc"), 9);
  engine->PrintCentered(tLYNString(u"longer than width"), 5);
  engine->PrintSeparator(tLYNString(u"-="), 3);
  EXPECT_EQ(console.lines, (std::vector<std::string>{"   abc", "longer than width", "-=-=-="}));
}

// With no blocks, the dump is a banner of 20 '#' around the title, the version line, two empty
// lines and a fixed message.
TEST_F(EngineFixture, ContextDumpWithoutBlocks) {
  engine->WriteContextDump(20);
  EXPECT_EQ(console.lines, (std::vector<std::string>{std::string(20, '#'), "  LYN Context Dump", std::string(20, '#'),
                                                     "LYN version 2.4.28 (Oct 27 2021 15:40:46)", "", "",
                                                     "There are no script blocks in the system."}));
}

// One cached block yields one block summary. Entry 5 holds the block total, 7 the block header, 8
// its context count and 12 the grand total, and a 40-wide '-' rule appears somewhere.
TEST_F(EngineFixture, ContextDumpSummarisesLiveBlocks) {
  Eval("1 + 2");  // stays alive in the cache
  engine->WriteContextDump(40);
  const auto &l = console.lines;
  ASSERT_GT(l.size(), 12u);
  EXPECT_EQ(l[5], "Total 1 script block(s)");
  // The header ends in an address that differs from run to run, so only its prefix is checked;
  // rfind at position 0 returns 0 exactly when the line starts with it.
  EXPECT_EQ(l[7].rfind("(no-named script block) 0x", 0), 0u);
  EXPECT_EQ(l[8], "\tCount of contexts      : 1");
  EXPECT_EQ(l[12], "Total count of contexts      : 1");
  EXPECT_NE(std::find(l.begin(), l.end(), std::string(40, '-')), l.end());
}

// The script makes cycles: the global object holds c, c.owner holds the global object, and the
// block is held through class C. Shutdown must break them so no block survives.
TEST_F(EngineFixture, ShutDownFinalisesObjectsHeldInCycles) {
  tLYNVariant result;
  engine->RunScriptText(tLYNString(u"var self = global; class C { var owner; } var c = new C(); c.owner = global;"), &result,
                        nullptr, nullptr, 0);
  ASSERT_EQ(engine->GetScriptBlocks().size(), 1u);  // held by its class, which the instance holds
  engine->ShutDownEngine();  // the sanitizer build also reports a leak if anything survives
  EXPECT_TRUE(engine->IsShutDown());
  EXPECT_TRUE(engine->GetScriptBlocks().empty());
}

// The global object gets the classes of whatever table is installed when the engine is made: the
// built-in ones by default, another table's in their place, and a class whose factory answers null is left
// out.
TEST(EngineGlobalClasses, FollowTheInstalledTable) {
  // The counter is static so the lambdas in the table, which cannot capture, can still count how
  // often Alpha's factory runs.
  static int made = 0;
  // Alpha's factory makes a custom object. Skipped's factory answers null, so an engine built from
  // this table must not give its global object a Skipped member.
  const tLYNGlobalClass replacement[] = {
      {u"Alpha", [] { ++made; return LYNCreateCustomObject(); }},
      {u"Skipped", []() -> iLYNDispatch2 * { return nullptr; }},
  };
  struct Case {
    const char *label;
    bool replace;
    std::vector<std::u16string> present, absent;
  };
  const Case cases[] = {
      {"built-in table", false, {u"Array", u"Dictionary", u"Exception"}, {u"Alpha", u"Skipped"}},
      {"replaced table", true, {u"Alpha"}, {u"Array", u"Dictionary", u"Exception", u"Skipped"}},
  };
  for (const Case &c : cases) {
    // LYNGlobalClassTable returns the installed table by reference. The copy lets the test put the
    // built-in table back.
    tLYNGlobalClassTable &table = LYNGlobalClassTable();
    const tLYNGlobalClassTable saved = table;
    if (c.replace) table = {replacement, std::size(replacement)};
    made = 0;
    tLYN *engine = new tLYN();
    // The table is restored right after construction, so later cases and other tests see the
    // built-in table. The engine still shows the replaced table's classes, so it must have read
    // the table while it was being made.
    table = saved;
    // Adopt takes over the reference GlobalObject returns, so the global object is released when
    // `global` goes out of scope.
    const tLYNObjectRef global = tLYNObjectRef::Adopt(engine->GlobalObject());
    for (const std::u16string &name : c.present) {
      tLYNVariant v;
      // Each present class must be an object that is not bound to a this; a closure with ObjThis
      // set would fail this check.
      EXPECT_EQ(global->PropertyGet(IgnoreProperty, name.c_str(), nullptr, &v, global.Get()), ResultOk) << c.label;
      EXPECT_TRUE(v.IsObject() && v.RawObject() && !v.RawClosure().ObjThis) << c.label;
    }
    for (const std::u16string &name : c.absent) {
      tLYNVariant v;
      // Absent names are looked up with flag 0 rather than IgnoreProperty and must fail with
      // ErrorMemberNotFound.
      EXPECT_EQ(global->PropertyGet(0, name.c_str(), nullptr, &v, global.Get()), ErrorMemberNotFound) << c.label;
    }
    // Alpha's factory runs exactly once while the replaced-table engine is made, and it never runs
    // for the built-in table.
    EXPECT_EQ(made, c.replace ? 1 : 0) << c.label;
    engine->ShutDownEngine();
    engine->Release();
  }
}

}  // namespace
