// The format directive engine (see sprintf.h).
#include "builtins/sprintf.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/number_text.h"

namespace {

// Limits of one numeric directive.
constexpr int64_t kMaxWidthPlusPrecision = 900;
constexpr ptrdiff_t kMaxNumericDirectiveUnits = 67;  // from "%" up to, not including, the conversion
constexpr size_t kNumericUnits = 1024;               // output of one numeric directive
// Widths and precisions written as digits stop growing here (far beyond every limit, inside int64).
constexpr int64_t kDigitsCap = int64_t{1} << 40;

[[noreturn]] void RaiseInvalidFormat() { RaiseError(LYNMsg::LYNInvalidFormatString.Text()); }

inline bool IsDigit(tLYNChar c) { return c >= u'0' && c <= u'9'; }

// The result under construction: a private string body appended to in place, so the finished text needs
// no copy. Its heap buffer grows by the string body's rule (to twice the need).
class tFormatOutput {
 public:
  tFormatOutput() : Text_(tLYNString::Adopt(LYNAllocateStringBody())) {}

  // Room for n more units at the end; the caller fills all of them.
  tLYNChar *Extend(size_t n) {
    tLYNVariantString *b = Text_.Body();
    const size_t len = static_cast<size_t>(b->Length);
    tLYNChar *at = b->Reserve(len + n) + len;
    b->Length = static_cast<int32_t>(len + n);
    return at;
  }
  void Append(const tLYNChar *s, size_t n) {
    if (n) std::memcpy(Extend(n), s, n * sizeof(tLYNChar));
  }
  void Fill(tLYNChar c, size_t n) {
    if (n) std::fill_n(Extend(n), n, c);
  }
  tLYNString Finish() {
    tLYNVariantString *b = Text_.Body();
    if (b->Length == 0) return tLYNString();  // the empty text is never stored in a body
    b->FixLength(static_cast<size_t>(b->Length));
    return std::move(Text_);
  }

 private:
  tLYNString Text_;
};

// The text of one numeric directive, cut at kNumericUnits.
class tNumericText {
 public:
  void Put(char c) {
    if (Length_ < kNumericUnits) Units_[Length_++] = static_cast<tLYNChar>(static_cast<unsigned char>(c));
  }
  void Put(std::string_view s) {
    for (char c : s) Put(c);
  }
  void Fill(char c, size_t n) {
    n = std::min(n, kNumericUnits - Length_);
    std::fill_n(Units_ + Length_, n, static_cast<tLYNChar>(c));
    Length_ += n;
  }
  const tLYNChar *Data() const { return Units_; }
  size_t Length() const { return Length_; }

