// tLYNString utilities: concatenation, replacement, casing, escaping and code conversions.
#include "engine/lyn_string.h"

#include <cstring>

#include "engine/name_hash.h"
#include "platform/codepage.h"

// A null pointer reads as empty text.
tLYNString tLYNString::FromNarrow(const char *s) { return FromNarrow(std::string_view(s ? s : "")); }

tLYNString tLYNString::FromNarrow(std::string_view s) {
  // Empty input yields a string without a body, without calling the converter.
  if (s.empty()) return tLYNString();
  std::u16string w = LYNNarrowToWide(s);
  return tLYNString(std::u16string_view(w));
}

tLYNString tLYNString::FromUtf8(std::string_view s) {
  std::u16string w = LYNUtf8ToUtf16(s);
  return tLYNString(std::u16string_view(w));
}

tLYNString tLYNString::FromInteger(int64_t v) {
  tLYNChar buf[24];
  size_t n = LYNIntegerToText(v, buf);
  return tLYNString(buf, n);
}

// A string without a body hashes to 0; the global string map caches this hash in the body's Hint.
uint32_t tLYNString::Hash() const { return Body_ ? LYNHashText(Body_->Text(), Length()) : 0; }

// There are three cases. Without a body, the text is copied into a new one. A shared body is left
// to its other holders and replaced by a new body holding both texts. An unshared body grows in
// place.
tLYNString &tLYNString::Append(const tLYNChar *s, size_t len) {
  if (len == 0) return *this;
  if (!Body_) {
    Body_ = LYNCreateStringBody(s, len);
    return *this;
  }
  if (Body_->IsShared()) {
    // Copy on write: a private body holding both texts.
    tLYNVariantString *nb = LYNCreateConcatBody(Body_->Text(), Length(), s, len);
    Body_->Release();
    Body_ = nb;
    return *this;
  }
  Body_->Append(s, len);
  return *this;
}

tLYNString &tLYNString::operator+=(const tLYNString &o) { return Append(o.c_str(), o.Length()); }
tLYNString &tLYNString::operator+=(const tLYNChar *s) { return Append(s, LYNTextLength(s)); }

// When one side is empty the other is returned as is, sharing its body without a copy.
tLYNString operator+(const tLYNString &a, const tLYNString &b) {
  if (b.IsEmpty()) return a;
  if (a.IsEmpty()) return b;
  return tLYNString::Adopt(LYNCreateConcatBody(a.c_str(), a.Length(), b.c_str(), b.Length()));
}

tLYNString operator+(const tLYNString &a, const tLYNChar *b) {
  return tLYNString::Adopt(LYNCreateConcatBody(a.c_str(), a.Length(), b ? b : u"", LYNTextLength(b)));
}

tLYNString operator+(const tLYNChar *a, const tLYNString &b) {
  return tLYNString::Adopt(LYNCreateConcatBody(a ? a : u"", LYNTextLength(a), b.c_str(), b.Length()));
}

// Returns this string itself when find is empty, longer than the text or absent. Searching resumes
// after each match in the source, so inserted text is never rescanned. Replacing "%1" with "X" in
// "a%1b%1" gives "aXb%1", or "aXbX" when all is set, and replacing "a" with "aa" in "aa" gives
// "aaaa".
tLYNString tLYNString::Replace(std::u16string_view find, std::u16string_view replacement, bool all) const {
  std::u16string_view text = View();
  if (find.empty() || text.size() < find.size()) return *this;
  size_t pos = text.find(find);
  if (pos == std::u16string_view::npos) return *this;
  std::u16string out;
  out.reserve(text.size() + replacement.size());
  size_t from = 0;
  while (pos != std::u16string_view::npos) {
    out.append(text.substr(from, pos - from));
    out.append(replacement);
    from = pos + find.size();
    if (!all) break;
    pos = text.find(find, from);
  }
  out.append(text.substr(from));
  return tLYNString(std::u16string_view(out));
}

