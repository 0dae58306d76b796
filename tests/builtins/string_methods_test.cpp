// Methods of string and octet values as scripts call them: results, argument counts, lookup by name,
// and the bridges to other objects (`replace`, `split`).
#include "builtins/string_methods.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/captured_console.h"
#include "../support/script_run.h"
#include "engine/engine.h"
#include "engine/errors.h"

namespace {

// Each test gets its own engine, with output captured by the console. The destructor shuts the
// engine down and then calls Release; it never deletes it.
struct StringMethods : ::testing::Test {
  CapturedConsole console;
  tLYN *engine = new tLYN();
  StringMethods() { engine->SetOutput(&console); }
  ~StringMethods() override {
    engine->ShutDownEngine();
    engine->Release();
  }
  // Eval passes true so that the text is taken as a single expression. Run takes statements that
  // end in return. Both give "(type)value" or "error: message".
  std::string Eval(const std::string &expr) { return LYNTestRun(engine, expr, true); }
  std::string Run(const std::string &text) { return LYNTestRun(engine, text); }
};

struct Case {
  const char *expr;
  const char *result;
};

void CheckCases(StringMethods &t, std::initializer_list<Case> cases) {
  for (const Case &c : cases) EXPECT_EQ(t.Eval(c.expr), c.result) << c.expr;
}

// The same message is used for too few and for too many arguments.
const char kBadCount[] = "error: Invalid argument count";

TEST_F(StringMethods, CharacterAccessAndSearch) {
  // Out-of-range charAt gives an empty string rather than an error. The index is converted: '2'
  // becomes 2, 1.9 truncates to 1, and 0x100000001 keeps its low 32 bits, which is 1. indexOf
  // clamps a negative start to 0, returns -1 for an empty needle, and searches for the number 12
  // as the text "12".
  CheckCases(*this, {
                        {"'abc'.charAt(1)", "(string)\"b\""},
                        {"'abc'.charAt(3)", "(string)\"\""},
                        {"'abc'.charAt(-1)", "(string)\"\""},
                        {"''.charAt(0)", "(string)\"\""},
                        {"'abc'.charAt('2')", "(string)\"c\""},
                        {"'abc'.charAt(1.9)", "(string)\"b\""},
                        {"'abc'.charAt(0x100000001)", "(string)\"b\""},  // used as a 32-bit value
                        {"'abc'.charAt(1, 2)", kBadCount},
                        {"'abc'.charAt()", kBadCount},
                        {"'abcb'.indexOf('b')", "(int)1"},
                        {"'abcb'.indexOf('b', 2)", "(int)3"},
                        {"'abcb'.indexOf('b', 4)", "(int)-1"},
                        {"'abcb'.indexOf('b', -5)", "(int)1"},
                        {"'abcb'.indexOf('cb', 1)", "(int)2"},
                        {"'abcb'.indexOf('bb')", "(int)-1"},
                        {"'abc'.indexOf('')", "(int)-1"},
                        {"''.indexOf('a')", "(int)-1"},
                        {"'a12'.indexOf(12)", "(int)1"},
                        {"'abc'.indexOf()", kBadCount},
                        {"'abc'.indexOf('a', 0, 0)", kBadCount},
                    });
}

TEST_F(StringMethods, CopiesAndPieces) {
  // Case mapping changes only ASCII letters; é and É pass through unchanged. substr gives an empty
  // string for a start outside the text or a length of zero or less. trim removes units 1 to 32
  // from both ends, but not U+3000 or 0x7F. repeat(300000000) of ten units would need 3e9 units,
  // so it fails to allocate.
  CheckCases(*this, {
                        {"'aBz\\x00e9\\x00c9!'.toUpperCase()", "(string)\"ABZ\u00e9\u00c9!\""},
                        {"'AbZ\\x00c9\\x00e9!'.toLowerCase()", "(string)\"abz\u00c9\u00e9!\""},
                        {"'a'.toUpperCase(1)", kBadCount},
                        {"'abcdef'.substr(2, 3)", "(string)\"cde\""},
                        {"'abcdef'.substr(2, 100)", "(string)\"cdef\""},
                        {"'abcdef'.substr(2, -1)", "(string)\"\""},
                        {"'abcdef'.substr(2, 0)", "(string)\"\""},
                        {"'abcdef'.substr(6)", "(string)\"\""},
                        {"'abcdef'.substr(-1)", "(string)\"\""},
                        {"'abcdef'.substr(4)", "(string)\"ef\""},
                        {"'abcdef'.substring(1, 2)", "(string)\"bc\""},  // a length, not an end
                        {"'abc'.substr()", kBadCount},
                        {"'abc'.substring(1, 1, 1)", kBadCount},
                        {"' \\t\\r\\nab c \\x01'.trim()", "(string)\"ab c\""},
                        {"' \\t \\x1f'.trim()", "(string)\"\""},
                        {"'\\x3000a\\x7f'.trim()", "(string)\"\u3000a\x7f\""},  // only units 1 to 32
                        {"'ab'.trim(1)", kBadCount},
                        {"'abc'.reverse()", "(string)\"cba\""},
                        {"''.reverse()", "(string)\"\""},
                        {"'ab'.repeat(3)", "(string)\"ababab\""},
                        {"'abc'.repeat(1)", "(string)\"abc\""},
                        {"'ab'.repeat(0)", "(string)\"\""},
                        {"'ab'.repeat(-2)", "(string)\"\""},
                        {"''.repeat(5)", "(string)\"\""},
                        {"'ab'.repeat()", kBadCount},
                        {"'abcdefghij'.repeat(300000000)", "error: Cannot allocate the string memory block"},
                        {"('\\x07' + 'A').escape()", "(string)\"\\\\aA\""},
                        {"('\\x01' + 'F').escape(1, 2)", "(string)\"\\\\x01\\\\x46\""},
                        {"('\\x01' + 'G').escape()", "(string)\"\\\\x01G\""},
                        {"'%5s|%-5s|'.sprintf('ab', 'cd')", "(string)\"   ab|cd   |\""},
                        {"'%d'.sprintf()", kBadCount},
                        {"'no directive'.sprintf()", "(string)\"no directive\""},
                    });
  // Two units times 40000 gives 80000, far below the size that fails to allocate.
  EXPECT_EQ(Eval("'xy'.repeat(40000).length"), "(int)80000");
}

TEST_F(StringMethods, LookupByName) {
  // Lookup is case-sensitive and matches the whole name. "tirm" has the same unit sum as "trim"
  // but is still rejected. length is a property, not a method. A name given as a string in
  // brackets works, and octet values have methods of their own, such as unpack. In the Run below,
  // the loop adds 2 three times, giving 6, and the built name "trim" reduces ' x ' to "x".
  CheckCases(*this, {
                        {"'abc'.charat(1)", "error: Member \"charat\" does not exist"},
                        {"'abc'.tirm()", "error: Member \"tirm\" does not exist"},  // same unit sum as trim
                        {"'abc'.length()", "error: Member \"length\" does not exist"},
                        {"'abc'['charAt'](2)", "(string)\"c\""},
                        {"<% 01 02 %>.unpack('C*').join(',')", "(string)\"1,2\""},
                        {"<% 01 02 %>.unpacK('C')", "error: Member \"unpacK\" does not exist"},
                        {"<% 01 %>.length()", "error: Member \"length\" does not exist"},
                    });
  // The same name body reused with its cached hash hint, and a method name made at run time.
  EXPECT_EQ(Run("var n = 0; for (var i = 0; i < 3; i++) n += 'abc'.indexOf('c'); var m = 'tr' + 'im';"
                "return n + ' ' + ' x '[m]();"),
            "(string)\"6 x\"");
}

// When the caller takes no result the computing methods still check their argument count.
TEST_F(StringMethods, CallWithoutResult) {
  // These calls have valid counts and run without error even with their results discarded:
  // charAt(9) and an unknown %q directive are not errors.
  EXPECT_EQ(Run("'abc'.charAt(9); 'abc'.sprintf('%q'); 'abc'.substr(1); return 1;"), "(int)1");
  EXPECT_EQ(Run("'abc'.charAt(); return 1;"), kBadCount);
  EXPECT_EQ(Run("'abc'.reverse(1); return 1;"), kBadCount);
  tLYNVariant arg(u"%d");
  tLYNVariant *params[] = {&arg};
  // With no place for a result, well-formed sprintf calls do not throw, but repeat with no
  // argument still throws eLYNError.
  EXPECT_NO_THROW(LYNCallStringMethod(tLYNString(u"a"), u"sprintf", nullptr, 0, nullptr));
  EXPECT_NO_THROW(LYNCallStringMethod(tLYNString(u"%d"), u"sprintf", nullptr, 1, params));
  EXPECT_THROW(LYNCallStringMethod(tLYNString(u"a"), u"repeat", nullptr, 0, nullptr), eLYNError);
}

// `replace` hands the text and the replacement to the object's own "replace".
TEST_F(StringMethods, ReplaceCallsTheObject) {
  const std::string replacer =
      "class R { var calls = 0; function replace(text, by) { calls++; return text + '->' + by; } }"
      "var r = new R();";
  // The object's replace gets the text and the second argument, and its return value becomes the
  // result; calls shows it ran exactly once.
  EXPECT_EQ(Run(replacer + "return 'abc'.replace(r, 'x') + ' ' + r.calls;"), "(string)\"abc->x 1\"");
  EXPECT_EQ(Run(replacer + "'abc'.replace(r, 'x', 'ignored'); return r.calls;"), "(int)1");  // runs without result
  // The first argument must be an object: a string is not converted, null is refused, and an
  // object without a replace member is refused. Too few arguments is a count error.
  EXPECT_EQ(Run("return 'abc'.replace('b', 'x');"),
            "error: Cannot convert the variable type ((string)\"b\" to Object)");
  EXPECT_EQ(Run("return 'abc'.replace(null, 'x');"), "error: Accessing to null object");
  EXPECT_EQ(Run("class Q {} return 'abc'.replace(new Q(), 'x');"), "error: Member \"replace\" does not exist");
  EXPECT_EQ(Run("return 'abc'.replace(1);"), kBadCount);
}

// `split` makes a new Array and lets the Array's own `split` cut the text (by delimiter characters, or by the
// object given, which receives the text and fills the array).
TEST_F(StringMethods, SplitMakesAnArray) {
  // ",a,,b," gives 5 pieces, counting the empty ones; with the third argument true, only the 2
  // non-empty pieces remain. Each character of the delimiter text is a separate delimiter. Empty
  // text, or an empty delimiter, gives a single piece.
  CheckCases(*this, {
                        {"',a,,b,'.split(',').count", "(int)5"},
                        {"',a,,b,'.split(',', void, true).count", "(int)2"},
                        {"'a;b,c'.split(';,')[2]", "(string)\"c\""},
                        {"''.split(',').count", "(int)1"},
                        {"'abc'.split('').count", "(int)1"},
                        {"'a,b'.split(',') instanceof 'Array'", "(int)1"},
                        {"'abc'.split()", kBadCount},
                    });
  // A custom splitter gets the text, the second argument, the purge value and the new array, and
  // it fills the array itself. So 'xy' with purge 1 adds the single entry "xy1".
  const std::string splitter =
      "class S { var calls = 0; function split(text, reserved, purge, array) { calls++; array.add(text + purge); } }"
      "var sp = new S();";
  EXPECT_EQ(Run(splitter + "var a = 'xy'.split(sp, void, 1); return a[0] + ' ' + a.count + ' ' + sp.calls;"),
            "(string)\"xy1 1 1\"");
  // The splitter runs once even when the result is discarded.
  EXPECT_EQ(Run(splitter + "'xy'.split(sp); return sp.calls;"), "(int)1");  // runs without result
}

}  // namespace