 private:
  tLYNChar Units_[kNumericUnits];
  size_t Length_ = 0;
};

// One parsed directive. A negative "*" width left-justifies with its magnitude (the C rule); a negative
// "*" precision counts as none.
struct tDirective {
  tLYNChar Flag = 0;  // '#', '+', '-' or 0
  bool ZeroPad = false;
  bool Left = false;  // the "-" flag or a negative "*" width
  int64_t Width = 0;
  int64_t Precision = -1;  // -1: none
};

// Lays out sign or prefix, leading zeros and digits in the directive's width. Zero padding, when
// allowed, goes between the prefix and the digits.
void LayOut(tNumericText &out, const tDirective &d, std::string_view prefix, size_t zeros, std::string_view digits,
            bool zeroPadAllowed) {
  const size_t content = prefix.size() + zeros + digits.size();
  const size_t width = static_cast<size_t>(d.Width);
  const size_t pad = width > content ? width - content : 0;
  if (d.Left) {
    out.Put(prefix);
    out.Fill('0', zeros);
    out.Put(digits);
    out.Fill(' ', pad);
  } else if (zeroPadAllowed && d.ZeroPad) {
    out.Put(prefix);
    out.Fill('0', zeros + pad);
    out.Put(digits);
  } else {
    out.Fill(' ', pad);
    out.Put(prefix);
    out.Fill('0', zeros);
    out.Put(digits);
  }
}

// "d", "i", "o", "u", "x", "X" of a 64-bit value, by the C rules.
void FormatInteger(tNumericText &out, const tDirective &d, tLYNChar conv, int64_t v) {
  const bool isSigned = conv == u'd' || conv == u'i';
  const bool negative = isSigned && v < 0;
  uint64_t u = static_cast<uint64_t>(v);
  if (negative) u = 0 - u;
  const unsigned base = conv == u'o' ? 8 : (conv == u'x' || conv == u'X') ? 16 : 10;
  const char *symbols = conv == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";

  char reversed[24];
  size_t ndigits = 0;
  if (!(u == 0 && d.Precision == 0)) {  // precision 0 writes no digit for the value 0
    do {
      reversed[ndigits++] = symbols[u % base];
      u /= base;
    } while (u);
  }
  char digits[24];
  for (size_t i = 0; i < ndigits; ++i) digits[i] = reversed[ndigits - 1 - i];

  size_t zeros = d.Precision > static_cast<int64_t>(ndigits) ? static_cast<size_t>(d.Precision) - ndigits : 0;
  std::string_view prefix;
  if (negative)
    prefix = "-";
  else if (isSigned && d.Flag == u'+')
    prefix = "+";
  if (d.Flag == u'#') {
    if (base == 8 && zeros == 0 && (ndigits == 0 || digits[0] != '0')) zeros = 1;  // the first digit is 0
    if (base == 16 && v != 0) prefix = conv == u'X' ? "0X" : "0x";
  }
  LayOut(out, d, prefix, zeros, std::string_view(digits, ndigits), d.Precision < 0);
}

// The text of an infinity or NaN, decided from the bit pattern:
//  - mantissa 0: infinity, "1.#INF";
//  - quiet bit (mantissa bit 51) clear: signalling NaN, "1.#SNAN";
//  - sign set, quiet bit set and nothing else in the mantissa: the indefinite value that invalid
//    operations such as 0/0, inf - inf or sqrt(-1) produce on x86, "1.#IND";
//  - any other quiet NaN: "1.#QNAN".
// The sign bit adds a leading "-" in every case (so the indefinite value always reads "-1.#IND").
void FormatNonFinite(tNumericText &out, const tDirective &d, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const bool negative = (bits >> 63) != 0;
  const uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  constexpr uint64_t kQuietBit = uint64_t{1} << 51;
  std::string_view text;
  if (mantissa == 0)
    text = "1.#INF";
  else if (!(mantissa & kQuietBit))
    text = "1.#SNAN";
  else if (negative && mantissa == kQuietBit)
    text = "1.#IND";
  else
    text = "1.#QNAN";
  const std::string_view prefix = negative ? "-" : d.Flag == u'+' ? "+" : "";
  LayOut(out, d, prefix, 0, text, false);
}

// "e", "f", "g", "E", "G" of a double.
void FormatReal(tNumericText &out, const tDirective &d, tLYNChar conv, double v) {
  constexpr uint64_t kExponentMask = uint64_t{0x7FF} << 52;
  if ((std::bit_cast<uint64_t>(v) & kExponentMask) == kExponentMask) {
    FormatNonFinite(out, d, v);
    return;
  }
  const std::string text = LYNFormatRealC(v, static_cast<char>(conv), static_cast<int>(d.Precision), d.Flag == u'#');
  std::string_view digits = text;
  std::string_view prefix;
  if (!digits.empty() && digits[0] == '-') {
    prefix = "-";
    digits.remove_prefix(1);
  } else if (d.Flag == u'+') {
    prefix = "+";
  }
  LayOut(out, d, prefix, 0, digits, true);
}

// Walks the template, writing text and directives to the output.
class tFormatter {
 public:
  tFormatter(std::u16string_view format, int32_t numparams, tLYNVariant **param)
      : P_(format.data()), End_(format.data() + format.size()), Count_(numparams), Param_(param) {}

  tLYNString Run() {
    while (P_ < End_) {
      const tLYNChar *text = P_;
      while (P_ < End_ && *P_ != u'%') ++P_;
      Out_.Append(text, static_cast<size_t>(P_ - text));
      if (P_ < End_) Directive();
    }
    return Out_.Finish();
  }

