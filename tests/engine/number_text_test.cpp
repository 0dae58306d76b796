/*
 * Tests two scanners and two formatters of numeric text. LYNScanNumber reads literals as the lexer
 * sees them, with radix prefixes, real parts and exponents. LYNScanStringNumber reads the
 * string-conversion form, which adds a sign, surrounding white space and the words true, false,
 * NaN and Infinity. Each scan starts from a result pre-filled by Garbage, and ExpectNumber checks
 * both the count of code units used and the selected field. LYNRealToText and LYNFormatRealC are
 * checked against fixed strings and against the C library's printf, whose exponent CReference
 * widens to three digits.
 */
#include "engine/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();

// Reals are compared through their bit patterns, because == treats 0.0 and -0.0 as equal and never
// matches NaN.
uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

// Each char becomes one code unit, so it is only given ASCII text here.
std::u16string U16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

std::string Narrow(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// One expectation: used is the number of code units consumed, and isReal picks whether integer or
// real is compared.
struct NumberCase {
  const char16_t *text;
  size_t used;
  bool isReal;
  int64_t integer;
  double real;
};

// The unused field is filled only to complete the aggregate, because ExpectNumber never reads it.
NumberCase Int(const char16_t *text, size_t used, int64_t v) { return {text, used, false, v, 0.0}; }
NumberCase Real(const char16_t *text, size_t used, double v) { return {text, used, true, 0, v}; }

// The non-zero values and isReal=true show up any field a scanner leaves unwritten. NotNumbers
// relies on this to require that a failed scan still resets the result to integer 0.
tLYNParsedNumber Garbage() {
  tLYNParsedNumber n;
  n.isReal = true;
  n.integer = 99;
  n.real = 99.0;
  return n;
}

// Checks one result; reals are compared bit for bit (sign of zero, NaN sign included).
void ExpectNumber(const NumberCase &c, size_t used, const tLYNParsedNumber &n) {
  // Attaches the input text to every failure raised in this scope.
  SCOPED_TRACE("text: \"" + Narrow(c.text) + "\"");
  EXPECT_EQ(used, c.used);
  EXPECT_EQ(n.isReal, c.isReal);
  // Only the field that isReal selects is compared.
  if (c.isReal) {
    EXPECT_EQ(Bits(n.real), Bits(c.real)) << "got " << n.real << ", want " << c.real;
  } else {
    EXPECT_EQ(n.integer, c.integer);
  }
}

TEST(NumberTextScan, LexerNumbers) {
  const NumberCase cases[] = {
      // Prefixes and radixes.
      Real(u"0x1.8p1", 7, 3.0),
      Int(u"0b101", 5, 5),
      Int(u"017", 3, 15),
      Int(u"0", 1, 0),
      Int(u"0;", 1, 0),
      Int(u"08", 1, 0),  // octal stops at the first non-octal digit
      Int(u"0x1F", 4, 31),
      Int(u"0XfF)", 4, 255),
      Int(u"0B11", 4, 3),
      Int(u"0b102", 4, 2),
      Int(u"0x1p", 3, 1),  // 'p' without digits is not part of the number
      Int(u"0x1p+", 3, 1),
      // Decimal integers and reals.
      Int(u"123abc", 3, 123),
      Real(u"1.", 2, 1.0),
      Real(u".5", 2, 0.5),
      Real(u"0.25", 4, 0.25),
      Real(u"0.", 2, 0.0),
      Real(u"0e7", 3, 0.0),
      Real(u"1.2.3", 3, 1.2),
      Real(u"1e5.5", 3, 1e5),
      Real(u"1.e2", 4, 100.0),
      Real(u"2.5E-3", 6, 2.5e-3),
      Real(u"1e+2", 4, 100.0),
      // The decimal exponent allows white space after the mark and after its sign.
      Real(u"1e 5", 4, 1e5),
      Real(u"1E- 3", 5, 1e-3),
      Real(u"2e \t+\n 2", 8, 200.0),
      Real(u"1e\uFFFF5", 4, 1e5),  // U+FFFF marks where a CR LF pair stood
      Int(u"1e", 1, 1),
      Int(u"1ex", 1, 1),
      Int(u"1e +x", 1, 1),
      Real(u"1.5e+", 3, 1.5),
      Real(u"1e0000000000000000000000000000002", 33, 100.0),
      // Decimal reals out of the double's range follow the C library's conversion.
      Real(u"1e999", 5, kInf),
      Real(u"1e-999", 6, 0.0),
      Real(u"0e99999", 7, 0.0),
      Real(u"1e-320", 6, 1e-320),
      // Hexadecimal, binary and octal reals are built bit by bit.
      Real(u"0x10p-4", 7, 1.0),
      Real(u"0b1.1", 5, 1.5),
      Real(u"01.4", 4, 1.5),
      Real(u"00.5", 4, 0.625),  // "00" starts an octal number, so .5 is five eighths
      Real(u"07p1", 4, 14.0),
      Real(u"0x1.", 4, 1.0),
      Real(u"0x0.0", 5, 0.0),
      Real(u"0x0001p0", 8, 1.0),
      Real(u"0x0.001p0", 9, 0x1p-12),
      Real(u"0x0.0008p0", 10, 0x1p-13),
      Real(u"0x3p-2", 6, 0.75),
      Real(u"0x1p-1022", 9, 0x1p-1022),
      Real(u"0x1p-1023", 9, 0x1p-1023),  // subnormals, truncated like the normal values
      Real(u"0x1.8p-1023", 11, 0x1.8p-1023),
      Real(u"0x0.0000000000001p-1022", 23, 0x1p-1074),
      Real(u"0x1.fp-1074", 11, 0x1p-1074),
      Real(u"0x1p-1075", 9, 0.0),
      Real(u"0x1p1023", 8, 0x1p1023),
      Real(u"0x1p1024", 8, kInf),
      Real(u"0x0.8p1024", 10, 0x1p1023),
      Real(u"0x0.8p1025", 10, kInf),
      Real(u"0x1.fffffffffffffp1023", 22, std::numeric_limits<double>::max()),
      Real(u"0x1.fffffffffffff8p0", 20, 0x1.fffffffffffffp0),  // truncated, not rounded
      Real(u"0x1.00000000000008p0", 20, 1.0),
      Real(u"0x1p99999999999999999999", 24, kInf),
      Real(u"0x1p-99999999999999999999", 25, 0.0),
      // Integers wrap around in 64 bits.
      Int(u"18446744073709551615", 20, -1),
      Int(u"18446744073709551616", 20, 0),
      Int(u"9223372036854775808", 19, kMinInt),
      Int(u"0xFFFFFFFFFFFFFFFF", 18, -1),
      Int(u"0x10000000000000001", 19, 1),
      Int(u"01000000000000000000000", 23, kMinInt),
      Int(u"0b1" u"0000000000000000000000000000000000000000000000000000000000000011", 67, 3),
  };
  // A copy is taken so the scanner gets a contiguous [begin, end) range of units.
  for (const NumberCase &c : cases) {
    const std::u16string text = c.text;
    tLYNParsedNumber n = Garbage();
    const size_t used = LYNScanNumber(text.data(), text.data() + text.size(), n);
    ExpectNumber(c, used, n);
  }
}

// Every text here must consume 0 units and leave integer 0. For example, "0x" has no hex digit,
// and "+1" shows that the lexer form takes no sign.
TEST(NumberTextScan, NotNumbers) {
  const char *cases[] = {"0x", "0x;", "0xg", "0x.8", "0b", "0b2", "0p1", "0P", ".", ".e5", "a", "+1"};
  for (const char *c : cases) {
    SCOPED_TRACE(c);
    const std::u16string text = U16(c);
    tLYNParsedNumber n = Garbage();
    EXPECT_EQ(LYNScanNumber(text.data(), text.data() + text.size(), n), 0u);
    EXPECT_FALSE(n.isReal);
    EXPECT_EQ(n.integer, 0);
  }
}

// The end pointer falls before the string's end, so the scanner must stop there. "0x1" cut to "0x"
// is not a number (0 used), "1e 5" cut to "1e " drops the bare exponent (1 used), and "0x1p3" cut
// to "0x1p" keeps "0x1" (3 used).
TEST(NumberTextScan, StopsAtEnd) {
  struct {
    const char *text;
    size_t length;  // of the text handed over
    size_t used;
  } cases[] = {{"123", 2, 2}, {"0x1", 2, 0}, {"1e 5", 3, 1}, {"1.5", 2, 2}, {"0x1p3", 4, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const std::u16string text = U16(c.text);
    tLYNParsedNumber n;
    EXPECT_EQ(LYNScanNumber(text.data(), text.data() + c.length, n), c.used);
  }
}

// The value is 10^-301 × 10^301 = 1.0, and all 2 + 300 + 1 + 4 = 307 units must be consumed.
TEST(NumberTextScan, LongDecimalMantissa) {
  // Longer than any fixed conversion buffer; still converted correctly.
  const std::u16string text = u"0." + std::u16string(300, u'0') + u"1e301";
  tLYNParsedNumber n;
  EXPECT_EQ(LYNScanNumber(text.data(), text.data() + text.size(), n), text.size());
  EXPECT_TRUE(n.isReal);
  EXPECT_EQ(n.real, 1.0);
}

// The string form allows leading white space and a sign only at index 0, followed by optional
// white space. Its words are case-sensitive and must not run into a letter, digit or underscore,
// so "trueish", "true1" and "true_" all give 0.
TEST(NumberTextScan, StringForm) {
  const NumberCase cases[] = {
      Int(u"12", 2, 12),
      Int(u" 12", 3, 12),
      Int(u"\t\n12 ", 4, 12),
      Int(u"-5", 2, -5),
      Int(u"- 5", 3, -5),
      Int(u"+ \t5", 4, 5),
      Int(u" -5", 0, 0),  // the sign counts only directly at the start
      Int(u"--5", 0, 0),
      Int(u"+0x10", 5, 16),
      Int(u"-0x10", 5, -16),
      Int(u"-0", 2, 0),
      Int(u"-9223372036854775808", 20, kMinInt),
      Int(u"12abc", 2, 12),
      Real(u"1.5e3x", 5, 1500.0),
      Real(u"1e 5", 4, 1e5),
      Real(u"-0.0", 4, -0.0),
      Real(u"-.5", 3, -0.5),
      Int(u"abc", 0, 0),
      Int(u"", 0, 0),
      Int(u"-", 0, 0),
      Int(u"  ", 0, 0),
      Int(u"0x", 0, 0),
      Int(u"-0xg", 0, 0),
      // Words.
      Int(u"true", 4, 1),
      Int(u"false", 5, 0),
      Int(u"-true", 5, -1),
      Int(u"true x", 4, 1),
      Int(u"true.5", 4, 1),
      Int(u"trueish", 0, 0),
      Int(u"true1", 0, 0),
      Int(u"true_", 0, 0),
      Real(u"NaN", 3, kNaN),
      Real(u"-NaN", 4, -kNaN),
      Real(u"Infinity", 8, kInf),
      Real(u"-Infinity", 9, -kInf),
      Real(u"+ Infinity", 10, kInf),
      Int(u"Infinityx", 0, 0),
      Int(u"nan", 0, 0),
      Int(u"TRUE", 0, 0),
  };
  for (const NumberCase &c : cases) {
    const std::u16string text = c.text;
    tLYNParsedNumber n = Garbage();
    // The result is checked the same way as for the lexer form, including the reset to integer 0
    // when nothing is used.
    const size_t used = LYNScanStringNumber(text.data(), text.data() + text.size(), n);
    ExpectNumber(c, used, n);
  }
}

// The cut-off for letters is U+0100. é (U+00E9) ends the word, so 4 units are used, while U+4E00
// extends it and rejects it, giving 0 used and integer 0.
TEST(NumberTextScan, StringFormWordFollowedByNonAsciiLetter) {
  const std::u16string letter = u"true\u00e9";   // below U+0100: not a letter
  const std::u16string wide = u"true\u4e00";     // at or above U+0100: a letter
  tLYNParsedNumber n;
  EXPECT_EQ(LYNScanStringNumber(letter.data(), letter.data() + letter.size(), n), 4u);
  EXPECT_EQ(n.integer, 1);
  EXPECT_EQ(LYNScanStringNumber(wide.data(), wide.data() + wide.size(), n), 0u);
  EXPECT_EQ(n.integer, 0);
}

// The expected text keeps 15 significant digits and prints exponents with a sign and at least
// three digits. Zero and infinity carry '+', and NaN loses its sign. 1e14 stays plain but 1e15
// switches to exponent form. 999999999999999.5 rounds to 15 digits as 1e15 and so also switches.
// At the small end, 0.0001 stays plain while 0.00001 does not.
TEST(NumberTextFormat, RealText) {
  const struct {
    double v;
    const char *text;
  } cases[] = {
      {0.0, "+0.0"},
      {-0.0, "-0.0"},
      {kNaN, "NaN"},
      {-kNaN, "NaN"},
      {kInf, "+Infinity"},
      {-kInf, "-Infinity"},
      {1.0 / 3.0, "0.333333333333333"},
      {1e20, "1e+020"},
      {1e14, "100000000000000"},
      {1e15, "1e+015"},
      {999999999999999.5, "1e+015"},  // the exponent of the rounded value decides
      {0.0001, "0.0001"},
      {0.00001, "1e-005"},
      {0.000015, "1.5e-005"},
      {-0.00001, "-1e-005"},
      {1e100, "1e+100"},
      {1e-300, "1e-300"},
      {1.5, "1.5"},
      {-2.5, "-2.5"},
      {100.0, "100"},
      {0.1, "0.1"},
      {123456789012345678.0, "1.23456789012346e+017"},
      {std::numeric_limits<double>::max(), "1.79769313486232e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
  };
  for (const auto &c : cases) EXPECT_EQ(LYNRealToText(c.v), c.text) << "value " << c.v;
}

// conv is the printf conversion letter, precision its digit count, and alt the '#' flag.
// Upper-case letters give "E", "INF" and "NAN".
TEST(NumberTextFormat, FormatRealC) {
  const struct {
    double v;
    char conv;
    int precision;
    bool alt;
    const char *text;
  } cases[] = {
      {1234.5678, 'e', 3, false, "1.235e+003"},
      {1e20, 'e', 6, false, "1.000000e+020"},
      {1e20, 'g', 6, false, "1e+020"},
      {1e-100, 'E', 2, false, "1.00E-100"},
      {3.0, 'e', 0, true, "3.e+000"},
      {3.0, 'e', 0, false, "3e+000"},
      {2.5, 'f', 0, true, "2."},
      {2.5, 'f', 0, false, "2"},
      {-0.0, 'f', 2, false, "-0.00"},
      {0.0001234, 'G', 3, false, "0.000123"},
      {1e-5, 'G', 6, false, "1E-005"},
      {0.5, 'g', 0, false, "0.5"},
      {1.5, 'g', 6, true, "1.50000"},
      {100.0, 'g', 1, true, "1.e+002"},
      {9.99, 'g', 2, true, "10."},
      // Rounding up into exponent form keeps the precision's digits under '#', as the C standard
      // has it (some C libraries drop them here, which is why these are not compared below).
      {99.95, 'g', 2, true, "1.0e+002"},
      {999999.5, 'G', 6, true, "1.00000E+006"},
      {123456.0, 'F', 1, false, "123456.0"},
      {kInf, 'f', 6, false, "inf"},
      {-kInf, 'E', 6, false, "-INF"},
      {kNaN, 'g', 6, false, "nan"},
      {-kNaN, 'G', 6, false, "NAN"},
  };
  for (const auto &c : cases) {
    // On failure, the message rebuilds the printf-style spec, such as "%#.2g".
    EXPECT_EQ(LYNFormatRealC(c.v, c.conv, c.precision, c.alt), c.text)
        << "value " << c.v << " %" << (c.alt ? "#" : "") << "." << c.precision << c.conv;
  }
}

// C printf output with the exponent widened to three digits.
std::string CReference(double v, char conv, int precision, bool alt) {
  // Builds "%.*c" or "%#.*c", so the precision is passed as an argument rather than written into
  // the format.
  const std::string format = std::string(alt ? "%#.*" : "%.*") + conv;
  const char *f = format.c_str();
  // A null buffer with size 0 makes snprintf return only the length it would write.
  const int n = std::snprintf(nullptr, 0, f, precision, v);
  std::string s(static_cast<size_t>(n), '\0');
  // The size passed counts the terminating null that snprintf appends.
  std::snprintf(s.data(), s.size() + 1, f, precision, v);
  const size_t e = s.find_first_of("eE");
  // Exactly two digits after the exponent sign get a leading zero. "1e+20" has e at 1 and 5 - 3 =
  // 2 digits, so it becomes "1e+020", while "1e+100" stays as it is.
  if (e != std::string::npos && s.size() - (e + 2) == 2) s.insert(e + 2, 1, '0');
  return s;
}

// Covers 26 values × 6 conversions × 9 precisions × 2 flag settings = 2808 comparisons against the
// C library.
TEST(NumberTextFormat, MatchesCPrintf) {
  const double values[] = {0.0,     -0.0,      1.0,       -1.0,    0.5,        9.5,        0.05,
                           9.99,    99.4,      0.00009995, 1.0 / 3, 2.0 / 3,    123456789.0, 1e15,
                           1e-5,    1e-4,      1e16,      1e22,    1e-310,     1e308,      -1234.5678,
                           0.1,     5e-324,    1e100,     999999.4, 0.000123456};
  const char convs[] = {'e', 'E', 'f', 'F', 'g', 'G'};
  const int precisions[] = {0, 1, 2, 3, 6, 10, 15, 17, 25};
  for (double v : values)
    for (char conv : convs)
      for (int precision : precisions)
        for (bool alt : {false, true})
          EXPECT_EQ(LYNFormatRealC(v, conv, precision, alt), CReference(v, conv, precision, alt))
              << "value " << v << " %" << (alt ? "#" : "") << "." << precision << conv;
}

// The precisions here need far more digits than a fixed buffer would hold. 1e300 with 'f' has 301
// integer digits before its 400 decimals.
TEST(NumberTextFormat, LargePrecision) {
  EXPECT_EQ(LYNFormatRealC(1.0, 'f', 500, false), "1." + std::string(500, '0'));
  EXPECT_EQ(LYNFormatRealC(1e300, 'f', 400, true), CReference(1e300, 'f', 400, true));
  EXPECT_EQ(LYNFormatRealC(0.1, 'g', 120, true), CReference(0.1, 'g', 120, true));
}

}  // namespace
