// Number reading and real-number text shared by the lexer and the value conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A number read from text: an integer, or a real when isReal is set.
struct tLYNParsedNumber {
  bool isReal = false;
  int64_t integer = 0;
  double real = 0.0;
};

// Lexer form of the number syntax. p points at a digit, or at '.' followed by a digit; the longest
// number starting there is read. Returns the code units consumed; 0 means the text is not a number
// ("0x" alone, "0x" or "0b" followed by a non-digit of the radix, "0p1"), and out is then integer 0.
//  - "0x"/"0X" hexadecimal, "0b"/"0B" binary, "0" followed by anything but '.', 'e', 'E', 'p', 'P'
//    octal (the leading 0 counts as an octal digit); these take at most one '.' and a binary
//    exponent 'p'/'P' [sign] decimal digits. Without '.' and 'p' the digits are shifted into 64 bits
//    with wrap-around; otherwise the double is built bit by bit (53 significant bits, truncated,
//    no subnormals: too small gives 0.0, too large +infinity).
//  - decimal: digits, an optional '.', an optional exponent 'e'/'E' [white space] [sign]
//    [white space] digits. With '.' or an exponent the C library's decimal conversion makes a real,
//    otherwise the digits accumulate into 64 bits with wrap-around.
// An exponent mark that is not followed by a complete exponent is not part of the number.
size_t LYNScanNumber(const char16_t *p, const char16_t *end, tLYNParsedNumber &out);

// String-to-number form: an optional '+' or '-' directly at the start, then white space is skipped,
// then the words true (1), false (0), NaN and Infinity (when no letter, digit or '_' follows them)
// or a number by LYNScanNumber's syntax. The longest prefix is used and the rest ignored. A leading
// '-' negates (integer: 64-bit wrap-around; real: the sign bit flips). Returns the code units
// consumed, including sign and white space; 0 when no number could be read (out is integer 0).
size_t LYNScanStringNumber(const char16_t *p, const char16_t *end, tLYNParsedNumber &out);

// Text of a double as C printf writes it for the conversions 'e', 'E', 'f', 'F', 'g', 'G' with the
// given precision (negative means the default 6) and the '#' flag (alt), except that an exponent
// always has at least three digits (1e+020, 1.5e-005, 1e+100). Independent of the C locale.
// Infinities give "inf"/"-inf", NaN gives "nan" (upper case for 'E', 'F', 'G').
// Any other conv letter is treated as 'g'.
std::string LYNFormatRealC(double v, char conv, int precision, bool alt);

// The engine's real text: "NaN", "+Infinity", "-Infinity", "+0.0", "-0.0" (by the sign bit),
// anything else LYNFormatRealC(v, 'g', 15, false).
std::string LYNRealToText(double v);
