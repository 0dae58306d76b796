// Number reading and real-number text shared by the lexer and the value conversions.
#include "engine/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// The lexer's white space: C-locale white space below U+0100 and U+FFFF (the mark left where a
// CR LF pair stood).
inline bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' ||
         c == 0xFFFF;
}

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Value of c as a digit of a radix with the given bits per digit (1, 3 or 4), or -1.
inline int RadixDigit(char16_t c, int bits) {
  int d;
  if (c >= u'0' && c <= u'9')
    d = c - u'0';
  else if (c >= u'a' && c <= u'f')
    d = c - u'a' + 10;
  else if (c >= u'A' && c <= u'F')
    d = c - u'A' + 10;
  else
    return -1;
  return d < (1 << bits) ? d : -1;
}

// A character that keeps a word such as "true" from ending: a letter (A-Z, a-z, or any character at
// or above U+0100 other than the white-space mark U+FFFF), a digit or '_'.
inline bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || IsDigit(c) || c == u'_' ||
         (c >= 0x100 && c != 0xFFFF);
}

// Exponent values are clamped here while they accumulate; far beyond any double's range but safe
// to add digit counts to in 64 bits.
constexpr int64_t kExponentClamp = int64_t{1} << 40;

// Reads an exponent's decimal digits at q (at least one must be there) into value, clamped.
const char16_t *ReadExponentDigits(const char16_t *q, const char16_t *end, int64_t &value) {
  value = 0;
  while (q < end && IsDigit(*q)) {
    if (value < kExponentClamp) value = value * 10 + (*q - u'0');
    ++q;
  }
  return q;
}

// Hexadecimal, binary or octal number. digits points at the first digit (for octal the leading 0);
// the caller has checked that it is a digit of the radix.
size_t ScanRadix(const char16_t *start, const char16_t *digits, const char16_t *end, int bits,
                 tLYNParsedNumber &out) {
  const char16_t *q = digits;
  while (q < end && RadixDigit(*q, bits) >= 0) ++q;
  const char16_t *intEnd = q;
  const char16_t *fracBegin = nullptr;
  const char16_t *fracEnd = nullptr;
  if (q < end && *q == u'.') {
    fracBegin = ++q;
    while (q < end && RadixDigit(*q, bits) >= 0) ++q;
    fracEnd = q;
  }
  bool hasExp = false;
  int64_t pExp = 0;
  if (q < end && (*q == u'p' || *q == u'P')) {
    const char16_t *r = q + 1;
    bool negExp = false;
    if (r < end && (*r == u'+' || *r == u'-')) negExp = *r++ == u'-';
    if (r < end && IsDigit(*r)) {
      q = ReadExponentDigits(r, end, pExp);
      if (negExp) pExp = -pExp;
      hasExp = true;
    }
  }

  if (!fracBegin && !hasExp) {
    uint64_t acc = 0;
    for (const char16_t *d = digits; d < intEnd; ++d)
      acc = (acc << bits) | static_cast<uint64_t>(RadixDigit(*d, bits));
    out.isReal = false;
    out.integer = static_cast<int64_t>(acc);
    return static_cast<size_t>(q - start);
  }

  // Gather the bits left-aligned from the first one bit; firstOne is that bit's index in the
  // concatenation of all digits' bits.
  uint64_t mantissa = 0;
  int filled = 0;
  int64_t firstOne = -1;
  int64_t bitIndex = 0;
  auto take = [&](const char16_t *b, const char16_t *e) {
    for (; b < e; ++b) {
      const int d = RadixDigit(*b, bits);
      for (int k = bits - 1; k >= 0; --k, ++bitIndex) {
        const bool one = ((d >> k) & 1) != 0;
        if (firstOne < 0) {
          if (one) {
            firstOne = bitIndex;
            mantissa = uint64_t{1} << 63;
            filled = 1;
          }
        } else if (filled < 64) {
          if (one) mantissa |= uint64_t{1} << (63 - filled);
          ++filled;
        }
      }
    }
  };
  take(digits, intEnd);
  if (fracBegin) take(fracBegin, fracEnd);

  out.isReal = true;
  out.real = 0.0;
  const size_t used = static_cast<size_t>(q - start);
  if (firstOne < 0) return used;
  const int64_t intBits = static_cast<int64_t>(intEnd - digits) * bits;
  const int64_t exponent = intBits - 1 - firstOne + pExp;
  if (exponent < -1022) {
    // Below the smallest normal value: a subnormal (its fraction counts units of 2^-1074), or zero.
    const int64_t shift = -1011 - exponent;
    if (shift < 64) out.real = std::bit_cast<double>(mantissa >> shift);
    return used;
  }
  if (exponent >= 1024) {
    out.real = std::numeric_limits<double>::infinity();
    return used;
  }
  const uint64_t fraction = (mantissa << 1) >> 12;
  const uint64_t biased = static_cast<uint64_t>(exponent + 1023);
  out.real = std::bit_cast<double>((biased << 52) | fraction);
  return used;
}

