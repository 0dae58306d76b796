// The code generator: source texts compiled through a script block, checked on the code of the
// resulting contexts. Listings show one instruction per item; a data operand shows the constant it
// names ("x" for a string, 1 for an integer, obj for an object) and a jump target shows the index of
// the instruction it reaches (#n past the last item is the implicit `srv %0; ret` that Body strips).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../support/captured_console.h"
#include "compiler/disassembler.h"
#include "compiler/script_compiler.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "vm/code_context.h"
#include "vm/script_block.h"

namespace {

using Lines = std::vector<std::string>;

// Renders a data entry compactly for listings. Strings are quoted, integers shown as digits and
// objects as obj, and anything else in its readable form, such as (real)+Infinity.
std::string ShortValue(const tLYNVariant &v) {
  if (v.IsString()) return "\"" + v.AsString().ToUtf8() + "\"";
  if (v.IsInteger()) return std::to_string(v.AsInteger());
  if (v.IsObject()) return "obj";
  return LYNVariantToReadableString(v).ToUtf8();
}

// The instructions of a committed context, data operands and jump targets made readable.
Lines Listing(tLYNInterCodeContext *ctx) {
  // A first pass disassembles the whole code once to learn where each instruction starts; the
  // second pass needs these starts to turn jump targets into instruction indices.
  std::vector<int32_t> starts;
  std::vector<std::string> texts;
  for (int32_t pos = 0; pos < static_cast<int32_t>(ctx->Code.size());) {
    tLYNString text, comment;
    const int32_t len = LYNDisassembleInstruction(ctx, pos, text, comment);
    starts.push_back(pos);
    texts.push_back(text.ToUtf8());
    // A non-positive length advances by one word, so an instruction that does not decode cannot
    // stop the loop from moving on.
    pos += len > 0 ? len : 1;
  }
  // The disassembler prints a data operand as *N, with N a data index; it is replaced by the
  // constant, or by ? when N lies past the data table.
  static const std::regex data(R"(\*(\d+))");
  // After these mnemonics the disassembler prints the target as a nine-digit absolute word
  // position.
  static const std::regex jump(R"(^(jf|jnf|jmp|entry) (\d{9}))");
  Lines out;
  for (const std::string &t : texts) {
    std::string s;
    std::smatch m;
    std::string rest = t;
    while (std::regex_search(rest, m, data)) {
      const size_t d = std::stoul(m[1]);
      // The regex search repeats on the text after each match, so every data operand in an
      // instruction is rewritten, not only the first one.
      s += m.prefix().str() + "*" + (d < ctx->Data.size() ? ShortValue(ctx->Data[d]) : "?");
      rest = m.suffix().str();
    }
    s += rest;
    if (std::regex_search(s, m, jump)) {
      const int32_t target = std::stoi(m[2]);
      // The index is that of the first instruction starting at or after the target. With starts
      // {0, 2, 5}, target 5 gives #2, target 4 gives #2?, and target 7 in seven code words gives
      // #3.
      size_t index = 0;
      while (index < starts.size() && starts[index] < target) ++index;
      // A target equal to the code size counts as exact, since Body strips the implicit return
      // that begins there.
      const bool exact = index < starts.size() ? starts[index] == target : target == static_cast<int32_t>(ctx->Code.size());
      s = m[1].str() + " #" + std::to_string(index) + (exact ? "" : "?") + m.suffix().str();
    }
    out.push_back(s);
  }
  return out;
}

std::string Join(const Lines &lines) {
  std::string s;
  // Items are joined with "; ", the form the expected listings use.
  for (const std::string &l : lines) s += (s.empty() ? "" : "; ") + l;
  return s;
}

// Each test gets its own engine with captured console output, so warnings and error lines can be
// checked. Every Compile replaces the block the fixture holds.
struct CodegenFixture : ::testing::Test {
  CapturedConsole console;
  tLYN *engine = new tLYN();
  tLYNScriptBlock *block = nullptr;
  std::string error;

