// The format directive engine: directives, the C-compatible numeric forms (checked against the C library
// where it agrees), the three-digit exponents and 1.#INF family, limits and failures.
#include "builtins/sprintf.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/errors.h"

namespace {

constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxInt = std::numeric_limits<int64_t>::max();

// Builds a double from an exact IEEE 754 bit pattern, so the non-finite tests can choose the sign,
// the quiet bit and the payload independently, which arithmetic on doubles cannot reliably do.
double FromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

// The formatted text as UTF-8, or "error: " and the message.
std::string Format(const std::u16string &format, std::vector<tLYNVariant> args) {
  // The pointers refer to the by-value vector args, which lives until Format returns, so they stay
  // valid for the whole call; their order is the order in which directives consume arguments.
  std::vector<tLYNVariant *> params;
  for (tLYNVariant &a : args) params.push_back(&a);
  // Only eLYN is caught and turned into text, so the expected strings can hold an error line; any
  // other exception escapes and fails the test.
  try {
    return LYNFormatString(format, static_cast<int32_t>(params.size()), params.data()).ToUtf8();
  } catch (eLYN &e) {
    return "error: " + e.GetMessage().ToUtf8();
  }
}

// Widens each byte to one UTF-16 unit, which is right only for ASCII; every generated directive is
// ASCII.
std::u16string U16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Keeps the string heap's pages between calls (as a running engine does).
struct Sprintf : ::testing::Test {
  Sprintf() { LYNAddStringHeapUser(); }
  ~Sprintf() override { LYNReleaseStringHeapUser(); }
};

// One directive string, its arguments held by value, and the expected UTF-8 text or "error: "
// line.
struct FormatCase {
  const char16_t *format;
  std::vector<tLYNVariant> args;
  const char *expected;
};

// Uses EXPECT rather than ASSERT, so every case runs even after one fails, and the format is
// printed with each mismatch.
void CheckCases(const std::vector<FormatCase> &cases) {
  for (const FormatCase &c : cases)
    EXPECT_EQ(Format(c.format, c.args), c.expected) << "format: " << tLYNString(c.format);
}

TEST_F(Sprintf, TextAndDirectiveParsing) {
  // "%*.*f" takes the string "8" as width and the real 2.0 as precision, so star arguments go
  // through numeric conversion. "%-*d" with a width of -3 still gives "7  |" because the sign only
  // left-justifies. "%.*d" with -4 behaves as if no precision were given.
  CheckCases({
      {u"", {}, ""},
      {u"plain text", {tLYNVariant(int64_t{1})}, "plain text"},  // surplus arguments are ignored
      {u"%d%%", {tLYNVariant(int64_t{5})}, "5%"},
      {u"%5%|%-%|%.3%", {}, "%|%|%"},                // flags, width and precision of %% are ignored
      {u"%y", {}, "y"},                              // not a conversion: the character is text
      {u"%-+5d", {tLYNVariant(int64_t{3})}, "+5d"},  // a second flag ends the directive
      {u"%#+d", {tLYNVariant(int64_t{3})}, "+d"},
      {u"%5.2y%d", {tLYNVariant(int64_t{4})}, "y4"},  // nothing consumed by the unknown directive
      {u"%ld", {tLYNVariant(int64_t{4})}, "ld"},
      {u"%F", {tLYNVariant(1.0)}, "F"},
      {u"%%%d", {tLYNVariant(int64_t{7})}, "%7"},
      {u"%5%%d", {tLYNVariant(int64_t{8})}, "%8"},
      {u"%*d", {tLYNVariant(int64_t{3}), tLYNVariant(int64_t{7})}, "  7"},
      {u"%-*d|", {tLYNVariant(int64_t{3}), tLYNVariant(int64_t{7})}, "7  |"},
      {u"%*d|", {tLYNVariant(int64_t{-3}), tLYNVariant(int64_t{7})}, "7  |"},  // negative width left-justifies
      {u"%+*d|", {tLYNVariant(int64_t{-4}), tLYNVariant(int64_t{7})}, "+7  |"},
      {u"%.*d", {tLYNVariant(int64_t{4}), tLYNVariant(int64_t{7})}, "0007"},
      {u"%.*d", {tLYNVariant(int64_t{-4}), tLYNVariant(int64_t{7})}, "7"},  // negative precision: none
      {u"%*.*f", {tLYNVariant(u"8"), tLYNVariant(2.0), tLYNVariant(u"3.14159")}, "    3.14"},
      {u"%d %s", {tLYNVariant(u"12abc"), tLYNVariant(12.5)}, "12 12.5"},  // conversions of the arguments
      {u"%00005d", {tLYNVariant(int64_t{42})}, "00042"},                  // zero flag, then width 0005
      {u"\u00e9%s\u4e2d", {tLYNVariant(u"\u00fc")}, "\u00e9\u00fc\u4e2d"},
  });
}

TEST_F(Sprintf, TextConversions) {
  // The empty-form cases show that width never pads an empty result. "%c" of the integer 65 gives
  // "6", the first unit of its text "65", not a character code. "%s" of 1e20 gives the engine's
  // three-digit exponent "1e+020".
  CheckCases({
      {u"%5s|%-5s|", {tLYNVariant(u"ab"), tLYNVariant(u"cd")}, "   ab|cd   |"},
      {u"%.1s", {tLYNVariant(u"xyz")}, "x"},
      {u"%.0s", {tLYNVariant(u"xyz")}, "xyz"},  // a zero precision takes everything
      {u"%.*s", {tLYNVariant(int64_t{-1}), tLYNVariant(u"xyz")}, "xyz"},
      {u"%5.2s|", {tLYNVariant(u"xyz")}, "   xy|"},
      {u"[%5s]", {tLYNVariant(u"")}, "[]"},  // an empty form writes nothing, not even padding
      {u"[%-5s]", {tLYNVariant()}, "[]"},
      {u"%05s|%+s|%#s", {tLYNVariant(u"a"), tLYNVariant(u"b"), tLYNVariant(u"c")}, "    a|b|c"},
      {u"%c", {tLYNVariant(int64_t{65})}, "6"},  // the first character of the string form
      {u"%c", {tLYNVariant(u"xyz")}, "x"},
      {u"%3c|%-3c|", {tLYNVariant(u"xyz"), tLYNVariant(u"q")}, "  x|q  |"},
      {u"[%c]", {tLYNVariant(u"")}, "[]"},
      {u"%s", {tLYNVariant(1e20)}, "1e+020"},
      {u"%*s|", {tLYNVariant(int64_t{-3}), tLYNVariant(u"a")}, "a  |"},
  });
  // A width of 1000 is accepted for %s, although numeric directives are refused above a combined
  // width and precision of 900.
  EXPECT_EQ(Format(u"%1000s", {tLYNVariant(u"a")}), std::string(999, ' ') + "a");  // text has no limits
}

// Covers 4 flags, 2 zero settings, 4 widths, 4 precisions and 6 conversions, which is 768
// directives, each run on 8 values: 6144 comparisons in all.
TEST_F(Sprintf, IntegerConversionsFollowTheCLibrary) {
  const char *flags[] = {"", "#", "+", "-"};
  const char *zeros[] = {"", "0"};
  const char *widths[] = {"", "1", "7", "25"};
  const char *precisions[] = {"", ".0", ".3", ".21"};
  const char convs[] = {'d', 'i', 'o', 'u', 'x', 'X'};
  // kMinInt has no positive int64_t counterpart, which makes it a telling input for the sign, for
  // octal and for hex. -1 and -4096 check that the unsigned conversions print the 64-bit
  // two's-complement pattern; for example, -1 with %x gives ffffffffffffffff.
  const int64_t values[] = {0, 1, -1, 42, 255, -4096, kMinInt, kMaxInt};
  for (const char *flag : flags)
    for (const char *zero : zeros)
      for (const char *width : widths)
        for (const char *precision : precisions)
          for (char conv : convs) {
            const std::string directive = std::string("%") + flag + zero + width + precision;
            // The C call needs "ll" to read a 64-bit argument. The engine's directive has no
            // length modifier, because "%ld" is plain text to it.
            const std::string cformat = directive + "ll" + conv;
            for (int64_t v : values) {
              // The widest result is about 23 characters: octal of kMinInt with '#', or a
              // precision of 21 plus a sign. It fits easily in 128.
              char expected[128];
              if (conv == 'd' || conv == 'i')
                std::snprintf(expected, sizeof expected, cformat.c_str(), static_cast<long long>(v));
              else
                std::snprintf(expected, sizeof expected, cformat.c_str(), static_cast<unsigned long long>(v));
              // ASSERT stops at the first mismatch instead of reporting thousands of follow-on
              // failures, and the message names the C format and the value.
              ASSERT_EQ(Format(U16(directive + conv), {tLYNVariant(v)}), expected) << cformat << " of " << v;
            }
          }
}

// The C library agrees on fixed notation and on exponents that already have three digits.
TEST_F(Sprintf, RealConversionsFollowTheCLibrary) {
  // 160 directives per value over 24 values gives 3840 comparisons. The 'f' values include -0.0
  // and the ties 0.5, 1.5 and 2.5, which exercise rounding. Every e/E/g/G value either prints in
  // fixed form or has an exponent magnitude of at least 100. For example, 0.0001 stays fixed under
  // %g, while 1.25e-123 gives e-123.
  const char *flags[] = {"", "#", "+", "-"};
  const char *zeros[] = {"", "0"};
  const char *widths[] = {"", "3", "12", "30"};
  const char *precisions[] = {"", ".0", ".1", ".4", ".17"};
  struct {
    char conv;
    std::vector<double> values;
  } groups[] = {
      {'f', {0.0, -0.0, 0.5, 1.5, 2.5, -2.25, 1e-7, 123456789.125, 1e20, -9.9999999}},
      {'e', {1e100, -2.5e-100, 1.2345678e200, 9.9999999e150}},
      {'E', {1e100, -2.5e-100}},
      {'g', {0.0, 1.5, -2.25, 0.0001, 1e100, 1.25e-123}},
      {'G', {1e-123, 0.5}},
  };
  for (const auto &group : groups)
    for (const char *flag : flags)
      for (const char *zero : zeros)
        for (const char *width : widths)
          for (const char *precision : precisions) {
            const std::string directive = std::string("%") + flag + zero + width + precision + group.conv;
            for (double v : group.values) {
              char expected[128];
              // A double needs no length modifier, so the same directive text goes to both
              // snprintf and the engine.
              std::snprintf(expected, sizeof expected, directive.c_str(), v);
              ASSERT_EQ(Format(U16(directive), {tLYNVariant(v)}), expected) << directive << " of " << v;
            }
          }
}

TEST_F(Sprintf, RealFormsOfTheEngine) {
  // Two-digit exponents are padded to three, so 1e20 gives e+020. With %016e on -1e20, the zeros
  // go after the sign to reach 16 units. %f reads the string "0x10" as 16, and %d truncates 3.99
  // to 3.
  CheckCases({
      {u"%e|%g|%E|%G",
       {tLYNVariant(1e20), tLYNVariant(1e20), tLYNVariant(1e20), tLYNVariant(1e-5)},
       "1.000000e+020|1e+020|1.000000E+020|1E-005"},
      {u"%16e|%-16.1e|%016e",
       {tLYNVariant(1e20), tLYNVariant(-1e20), tLYNVariant(-1e20)},
       "   1.000000e+020|-1.0e+020       |-001.000000e+020"},
      {u"%#.0e|%#g|%+.0f", {tLYNVariant(3.0), tLYNVariant(1e-5), tLYNVariant(2.5)}, "3.e+000|1.00000e-005|+2"},
      {u"%f|%d|%e", {tLYNVariant(u"0x10"), tLYNVariant(3.99), tLYNVariant(int64_t{0})}, "16.000000|3|0.000000e+000"},
  });
}

// Infinities and NaNs by bit pattern; the width pads with spaces, the precision never shortens them.
TEST_F(Sprintf, NonFiniteForms) {
  // Bit patterns: the exponent is all ones; bit 51 is the quiet bit and bit 63 is the sign. Only
  // the exact pattern 0xFFF8000000000000 prints as -1.#IND. The same pattern with a payload of 1
  // prints as -1.#QNAN. 0xFFF4000000000000 has the quiet bit clear and bit 50 set, so it is a
  // negative signalling NaN.
  const double inf = FromBits(0x7FF0000000000000);
  const double indefinite = FromBits(0xFFF8000000000000);  // what 0/0 gives on x86
  const double quiet = FromBits(0x7FF8000000000000);
  const double negQuietPayload = FromBits(0xFFF8000000000001);
  const double signalling = FromBits(0x7FF0000000000001);
  const double negSignalling = FromBits(0xFFF4000000000000);
  // The '0' flag still pads 1.#QNAN with spaces, and the string "Infinity" converts to an infinity
  // before formatting.
  CheckCases({
      {u"%f|%e|%g", {tLYNVariant(inf), tLYNVariant(inf), tLYNVariant(-inf)}, "1.#INF|1.#INF|-1.#INF"},
      {u"%f|%G", {tLYNVariant(indefinite), tLYNVariant(quiet)}, "-1.#IND|1.#QNAN"},
      {u"%f|%f|%f",
       {tLYNVariant(negQuietPayload), tLYNVariant(signalling), tLYNVariant(negSignalling)},
       "-1.#QNAN|1.#SNAN|-1.#SNAN"},
      {u"%10f|%-10f|%010f|%+f|%.2f",
       {tLYNVariant(inf), tLYNVariant(-inf), tLYNVariant(quiet), tLYNVariant(inf), tLYNVariant(quiet)},
       "    1.#INF|-1.#INF   |   1.#QNAN|+1.#INF|1.#QNAN"},
      {u"%f", {tLYNVariant(u"Infinity")}, "1.#INF"},
  });
}

TEST_F(Sprintf, Failures) {
  const std::string invalid = "error: Invalid format string";
  const std::string count = "error: Invalid argument count";
  const std::string one = "%" + std::string(65, '0') + "1d";  // 67 units before the conversion
  const std::string two = "%" + std::string(66, '0') + "1d";  // 68 units
  // A missing argument, including one needed for a star, is an argument-count error. A directive
  // cut off at the end of the format is an invalid format. So are a bare '.' before the conversion
  // and a negative literal precision, although a negative precision given through '*' is allowed.
  CheckCases({
      {u"%d", {}, count.c_str()},
      {u"%d %d", {tLYNVariant(int64_t{1})}, count.c_str()},
      {u"%*d", {tLYNVariant(int64_t{1})}, count.c_str()},
      {u"%.*d", {}, count.c_str()},
      {u"%s", {}, count.c_str()},
      {u"abc%", {}, invalid.c_str()},
      {u"%-", {}, invalid.c_str()},
      {u"%0", {}, invalid.c_str()},
      {u"%12", {}, invalid.c_str()},
      {u"%5.", {}, invalid.c_str()},
      {u"%.3", {}, invalid.c_str()},
      {u"%.*", {tLYNVariant(int64_t{1})}, invalid.c_str()},
      {u"%.f", {tLYNVariant(int64_t{1})}, invalid.c_str()},
      {u"%.-1f", {tLYNVariant(int64_t{1})}, invalid.c_str()},
      {u"%s",
       {tLYNVariant(reinterpret_cast<const uint8_t *>("\x01"), 1)},
       "error: Cannot convert the variable type ((octet)<% 01 %> to string)"},
  });
  // Numeric limits: width plus precision at most 900, at most 67 units before the conversion.
  EXPECT_EQ(Format(u"%451.449d", {tLYNVariant(int64_t{1})}).size(), 451u);
  // 451 + 449 = 900 is accepted and pads the number to exactly 451 units; 451 + 450 = 901 is
  // refused.
  EXPECT_EQ(Format(u"%451.450d", {tLYNVariant(int64_t{1})}), invalid);
  // A width of -800 only left-justifies, yet 800 + 101 = 901 is refused, so the limit counts the
  // width's magnitude.
  EXPECT_EQ(Format(u"%*.*e", {tLYNVariant(int64_t{-800}), tLYNVariant(int64_t{101}), tLYNVariant(1.0)}), invalid);
  EXPECT_EQ(Format(u"%.901s", {tLYNVariant(u"text")}), "text");  // the limits are for numbers only
  // "%" plus 65 zeros plus "1" is 67 units before the 'd'. The zeros collapse into the flag, so
  // the output is just "7".
  EXPECT_EQ(Format(U16(one), {tLYNVariant(int64_t{7})}), "7");
  EXPECT_EQ(Format(U16(two), {tLYNVariant(int64_t{7})}), invalid);
}

// One numeric directive writes at most 1024 units.
TEST_F(Sprintf, NumericOutputIsCut) {
  // 1e300 with 900 decimals would take 301 digits, a point and 900 more, 1202 units. That is cut
  // to 1024, and the '|' after it makes 1025.
  const std::string text = Format(u"%.900f|", {tLYNVariant(1e300)});
  ASSERT_EQ(text.size(), 1025u);
  // The cut keeps the beginning of the number; only its tail is lost.
  EXPECT_EQ(text.substr(0, 4), "1000");
  EXPECT_EQ(text.back(), '|');
}

}  // namespace