namespace {
// Maps a copy unit by unit and returns the original string, body shared, when no unit changed.
template <typename F>
tLYNString MapUnits(const tLYNString &s, F f) {
  std::u16string out(s.View());
  bool changed = false;
  for (auto &c : out) {
    tLYNChar m = f(c);
    if (m != c) {
      c = m;
      changed = true;
    }
  }
  return changed ? tLYNString(std::u16string_view(out)) : s;
}

bool IsHexDigit(tLYNChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
}  // namespace

tLYNString tLYNString::ToUpperAscii() const {
  // Only ASCII letters change; the cases lie 32 apart, so 'a' (97) becomes 'A' (65).
  return MapUnits(*this, [](tLYNChar c) { return (c >= u'a' && c <= u'z') ? tLYNChar(c - 32) : c; });
}

tLYNString tLYNString::ToLowerAscii() const {
  return MapUnits(*this, [](tLYNChar c) { return (c >= u'A' && c <= u'Z') ? tLYNChar(c + 32) : c; });
}

// Named escapes cover the usual C controls, the quotes and the backslash. Other units below 32
// become \x and two lowercase hex digits, and every unit from 32 up, non-ASCII included, is copied
// as is.
void LYNEscapeCText(std::u16string_view s, std::u16string &out) {
  static const char kHex[] = "0123456789abcdef";
  bool afterHex = false;
  for (tLYNChar c : s) {
    // afterHex stays set through this branch, so a whole run of hex digits is escaped: U+0001
    // followed by "ab" gives \x01\x61\x62.
    if (afterHex && IsHexDigit(c)) {
      // A hexadecimal digit right after a hexadecimal escape would be read as part of it.
      out += u'\\';
      out += u'x';
      out += static_cast<tLYNChar>(kHex[(c >> 4) & 0xF]);
      out += static_cast<tLYNChar>(kHex[c & 0xF]);
      continue;
    }
    afterHex = false;
    switch (c) {
      case 7: out += u"\\a"; break;
      case 8: out += u"\\b"; break;
      case 9: out += u"\\t"; break;
      case 10: out += u"\\n"; break;
      case 11: out += u"\\v"; break;
      case 12: out += u"\\f"; break;
      case 13: out += u"\\r"; break;
      case u'"': out += u"\\\""; break;
      case u'\'': out += u"\\'"; break;
      case u'\\': out += u"\\\\"; break;
      default:
        if (c < 32) {
          out += u'\\';
          out += u'x';
          out += static_cast<tLYNChar>(kHex[(c >> 4) & 0xF]);
          out += static_cast<tLYNChar>(kHex[c & 0xF]);
          afterHex = true;
        } else {
          out += c;
        }
    }
  }
}

tLYNString tLYNString::Escape() const {
  std::u16string out;
  out.reserve(Length() + 8);
  LYNEscapeCText(View(), out);
  return tLYNString(std::u16string_view(out));
}

std::string tLYNString::ToNarrow() const { return LYNWideToNarrow(View()); }
std::string tLYNString::ToUtf8() const { return LYNUtf16ToUtf8(View()); }

namespace {
// "00" to "99": two digits per division halves the divisions of the usual loop.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

template <typename U>
size_t DecimalDigits(U u) {
  size_t n = 1;
  for (;;) {
    if (u < 10) return n;
    if (u < 100) return n + 1;
    if (u < 1000) return n + 2;
    if (u < 10000) return n + 3;
    u /= 10000;
    n += 4;
  }
}

// Writes the digits of u so that they end right before `end`; 32-bit arithmetic is cheaper where it fits.
template <typename U>
void WriteDigits(U u, tLYNChar *end) {
  tLYNChar *p = end;
  // Fills from the back, two digits per division: 1234 writes the pair for 34 and leaves 12, which
  // takes the two-digit branch, giving "1234".
  while (u >= 100) {
    const size_t pair = static_cast<size_t>(u % 100) * 2;
    u /= 100;
    *--p = static_cast<tLYNChar>(kDigitPairs[pair + 1]);
    *--p = static_cast<tLYNChar>(kDigitPairs[pair]);
  }
  if (u >= 10) {
    *--p = static_cast<tLYNChar>(kDigitPairs[u * 2 + 1]);
    *--p = static_cast<tLYNChar>(kDigitPairs[u * 2]);
  } else {
    *--p = static_cast<tLYNChar>(u'0' + u);
  }
}
}  // namespace

// No terminator is written and the length is returned; buf needs room for a sign and up to 20
// digits, 21 units.
size_t LYNIntegerToText(int64_t v, tLYNChar *buf) {
  size_t len = 0;
  // The magnitude as unsigned, which also holds that of INT64_MIN.
  uint64_t u = static_cast<uint64_t>(v);
  if (v < 0) {
    buf[len++] = u'-';
    // Unsigned negation cannot overflow: for INT64_MIN it leaves 2^63 unchanged, which is its
    // exact magnitude.
    u = 0 - u;
  }
  if (u <= UINT32_MAX) {
    const auto u32 = static_cast<uint32_t>(u);
    len += DecimalDigits(u32);
    WriteDigits(u32, buf + len);
  } else {
    len += DecimalDigits(u);
    WriteDigits(u, buf + len);
  }
  return len;
}

// A high surrogate followed by a low one is joined into one code point, while a lone surrogate is
// encoded as three bytes like any other unit. U+00E9 gives 0xC3 0xA9.
std::string LYNUtf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // For 0xD83D 0xDE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes the
      // four-byte branch.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A bad lead byte, a sequence cut short by the end, or a non-continuation byte inside a sequence
// makes the single unit 0xDC00 plus the lead byte, so 0xFF gives 0xDCFF. Decoding then resumes at
// the next byte, so the following bytes are read again.
std::u16string LYNUtf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    uint32_t c;
    size_t n;
    if (b < 0x80) { c = b; n = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 4; }
    else { out += static_cast<tLYNChar>(0xDC00 + b); ++i; continue; }
    if (i + n > s.size()) { out += static_cast<tLYNChar>(0xDC00 + b); ++i; continue; }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) { out += static_cast<tLYNChar>(0xDC00 + b); ++i; continue; }
    i += n;
    // Code points above U+FFFF are split into a surrogate pair, reversing the join in
    // LYNUtf16ToUtf8.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<tLYNChar>(0xD800 + (c >> 10));
      out += static_cast<tLYNChar>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<tLYNChar>(c);
    }
  }
  return out;
}
