// The lexer: token streams for operators, words, numbers, literals, comments, regular expressions,
// embeddable strings, conditional compilation, expression mode and the dictionary-function rewrite;
// error reports and positions.
#include "compiler/lexer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>

#include "compiler/tokens.h"
#include "engine/messages.h"
#include "engine/number_text.h"
#include "vm/script_block.h"

namespace {

// Spelling of every token kind without a value ("=>" reads back as ",").
const std::map<int, std::string> &Spellings() {
  // Maps each token kind that carries no value to its spelling. Render uses it for output, and
  // EveryReservedWordHasItsKind builds its inputs from it. That test selects reserved words by the
  // kind range T_BREAK..T_WITH, so operator kinds must lie outside that range.
  static const std::map<int, std::string> m = {
      {T_COMMA, ","}, {T_EQUAL, "="}, {T_AMPERSANDEQUAL, "&="}, {T_VERTLINEEQUAL, "|="},
      {T_CHEVRONEQUAL, "^="}, {T_MINUSEQUAL, "-="}, {T_PLUSEQUAL, "+="}, {T_PERCENTEQUAL, "%="},
      {T_SLASHEQUAL, "/="}, {T_BACKSLASHEQUAL, "\\="}, {T_ASTERISKEQUAL, "*="}, {T_LOGICALOREQUAL, "||="},
      {T_LOGICALANDEQUAL, "&&="}, {T_RARITHSHIFTEQUAL, ">>="}, {T_LARITHSHIFTEQUAL, "<<="},
      {T_RBITSHIFTEQUAL, ">>>="}, {T_QUESTION, "?"}, {T_LOGICALOR, "||"}, {T_LOGICALAND, "&&"},
      {T_VERTLINE, "|"}, {T_CHEVRON, "^"}, {T_AMPERSAND, "&"}, {T_NOTEQUAL, "!="}, {T_EQUALEQUAL, "=="},
      {T_DISCNOTEQUAL, "!=="}, {T_DISCEQUAL, "==="}, {T_SWAP, "<->"}, {T_LT, "<"}, {T_GT, ">"},
      {T_LTOREQUAL, "<="}, {T_GTOREQUAL, ">="}, {T_RARITHSHIFT, ">>"}, {T_LARITHSHIFT, "<<"},
      {T_RBITSHIFT, ">>>"}, {T_PERCENT, "%"}, {T_SLASH, "/"}, {T_BACKSLASH, "\\"}, {T_ASTERISK, "*"},
      {T_EXCRAMATION, "!"}, {T_TILDE, "~"}, {T_DECREMENT, "--"}, {T_INCREMENT, "++"}, {T_PLUS, "+"},
      {T_MINUS, "-"}, {T_SHARP, "#"}, {T_DOLLAR, "$"}, {T_LPARENTHESIS, "("}, {T_RPARENTHESIS, ")"},
      {T_LBRACKET, "["}, {T_RBRACKET, "]"}, {T_LBRACE, "{"}, {T_RBRACE, "}"}, {T_DOT, "."},
      {T_OMIT, "..."}, {T_COLON, ":"}, {T_SEMICOLON, ";"},
      // Reserved words (true, false, null, NaN and Infinity come back as constants).
      {T_BREAK, "break"}, {T_CONTINUE, "continue"}, {T_CONST, "const"}, {T_CATCH, "catch"},
      {T_CLASS, "class"}, {T_CASE, "case"}, {T_DEBUGGER, "debugger"}, {T_DEFAULT, "default"},
      {T_DELETE, "delete"}, {T_DO, "do"}, {T_EXTENDS, "extends"}, {T_EXPORT, "export"}, {T_ENUM, "enum"},
      {T_ELSE, "else"}, {T_FUNCTION, "function"}, {T_FINALLY, "finally"}, {T_FOR, "for"},
      {T_GLOBAL, "global"}, {T_GETTER, "getter"}, {T_GOTO, "goto"}, {T_INCONTEXTOF, "incontextof"},
      {T_INVALIDATE, "invalidate"}, {T_INSTANCEOF, "instanceof"}, {T_ISVALID, "isvalid"},
      {T_IMPORT, "import"}, {T_INT, "int"}, {T_IN, "in"}, {T_IF, "if"}, {T_NEW, "new"}, {T_OCTET, "octet"},
      {T_PROTECTED, "protected"}, {T_PROPERTY, "property"}, {T_PRIVATE, "private"}, {T_PUBLIC, "public"},
      {T_RETURN, "return"}, {T_REAL, "real"}, {T_SYNCHRONIZED, "synchronized"}, {T_SWITCH, "switch"},
      {T_STATIC, "static"}, {T_SETTER, "setter"}, {T_STRING, "string"}, {T_SUPER, "super"},
      {T_TYPEOF, "typeof"}, {T_THROW, "throw"}, {T_THIS, "this"}, {T_TRY, "try"}, {T_VOID, "void"},
      {T_VAR, "var"}, {T_WHILE, "while"}, {T_WITH, "with"},
  };
  return m;
}

// Strings are escaped and quoted. Reals get an "r:" prefix so a real 1 ("r:1") is told apart from
// the integer 1. Octets print as lower-case hex pairs between "<%" and "%>".
std::string RenderValue(const tLYNVariant &v) {
  switch (v.Type()) {
    case vtVoid: return "void";
    case vtObject: return v.RawObject() ? "object" : "null";
    case vtString: return "\"" + v.AsString().Escape().ToUtf8() + "\"";
    case vtInteger: return std::to_string(v.RawInteger());
    case vtReal: return "r:" + LYNRealToText(v.RawReal());
    case vtOctet: {
      std::string s = "<%";
      const tLYNVariantOctet *o = v.RawOctet();
      static const char kHex[] = "0123456789abcdef";
      // A null octet value prints as "<%%>", the same as an empty one.
      for (uint32_t i = 0; o && i < o->Length; ++i) {
        if (i) s += ' ';
        s += kHex[o->Data[i] >> 4];
        s += kHex[o->Data[i] & 15];
      }
      return s + "%>";
    }
  }
  return "?";
}

// Symbols print as "id:name", constants through RenderValue, and regular expressions as "re:" plus
// the stored text. A kind missing from the spelling map shows up as "kind<n>".
std::string Render(const tLYNLexer &lx, int kind, int32_t value) {
  switch (kind) {
    case T_SYMBOL: return "id:" + lx.GetValue(value).AsString().ToUtf8();
    case T_CONSTANT: return RenderValue(lx.GetValue(value));
    case T_REGEXP: return "re:" + lx.GetValue(value).AsString().ToUtf8();
    default: {
      auto it = Spellings().find(kind);
      return it == Spellings().end() ? "kind" + std::to_string(kind) : it->second;
    }
  }
}

// Kinds after which a '/' is a division, not the start of a regular expression.
bool EndsOperand(int kind) {
  // After one of these kinds a '/' divides. After anything else, including the start of the text
  // (prev 0), it opens a regular expression: "a / b" divides, while "x = /a/" starts a pattern.
  return kind == T_SYMBOL || kind == T_CONSTANT || kind == T_REGEXP || kind == T_RPARENTHESIS ||
         kind == T_RBRACKET || kind == T_THIS;
}

// A script block without an engine (conditional values live in the block).
class Block {
 public:
  // The block is built with a null engine and released once by the destructor. Copying is deleted
  // so a second release cannot happen.
  Block() : B_(new tLYNScriptBlock(nullptr)) {}
  ~Block() { B_->Release(); }
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  tLYNScriptBlock *operator->() const { return B_; }
  tLYNScriptBlock *get() const { return B_; }

