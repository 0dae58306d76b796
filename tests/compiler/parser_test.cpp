// The parser: which texts the grammar accepts, the code-context calls it makes in source order,
// the expression trees it builds, and its error reports.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../support/captured_console.h"
#include "compiler/script_compiler.h"
#include "compiler/syntax_context.h"
#include "compiler/tokens.h"
#include "engine/custom_object.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "vm/script_block.h"

namespace {

// MakeRecording and the contexts it creates reach the fixture's log only through this pointer. It
// is null outside a ParserFixture, and logging is then skipped.
std::vector<std::string> *g_log = nullptr;

// Call nodes print as "call", index nodes as "[]", and unlisted kinds as "op<n>".
std::string OpName(int op) {
  static const std::map<int, std::string> names = {
      {T_COMMA, ","}, {T_EQUAL, "="}, {T_PLUSEQUAL, "+="}, {T_SWAP, "<->"}, {T_QUESTION, "?"},
      {T_LOGICALOR, "||"}, {T_LOGICALAND, "&&"}, {T_EQUALEQUAL, "=="}, {T_DISCEQUAL, "==="}, {T_LT, "<"},
      {T_PLUS, "+"}, {T_MINUS, "-"}, {T_ASTERISK, "*"}, {T_SLASH, "/"}, {T_SLASHEQUAL, "/="}, {T_EXCRAMATION, "!"}, {T_TILDE, "~"},
      {T_INCREMENT, "++"}, {T_DECREMENT, "--"}, {T_NEW, "new"}, {T_ISVALID, "isvalid"}, {T_INVALIDATE, "invalidate"},
      {T_DELETE, "delete"}, {T_TYPEOF, "typeof"}, {T_INSTANCEOF, "instanceof"}, {T_INCONTEXTOF, "incontextof"},
      {T_INT, "int"}, {T_REAL, "real"}, {T_STRING, "string"}, {T_LBRACKET, "[]"}, {T_DOT, "."},
      {T_LPARENTHESIS, "call"}, {T_IF, "if"}, {T_THIS, "this"}, {T_SUPER, "super"}, {T_GLOBAL, "global"},
      {T_VOID, "void"}, {T_OMIT, "..."}, {T_UPLUS, "u+"}, {T_UMINUS, "u-"}, {T_EVAL, "eval"},
      {T_POSTINCREMENT, "post++"}, {T_POSTDECREMENT, "post--"}, {T_IGNOREPROP, "&"}, {T_PROPACCESS, "*"},
      {T_ARG, "arg"}, {T_EXPANDARG, "expand"}, {T_INLINEARRAY, "array"}, {T_ARRAYARG, "elm"},
      {T_INLINEDIC, "dic"}, {T_DICELM, "entry"}, {T_WITHDOT, "withdot"}, {T_REGEXP, "regexp"},
  };
  auto it = names.find(op);
  return it == names.end() ? "op" + std::to_string(op) : it->second;
}

// Prints a tree in prefix form, with "_" for a missing child and constants in readable form such
// as "(int)7".
std::string Dump(const tLYNExprNode *n) {
  if (!n) return "_";
  if (n->Op == T_CONSTANT) {
    if (n->Value.IsObject()) {
      // A constant array or dictionary: list its members in index order.
      iLYNDispatch2 *o = n->Value.ObjectOrNull();
      if (!o) return "null";
      int32_t count = 0;
      o->MemberCount(&count, nullptr, nullptr, o);
      std::string s = "{";
      for (int32_t i = 0; i < count; ++i) {
        tLYNVariant v;
        // Reading members by index fails for a dictionary, which then prints as "{dic<count>}".
        // Nested objects print as "obj".
        if (o->PropertyGetByIndex(0, i, &v, o) < 0) return "{dic" + std::to_string(count) + "}";
        s += (i ? " " : "") + (v.IsObject() ? std::string("obj") : LYNVariantToReadableString(v).ToUtf8());
      }
      return s + "}";
    }
    return LYNVariantToReadableString(n->Value).ToUtf8();
  }
  if (n->Op == T_SYMBOL) return n->Value.AsString().ToUtf8();
  if (n->Op == T_REGEXP) return n->Value.AsString().ToUtf8();
  // A node with no children prints its bare name, such as "..." for an omitted argument list.
  // Empty inline arrays and dictionaries still print in parentheses, as "(dic)".
  if (n->Children.empty() && n->Op != T_INLINEARRAY && n->Op != T_INLINEDIC) return OpName(n->Op);
  std::string s = "(" + OpName(n->Op);
  for (const tLYNExprNode *c : n->Children) s += " " + Dump(c);
  return s + ")";
}

// A null name prints as "-", as for a catch without a variable or a rest parameter written "*".
std::string Name(const tLYNVariant *v) { return v ? v->AsString().ToUtf8() : "-"; }

// Records every call it receives, with expression trees in prefix form.
class RecordingContext final : public iLYNCodeGenerator {
 public:
  RecordingContext(tLYNScriptBlock *block, const std::string &name) : Nodes_(block), Name_(name) {}
  tLYNNodeFactory &Nodes() override { return Nodes_; }
  void Commit() override { Log("commit " + Name_); }
  tLYNVariant GetFunctionObject() override { return tLYNVariant(tLYNString::FromUtf8("fn:" + Name_)); }
  tLYNVariant CreateConstantArray() override { return Real_()->CreateConstantArray(); }
  tLYNVariant CreateConstantDictionary() override { return Real_()->CreateConstantDictionary(); }
  void AddConstantArrayItem(const tLYNVariant &a, const tLYNVariant &v) override { Real_()->AddConstantArrayItem(a, v); }
  void AddConstantDictionaryItem(const tLYNVariant &d, const tLYNVariant &k, const tLYNVariant &v) override {
    Real_()->AddConstantDictionaryItem(d, k, v);
  }
  void OpenScope() override { Log("{"); }
  void CloseScope() override { Log("}"); }
  void CompileExpressionStatement(tLYNExprNode *n) override { Log("expr " + Dump(n)); }
  void BeginLoop(bool d) override { Log(d ? "loop do" : "loop"); }
  void CompileLoopCondition(tLYNExprNode *n, bool d) override { Log("loopcond " + Dump(n)); }
  void EndLoop(bool d) override { Log("endloop"); }
  void BeginIf() override { Log("if"); }
  void CompileIfCondition(tLYNExprNode *n) override { Log("ifcond " + Dump(n)); }
  void EndIf() override { Log("endif"); }
  void BeginElse() override { Log("else"); }
  void EndElse() override { Log("endelse"); }
  void BeginFor(bool decl) override { Log(decl ? "for var" : "for"); }
  void CompileForCondition(tLYNExprNode *n) override { Log("forcond " + Dump(n)); }
  void SetForStep(tLYNExprNode *n) override { Log("forstep " + Dump(n)); }
  void EndFor() override { Log("endfor"); }
  void CompileBreak() override { Log("break"); }
  void CompileContinue() override { Log("continue"); }
  void CompileDebugger() override { Log("debugger"); }
  void DeclareLocal(const tLYNVariant &n) override { Log("var " + Name(&n)); }
  void DeclareLocalWithValue(const tLYNVariant &n, tLYNExprNode *v) override { Log("var " + Name(&n) + " = " + Dump(v)); }
  void DeclareParameter(const tLYNVariant &n, tLYNExprNode *v) override { Log("param " + Name(&n) + (v ? " = " + Dump(v) : "")); }
  void DeclareRestParameter(const tLYNVariant *n) override { Log("rest " + Name(n)); }
  void DeclareSetterParameter(const tLYNVariant &n) override { Log("setparam " + Name(&n)); }
  void AddSuperClass(tLYNExprNode *n, bool only) override { Log(std::string(only ? "super only " : "super ") + Dump(n)); }
  void CompileReturn(tLYNExprNode *n) override { Log("return " + Dump(n)); }
  void BeginSwitch(tLYNExprNode *n) override { Log("switch " + Dump(n)); }
  void EndSwitch() override { Log("endswitch"); }
  void BeginWith(tLYNExprNode *n) override { Log("with " + Dump(n)); }
  void EndWith() override { Log("endwith"); }
  void CompileCaseLabel(tLYNExprNode *n) override { Log("case " + Dump(n)); }
  void BeginTry() override { Log("try"); }
  void BeginCatch(const tLYNVariant *n) override { Log("catch " + Name(n)); }
  void EndTry() override { Log("endtry"); }
  void CompileThrow(tLYNExprNode *n) override { Log("throw " + Dump(n)); }

