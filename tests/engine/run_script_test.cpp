// Whole scripts through the engine: compile, run, compare the result (kind and value) or the message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/script_run.h"
#include "../support/captured_console.h"
#include "engine/engine.h"
#include "engine/errors.h"

namespace {

// Each test gets a fresh engine whose output goes to console. The destructor calls ShutDownEngine
// before the Release that drops the fixture's reference.
struct ScriptFixture : ::testing::Test {
  CapturedConsole console;
  // The engine is given up through Release rather than delete.
  tLYN *engine = new tLYN();
  ScriptFixture() { engine->SetOutput(&console); }
  ~ScriptFixture() override {
    engine->ShutDownEngine();
    engine->Release();
  }
  // The script's result as readable text, or "error: message".
  std::string Run(const std::string &text) {
    // The captured lines are cleared here so that CompileErrorsAreReported sees only this run's
    // messages.
    console.lines.clear();
    // The name passed on is the script's name. Eval passes none.
    tLYNString name(u"test.lyn");
    // The false selects a whole script, so it can hold statements and return.
    return LYNTestRun(engine, text, false, &name);
  }
  // The true compiles the text as a single expression. The console is not cleared here.
  std::string Eval(const std::string &expr) { return LYNTestRun(engine, expr, true); }
};

// A null result in ExceptionsAndTraces means only the "error: " prefix is checked.
struct Case {
  const char *text;
  const char *result;
};

TEST_F(ScriptFixture, Expressions) {
  const Case cases[] = {
      {"1 + 2 * 3", "(int)7"},
      {"7 / 2", "(real)3.5"},
      {"7 \\ 2", "(int)3"},
      {"-7 % 2", "(int)-1"},
      {"1 + \"2\"", "(string)\"12\""},
      {"\"2\" - 1", "(int)1"},
      {"\"1.5\" * 2", "(real)3"},
      {"1 << 4 | 3", "(int)19"},
      {"-8 >>> 60", "(int)15"},
      {"5 > 3 && 2 > 1", "(int)1"},
      {"\"abc\" || 0", "(int)0"},
      {"\"1\" || 0", "(int)1"},
      {"0 ? 1 : 2", "(int)2"},
      {"typeof 1.5", "(string)\"Real\""},
      {"typeof void", "(string)\"void\""},
      {"#\"A\"", "(int)65"},
      {"$0x42", "(string)\"B\""},
      {"int \"12abc\"", "(int)12"},
      {"(string)3.0", "(string)\"3\""},
      {"1 == \"1\"", "(int)1"},
      {"1 === \"1\"", "(int)0"},
      {"\"abc\"[1]", "(string)\"b\""},
      {"\"abc\".length", "(int)3"},
      {"\"abc\"[3]", "(string)\"\""},
      {"\"abc\"[4]", "error: The value is out of the range"},
      {"<% 01 02 %>[1]", "(int)2"},
      {"<% 01 02 %>[2]", "error: The value is out of the range"},
      {"1 \\ (1 - 1)", "error: Division by zero"},
      {"<% 01 %> + 1", "error: Cannot convert the variable type ((octet)<% 01 %> to real)"},
  };
  // Eval is used here, so each text is one expression.
  for (const Case &c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
}

// Worked cases: the do-while adds 2 until i reaches 8, and "default" listed first still falls
// through into case 1, giving "da".
TEST_F(ScriptFixture, StatementsAndLocals) {
  const Case cases[] = {
      {"var a = 1; a += 2; return a;", "(int)3"},
      {"var s = 0; for (var i = 0; i < 10; i++) s += i; return s;", "(int)45"},
      {"var s = 0, i = 0; while (i < 5) { i++; if (i == 3) continue; s += i; } return s;", "(int)12"},
      {"var i = 0; do { i += 2; } while (i < 7); return i;", "(int)8"},
      {"var r = 0; for (var i = 0; ; i++) { if (i > 4) break; r = i; } return r;", "(int)4"},
      {"function f(x) { switch (x) { case 1: return \"one\"; case 2: case 3: return \"few\"; default: return \"many\"; } }"
       "return f(1) + f(3) + f(9);",
       "(string)\"onefewmany\""},
      {"var t = \"\"; switch (1) { case 1: t += \"a\"; case 2: t += \"b\"; break; default: t += \"c\"; } return t;",
       "(string)\"ab\""},
      {"var t = \"\"; switch (3) { default: t += \"d\"; case 1: t += \"a\"; break; } return t;", "(string)\"da\""},
      {"var a = 1; { var a = 2; } return a;", "(int)1"},
      {"var x = 5; x = 7 if x > 3; return x;", "(int)7"},
      {"var a = 1, b = 2; a <-> b; return a * 10 + b;", "(int)21"},
      {"return;", "(void)"},
      {"var g = 4; return global.g;", "(int)4"},
  };
  // Run is used here, so each text is a whole script ending in return.
  for (const Case &c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

// Missing arguments are void, a default fills in b, and extra arguments are dropped, so f(1) +
// f(1, 2) = 11 + 3 = 14. deep(1200) checks that 1200 nested calls still complete.
TEST_F(ScriptFixture, FunctionsAndArguments) {
  const Case cases[] = {
      {"function f(a, b) { return typeof b; } return f(1);", "(string)\"void\""},
      {"function f(a, b = 10) { return a + b; } return f(1) + f(1, 2);", "(int)14"},
      {"function f(a) { return a; } return f(1, 2, 3);", "(int)1"},
      {"function g(a, b, c) { return a + b + c; } function f() { return g(...); } return f(1, 2, 3);", "(int)6"},
      {"function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } return fib(15);", "(int)610"},
      {"function outer() { function inner(x) { return x * 2; } return inner(21); } return outer();", "(int)42"},
      {"var f = function(x) { return x + 1; }; return f(1);", "(int)2"},
      {"function deep(n) { return n == 0 ? 0 : 1 + deep(n - 1); } return deep(1200);", "(int)1200"},
  };
  for (const Case &c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

// Covers constructors, inherited methods and fields, properties with getter and setter, and the
// errors from writing a read-only property or calling new on an unsuitable value.
TEST_F(ScriptFixture, ClassesAndProperties) {
  const Case cases[] = {
      {"class C { var v = 3; function C(x) { v = x; } function get() { return v; } } var c = new C(5); return c.get();",
       "(int)5"},
      {"class C { var v = 3; } var c = new C(); return c.v;", "(int)3"},
      {"class A { var a = 1; function who() { return \"A\"; } } class B extends A { var b = 2; } var o = new B();"
       "return o.who() + o.a + o.b;",
       "(string)\"A12\""},
      {"class C { function C() {} } var c = new C(); return c instanceof \"C\";", "(int)1"},
      {"class P { var _v = 0; property v { getter { return _v * 2; } setter(x) { _v = x; } } }"
       "var p = new P(); p.v = 21; return p.v;",
       "(int)42"},
      {"property ro { getter { return 1; } } ro = 2;", "error: Invalid operation for Read-only or Write-only property"},
      {"var o = new (function() {})(); return 1;", "error: Not a function or invalid method/property type"},
  };
  for (const Case &c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

// An uncaught throw surfaces as "script exception", and unbounded recursion must end in any script
// error.
TEST_F(ScriptFixture, ExceptionsAndTraces) {
  const Case cases[] = {
      {"try { throw 5; } catch (e) { return e; }", "(int)5"},
      {"var z = 0; try { var x = 1 \\ z; } catch (e) { return e.message; }", "(string)\"Division by zero\""},
      {"function f() { try { return 1; } catch { return 2; } } return f();", "(int)1"},
      {"var r = 0; try { try { throw 1; } catch (e) { r = e; throw 2; } } catch (e2) { r = r * 10 + e2; } return r;",
       "(int)12"},
      {"throw 5;", "error: script exception"},
      {"undefinedName;", "error: Member \"undefinedName\" does not exist"},
      {"x = 1;", "error: Member \"x\" does not exist"},
      {"function f() { return f(); } return f();", nullptr},  // ends in a script error, not a crash
  };
  for (const Case &c : cases) {
    // Results are compared in full unless the expected text is null.
    std::string r = Run(c.text);
    if (c.result)
      EXPECT_EQ(r, c.result) << c.text;
    else
      EXPECT_EQ(r.substr(0, 7), "error: ") << c.text;
  }
}

// A syntax error yields both an error result and one console line that adds the line number.
TEST_F(ScriptFixture, CompileErrorsAreReported) {
  EXPECT_EQ(Run("a = ;"), "error: Syntax error (syntax error)");
  EXPECT_EQ(console.lines, std::vector<std::string>{"Syntax error (syntax error) at line 1"});
  EXPECT_EQ(Run("break;"), "error: Cannot place \"break\" or \"continue\" here");
}

}  // namespace