// Decimal number at p (a digit, or '.' followed by a digit).
size_t ScanDecimal(const char16_t *p, const char16_t *end, tLYNParsedNumber &out) {
  const char16_t *q = p;
  while (q < end && IsDigit(*q)) ++q;
  const char16_t *intEnd = q;
  bool hasDot = false;
  if (q < end && *q == u'.') {
    hasDot = true;
    ++q;
    while (q < end && IsDigit(*q)) ++q;
  }
  const char16_t *mantEnd = q;
  bool hasExp = false;
  bool negExp = false;
  const char16_t *expDigits = nullptr;
  int64_t expValue = 0;
  if (q < end && (*q == u'e' || *q == u'E')) {
    const char16_t *r = q + 1;
    while (r < end && IsSpace(*r)) ++r;
    if (r < end && (*r == u'+' || *r == u'-')) {
      negExp = *r++ == u'-';
      while (r < end && IsSpace(*r)) ++r;
    }
    if (r < end && IsDigit(*r)) {
      expDigits = r;
      q = ReadExponentDigits(r, end, expValue);
      hasExp = true;
    }
  }
  const size_t used = static_cast<size_t>(q - p);

  if (!hasDot && !hasExp) {
    uint64_t acc = 0;
    for (const char16_t *d = p; d < intEnd; ++d) acc = acc * 10 + static_cast<uint64_t>(*d - u'0');
    out.isReal = false;
    out.integer = static_cast<int64_t>(acc);
    return used;
  }

  // Narrow the text to ASCII without the exponent's white space: mantissa, 'e', sign, digits.
  const size_t expLen = hasExp ? static_cast<size_t>(q - expDigits) : 0;
  const size_t len = static_cast<size_t>(mantEnd - p) + (hasExp ? 2 + expLen : 0);
  char stackBuf[256];
  std::string heapBuf;
  char *buf = stackBuf;
  if (len > sizeof stackBuf) {
    heapBuf.resize(len);
    buf = heapBuf.data();
  }
  char *w = buf;
  for (const char16_t *c = p; c < mantEnd; ++c) *w++ = static_cast<char>(*c);
  if (hasExp) {
    *w++ = 'e';
    *w++ = negExp ? '-' : '+';
    for (const char16_t *c = expDigits; c < q; ++c) *w++ = static_cast<char>(*c);
  }

  double value = 0.0;
  const auto res = std::from_chars(buf, w, value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Out of range either way past the double's limits: decide by the decimal position of the
    // first non-zero digit (a zero mantissa is never out of range).
    int64_t lead = 0;
    bool found = false;
    int64_t pos = static_cast<int64_t>(intEnd - p);  // digits before the point
    for (const char16_t *c = p; c < mantEnd && !found; ++c) {
      if (*c == u'.') continue;
      if (*c != u'0') {
        lead = pos;
        found = true;
      }
      --pos;
    }
    const int64_t magnitude = lead + (negExp ? -expValue : expValue);
    value = (found && magnitude > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  out.isReal = true;
  out.real = value;
  return used;
}

bool MatchWord(const char16_t *p, const char16_t *end, const char *word, size_t &len) {
  len = std::strlen(word);
  if (static_cast<size_t>(end - p) < len) return false;
  for (size_t i = 0; i < len; ++i)
    if (p[i] != static_cast<char16_t>(word[i])) return false;
  return p + len == end || !IsWordChar(p[len]);
}

// Exponent digits printed by the C conversions always number at least three here; text is the
// NUL-free output in buf[0, len), with room for one more character.
size_t WidenExponent(char *buf, size_t len) {
  char *e = static_cast<char *>(std::memchr(buf, 'e', len));
  if (!e) return len;
  char *digits = e + 2;  // after the sign
  const size_t ndigits = static_cast<size_t>(buf + len - digits);
  if (ndigits >= 3) return len;
  std::memmove(digits + 1, digits, ndigits);
  *digits = '0';
  return len + 1;
}

// Inserts '.' after the first digit of a scientific text that has none ("1e+05" -> "1.e+05").
size_t InsertPointAfterFirstDigit(char *buf, size_t len) {
  char *first = buf[0] == '-' ? buf + 1 : buf;
  char *after = first + 1;
  std::memmove(after + 1, after, static_cast<size_t>(buf + len - after));
  *after = '.';
  return len + 1;
}

// Formats a finite v into buf (large enough, see FormatBound) and returns the length.
size_t FormatFinite(char *buf, char *bufEnd, double v, char conv, int precision, bool alt) {
  size_t len;
  switch (conv) {
    case 'e': {
      len = static_cast<size_t>(
          std::to_chars(buf, bufEnd, v, std::chars_format::scientific, precision).ptr - buf);
      if (alt && precision == 0) len = InsertPointAfterFirstDigit(buf, len);
      break;
    }
    case 'f': {
      len = static_cast<size_t>(
          std::to_chars(buf, bufEnd, v, std::chars_format::fixed, precision).ptr - buf);
      if (alt && precision == 0) buf[len++] = '.';
      break;
    }
    default: {
      const int p = precision == 0 ? 1 : precision;
      if (!alt) {
        len = static_cast<size_t>(
            std::to_chars(buf, bufEnd, v, std::chars_format::general, p).ptr - buf);
        break;
      }
      // '#': the style is chosen as in plain %g, but trailing zeros and the point are kept.
      len = static_cast<size_t>(
          std::to_chars(buf, bufEnd, v, std::chars_format::scientific, p - 1).ptr - buf);
      const char *e = static_cast<const char *>(std::memchr(buf, 'e', len));
      int x = 0;
      std::from_chars(e + (e[1] == '+' ? 2 : 1), buf + len, x);
      if (x >= -4 && x < p) {
        len = static_cast<size_t>(
            std::to_chars(buf, bufEnd, v, std::chars_format::fixed, p - 1 - x).ptr - buf);
        if (!std::memchr(buf, '.', len)) buf[len++] = '.';
      } else if (p == 1) {
        len = InsertPointAfterFirstDigit(buf, len);
      }
      break;
    }
  }
  if (conv != 'f') len = WidenExponent(buf, len);
  return len;
}

// Upper bound of the text length for a finite value: sign, 309 integer digits, point, precision
// digits, or the scientific form with its exponent; plus the characters added afterwards.
size_t FormatBound(int precision) { return static_cast<size_t>(precision) + 330; }

}  // namespace

size_t LYNScanNumber(const char16_t *p, const char16_t *end, tLYNParsedNumber &out) {
  out = tLYNParsedNumber{};
  if (p >= end) return 0;
  const char16_t c = *p;
  if (c == u'.') {
    if (p + 1 < end && IsDigit(p[1])) return ScanDecimal(p, end, out);
    return 0;
  }
  if (!IsDigit(c)) return 0;
  if (c != u'0') return ScanDecimal(p, end, out);
  if (p + 1 == end) return 1;  // a lone 0
  size_t used;
  switch (p[1]) {
    case u'x':
    case u'X':
      if (p + 2 >= end || RadixDigit(p[2], 4) < 0) return 0;
      used = ScanRadix(p, p + 2, end, 4, out);
      break;
    case u'b':
    case u'B':
      if (p + 2 >= end || RadixDigit(p[2], 1) < 0) return 0;
      used = ScanRadix(p, p + 2, end, 1, out);
      break;
    case u'.':
    case u'e':
    case u'E':
      return ScanDecimal(p, end, out);
    case u'p':
    case u'P':
      return 0;
    default:
      used = ScanRadix(p, p, end, 3, out);  // octal; the leading 0 is its first digit
      break;
  }
  return used;
}

size_t LYNScanStringNumber(const char16_t *p, const char16_t *end, tLYNParsedNumber &out) {
  out = tLYNParsedNumber{};
  const char16_t *q = p;
  bool negate = false;
  if (q < end && (*q == u'+' || *q == u'-')) negate = *q++ == u'-';
  while (q < end && IsSpace(*q)) ++q;
  if (q >= end) return 0;

  tLYNParsedNumber num;
  size_t len = 0;
  if (IsDigit(*q) || (*q == u'.' && q + 1 < end && IsDigit(q[1]))) {
    len = LYNScanNumber(q, end, num);
    if (len == 0) return 0;
  } else if (MatchWord(q, end, "true", len)) {
    num.integer = 1;
  } else if (MatchWord(q, end, "false", len)) {
    num.integer = 0;
  } else if (MatchWord(q, end, "NaN", len)) {
    num.isReal = true;
    num.real = std::numeric_limits<double>::quiet_NaN();
  } else if (MatchWord(q, end, "Infinity", len)) {
    num.isReal = true;
    num.real = std::numeric_limits<double>::infinity();
  } else {
    return 0;
  }
  if (negate) {
    if (num.isReal)
      num.real = std::bit_cast<double>(std::bit_cast<uint64_t>(num.real) ^ (uint64_t{1} << 63));
    else
      num.integer = static_cast<int64_t>(uint64_t{0} - static_cast<uint64_t>(num.integer));
  }
  out = num;
  return static_cast<size_t>(q - p) + len;
}

std::string LYNFormatRealC(double v, char conv, int precision, bool alt) {
  bool upper = false;
  switch (conv) {
    case 'E':
    case 'F':
    case 'G':
      upper = true;
      conv = static_cast<char>(conv - 'A' + 'a');
      break;
    case 'e':
    case 'f':
    case 'g':
      break;
    default:
      conv = 'g';
      break;
  }
  if (precision < 0) precision = 6;
  // Keeps the derived fixed-style precision of '#g' (up to precision + 3) inside int.
  precision = std::min(precision, std::numeric_limits<int>::max() - 16);

  if (std::isnan(v)) return upper ? "NAN" : "nan";
  if (std::isinf(v)) {
    if (upper) return v < 0 ? "-INF" : "INF";
    return v < 0 ? "-inf" : "inf";
  }

  auto finish = [upper](char *buf, size_t len) {
    if (upper)
      for (size_t i = 0; i < len; ++i)
        if (buf[i] == 'e') buf[i] = 'E';
  };
  const size_t bound = FormatBound(precision);
  char stackBuf[400];
  if (bound <= sizeof stackBuf) {
    const size_t len = FormatFinite(stackBuf, stackBuf + sizeof stackBuf, v, conv, precision, alt);
    finish(stackBuf, len);
    return std::string(stackBuf, len);
  }
  std::string out(bound, '\0');
  const size_t len = FormatFinite(out.data(), out.data() + bound, v, conv, precision, alt);
  finish(out.data(), len);
  out.resize(len);
  return out;
}

std::string LYNRealToText(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const bool negative = (bits >> 63) != 0;
  const uint64_t magnitude = bits & ~(uint64_t{1} << 63);
  constexpr uint64_t kExpMask = uint64_t{0x7FF} << 52;
  if ((magnitude & kExpMask) == kExpMask) {
    if (magnitude != kExpMask) return "NaN";
    return negative ? "-Infinity" : "+Infinity";
  }
  if (magnitude == 0) return negative ? "-0.0" : "+0.0";
  char buf[40];
  const size_t len = FormatFinite(buf, buf + sizeof buf, v, 'g', 15, false);
  return std::string(buf, len);
}