 private:
  void Log(const std::string &s) {
    if (g_log) g_log->push_back(s);
  }
  // The syntax-only helper is created on first use and owned by this context.
  iLYNCodeGenerator *Real_() {
    if (!Helper_) Helper_ = LYNCreateSyntaxOnlyContext(nullptr, nullptr, tLYNString(), 0);
    return Helper_.get();
  }
  tLYNNodeFactory Nodes_;
  std::string Name_;
  std::unique_ptr<iLYNCodeGenerator> Helper_;
};

// Logs "open name kind" before it creates the context, so nested contexts show up in source order.
std::unique_ptr<iLYNCodeGenerator> MakeRecording(tLYNScriptBlock *block, iLYNCodeGenerator *, const tLYNString &name,
                                                 int kind) {
  if (g_log) g_log->push_back("open " + name.ToUtf8() + " " + std::to_string(kind));
  return std::make_unique<RecordingContext>(block, name.ToUtf8());
}

struct ParserFixture : ::testing::Test {
  CapturedConsole console;
  tLYN *engine = new tLYN();
  std::vector<std::string> log;
  // Engine output goes to the captured console, where the tests read error reports.
  ParserFixture() {
    engine->SetOutput(&console);
    g_log = &log;
  }
  ~ParserFixture() override {
    // The log pointer is cleared before the engine shuts down, so nothing is logged into a
    // destroyed vector.
    g_log = nullptr;
    engine->ShutDownEngine();
    engine->Release();
  }
  // Parses a text; answers the first error message ("" when it parsed).
  std::string Parse(const std::string &text, bool expr = false, bool result = false, int32_t lineoffset = 0) {
    log.clear();
    console.lines.clear();
    auto *block = new tLYNScriptBlock(engine);
    block->SetName(tLYNString(u"test.lyn"), lineoffset);
    std::string error;
    try {
      LYNCompileScript(block, tLYNString::FromUtf8(text), expr, result, MakeRecording);
    } catch (eLYNCompileError &e) {
      error = e.GetMessage().ToUtf8();
      lastLine = e.GetBlock()->SrcPosToReportLine(e.GetPosition()) + 1;
    } catch (...) {
      block->Release();
      throw;
    }
    block->Release();
    return error;
  }
  // The calls made for the statements of a top-level script, between its open and close.
  std::vector<std::string> Calls(const std::string &text) {
    std::string err = Parse(text);
    EXPECT_EQ(err, "") << text;
    std::vector<std::string> inner;
    // Drops the first and last entries, the "open global 0" and "commit global" of the top level.
    for (size_t i = 1; i + 1 < log.size(); ++i) inner.push_back(log[i]);
    return inner;
  }
  int32_t lastLine = 0;
};

using V = std::vector<std::string>;

TEST_F(ParserFixture, ExpressionTrees) {
  // Constant subexpressions are folded. A trailing "if" binds looser than assignment and the
  // comma. Call arguments nest in reverse: for f(a, b*c) the last argument is the outer arg node.
  // f() has a single empty argument.
  struct Case {
    const char *text;
    const char *tree;
  } cases[] = {
      {"a = b + c * d;", "expr (= a (+ b (* c d)))"},
      {"1 + 2 * 3;", "expr (int)7"},  // folded
      {"\"a\" + 1;", "expr (string)\"a1\""},
      {"a = b ? c : d = e;", "expr (= a (= (? b c d) e))"},
      {"a = b if c;", "expr (if (= a b) c)"},
      {"a, b if c;", "expr (if (, a b) c)"},
      {"x.if = 1;", "expr (= (. x (string)\"if\") (int)1)"},
      {"x.true;", "expr (. x (string)\"true\")"},
      {"f(,a);", "expr (call f (arg a (arg _)))"},
      {"f(a*);", "expr (call f (arg (expand a)))"},
      {"f(*);", "expr (call f (arg (expand _)))"},
      {"f(...);", "expr (call f ...)"},
      {"f();", "expr (call f (arg _))"},
      {"f(a, b*c);", "expr (call f (arg (* b c) (arg a)))"},
      {"new Foo();", "expr (new Foo (arg _))"},
      {"!a instanceof b;", "expr (! (instanceof a b))"},
      {"a instanceof b instanceof c;", "expr (instanceof a (instanceof b c))"},
      {"a incontextof b incontextof c;", "expr (incontextof a (incontextof b c))"},
      {"(int)x + int y;", "expr (+ (int x) (int y))"},
      {"a++ + --b;", "expr (+ (post++ a) (-- b))"},
      {"a! ;", "expr (eval a)"},
      {"&a.b = *c;", "expr (= (& (. a (string)\"b\")) (* c))"},
      {"with (o) .m = 1;", "with o|expr (= (withdot (string)\"m\") (int)1)|endwith"},
      {"x = [1, , a];", "expr (= x (array (elm (int)1) (elm _) (elm a)))"},
      {"x = %[ a: 1, \"b\" => 2, ];", "expr (= x (dic (entry (string)\"a\" (int)1) (entry (string)\"b\" (int)2)))"},
      {"x = %[];", "expr (= x (dic))"},
      {"x = (const) [1, -2, +\"3\", void];", "expr (= x {(int)1 (int)-2 (int)3 (void)})"},
      {"x = (const) [1, (const) %[\"k\", 1]];", "expr (= x {(int)1 obj})"},
      {"x = /a+b/gi;", "expr (= x //gi/a+b)"},
      {"x /= 2;", "expr (/= x (int)2)"},
      {"a <-> b;", "expr (<-> a b)"},
      {"typeof a.b isvalid;", "expr (typeof (isvalid (. a (string)\"b\")))"},
      {"-(1) + ~0 + #\"A\" + $66;", "expr (string)\"63B\""},
      {"this.x = super.y + global.z;", "expr (= (. this (string)\"x\") (+ (. super (string)\"y\") (. global (string)\"z\")))"},
  };
  for (const Case &c : cases) {
    V calls = Calls(c.text);
    std::string joined;
    for (const std::string &s : calls) joined += (joined.empty() ? "" : "|") + s;
    EXPECT_EQ(joined, c.tree) << c.text;
  }
}

TEST_F(ParserFixture, StatementsDriveTheContextInSourceOrder) {
  // else is recorded after endif, and a dangling else goes with the inner if.
  EXPECT_EQ(Calls("if (a) b; else { c; }"),
            (V{"if", "ifcond a", "expr b", "endif", "else", "{", "expr c", "}", "endelse"}));
  EXPECT_EQ(Calls("if (a) if (b) c; else d;"),
            (V{"if", "ifcond a", "if", "ifcond b", "expr c", "endif", "else", "expr d", "endelse", "endif"}));
  EXPECT_EQ(Calls("while (i < 3) i++;"), (V{"loop", "loopcond (< i (int)3)", "expr (post++ i)", "endloop"}));
  EXPECT_EQ(Calls("do { break; } while (x);"), (V{"loop do", "{", "break", "}", "loopcond x", "endloop"}));
  // Declared variables come first, then the condition and the step, then the body. Type
  // annotations after ':' produce no calls.
  EXPECT_EQ(Calls("for (var i = 0, j; i < n; i++) continue;"),
            (V{"for var", "var i = (int)0", "var j", "forcond (< i n)", "forstep (post++ i)", "continue", "endfor"}));
  EXPECT_EQ(Calls("for (;;) ;"), (V{"for", "forcond _", "forstep _", "endfor"}));
  EXPECT_EQ(Calls("for (i = 0; ; ) debugger;"), (V{"for", "expr (= i (int)0)", "forcond _", "forstep _", "debugger", "endfor"}));
  EXPECT_EQ(Calls("switch (x) { case 1: a; default: b; }"),
            (V{"switch x", "{", "case (int)1", "expr a", "case _", "expr b", "}", "endswitch"}));
  EXPECT_EQ(Calls("try { throw e; } catch (x) { return; }"),
            (V{"try", "{", "throw e", "}", "catch x", "{", "return _", "}", "endtry"}));
  EXPECT_EQ(Calls("try a; catch b;"), (V{"try", "expr a", "catch -", "expr b", "endtry"}));
  EXPECT_EQ(Calls("var a : int = 1, b : Foo; const c;"), (V{"var a = (int)1", "var b", "var c"}));
}

TEST_F(ParserFixture, DeclarationsOpenNestedContexts) {
  // The open kinds seen are: 1 for a named function, 2 for an anonymous one, 3 for a property, 5
  // for a getter, 4 for a setter and 6 for a class. A function opens two scopes, one for its
  // parameters and one for its body.
  EXPECT_EQ(Calls("function f(a, b = 2, c*) : int { return a; }"),
            (V{"open f 1", "{", "param a", "param b = (int)2", "rest c", "{", "return a", "}", "}", "commit f"}));
  EXPECT_EQ(Calls("function g { }"), (V{"open g 1", "{", "{", "}", "}", "commit g"}));
  EXPECT_EQ(Calls("function h(*) { }"), (V{"open h 1", "{", "rest -", "{", "}", "}", "commit h"}));
  EXPECT_EQ(Calls("x = function() { };"),
            (V{"open (anonymous) 2", "{", "{", "}", "}", "commit (anonymous)", "expr (= x (string)\"fn:(anonymous)\")"}));
  EXPECT_EQ(Calls("property p { getter { return 1; } setter (v) { } }"),
            (V{"open p 3", "open (getter) 5", "{", "{", "return (int)1", "}", "}", "commit (getter)", "open (setter) 4", "{",
               "setparam v", "{", "}", "}", "commit (setter)", "commit p"}));
  EXPECT_EQ(Calls("class C extends A, B { var m; }"),
            (V{"open C 6", "super A", "super B", "{", "var m", "}", "commit C"}));
  // With a single superclass, "super only" is logged.
  EXPECT_EQ(Calls("class D extends A { }"), (V{"open D 6", "super only A", "{", "}", "commit D"}));
}

TEST_F(ParserFixture, ExpressionModeCompilesAsReturn) {
  // In expression mode the top level opens as "global" with kind 0. With a result the text
  // compiles as a return; without one, as an expression statement.
  EXPECT_EQ(Parse("1 + x", true, true), "");
  EXPECT_EQ(log, (V{"open global 0", "return (+ (int)1 x)", "commit global"}));
  EXPECT_EQ(Parse("1 + x", true, false), "");
  EXPECT_EQ(log, (V{"open global 0", "expr (+ (int)1 x)", "commit global"}));
}

TEST_F(ParserFixture, RejectedTextsReportSyntaxErrorsWithLines) {
  struct Case {
    const char *text;
    int32_t line;
  } cases[] = {
      {"new Foo;", 1},
      {"a = ;", 1},
      {"x;\ny;\nif (a) else b;", 3},
      {"function (a) {}", 1},
      {"var 1;", 1},
      {"a +", 1},
      {"x = %[ a: 1, , ];", 1},
      {"x = (const) [1, ];", 1},
      {"catch;", 1},
  };
  for (const Case &c : cases) {
    // Each syntax error is also written to the console with its 1-based line.
    EXPECT_EQ(Parse(c.text), "Syntax error (syntax error)") << c.text;
    EXPECT_EQ(lastLine, c.line) << c.text;
    ASSERT_FALSE(console.lines.empty());
    EXPECT_EQ(console.lines[0], "Syntax error (syntax error) at line " + std::to_string(c.line)) << c.text;
  }
}

TEST_F(ParserFixture, LineOffsetEntersReportedLines) {
  EXPECT_EQ(Parse("a = ;", false, false, 10), "Syntax error (syntax error)");
  EXPECT_EQ(lastLine, 11);
  EXPECT_EQ(console.lines, V{"Syntax error (syntax error) at line 11"});
}

TEST_F(ParserFixture, RecoveryStopsAfterTwentyOneErrors) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "a = = " + std::to_string(i) + ";\n";
  EXPECT_EQ(Parse(text), "Syntax error (syntax error)");
  ASSERT_EQ(console.lines.size(), 21u);
  EXPECT_EQ(console.lines.front(), "Syntax error (syntax error) at line 1");
  EXPECT_EQ(console.lines.back(), "Syntax error (syntax error) at line 21");
  // Between errors the parse goes on: the good statement after an error is compiled.
  EXPECT_NE(Parse("a = = 1;\nb;\n"), "");
  EXPECT_NE(std::find(log.begin(), log.end(), "expr b"), log.end());
}