 private:
  const tLYNVariant &NextArgument() {
    if (Next_ >= Count_) LYNRaiseResultCode(ErrorBadParameterCount, nullptr);
    return *Param_[Next_++];
  }
  int32_t NextInteger() { return static_cast<int32_t>(NextArgument().AsInteger()); }

  // The current unit of a directive; the template must not end inside one.
  tLYNChar Peek() const {
    if (P_ >= End_) RaiseInvalidFormat();
    return *P_;
  }
  int64_t ReadDigits() {
    int64_t v = 0;
    while (P_ < End_ && IsDigit(*P_)) {
      if (v < kDigitsCap) v = v * 10 + (*P_ - u'0');
      ++P_;
    }
    return v;
  }

  // P_ is at "%".
  void Directive() {
    const tLYNChar *start = P_++;
    tDirective d;
    const tLYNChar c = Peek();
    if (c == u'#' || c == u'+' || c == u'-') {
      d.Flag = c;
      d.Left = c == u'-';
      ++P_;
    }
    if (Peek() == u'0') {
      d.ZeroPad = true;
      ++P_;
    }
    if (Peek() == u'*') {
      ++P_;
      const int64_t w = NextInteger();
      if (w < 0) d.Left = true;
      d.Width = w < 0 ? -w : w;
    } else {
      d.Width = ReadDigits();
    }
    if (Peek() == u'.') {
      ++P_;
      if (Peek() == u'*') {
        ++P_;
        const int32_t p = NextInteger();
        d.Precision = p < 0 ? -1 : p;
      } else if (IsDigit(Peek())) {
        d.Precision = ReadDigits();
      } else {
        RaiseInvalidFormat();
      }
    }
    const tLYNChar conv = Peek();
    switch (conv) {
      case u'%':
        Out_.Append(u"%", 1);
        break;
      case u'd':
      case u'i':
      case u'o':
      case u'u':
      case u'x':
      case u'X':
      case u'e':
      case u'f':
      case u'g':
      case u'E':
      case u'G':
        Number(start, d, conv);
        break;
      case u's':
      case u'c':
        Text(d, conv == u'c');
        break;
      default:
        return;  // not a conversion: the directive ends and the character is read as text
    }
    ++P_;
  }

  // The integer and real conversions; `start` is the directive's "%", P_ its conversion character.
  void Number(const tLYNChar *start, const tDirective &d, tLYNChar conv) {
    if (P_ - start > kMaxNumericDirectiveUnits) RaiseInvalidFormat();
    if (d.Width + std::max<int64_t>(d.Precision, 0) > kMaxWidthPlusPrecision) RaiseInvalidFormat();
    tNumericText text;
    const tLYNVariant &arg = NextArgument();
    const bool real = conv == u'e' || conv == u'f' || conv == u'g' || conv == u'E' || conv == u'G';
    if (real)
      FormatReal(text, d, conv, arg.AsReal());
    else
      FormatInteger(text, d, conv, arg.AsInteger());
    Out_.Append(text.Data(), text.Length());
  }

  // "s" and "c".
  void Text(const tDirective &d, bool firstOnly) {
    const tLYNString s = NextArgument().AsString();
    size_t take = s.Length();
    if (take == 0) return;  // an empty form writes nothing, not even the padding
    if (firstOnly) take = 1;
    if (d.Precision > 0 && static_cast<uint64_t>(d.Precision) < take) take = static_cast<size_t>(d.Precision);
    const size_t width = static_cast<size_t>(d.Width);
    const size_t pad = width > take ? width - take : 0;
    if (!d.Left) Out_.Fill(u' ', pad);
    Out_.Append(s.c_str(), take);
    if (d.Left) Out_.Fill(u' ', pad);
  }

  const tLYNChar *P_;
  const tLYNChar *End_;
  int32_t Count_;
  int32_t Next_ = 0;
  tLYNVariant **Param_;
  tFormatOutput Out_;
};

}  // namespace

tLYNString LYNFormatString(std::u16string_view format, int32_t numparams, tLYNVariant **param) {
  return tFormatter(format, numparams, param).Run();
}