 private:
  tLYNScriptBlock *B_;
};

// Reads every token as the parser would: a bare word after '.', a regular expression after '/' or
// '/=' in operand position. The rendered tokens are joined by spaces; the end is not included.
std::string LexWith(tLYNLexer &lx) {
  // kind 0 marks the end of the input. The guard stops at 10000 tokens, so a lexer that never
  // reaches the end makes the test fail instead of hanging.
  std::string out;
  int prev = 0;
  for (int guard = 0; guard < 10000; ++guard) {
    int32_t value = -1;
    const int kind = lx.GetNext(value);
    if (kind == 0) break;
    if (!out.empty()) out += ' ';
    out += Render(lx, kind, value);
    // Without this call a reserved word after '.' would come back with its keyword kind, so "a.if"
    // would not read "if" as a name.
    if (kind == T_DOT) lx.SetNextIsBareWord();
    // The lexer has already returned the '/' or '/=' itself. The rest of the pattern then arrives
    // as a separate T_REGEXP token, which is why expected texts show pairs such as "/ re:...".
    if ((kind == T_SLASH || kind == T_SLASHEQUAL) && !EndsOperand(prev)) lx.SetStartOfRegExp();
    prev = kind;
  }
  return out;
}

std::string Lex(const std::u16string &text, bool exprmode = false, bool resultneeded = false) {
  // The block is declared before the lexer, so it is still alive when the lexer is destroyed at
  // the end of the function.
  Block block;
  tLYNLexer lx(block.get(), text.c_str(), exprmode, resultneeded);
  std::string out = LexWith(lx);
  // Every text given to Lex is expected to lex without errors; error texts go through
  // ErrorsAreReportedOnceThenTheInputEnds instead.
  EXPECT_EQ(block->GetCompileErrorCount(), 0) << block->GetFirstErrorMessage();
  return out;
}

struct TokenCase {
  const char16_t *text;
  const char *tokens;
};

void ExpectTokens(const TokenCase *cases, size_t n, bool exprmode = false, bool resultneeded = false) {
  for (size_t i = 0; i < n; ++i) {
    const std::u16string text = cases[i].text;
    // Names the input text in any failure message from the loop.
    SCOPED_TRACE("text: " + tLYNString(text.c_str()).ToUtf8());
    EXPECT_EQ(Lex(text, exprmode, resultneeded), cases[i].tokens);
  }
}

TEST(Lexer, OperatorsTakeTheLongestMatch) {
  // The lexer always takes the longest operator that matches. In ">>>>>=>>>=>" that yields ">>>",
  // ">>=", ">>>=" and ">". "=>" reads back as a comma, so "====>=" gives "===", "," and "=".
  const TokenCase cases[] = {
      {u"a!==b!=c!d", "id:a !== id:b != id:c ! id:d"},
      {u"a%=b%c", "id:a %= id:b % id:c"},
      {u"&&=&&&=&", "&&= && &= &"},
      {u"||=|||=|", "||= || |= |"},
      {u"+++=+ -=---", "++ += + -= -- -"},
      {u"*=* \\=\\ ^=^", "*= * \\= \\ ^= ^"},
      {u"a/=b/c", "id:a /= id:b / id:c"},
      {u"<<=<-><=<<<", "<<= <-> <= << <"},
      {u"a<-b", "id:a < - id:b"},
      {u"====>=", "=== , ="},
      {u"a==b", "id:a == id:b"},
      {u"a>>>=b>>>c>>=d>>e>=f>g", "id:a >>>= id:b >>> id:c >>= id:d >> id:e >= id:f > id:g"},
      {u">>>>>=>>>=>", ">>> >>= >>>= >"},
      {u"f(...) a..b", "id:f ( ... ) id:a . . id:b"},
      {u"(x)[y]{z}", "( id:x ) [ id:y ] { id:z }"},
      {u": ; ? ~ # $ ,", ": ; ? ~ # $ ,"},
      {u"%[ \"k\" => 1 ]", "% [ \"k\" , 1 ]"},
  };
  ExpectTokens(cases, std::size(cases));
}

TEST(Lexer, WordsAndConstants) {
  // true, false, null, NaN and Infinity come back as constants, but after a '.' they are plain
  // names. A U+FFFF character inside a word is dropped, joining "ab" and "cd".
  const TokenCase cases[] = {
      {u"if a.if", "if id:a . id:if"},
      {u"true false null NaN Infinity", "1 0 null r:NaN r:+Infinity"},
      {u"a.true.null.NaN.Infinity", "id:a . id:true . id:null . id:NaN . id:Infinity"},
      {u"a.\n /* member */ while", "id:a . id:while"},
      {u"_x1 \u03b1\u03b2 ifx If", "id:_x1 id:\u03b1\u03b2 id:ifx id:If"},
      {u"ab\uFFFFcd", "id:abcd"},
  };
  ExpectTokens(cases, std::size(cases));
}

TEST(Lexer, EveryReservedWordHasItsKind) {
  // Each reserved word lexed on its own must give its kind and then the end (0).
  for (const auto &[kind, spelling] : Spellings()) {
    if (kind < T_BREAK || kind > T_WITH) continue;
    const std::u16string word(spelling.begin(), spelling.end());
    Block block;
    tLYNLexer lx(block.get(), word.c_str(), false, false);
    int32_t value;
    EXPECT_EQ(lx.GetNext(value), kind) << spelling;
    EXPECT_EQ(lx.GetNext(value), 0);
  }
}

TEST(Lexer, Numbers) {
  // 0x1.8p1 is 1.5 × 2 = 3 as a real, 0b101 is 5, and 017 is 15. "1." and 1e3 are reals. 2^63 does
  // not fit a signed 64-bit integer and comes back as its negative.
  const TokenCase cases[] = {
      {u"0x1.8p1 0b101 017 1. .5 10 1e3 0", "r:3 5 15 r:1 r:0.5 10 r:1000 0"},
      {u"a.5", "id:a r:0.5"},
      {u"0x10g", "16 id:g"},
      {u"9223372036854775808", "-9223372036854775808"},
  };
  ExpectTokens(cases, std::size(cases));
}

TEST(Lexer, StringLiterals) {
  // String literals separated only by whitespace join into one constant, but a comment between
  // them keeps them apart. Single-quoted literals render with double quotes. CR LF and a lone CR
  // inside a literal both become "\n".
  const TokenCase cases[] = {
      {u"\"ab\" \"cd\"", "\"abcd\""},
      {u"\"ab\"\n\t\"cd\" 'e'", "\"abcd\" \"e\""},
      {u"\"ab\" /**/ \"cd\"", "\"ab\" \"cd\""},
      {u"'a' \"b\"", "\"a\" \"b\""},
      {u"'say \"hi\"' \"it's\"", "\"say \\\"hi\\\"\" \"it\\'s\""},
      {u"\"\\x41\\0101\"", "\"AA\""},
      {u"\"\\q\\\\\\'\\\"\\&\\$\"", "\"q\\\\\\'\\\"&$\""},
      {u"\"\\a\\b\\f\\n\\r\\t\\v\"", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {u"\"\\x4A4Bz\\X4g\"", "\"\u4a4bz\\x04g\""},
      {u"\"\\0\" \"\\x\" \"\\0200000A\"", "\"\\x00\\x00\\x00\\x41\""},
      {u"\"\"", "\"\""},
      {u"\"a\r\nb\rc\"", "\"a\\nb\\nc\""},
  };
  ExpectTokens(cases, std::size(cases));
}

TEST(Lexer, OctetLiterals) {
  // Octet values print as one byte per hex pair. Commas, spaces and comments inside "<% %>"
  // separate or are skipped, and an empty "<%%>" is a valid value.
  const TokenCase cases[] = {
      {u"<% 01 02,3 %>", "<%01 02 03%>"},
      {u"<% 0 1 2 %>", "<%01 02%>"},
      {u"<%ff /* 00 */ // 11\n eE%>", "<%ff ee%>"},
      {u"<%%> <% , ,1,, %>", "<%%> <%01%>"},
      {u"<%gx%zz4%>", "<%04%>"},
      {u"a<%1%>", "id:a <%01%>"},
  };
  ExpectTokens(cases, std::size(cases));
}

TEST(Lexer, CommentsAndLineEnds) {
  const TokenCase cases[] = {
      {u"/* a /* b */ c */ x", "id:x"},
      {u"x/**/y//z\nw", "id:x id:y id:w"},
      {u"/*/ */ x", "id:x"},
      {u"a\r\nb\rc\n", "id:a id:b id:c"},
      {u"a//c\r\nb", "id:a id:b"},
      {u"#!/bin/run\nx", "id:x"},
      {u" #!x", "# ! id:x"},
  };
  ExpectTokens(cases, std::size(cases));
}

TEST(Lexer, RegularExpressions) {
  // A pattern's value renders as "/flags/pattern". Only lower-case flags are taken, so in "/a/Gi"
  // the "Gi" becomes a name. An escaped slash stays in the pattern, and an escaped backslash does
  // not hide the closing slash.
  const TokenCase cases[] = {
      {u"x = /a+b/gi;", "id:x = / re://gi/a+b ;"},
      {u"f(/=x/)", "id:f ( /= re:///=x )"},
      {u"x=/a\\/b/", "id:x = / re:///a\\/b"},
      {u"x=/a\\\\/g+1", "id:x = / re://g/a\\\\ + 1"},
      {u"x=/a/Gi", "id:x = / re:///a id:Gi"},
      {u"a / b / c", "id:a / id:b / id:c"},
  };
  ExpectTokens(cases, std::size(cases));
}

TEST(Lexer, EmbeddableStrings) {
  // An @-string becomes a parenthesised concatenation. Text runs become string constants, and each
  // "&expr;" or "${expr}" becomes "string ( expr )". A backslash keeps '&' and '$' literal. A
  // plain literal right after an @-string joins its last text run.
  const TokenCase cases[] = {
      {u"@\"a&x;b${y}\"", "( \"a\" + string ( id:x ) + \"b\" + string ( id:y ) )"},
      {u"@ ''", "( \"\" )"},
      {u"@\"&x;\"", "( string ( id:x ) )"},
      {u"@\"&x;${y}\"", "( string ( id:x ) + string ( id:y ) )"},
      {u"@'${ {a:1}.a }'", "( string ( { id:a : 1 } . id:a ) )"},
      {u"@\"&f(a;b);\"", "( string ( id:f ( id:a ; id:b ) ) )"},
      {u"@\"\\&\\${$x\"", "( \"&${$x\" )"},
      {u"@\"<${@\"[&x;]\"}>\"", "( \"<\" + string ( ( \"[\" + string ( id:x ) + \"]\" ) ) + \">\" )"},
      {u"@\"a\" \"b\" + c", "( \"ab\" ) + id:c"},
      {u"f(@\"v=&v;\", 1)", "id:f ( ( \"v=\" + string ( id:v ) ) , 1 )"},
  };
  ExpectTokens(cases, std::size(cases));
}

TEST(Lexer, ConditionalCompilation) {
  // @set assigns conditional values, and @if skips text up to its matching @endif, counting nested
  // @if. In skipped text a quote does not open a string, but comments are still honoured, so an
  // @endif inside a comment does not close the region.
  const TokenCase cases[] = {
      {u"@set(x=3) @if(x==3) a=1; @endif", "id:a = 1 ;"},
      {u"@if(0) \"unclosed @endif b", "id:b"},
      {u"@if(1) a @endif b", "id:a id:b"},
      {u"@if(0) @if(1) a @endif b @endif c", "id:c"},
      {u"@if (1) @if(0) a @endif b @endif", "id:b"},
      {u"@if(0) // @endif\n a @endif b", "id:b"},
      {u"@if(0) /* @endif */ a @endif b", "id:b"},
      {u"@if(0) @set((1)) @if (2) @endif @endif b", "id:b"},
      {u"a@set (y = (1, 2))b", "id:a id:b"},
      {u"@if(0)@endif@if(2)x@endif", "id:x"},
  };
  ExpectTokens(cases, std::size(cases));
}

TEST(Lexer, ConditionalValuesLiveInTheBlock) {
  // A value set on the block before lexing is visible to @set. The values @set assigns can be read
  // back from the block afterwards.
  Block block;
  block->SetConditionalValue(u"preset", 5);
  tLYNLexer lx(block.get(), u"@set(a = preset * 2, b = 0x10) @if(a == 10 && b == 16) yes @endif", false, false);
  EXPECT_EQ(LexWith(lx), "id:yes");
  EXPECT_EQ(block->GetConditionalValue(u"a"), 10);
  EXPECT_EQ(block->GetConditionalValue(u"b"), 16);
  EXPECT_TRUE(block->IsUsingPreProcessor());

  // A bare '@' before a string is an embeddable string, not a directive, so this block does not
  // report preprocessor use.
  Block plain;
  tLYNLexer lx2(plain.get(), u"x @ 'y'", false, false);
  EXPECT_EQ(LexWith(lx2), "id:x ( \"y\" )");
  EXPECT_FALSE(plain->IsUsingPreProcessor());
}

TEST(Lexer, ExpressionMode) {
  // Expression mode appends ';' and, when a result is needed, puts "return" in front. Empty text
  // therefore gives "return ;".
  EXPECT_EQ(Lex(u"1+2", true, true), "return 1 + 2 ;");
  EXPECT_EQ(Lex(u"1+2", true, false), "1 + 2 ;");
  EXPECT_EQ(Lex(u"", true, true), "return ;");
  EXPECT_EQ(Lex(u"#!x", true, false), "# ! id:x ;");
  EXPECT_EQ(Lex(u"// c", true, false), "");  // the appended ';' is part of the comment
}

// Tokens with their start and end offsets, then the error report: what the parser and the error
// messages see of a text.
std::string Trace(const std::u16string &text, bool exprmode) {
  // Lists every token, the final end token included, as rendering@start-end, followed by the first
  // error and its position if any.
  Block block;
  std::string out;
  {
    // The lexer lives in its own scope, so it is destroyed before the block's error state is read
    // below.
    tLYNLexer lx(block.get(), text.c_str(), exprmode, false);
    int prev = 0;
    for (int guard = 0; guard < 10000; ++guard) {
      int32_t value = -1;
      const int kind = lx.GetNext(value);
      out += Render(lx, kind, value) + "@" + std::to_string(lx.GetTokenStart()) + "-" +
             std::to_string(lx.GetCurrentPosition()) + " ";
      if (kind == 0) break;
      if (kind == T_DOT) lx.SetNextIsBareWord();
      if ((kind == T_SLASH || kind == T_SLASHEQUAL) && !EndsOperand(prev)) lx.SetStartOfRegExp();
      prev = kind;
    }
  }
  if (block->GetCompileErrorCount() > 0)
    out += "error " + block->GetFirstErrorMessage().ToUtf8() + " at " + std::to_string(block->GetFirstErrorPosition());
  return out;
}

// Expression mode reads the caller's text without appending its closing ';': the tokens, offsets and
// errors must be those of the same text with the ';' written out, also where a comment, literal,
// regular expression, octet or directive runs over the end.
TEST(Lexer, ExpressionModeReadsAsIfTheTextEndedWithASemicolon) {
  const char16_t *const cases[] = {
      u"", u"1", u"0", u"0x", u"0x1", u"1e", u"1e+", u"1.", u".5", u"a", u"a.", u"a // c", u"a /* c",
      u"a /* c */", u"'abc", u"'a\\", u"'a' ", u"'a' '", u"x = /re", u"x = /re/g", u"<% 1 2", u"<% 1 //",
      u"<% 1 %>", u"@if(1", u"@if(0) x", u"@if(1) x", u"@set(a=1) a", u"@", u"@ ", u"@\"a&b", u"@\"a&b;",
      u"@\"a${b", u"@\"a${b}", u"@'x", u"<", u"=", u">>>", u"!", u"%", u"%[", u"[1,", u"a\r\nb", u"'a\r",
      u"x\r", u"a\\", u"$", u"~", u"a;",
  };
  for (const char16_t *text : cases) {
    SCOPED_TRACE("text: " + tLYNString(text).ToUtf8());
    // Expression mode must match the plain text with ';' appended: the same tokens, offsets and
    // errors.
    EXPECT_EQ(Trace(text, true), Trace(std::u16string(text) + u";", false));
  }
  // Random texts from pieces that open or close comments, literals and directives.
  const char16_t *const pieces[] = {
      u"a", u"0", u"1e", u"0x", u".", u"5", u" ", u"\n", u"\r", u"\\", u"'", u"\"", u"/", u"*", u"//",
      u"/*", u"*/", u"<%", u"%>", u"%", u"@", u"@if(", u"@set(", u"@endif", u"(", u")", u"{", u"}", u"${",
      u"&", u";", u",", u"=", u"[", u"]",
  };
  // The fixed seed 17 makes the random texts the same on every run. Each round joins 1 to 10
  // pieces, since n counts down from random() % 10 to 0 inclusive. ASSERT stops at the first text
  // that differs.
  std::mt19937 random(17);
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    for (int n = static_cast<int>(random() % 10); n >= 0; --n) text += pieces[random() % std::size(pieces)];
    SCOPED_TRACE("text: " + tLYNString(text.c_str()).ToUtf8());
    ASSERT_EQ(Trace(text, true), Trace(text + u";", false));
  }
}

// Turns the dictionary-function quick-hack on for one scope.
class QuickHackOn {
 public:
  // Writes '1' at the marker index of the global flag text. The destructor writes '0' back when
  // the scope ends.
  QuickHackOn() { LYNDicFuncQuickHack[LYNDicFuncQuickHackMarker] = '1'; }
  ~QuickHackOn() { LYNDicFuncQuickHack[LYNDicFuncQuickHackMarker] = '0'; }
};

TEST(Lexer, DictionaryFunctionQuickHack) {
  // The flag text must still hold '0' at the marker before QuickHackOn switches it on.
  EXPECT_EQ(std::string(LYNDicFuncQuickHack), " - 0 <- Put '1' to enable dicfunc quick-hack - ");
  const std::u16string text = u"[1, %[2 => 3]]";
  const char *plain = "return [ 1 , % [ 2 , 3 ] ] ;";
  EXPECT_EQ(Lex(text, true, true), plain);
  QuickHackOn on;
  // With the flag on, each array or dictionary literal is wrapped in "function { return ... ; } (
  // )", the nested dictionary included.
  EXPECT_EQ(Lex(text, true, true),
            "return function { return [ 1 , function { return % [ 2 , 3 ] ; } ( ) ] ; } ( ) ;");
  EXPECT_EQ(Lex(u"%[]", true, false), "function { return % [ ] ; } ( ) ;");
  // Only expression texts that start with an array or dictionary are rewritten.
  EXPECT_EQ(Lex(text, false, false), "[ 1 , % [ 2 , 3 ] ]");
  EXPECT_EQ(Lex(u" [1]", true, false), "[ 1 ] ;");
}

struct ErrorCase {
  const char16_t *text;
  // The position is the character offset the block records for the first error.
  const char *tokens;  // the tokens before the error
  tLYNString message;
  int64_t position;
};

TEST(Lexer, ErrorsAreReportedOnceThenTheInputEnds) {
  const tLYNString pp = LYNMsg::LYNPPError.Text();
  const tLYNString str = LYNMsg::LYNStringParseError.Text();
  const tLYNString num = LYNMsg::LYNNumberError.Text();
  const tLYNString comment = LYNMsg::LYNUnclosedComment.Text();
  const ErrorCase cases[] = {
      {u"a \u00a7", "id:a", tLYNString::FromUtf8("Invalid character '\u00a7'"), 2},
      {u"a`", "id:a", u"Invalid character '`'", 1},
      {u"@foo", "", u"Invalid character '@'", 0},
      {u"x = 0x;", "id:x =", num, 4},
      {u"0p1", "", num, 0},
      {u"0xg", "", num, 0},
      {u"a \"abc", "id:a", str, 6},
      {u"'abc\\", "", str, 5},
      {u"\"ab\" \"cd", "", str, 8},
      {u"<% 01", "", str, 5},
      {u"x=/abc\\/", "id:x = /", str, 8},
      {u"@\"ab", "(", str, 4},
      {u"/* a /* b */", "", comment, 12},
      {u"<% /* 1", "", comment, 7},
      {u"@set x", "", pp, 5},
      {u"@set", "", pp, 4},
      {u"@set((x)", "", pp, 8},
      {u"@if(1) a", "id:a", pp, 8},
      {u"a @endif", "id:a", pp, 8},
      {u"@if(0) a", "", pp, 8},
      {u"@if(0) /* @endif", "", pp, 16},
      {u"@if(0) @if(1 @endif", "", pp, 19},
      {u"@if(0) @set x @endif", "", pp, 12},
      {u"@set(a=1/0) b", "", pp, 11},
      {u"@set(a=1%0)", "", pp, 11},
      {u"@set(1+)", "", pp, 8},
      {u"@if()", "", pp, 5},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE("text: " + tLYNString(c.text).ToUtf8());
    Block block;
    // After an error the lexer returns only the end. value starts at 7 so the test can see that it
    // is overwritten with 0. Exactly one error is counted.
    tLYNLexer lx(block.get(), c.text, false, false);
    EXPECT_EQ(LexWith(lx), c.tokens);
    int32_t value = 7;
    EXPECT_EQ(lx.GetNext(value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(block->GetCompileErrorCount(), 1);
    EXPECT_EQ(block->GetFirstErrorMessage(), c.message);
    EXPECT_EQ(block->GetFirstErrorPosition(), c.position);
  }
}

TEST(Lexer, PositionsAreCharacterOffsets) {
  Block block;
  {
    // "ab" spans 0 to 2 and "+" 4 to 5. CR LF counts as two characters, so the string starts at 7
    // and ends at 13, and x spans 14 to 15.
    tLYNLexer lx(block.get(), u"ab  +\r\n\"c\r\nd\" x", false, false);
    struct Step {
      int64_t start;
      int64_t end;
    };
    const Step steps[] = {{0, 2}, {4, 5}, {7, 13}, {14, 15}};
    for (const Step &s : steps) {
      int32_t value;
      EXPECT_NE(lx.GetNext(value), 0);
      EXPECT_EQ(lx.GetTokenStart(), s.start);
      EXPECT_EQ(lx.GetCurrentPosition(), s.end);
      // The block tracks the lexer's current position while the lexer exists and reads -1 once it
      // is destroyed.
      EXPECT_EQ(block->GetLexerPosition(), s.end);
    }
  }
  EXPECT_EQ(block->GetLexerPosition(), -1);
}

TEST(Lexer, ValueTableStartsWithVoid) {
  Block block;
  tLYNLexer lx(block.get(), u"a 'b'", false, false);
  // Slot 0 of the value table is void, so the values of real tokens are stored after it and never
  // share an index.
  EXPECT_TRUE(lx.GetValue(0).IsVoid());
  int32_t a;
  int32_t b;
  ASSERT_EQ(lx.GetNext(a), T_SYMBOL);
  ASSERT_EQ(lx.GetNext(b), T_CONSTANT);
  EXPECT_NE(a, b);
  EXPECT_EQ(lx.GetValue(a).AsString(), u"a");
  EXPECT_EQ(lx.GetValue(b).AsString(), u"b");
}

TEST(Lexer, ReservedWordsOutliveTheirUsers) {
  // The reserved-word table is counted by users: two adds and one release leave one user.
  LYNLexerAddUser();
  LYNLexerAddUser();
  LYNLexerReleaseUser();
  Block block;
  tLYNLexer lx(block.get(), u"while", false, false);
  // Dropping the last user does not stop the existing lexer from recognising "while".
  LYNLexerReleaseUser();  // the table goes with its last user; the lexer keeps its own reference
  int32_t value;
  EXPECT_EQ(lx.GetNext(value), T_WHILE);
  tLYNLexer again(block.get(), u"for", false, false);  // built anew on demand
  EXPECT_EQ(again.GetNext(value), T_FOR);
}

}  // namespace