TEST_F(ParserFixture, DeepNestingExhaustsTheStack) {
  // 12000 nested parentheses exhaust the parser stack, and the parse fails with "memory
  // exhausted".
  std::string text = "x = " + std::string(12000, '(') + "1" + std::string(12000, ')') + ";";
  EXPECT_EQ(Parse(text), "memory exhausted");
}

TEST_F(ParserFixture, FoldingFailuresEndTheParseUnreported) {
  // Integer division ('\') by zero during folding throws eLYNVariantError out of Parse and writes
  // nothing to the console. Real division ('/') by zero folds to +Infinity instead.
  try {
    Parse("x = 7 \\ 0;");
    FAIL() << "no error";
  } catch (eLYNVariantError &e) {
    EXPECT_EQ(e.GetMessage().ToUtf8(), "Division by zero");
  }
  EXPECT_TRUE(console.lines.empty());
  EXPECT_EQ(Calls("x = 7 / 0;"), V{"expr (= x (real)+Infinity)"});
}

TEST_F(ParserFixture, SecondTopLevelContextIsAnInternalError) {
  // Within one compilation, and in a block that has its top level from an earlier one.
  const tLYNCompiledBlock block(new tLYNScriptBlock(engine));
  {
    // Opening a second top-level context in the same parser state throws, even after the first one
    // was closed.
    tLYNParserState ps{block.Get(), nullptr, nullptr, {}};
    ps.OpenContext(tLYNString(u"global"), ctTopLevel);
    ps.CloseContext();
    EXPECT_THROW(ps.OpenContext(tLYNString(u"global"), ctTopLevel), eLYNError);
  }
  ASSERT_NE(block->TopLevelContext(), nullptr);
  // A fresh parser state on the same block also throws, because the block keeps the top level from
  // the earlier compilation.
  tLYNParserState again{block.Get(), nullptr, nullptr, {}};
  EXPECT_THROW(again.OpenContext(tLYNString(u"global"), ctTopLevel), eLYNError);
}

}  // namespace