  CodegenFixture() { engine->SetOutput(&console); }
  // The block is dropped before the engine shuts down, so no block outlives its engine.
  ~CodegenFixture() override {
    Drop();
    engine->ShutDownEngine();
    engine->Release();
  }
  // Does nothing when no block is held, so both Compile and the destructor can call it.
  void Drop() {
    if (!block) return;
    block->DropTopLevel();
    block->Release();
    block = nullptr;
  }
  // Compiles a script; `error` receives the first compile error ("" when it compiled).
  void Compile(const std::string &text) {
    // The previous block, the console lines and the error are all cleared, so each check sees only
    // this compile's output.
    Drop();
    console.lines.clear();
    error.clear();
    block = new tLYNScriptBlock(engine);
    // The warning checks below expect this name, "t.lyn", in the message text.
    block->SetName(tLYNString(u"t.lyn"), 0);
    try {
      // A compile error is caught and kept in error. The block still holds the generated code,
      // which CompileErrorsAreReportedWithTheirLine inspects after "1 = 2".
      LYNCompileScript(block, tLYNString::FromUtf8(text), false, false);
    } catch (eLYNCompileError &e) {
      error = e.GetMessage().ToUtf8();
    }
  }
  // Answers the first context with this name and, when kind is not negative, this context type.
  // Several contexts can share a name, such as class C and its super-class getter. When none
  // matches, the test fails and nullptr is returned.
  tLYNInterCodeContext *Context(const std::string &name, int kind = -1) {
    for (tLYNInterCodeContext *c : block->GetContexts())
      if (c->GetName().ToUtf8() == name && (kind < 0 || c->GetContextType() == kind)) return c;
    ADD_FAILURE() << "no context " << name;
    return nullptr;
  }
  tLYNInterCodeContext *Top() { return Context("global", ctTopLevel); }
  // The code of a context without its implicit return.
  std::string Body(tLYNInterCodeContext *ctx) {
    Lines l = Listing(ctx);
    // Only a trailing "srv %0; ret" pair is removed. A function whose last statement is an
    // explicit return of a value, like outer, keeps its own srv and ret.
    if (l.size() >= 2 && l[l.size() - 2] == "srv %0" && l.back() == "ret") l.resize(l.size() - 2);
    return Join(l);
  }
  // Compiles a script that must compile cleanly and answers its top-level code.
  std::string TopBody(const std::string &text) {
    // The text must compile without error, and the answer is the top-level body.
    Compile(text);
    EXPECT_EQ(error, "") << text;
    return Body(Top());
  }
};

struct Case {
  const char *text;
  const char *code;
};

// ---------------------------------------------------------------------------------------------------------------

TEST_F(CodegenFixture, MemberTargets) {
  // In these listings %-2 is the this-proxy through which free names are read and written, %-1 is
  // this, and %0 is void. Locals run from %-3 downward and temporaries from %1 upward. A discarded
  // result is written to %0.
  const Case cases[] = {
      // A free name is stored through the this-proxy without creating it; an object member is ensured.
      {"x = 1;", R"(const %1, *1; spd %-2.*"x", %1)"},
      {"o.x = 1;", R"(const %1, *1; gpd %2, %-2.*"o"; spde %2.*"x", %1)"},
      {"this.x = 1;", R"(const %1, *1; spde %-1.*"x", %1)"},
      {"o[k] = v;", R"(gpd %1, %-2.*"v"; gpd %2, %-2.*"o"; gpd %3, %-2.*"k"; spie %2.%3, %1)"},
      // The value is computed before the object is read.
      {"o.p = f();", R"(calld %1, %-2.*"f"(); gpd %2, %-2.*"o"; spde %2.*"p", %1)"},
      {"a.b++;", R"(gpd %1, %-2.*"a"; incpd %0, %1.*"b")"},
      {"c = a.b++;", R"(gpd %1, %-2.*"a"; gpd %2, %1.*"b"; incpd %0, %1.*"b"; spd %-2.*"c", %2)"},
      {"c = --a[1];", R"(gpd %1, %-2.*"a"; const %2, *1; decpi %3, %1.%2; spd %-2.*"c", %3)"},
      {"a[1]--;", R"(gpd %1, %-2.*"a"; const %2, *1; decpi %0, %1.%2)"},
      {"delete a.b; x = delete a[k];",
       R"(gpd %1, %-2.*"a"; deld %0, %1.*"b"; gpd %1, %-2.*"a"; gpd %2, %-2.*"k"; deli %3, %1.%2; spd %-2.*"x", %3)"},
      {"a.b += 2;", R"(const %1, *2; gpd %2, %-2.*"a"; addpd %0, %2.*"b", %1)"},
      {"x = a[i] ||= 3;", R"(const %1, *3; gpd %2, %-2.*"a"; gpd %3, %-2.*"i"; lorpi %4, %2.%3, %1; spd %-2.*"x", %4)"},
      {"n >>>= 1;", R"(const %1, *1; srpd %0, %-2.*"n", %1)"},
      {"&a.b = c; x = &a[1];",
       R"(gpd %1, %-2.*"c"; gpd %2, %-2.*"a"; spds %2.*"b", %1; gpd %1, %-2.*"a"; const %2, *1; gpis %3, %1.%2; spd %-2.*"x", %3)"},
      {"*p = 1; x = *p; *p -= 2; (*p)++;",
       R"(const %1, *1; gpd %2, %-2.*"p"; setp %2, %1; gpd %1, %-2.*"p"; getp %2, %1; spd %-2.*"x", %2; )"
       R"(const %1, *2; gpd %2, %-2.*"p"; subp %0, %2, %1; gpd %1, %-2.*"p"; incp %0, %1)"},
      {"with (o) .m = .n;", R"(gpd %1, %-2.*"o"; gpd %2, %1.*"n"; spde %1.*"m", %2)"},
      {".m = 1;", R"(const %1, *1; global %2; spde %2.*"m", %1)"},
      // A conditional target applies the operation to the part its condition selects.
      {"(c ? a : b.d) = 1;", R"(const %1, *1; gpd %2, %-2.*"c"; tt %2; jnf #6; spd %-2.*"a", %1; jmp #8; )"
                             R"(gpd %3, %-2.*"b"; spde %3.*"d", %1)"},
      {"(f(), a) = 1;", R"(const %1, *1; calld %0, %-2.*"f"(); spd %-2.*"a", %1)"},
  };
  // Each case recompiles, so temporaries, locals and data indices start afresh for every text.
  for (const Case &c : cases) EXPECT_EQ(TopBody(c.text), c.code) << c.text;
}

TEST_F(CodegenFixture, LocalsAndDeclarations) {
  // A local declared without a value is cleared with cl, for example `var a` on %-3. Sibling
  // blocks reuse the same slot, as in the case where b takes %-3 after a.
  const Case cases[] = {
      // Outside any scope (and directly in a class body) a declaration makes a member of `this`.
      {"var g = 2, h;", R"(const %1, *2; spds %-1.*"g", %1; spds %-1.*"h", %0)"},
      {"{ var a, b; a = b + 1; a++; x = a++; }",
       R"(cl %-3; cl %-4; cp %1, %-4; const %2, *1; add %1, %2; cp %-3, %1; inc %-3; cp %1, %-3; inc %-3; )"
       R"(spd %-2.*"x", %1)"},
      {"{ var a = 1; a *= a; x = -a; }", R"(const %1, *1; cp %-3, %1; mul %-3, %-3; cp %1, %-3; chs %1; spd %-2.*"x", %1)"},
      // The value is compiled before the name exists: the inner a starts from the outer one.
      {"{ var a; { var a = a; } }", "cl %-3; cp %-4, %-3"},
      // After delete the name is looked up through the this-proxy again.
      {"{ var a = 1; delete a; a = 2; }", R"(const %1, *1; cp %-3, %1; const %1, *2; spd %-2.*"a", %1)"},
      {"{ var a; x = delete a; }", R"(cl %-3; const %1, *1; spd %-2.*"x", %1)"},
      // Sibling scopes reuse slots.
      {"{ var a; } { var b = 1; }", "cl %-3; const %1, *1; cp %-3, %1"},
      {"{ var a, b; a <-> b; }", "cl %-3; cl %-4; cp %1, %-3; cp %-3, %-4; cp %-4, %1"},
      {"for (var i = 0; i < 2; i++) ; i = 5;",
       R"(const %1, *0; cp %-3, %1; const %1, *2; clt %-3, %1; jnf #7; inc %-3; jmp #2; const %1, *5; spd %-2.*"i", %1)"},
  };
  for (const Case &c : cases) EXPECT_EQ(TopBody(c.text), c.code) << c.text;
}

TEST_F(CodegenFixture, Operators) {
  // Constant operands are folded at compile time: 1 + 2 * 3 becomes one const 7, and 7 / 0 becomes
  // a real infinity. Only lt, gt, eq and deq compare instructions exist; for example <= is cgt
  // followed by setnf, which stores the inverted flag.
  const Case cases[] = {
      {"x = 1 + 2 * 3;", R"(const %1, *7; spd %-2.*"x", %1)"},
      {"x = 7 / 0;", R"(const %1, *(real)+Infinity; spd %-2.*"x", %1)"},
      // The left operand is copied into a temporary unless it already is one.
      {"{ var a; x = a - b * c; }",
       R"(cl %-3; cp %1, %-3; gpd %2, %-2.*"b"; gpd %3, %-2.*"c"; mul %2, %3; sub %1, %2; spd %-2.*"x", %1)"},
      {"x = void % this;", R"(cp %1, %0; mod %1, %-1; spd %-2.*"x", %1)"},
      {"x = a << 1 >> 2 >>> 3 & 4 | 5 ^ 6;",  // 5 ^ 6 is folded
       R"(gpd %1, %-2.*"a"; const %2, *1; sal %1, %2; const %3, *2; sar %1, %3; const %4, *3; sr %1, %4; )"
       R"(const %5, *4; band %1, %5; const %6, *3; bor %1, %6; spd %-2.*"x", %1)"},
      {"x = a / b \\ c;", R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; div %1, %2; gpd %3, %-2.*"c"; idiv %1, %3; spd %-2.*"x", %1)"},
      {"x = a == b;", R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; ceq %1, %2; setf %1; spd %-2.*"x", %1)"},
      {"x = a != b;", R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; ceq %1, %2; setnf %1; spd %-2.*"x", %1)"},
      {"x = a === b;", R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; cdeq %1, %2; setf %1; spd %-2.*"x", %1)"},
      {"x = a !== b;", R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; cdeq %1, %2; setnf %1; spd %-2.*"x", %1)"},
      {"x = a > b;", R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; cgt %1, %2; setf %1; spd %-2.*"x", %1)"},
      {"x = a <= b;", R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; cgt %1, %2; setnf %1; spd %-2.*"x", %1)"},
      {"x = a >= this;", R"(gpd %1, %-2.*"a"; clt %1, %-1; setnf %1; spd %-2.*"x", %1)"},
      {"x = this < a;", R"(gpd %1, %-2.*"a"; clt %-1, %1; setf %2; spd %-2.*"x", %2)"},
      {"x = !a; y = ~a; z = #a; w = $a; v = +a; u = int a; t = real a; s = string a;",
       R"(gpd %1, %-2.*"a"; lnot %1; spd %-2.*"x", %1; gpd %1, %-2.*"a"; bnot %1; spd %-2.*"y", %1; )"
       R"(gpd %1, %-2.*"a"; asc %1; spd %-2.*"z", %1; gpd %1, %-2.*"a"; chr %1; spd %-2.*"w", %1; )"
       R"(gpd %1, %-2.*"a"; num %1; spd %-2.*"v", %1; gpd %1, %-2.*"a"; int %1; spd %-2.*"u", %1; )"
       R"(gpd %1, %-2.*"a"; real %1; spd %-2.*"t", %1; gpd %1, %-2.*"a"; str %1; spd %-2.*"s", %1)"},
      {"x = isvalid a; invalidate a;", R"(gpd %1, %-2.*"a"; chkinv %1; spd %-2.*"x", %1; gpd %1, %-2.*"a"; inv %1)"},
      // typeof reads a member operand with typeofd/typeofi, anything else as a value.
      {"x = typeof a.b; y = typeof a[1]; z = typeof .w; w = typeof a;",
       R"(gpd %1, %-2.*"a"; typeofd %2, %1.*"b"; spd %-2.*"x", %2; gpd %1, %-2.*"a"; const %2, *1; )"
       R"(typeofi %3, %1.%2; spd %-2.*"y", %3; global %1; typeofd %2, %1.*"w"; spd %-2.*"z", %2; )"
       R"(gpd %1, %-2.*"a"; typeof %1; spd %-2.*"w", %1)"},
      {"x = a instanceof \"C\";", R"(gpd %1, %-2.*"a"; const %2, *"C"; chkins %1, %2; spd %-2.*"x", %1)"},
      {"x = f incontextof o; f incontextof o;", R"(gpd %1, %-2.*"f"; gpd %2, %-2.*"o"; chgthis %1, %2; spd %-2.*"x", %1)"},
      {"x = a!; a!;", R"(gpd %1, %-2.*"a"; eval %1; spd %-2.*"x", %1; gpd %1, %-2.*"a"; eexp %1)"},
      {"x = (a, b);", R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; spd %-2.*"x", %2)"},
      {"x = y = z = 1;", R"(const %1, *1; spd %-2.*"z", %1; spd %-2.*"y", %1; spd %-2.*"x", %1)"},
      {"a <-> b.c;",
       R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; gpd %3, %2.*"c"; spd %-2.*"a", %3; gpd %4, %-2.*"b"; spde %4.*"c", %1)"},
      {"a = b if c;", R"(gpd %1, %-2.*"c"; tt %1; jnf #5; gpd %2, %-2.*"b"; spd %-2.*"a", %2)"},
      {"x = c ? a : b;", R"(gpd %1, %-2.*"c"; tt %1; jnf #5; gpd %2, %-2.*"a"; jmp #7; gpd %3, %-2.*"b"; cp %2, %3; )"
                         R"(spd %-2.*"x", %2)"},
      {"x = c ? 1 : 2;", R"(gpd %1, %-2.*"c"; tt %1; jnf #5; const %2, *1; jmp #7; const %3, *2; cp %2, %3; spd %-2.*"x", %2)"},
      {"{ var l; x = c ? l : 2; }",
       R"(cl %-3; gpd %1, %-2.*"c"; tt %1; jnf #6; cp %2, %-3; jmp #8; const %3, *2; cp %2, %3; spd %-2.*"x", %2)"},
  };
  for (const Case &c : cases) EXPECT_EQ(TopBody(c.text), c.code) << c.text;
}

// For x = s || t, tt sets the flag from s and jf #5 skips the right side when s is true. Otherwise
// tt tests t, and setf %1 stores the flag in %1 as an integer whichever path was taken.
TEST_F(CodegenFixture, LogicalOperatorsGiveIntegersAndKeepPolarity) {
  const Case cases[] = {
      {"x = s || t;", R"(gpd %1, %-2.*"s"; tt %1; jf #5; gpd %2, %-2.*"t"; tt %2; setf %1; spd %-2.*"x", %1)"},
      {"x = 0 && f();", R"(const %1, *0; tt %1; jnf #5; calld %2, %-2.*"f"(); tt %2; setf %1; spd %-2.*"x", %1)"},
      // A left side whose flag means false inverts the jump, the right side's test and the result.
      {"x = a != b || c;",
       R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; ceq %1, %2; jnf #6; gpd %3, %-2.*"c"; tf %3; setnf %4; spd %-2.*"x", %4)"},
      {"x = a != b && c < d;",
       R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; ceq %1, %2; jf #8; gpd %3, %-2.*"c"; gpd %4, %-2.*"d"; clt %3, %4; nf; )"
       R"(setnf %5; spd %-2.*"x", %5)"},
      // A left side held in a local: the result goes to a new temporary.
      {"{ var l; x = l && r; }", R"(cl %-3; tt %-3; jnf #5; gpd %1, %-2.*"r"; tt %1; setf %2; spd %-2.*"x", %2)"},
      {"a && f();", R"(gpd %1, %-2.*"a"; tt %1; jnf #5; calld %2, %-2.*"f"(); tt %2)"},
  };
  for (const Case &c : cases) EXPECT_EQ(TopBody(c.text), c.code) << c.text;
}

// An omitted argument passes void as %0, and the *, a* and ... forms keep their marks in the
// listed argument list. calld names its callee as a member, while call and calli take a register
// or an index.
TEST_F(CodegenFixture, CallsAndArgumentLists) {
  const Case cases[] = {
      {"f();", R"(calld %0, %-2.*"f"())"},
      {"x = f(1, , a);", R"(const %1, *1; gpd %2, %-2.*"a"; calld %3, %-2.*"f"(%1, %0, %2); spd %-2.*"x", %3)"},
      {"f(a*, *, 1);", R"(gpd %1, %-2.*"a"; const %2, *1; calld %0, %-2.*"f"(%1*, *, %2))"},
      // Arguments are evaluated before the object.
      {"o.m(f());", R"(calld %1, %-2.*"f"(); gpd %2, %-2.*"o"; calld %0, %2.*"m"(%1))"},
      {"x = a[k](1);", R"(const %1, *1; gpd %2, %-2.*"a"; gpd %3, %-2.*"k"; calli %4, %2.%3(%1); spd %-2.*"x", %4)"},
      {"with (o) .m(2);", R"(gpd %1, %-2.*"o"; const %2, *2; calld %0, %1.*"m"(%2))"},
      // A plain call reserves its result before the arguments, then evaluates the callee.
      {"x = f()(2);", R"(const %2, *2; calld %3, %-2.*"f"(); call %1, %3(%2); spd %-2.*"x", %1)"},
      {"{ var g; g(1); }", "cl %-3; const %1, *1; call %0, %-3(%1)"},
      {"new F();", R"(gpd %1, %-2.*"F"; new %0, %1())"},
      {"x = new o.F(1);", R"(const %2, *1; gpd %3, %-2.*"o"; gpd %4, %3.*"F"; new %1, %4(%2); spd %-2.*"x", %1)"},
  };
  for (const Case &c : cases) EXPECT_EQ(TopBody(c.text), c.code) << c.text;

  // `...` and `*` may appear only inside a function, so these forms are checked in the body of f.
  Compile("function f(*) { g(...); h(*); }");
  ASSERT_EQ(error, "");
  EXPECT_EQ(Body(Context("f")), R"(calld %0, %-2.*"g"(...); calld %0, %-2.*"h"(*))");
}

// Array and dictionary literals construct their object at run time through the global constructor.
// Array elements are stored with spis at an index register that starts at 0 and is incremented
// after each element, and a hole stores %0. A (const) literal is one prebuilt object taken from
// the data table.
TEST_F(CodegenFixture, LiteralsBuildObjectsAtRunTime) {
  const Case cases[] = {
      {"x = [1, , a];",
       R"(global %1; gpd %2, %1.*"Array"; new %1, %2(); const %2, *0; const %3, *1; spis %1.%2, %3; inc %2; )"
       R"(spis %1.%2, %0; inc %2; gpd %3, %-2.*"a"; spis %1.%2, %3; inc %2; spd %-2.*"x", %1)"},
      {"x = [];", R"(global %1; gpd %2, %1.*"Array"; new %1, %2(); const %2, *0; spd %-2.*"x", %1)"},
      {"x = [,];", R"(global %1; gpd %2, %1.*"Array"; new %1, %2(); const %2, *0; spis %1.%2, %0; inc %2; )"
                   R"(spis %1.%2, %0; inc %2; spd %-2.*"x", %1)"},
      {"x = %[];", R"(global %1; gpd %2, %1.*"Dictionary"; new %1, %2(); spd %-2.*"x", %1)"},
      {"x = %[ k: 1, \"j\" => v ];",
       R"(global %1; gpd %2, %1.*"Dictionary"; new %1, %2(); const %2, *"k"; const %3, *1; spis %1.%2, %3; )"
       R"(const %2, *"j"; gpd %3, %-2.*"v"; spis %1.%2, %3; spd %-2.*"x", %1)"},
      {"x = /ab/g;", R"(global %1; gpd %2, %1.*"RegExp"; const %3, *"//g/ab"; new %1, %2(); )"
                     R"(calld %0, %1.*"_compile"(%3); spd %-2.*"x", %1)"},
      {"x = (const) [1, \"a\"];", R"(const %1, *obj; spd %-2.*"x", %1)"},
  };
  for (const Case &c : cases) EXPECT_EQ(TopBody(c.text), c.code) << c.text;
}

// Conditions work on the flag: tt sets it from a value and tf from the value's negation, while
// compares set it directly, so if (a < b) needs no setf before its jnf.
TEST_F(CodegenFixture, ConditionsJumpOnTheFlag) {
  const Case cases[] = {
      {"if (a) f();", R"(gpd %1, %-2.*"a"; tt %1; jnf #4; calld %0, %-2.*"f"())"},
      {"if (a < b) f();", R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; clt %1, %2; jnf #5; calld %0, %-2.*"f"())"},
      // Negated compares invert the jump; no value is ever made.
      {"if (!(a < b)) f();", R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; clt %1, %2; jf #5; calld %0, %-2.*"f"())"},
      {"if (a != b) f();", R"(gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; ceq %1, %2; jf #5; calld %0, %-2.*"f"())"},
      {"if (!a) f(); else g();",
       R"(gpd %1, %-2.*"a"; tf %1; jnf #5; calld %0, %-2.*"f"(); jmp #6; calld %0, %-2.*"g"())"},
      // The && leaves on the same flag as the if: its jump goes straight to the end.
      {"if (a && b) f();", R"(gpd %1, %-2.*"a"; tt %1; jnf #7; gpd %2, %-2.*"b"; tt %2; jnf #7; calld %0, %-2.*"f"())"},
      {"if (a || b) f();", R"(gpd %1, %-2.*"a"; tt %1; jf #6; gpd %2, %-2.*"b"; tt %2; jnf #7; calld %0, %-2.*"f"())"},
      {"if (c ? a : b) f();",
       R"(gpd %1, %-2.*"c"; tt %1; jnf #6; gpd %2, %-2.*"a"; tt %2; jmp #8; gpd %3, %-2.*"b"; tt %3; jnf #10; )"
       R"(calld %0, %-2.*"f"())"},
      {"if (a) if (b) f(); else g();",
       R"(gpd %1, %-2.*"a"; tt %1; jnf #9; gpd %1, %-2.*"b"; tt %1; jnf #8; calld %0, %-2.*"f"(); jmp #9; )"
       R"(calld %0, %-2.*"g"())"},
  };
  for (const Case &c : cases) EXPECT_EQ(TopBody(c.text), c.code) << c.text;
}

// In "while (a) { if (b) f(); }" the inner jnf would otherwise target the final jmp #0 at index 7;
// threading makes it jump to #0 directly.
TEST_F(CodegenFixture, LoopsAndJumpThreading) {
  const Case cases[] = {
      {"while (a) f();", R"(gpd %1, %-2.*"a"; tt %1; jnf #5; calld %0, %-2.*"f"(); jmp #0)"},
      // The jnf that skips f() reached the jmp back to the loop start and now goes there itself.
      {"while (a) { if (b) f(); }",
       R"(gpd %1, %-2.*"a"; tt %1; jnf #8; gpd %1, %-2.*"b"; tt %1; jnf #0; calld %0, %-2.*"f"(); jmp #0)"},
      {"do { f(); continue; } while (a < b);",
       R"(calld %0, %-2.*"f"(); jmp #2; gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; clt %1, %2; jf #0)"},
      {"do f(); while (a != b);", R"(calld %0, %-2.*"f"(); gpd %1, %-2.*"a"; gpd %2, %-2.*"b"; ceq %1, %2; jnf #0)"},
      {"while (a) { if (b) break; continue; }",
       R"(gpd %1, %-2.*"a"; tt %1; jnf #9; gpd %1, %-2.*"b"; tt %1; jnf #0; jmp #9; jmp #0; jmp #0)"},
      // continue goes to the step.
      {"for (i = 0; i < 3; i++) { continue; }",
       R"(const %1, *0; spd %-2.*"i", %1; gpd %1, %-2.*"i"; const %2, *3; clt %1, %2; jnf #9; jmp #7; )"
       R"(incpd %0, %-2.*"i"; jmp #2)"},
      // A cycle of jumps ends the threading: the loop becomes a jump to itself.
      {"for (;;) { continue; }", "jmp #1; jmp #1"},
      {"for (;;) ;", "jmp #0"},
      {"while (1) { break; }", "const %1, *1; tt %1; jnf #5; jmp #5; jmp #0"},
  };
  for (const Case &c : cases) EXPECT_EQ(TopBody(c.text), c.code) << c.text;
}

TEST_F(CodegenFixture, SwitchTestsInOrderAndFallsThrough) {
  // Each case compares %1 with its label, and jnf moves to the next test. A body ends with a jmp
  // into the next body past that body's test, so after a() the jmp #9 falls through into b(), and
  // the default body c() is at #13.
  EXPECT_EQ(TopBody("switch (x) { case 1: a(); case 2: b(); break; default: c(); }"),
            R"(gpd %1, %-2.*"x"; const %2, *1; ceq %1, %2; jnf #6; calld %0, %-2.*"a"(); jmp #9; )"
            R"(const %2, *2; ceq %1, %2; jnf #13; calld %0, %-2.*"b"(); jmp #16; jmp #13; jmp #13; )"
            R"(calld %0, %-2.*"c"(); jmp #16; jmp #13)");
  // A default before the cases is reached only after every test failed.
  EXPECT_EQ(TopBody("switch (x) { default: d(); case 1: a(); }"),
            R"(gpd %1, %-2.*"x"; jmp #4; calld %0, %-2.*"d"(); jmp #7; const %2, *1; ceq %1, %2; jnf #2; )"
            R"(calld %0, %-2.*"a"(); jmp #10; jmp #2)");
  // The switch value stays in the register at the frame base; a local value is copied there.
  EXPECT_EQ(TopBody("{ var v; switch (v) { case v: f(v + 1); } }"),
            R"(cl %-3; cp %1, %-3; ceq %1, %-3; jnf #9; cp %2, %-3; const %3, *1; add %2, %3; calld %0, %-2.*"f"(%2); )"
            R"(jmp #9)");
}

TEST_F(CodegenFixture, TryWithAndReturn) {
  // entry names the catch code and the register that receives the exception. The return inside two
  // try blocks leaves both with extry before ret, and the outer catch at #11 copies the exception
  // from %1 into local %-3 for e.
  Compile("function f() { try { try { return 1; } catch { } } catch (e) { return e; } }");
  ASSERT_EQ(error, "");
  // Two protected blocks are left by two extry before ret.
  EXPECT_EQ(Body(Context("f")), "entry #11, %1; entry #9, %1; const %1, *1; srv %1; extry; extry; ret; extry; jmp #9; "
                                "extry; jmp #14; cp %-3, %1; srv %-3; ret");
  // A break inside a try also leaves the protected block with extry before it jumps out of the
  // loop.
  EXPECT_EQ(TopBody("while (a) { try { break; } catch {} }"),
            R"(gpd %1, %-2.*"a"; tt %1; jnf #9; entry #0, %1; extry; jmp #9; extry; jmp #0; jmp #0)");
  EXPECT_EQ(TopBody("try { throw x; } catch (e) { f(e); }"),
            R"(entry #5, %1; gpd %1, %-2.*"x"; throw %1; extry; jmp #7; cp %-3, %1; calld %0, %-2.*"f"(%-3))");
  EXPECT_EQ(TopBody("with (o) { with (p) .a = .b; .c(); }"),
            R"(gpd %1, %-2.*"o"; gpd %2, %-2.*"p"; gpd %3, %2.*"b"; spde %2.*"a", %3; calld %0, %1.*"c"())");
  // Code after a return is still generated.
  EXPECT_EQ(TopBody("return a; debugger;"), R"(gpd %1, %-2.*"a"; srv %1; ret; debugger)");
}

// Nested functions, classes and properties are stored as members of this before the first
// statement runs. Functions and properties are bound to this with chgthis; classes are not.
TEST_F(CodegenFixture, TopLevelRegistersNestedContextsInAPrologue) {
  Compile("x = 1;\nfunction f() {}\nclass C {}\nproperty p { getter { return 1; } }\nvar e = function() {};");
  ASSERT_EQ(error, "");
  EXPECT_EQ(Body(Top()), R"(const %1, *obj; chgthis %1, %-1; spds %-1.*"f", %1; )"
                         R"(const %1, *obj; spds %-1.*"C", %1; )"
                         R"(const %1, *obj; chgthis %1, %-1; spds %-1.*"p", %1; cl %1; )"
                         R"(const %1, *1; spd %-2.*"x", %1; const %1, *obj; spds %-1.*"e", %1)");
  tLYNInterCodeContext *top = Top();
  // The first const spans words 0 to 2 (opcode, register, data), so Code[2] is its data operand,
  // and LYNVMPlain gives the data index of f.
  const tLYNVariant &f = top->Data[static_cast<size_t>(LYNVMPlain(top->Code[2]))];
  EXPECT_EQ(f.RawObject(), static_cast<iLYNDispatch2 *>(static_cast<tLYNCustomObject *>(Context("f"))));
  // The property keeps its getter; a property has no code of its own.
  tLYNInterCodeContext *p = Context("p", ctProperty);
  EXPECT_EQ(p->PropGetter, Context("(getter)"));
  EXPECT_EQ(p->PropSetter, nullptr);
  EXPECT_TRUE(p->Code.empty());
  EXPECT_EQ(p->ReservedSlotCount, 0);

  Compile("function only() {}");
  EXPECT_EQ(Body(Top()), R"(const %1, *obj; chgthis %1, %-1; spds %-1.*"only", %1; cl %1)");
}

TEST_F(CodegenFixture, ClassesGetPrologueSuperClassesAndRegmember) {
  // The class body first passes its own name to addci, then calls the super class A with this
  // bound through chgthis, and only after regmember runs the member initialisers.
  Compile("class B extends A { var m = 1; function B() {} function g() { return super.h(); } }");
  ASSERT_EQ(error, "");
  tLYNInterCodeContext *cls = Context("B", ctClass);
  EXPECT_EQ(Body(cls), R"(const %1, *"B"; addci %-1, %1; cl %1; gpd %1, %-2.*"A"; chgthis %1, %-1; call %0, %1(); )"
                       R"(regmember; const %1, *1; spds %-1.*"m", %1)");
  // The super-class getter answers the super class, looked up in the global object.
  ASSERT_NE(cls->SuperClassGetter, nullptr);
  EXPECT_EQ(cls->SuperClassGetter, Context("B", ctSuperClassGetter));
  EXPECT_EQ(Join(Listing(cls->SuperClassGetter.Get())), R"(global %1; gpd %2, %1.*"A"; srv %2; ret; nop)");
  // The pointer lists the start word of each super class's getter code; a single super class
  // starts at 0.
  EXPECT_EQ(cls->SuperClassGetterPointer, std::vector<int32_t>{0});
  EXPECT_EQ(cls->SuperClassGetter->LocalSlotCount, 2);
  EXPECT_EQ(Body(Context("g")), R"(global %1; gpd %2, %1.*"A"; calld %3, %2.*"h"(); srv %3; ret)");
  // Methods are members of the class object.
  tLYNVariant member;
  EXPECT_EQ(cls->tLYNCustomObject::PropertyGet(IgnoreProperty, u"g", nullptr, &member, cls), ResultOk);
  EXPECT_EQ(member.RawObject(), static_cast<iLYNDispatch2 *>(static_cast<tLYNCustomObject *>(Context("g"))));

  Compile("class D extends A, E(1) ? F : G {}");
  ASSERT_EQ(error, "");
  tLYNInterCodeContext *d = Context("D", ctClass);
  // The first getter, made of global, gpd, srv, ret and nop, takes 2 + 4 + 2 + 1 + 1 = 10 words,
  // so the second one starts at word 10.
  EXPECT_EQ(d->SuperClassGetterPointer, (std::vector<int32_t>{0, 10}));
  EXPECT_EQ(Join(Listing(d->SuperClassGetter.Get())),
            R"(global %1; gpd %2, %1.*"A"; srv %2; ret; nop; const %1, *1; global %2; calld %3, %2.*"E"(%1); tt %3; )"
            R"(jnf #13; global %4; gpd %5, %4.*"F"; jmp #16; global %6; gpd %7, %6.*"G"; cp %5, %7; srv %5; ret; nop)");
  // With two super classes `super` has no meaning.
  Compile("class D extends A, E { function g() { super.h(); } }");
  EXPECT_EQ(error, "Super class does not exist or cannot specify the super class");
}

TEST_F(CodegenFixture, FunctionsParametersAndFrames) {
  // In outer, b lives in %-4 and its default is tested there with cdeq against void. The nested
  // inner is held in %-6, q in %-7, and the return value is computed in %1.
  Compile("function outer(a, b = 10, r*) { function inner() { return a; } var q = inner(); return q + b; }");
  ASSERT_EQ(error, "");
  tLYNInterCodeContext *outer = Context("outer");
  // The default replaces an argument identical to void; the nested function is a local from its definition on.
  EXPECT_EQ(Body(outer), "cdeq %-4, %0; jnf #4; const %1, *10; cp %-4, %1; const %1, *obj; cp %-6, %1; "
                         "call %1, %-6(); cp %-7, %1; cp %1, %-7; add %1, %-4; srv %1; ret");
  EXPECT_EQ(outer->ArgumentCount, 2);
  EXPECT_EQ(outer->RestParameterBase, 2);
  EXPECT_EQ(outer->UnnamedArgumentBase, 0);
  EXPECT_EQ(outer->LocalSlotCount, 5);
  EXPECT_EQ(outer->TempRegisterCount, 1);
  EXPECT_EQ(outer->ReservedSlotCount, 2);
  // inner's `a` is not outer's local: it is looked up at run time.
  EXPECT_EQ(Body(Context("inner")), R"(gpd %1, %-2.*"a"; srv %1; ret)");
  // ... and inner is also a member of the outer function object.
  tLYNVariant member;
  EXPECT_EQ(outer->tLYNCustomObject::PropertyGet(IgnoreProperty, u"inner", nullptr, &member, outer), ResultOk);
  EXPECT_TRUE(member.IsObject());

  Compile("function h(x, *) { } property p { setter(v) { w = v; } }");
  ASSERT_EQ(error, "");
  EXPECT_EQ(Context("h")->ArgumentCount, 1);
  EXPECT_EQ(Context("h")->UnnamedArgumentBase, 1);
  EXPECT_EQ(Context("h")->RestParameterBase, -1);
  tLYNInterCodeContext *setter = Context("(setter)");
  EXPECT_EQ(Body(setter), R"(spd %-2.*"w", %-3)");
  EXPECT_EQ(setter->ArgumentCount, 1);
  EXPECT_EQ(Context("p")->PropSetter, setter);

  // Temporaries: the widest statement decides; locals: the most alive at once.
  Compile("{ var a; { var b, c; } } x = ((1 + a) * (2 + b)) - ((3 + c) * (4 + d));");
  // Three locals are alive at once in the nested blocks, while the top-level expression needs
  // eight temporaries.
  EXPECT_EQ(Top()->LocalSlotCount, 3);
  EXPECT_EQ(Top()->TempRegisterCount, 8);
}

TEST_F(CodegenFixture, DataAreaReusesRecentConstantsAndSharesStrings) {
  Compile("x = \"s\"; y = \"s\"; z = 1.5; z = 1.5; w = 0.0; w = -0.0;");
  ASSERT_EQ(error, "");
  tLYNInterCodeContext *top = Top();
  // "x" "s" "y" "z" 1.5 "w" 0.0 -0.0: equal values are stored once, reals by their bits.
  ASSERT_EQ(top->Data.size(), 8u);
  // The listing prefix confirms the order of the first two statements. That "s" is stored once is
  // shown by the total of 8 entries.
  std::string names = R"(const %1, *"s"; spd %-2.*"x", %1; const %1, *"s"; spd %-2.*"y", %1; )";
  EXPECT_EQ(Body(top).substr(0, names.size()), names);

  // A constant last seen more than 20 entries ago is stored again.
  std::string text = "a = \"far\";";
  for (int i = 0; i < 20; ++i) text += " b = " + std::to_string(i) + ";";
  text += " c = \"far\";";
  Compile(text);
  int far = 0;
  for (const tLYNVariant &v : Top()->Data)
    if (v.IsString() && v.AsString() == u"far") ++far;
  EXPECT_EQ(far, 2);
  // Equal strings share one body.
  const tLYNVariant *first = nullptr;
  for (const tLYNVariant &v : Top()->Data) {
    if (!v.IsString() || !(v.AsString() == u"far")) continue;
    if (first) {
      EXPECT_EQ(first->RawString(), v.RawString());
    }
    first = &v;
  }
}

TEST_F(CodegenFixture, SourcePositionsFollowStatements) {
  Compile("a = 1;\n\nb = 2;\n");
  tLYNInterCodeContext *top = Top();
  // SourcePositions holds at least one entry per statement, and their code positions must strictly
  // increase.
  ASSERT_GE(top->SourcePositions.size(), 2u);
  for (size_t i = 1; i < top->SourcePositions.size(); ++i)
    EXPECT_LT(top->SourcePositions[i - 1].CodePos, top->SourcePositions[i].CodePos);
  // The second statement's code maps to line 3.
  int32_t at = -1;
  for (int32_t pos = 0; pos < static_cast<int32_t>(top->Code.size()); ++pos)
    if (top->Code[static_cast<size_t>(pos)] == VM_SPD && at < 0 && pos > 0) at = pos;
  ASSERT_GE(at, 0);
  int32_t second = -1;
  for (int32_t pos = at + 1; pos < static_cast<int32_t>(top->Code.size()); ++pos)
    if (top->Code[static_cast<size_t>(pos)] == VM_CONST) {
      second = pos;
      break;
    }
  ASSERT_GE(second, 0);
  EXPECT_EQ(block->SrcPosToReportLine(top->CodePosToSrcPos(second)) + 1, 3);
}

TEST_F(CodegenFixture, CompileErrorsAreReportedWithTheirLine) {
  struct ErrorCase {
    const char *text;
    const char *message;
    int line;
  } cases[] = {
      {"x;\nbreak;", "Cannot place \"break\" or \"continue\" here", 2},
      {"switch (x) { case 1: continue; }", "Cannot place \"break\" or \"continue\" here", 1},
      {"while (a) {\n case 1: }", "Cannot place \"case\" here", 2},
      {"default: ;", "Cannot place \"case\" here", 1},
      {"switch (x) { { case 1: } }", "Cannot place \"case\" here", 1},
      {"(a = 1) = 2;", "This expression cannot be used as a lvalue", 1},
      {"1 = 2;", "This expression cannot be used as a lvalue", 1},
      {"f() = 3;", "This expression cannot be used as a lvalue", 1},
      {"this = 1;", "This expression cannot be used as a lvalue", 1},
      {"&a.b += 1;", "This expression cannot be used as a lvalue", 1},
      {"delete *p;", "This expression cannot be used as a lvalue", 1},
      {"(a + b)++;", "This expression cannot be used as a lvalue", 1},
      {"x = (a <-> b);", "Cannot get the value of this expression", 1},
      {"x = (a if b);", "Cannot get the value of this expression", 1},
      {"x = super.y;", "Super class does not exist or cannot specify the super class", 1},
      {"class C { function m() { return function() { return super.x; }; } }",
       "Super class does not exist or cannot specify the super class", 1},
      {"f(...);", "\"...\" is used out of functions", 1},
      {"class C { f(...); }", "\"...\" is used out of functions", 1},
  };
  for (const ErrorCase &c : cases) {
    Compile(c.text);
    EXPECT_EQ(error, c.message) << c.text;
    ASSERT_FALSE(console.lines.empty()) << c.text;
    // Each error is also printed on the console as its message followed by " at line N", with N
    // counted from 1.
    EXPECT_EQ(console.lines[0], std::string(c.message) + " at line " + std::to_string(c.line)) << c.text;
  }
  // An error does not stop the code generation.
  Compile("1 = 2; x = 3;");
  EXPECT_NE(Body(Top()).find(R"(spd %-2.*"x")"), std::string::npos);
}

// An assignment used as a condition warns once per occurrence, also under !. Comparing its value
// with != 0, negating it in a value context or assigning outside any condition gives no warning.
TEST_F(CodegenFixture, SubstitutionInAConditionIsAWarning) {
  const struct {
    const char *text;
    int warnings;
  } cases[] = {
      {"x;\nif (a = b) f();", 1},
      {"while (a = b) ;", 1},
      {"do ; while (a = b);", 1},
      {"for (; a = b; ) ;", 1},
      {"x = (a = b) ? 1 : 2;", 1},
      {"x = (a = b) && (c = d);", 2},
      {"if (!(a = b)) ;", 1},
      {"if ((a = b) != 0) ;", 0},
      {"x = !(a = b);", 0},
      {"a = b;", 0},
  };
  for (const auto &c : cases) {
    Compile(c.text);
    EXPECT_EQ(error, "") << c.text;
    EXPECT_EQ(static_cast<int>(console.lines.size()), c.warnings) << c.text;
  }
  Compile("x;\nif (a = b) f();");
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0],
            "Warning: Substitution in boolean context (use form of '(A=B)!=0' to compare to zero) at t.lyn line 2");
  // It compiles normally: the assigned value is tested.
  EXPECT_EQ(TopBody("if (a = b) f();"), R"(gpd %1, %-2.*"b"; spd %-2.*"a", %1; tt %1; jnf #5; calld %0, %-2.*"f"())");
}

TEST_F(CodegenFixture, ContextsJoinTheirBlockAndLeaveIt) {
  Compile("function f() { function g() {} } class C extends A {} x = function() {};");
  ASSERT_EQ(error, "");
  std::vector<std::string> kinds;
  for (tLYNInterCodeContext *c : block->GetContexts())
    kinds.push_back(std::to_string(c->GetContextType()) + ":" + c->GetName().ToUtf8());
  // Contexts are listed in creation order with their type numbers: 0 for the top level, 1 for
  // functions, 6 for the class, 7 for its super-class getter and 2 for the anonymous function
  // expression.
  EXPECT_EQ(kinds, (Lines{"0:global", "1:f", "1:g", "6:C", "7:C", "2:(anonymous)"}));
  // Dropping the top level releases every context; the block goes with the last one.
  ASSERT_EQ(engine->GetScriptBlocks().size(), 1u);
  Drop();
  EXPECT_TRUE(engine->GetScriptBlocks().empty());
}

TEST_F(CodegenFixture, CompiledCodeRuns) {
  const Case cases[] = {
      {"var s = \"1\", t = 0; return s || t;", "(int)1"},
      {"var n = 0; function f() { n++; return 1; } var x = 0 && f(); return x + n;", "(int)0"},
      {"var n = 0; function f() { n++; return 1; } var x = 1 || f(); return x * 10 + n;", "(int)10"},
      {"function outer() { function inner() { return 5; } return inner(); } return outer() + outer.inner();",
       "(int)10"},
      {"var g = 7; { var g = 1; delete g; return g; }", "(int)7"},
      {"var o = global; with (o) { .wv = 3; } return wv;", "(int)3"},
      {"var o = global; return typeof o.nothing;", "(string)\"undefined\""},
      {"var a = 1, b = 2; (a > b ? a : b) = 9; return a * 10 + b;", "(int)19"},
      {"var r = \"\"; for (var i = 0; i < 5; i++) { if (i == 1) continue; if (i == 4) break; r += i; } return r;",
       "(string)\"023\""},
      {"var t = \"\"; switch (5) { default: t += \"d\"; case 1: t += \"1\"; break; case 2: t += \"2\"; } return t;",
       "(string)\"d1\""},
      {"function f() { try { try { return 1; } catch {} } catch {} return 2; } return f();", "(int)1"},
      {"function f(a, b = a * 2) { return b; } return f(3) + f(3, 1);", "(int)7"},
      {"class A { var a = 1; function get() { return \"A\"; } }"
       "class B extends A { function get() { return super.get() + \"B\"; } } return (new B()).get();",
       "(string)\"AB\""},
      {"var x = 0; function f() { x++; return 1; } if (f() && f() && !f()) x = 10; return x;", "(int)3"},
  };
  for (const Case &c : cases) {
    tLYNVariant result;
    std::string got;
    try {
      tLYNString name(u"run.lyn");
      // Runs on the fixture's engine under the name run.lyn; a thrown error is compared as "error:
      // " followed by its message.
      engine->RunScriptText(tLYNString::FromUtf8(c.text), &result, nullptr, &name, 0);
      got = LYNVariantToReadableString(result).ToUtf8();
    } catch (eLYN &e) {
      got = "error: " + e.GetMessage().ToUtf8();
    }
    EXPECT_EQ(got, c.code) << c.text;
  }
}

}  // namespace
