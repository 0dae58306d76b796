/*
 * Packs script values into bytes and unpacks bytes into values, both steered by a template of
 * one-letter directives. NextDirective reads these one at a time, each with an optional count or
 * "*". Packer consumes the items in order and stops as soon as they run out, so trailing
 * directives with no item left are skipped. Unpacker reads from a cursor over the bytes and stops
 * once it reaches the end. LYNOctetUnpack checks its arguments and gathers the unpacked values
 * into a new Array.
 */
#include "builtins/octet_pack.h"

#include <bit>
#include <cstring>
#include <string>

#include "builtins/array_class.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "platform/codepage.h"

namespace {

// Every letter a template may use. u and w are listed so that they reach FailUnsupported with
// their own messages instead of the unknown-letter error.
constexpr std::u16string_view Letters = u"aAbBcCdfhHiIlLnNpPsSvVuwxX@m";
constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Counts beyond this are as good as infinite: no octet holds that many bytes, bits or items.
constexpr uint64_t CountCeiling = uint64_t{1} << 40;

struct Directive {
  char16_t Letter = 0;
  bool All = false;    // "*"
  uint64_t Count = 1;  // saturated at CountCeiling
};

// Reads the next directive at `pos`; false at the end of the template.
bool NextDirective(std::u16string_view tmpl, size_t &pos, Directive &d) {
  if (pos >= tmpl.size()) return false;
  const char16_t letter = tmpl[pos++];
  // Any letter outside Letters, including a stray digit or space, raises at once.
  if (Letters.find(letter) == std::u16string_view::npos)
    RaiseError(LYNMsg::LYNUnknownPackUnpackTemplateCharcter.Text());
  d = Directive{letter, false, 1};
  if (pos < tmpl.size() && tmpl[pos] == u'*') {
    d.All = true;
    pos++;
  } else if (pos < tmpl.size() && tmpl[pos] >= u'0' && tmpl[pos] <= u'9') {
    uint64_t n = 0;
    while (pos < tmpl.size() && tmpl[pos] >= u'0' && tmpl[pos] <= u'9') {
      n = n * 10 + static_cast<uint64_t>(tmpl[pos++] - u'0');
      // Digits accumulate with saturation, so an overlong count becomes CountCeiling instead of
      // overflowing.
      if (n > CountCeiling) n = CountCeiling;
    }
    d.Count = n;
  }
  return true;
}

void FailUnsupported(char16_t letter) {
  if (letter == u'u') RaiseError(LYNMsg::LYNNotSupportedUuencode.Text());
  if (letter == u'w') RaiseError(LYNMsg::LYNNotSupportedBER.Text());
}

// ---------------------------------------------------------------------------------------------------
// Packing.

class Packer {
 public:
  Packer(const tLYNVariant *items, size_t count) : Items_(items), Count_(count) {}

  // Stops when either the items or the template run out, so "a4x2" with one item emits the text
  // but not the two padding bytes.
  void run(std::u16string_view tmpl) {
    size_t pos = 0;
    Directive d;
    while (Next_ < Count_ && NextDirective(tmpl, pos, d)) directive(d);
  }
  std::vector<uint8_t> &bytes() { return Out_; }

 private:
  const tLYNVariant &take() { return Items_[Next_++]; }
  size_t itemCount(const Directive &d) const {
    const size_t left = Count_ - Next_;
    // Takes Count items, or fewer when fewer remain: "C3" with two items left packs two.
    return d.All || d.Count > left ? left : static_cast<size_t>(d.Count);
  }
  void grow(uint64_t more) {
    // Checked before writing, so a result past UINT32_MAX bytes raises ErrorInvalidParameter with
    // nothing appended. It reserves nothing.
    if (Out_.size() + more > UINT32_MAX) RaiseFromResultCode(ErrorInvalidParameter);  // longer than any octet
  }
  void put(uint64_t value, int bytes, bool bigendian) {
    for (int i = 0; i < bytes; i++) {
      // 0x1234 in two bytes is 12 34 big-endian and 34 12 little-endian.
      const int shift = bigendian ? (bytes - 1 - i) * 8 : i * 8;
      Out_.push_back(static_cast<uint8_t>(value >> shift));
    }
  }
  void integers(const Directive &d, int bytes, bool bigendian) {
    const size_t n = itemCount(d);
    grow(uint64_t{n} * static_cast<uint64_t>(bytes));
    // Values wider than the field keep only their low bytes: 300 packed by "C" is 0x2c.
    for (size_t i = 0; i < n; i++) put(static_cast<uint64_t>(take().AsInteger()), bytes, bigendian);
  }

  void directive(const Directive &d) {
    switch (d.Letter) {
      case u'a':
      // 'a' pads with zero bytes, 'A' with spaces.
      case u'A': return text(d, d.Letter == u'a' ? 0 : 32);
      case u'b':
      case u'B': return bits(d, d.Letter == u'B');
      case u'h':
      case u'H': return hex(d, d.Letter == u'H');
      case u'c':
      case u'C': return integers(d, 1, false);
      case u's':
      case u'S':
      case u'v': return integers(d, 2, false);
      case u'n': return integers(d, 2, true);
      case u'i':
      case u'l':
      case u'I':
      case u'L':
      case u'V': return integers(d, 4, false);
      case u'N': return integers(d, 4, true);
      case u'f': {
        const size_t n = itemCount(d);
        grow(uint64_t{n} * 4);
        // 'f' narrows the real to float first, so precision beyond a float is lost. Both 'f' and
        // 'd' write little-endian.
        for (size_t i = 0; i < n; i++) put(std::bit_cast<uint32_t>(static_cast<float>(take().AsReal())), 4, false);
        return;
      }
      case u'd': {
        const size_t n = itemCount(d);
        grow(uint64_t{n} * 8);
        for (size_t i = 0; i < n; i++) put(std::bit_cast<uint64_t>(take().AsReal()), 8, false);
        return;
      }
      // 'm' takes exactly one item and ignores the count.
      case u'm': return base64(take().AsString());
      case u'x':
        // 'x*' adds nothing; a counted 'x' appends that many zeros.
        if (!d.All) {
          grow(d.Count);
          Out_.resize(Out_.size() + static_cast<size_t>(d.Count), 0);
        }
        return;
      case u'X':
        // 'X' drops bytes from the end, never below empty.
        if (!d.All) Out_.resize(d.Count >= Out_.size() ? 0 : Out_.size() - static_cast<size_t>(d.Count));
        return;
      case u'@':
        // '@' pads with zeros up to absolute offset Count but never shortens: "@2" after five
        // bytes changes nothing.
        if (!d.All && d.Count > Out_.size()) {
          grow(d.Count - Out_.size());
          Out_.resize(static_cast<size_t>(d.Count), 0);
        }
        return;
      case u'p':
      // 'p' and 'P' consume an item and write nothing.
      case u'P': take(); return;
      default: FailUnsupported(d.Letter);
    }
  }

  void text(const Directive &d, uint8_t pad) {
    const tLYNString s = take().AsString();
    const std::u16string_view v = s.View();
    // With "*" the whole string is written with no padding. Otherwise it is cut or padded to
    // exactly Count bytes: "A4" on "hi" gives h, i, space, space.
    const uint64_t n = d.All ? v.size() : d.Count;
    grow(n);
    // Each character keeps only its low byte.
    for (uint64_t i = 0; i < n; i++) Out_.push_back(i < v.size() ? static_cast<uint8_t>(v[i]) : pad);
  }

  void bits(const Directive &d, bool descending) {
    const tLYNString s = take().AsString();
    const std::u16string_view v = s.View();
    // The count is in bits and is cut to the string's length.
    const size_t n = d.All || d.Count > v.size() ? v.size() : static_cast<size_t>(d.Count);
    grow((n + 7) / 8);
    uint8_t byte = 0;
    for (size_t i = 0; i < n; i++) {
      if (v[i] != u'0' && v[i] != u'1') RaiseError(LYNMsg::LYNUnknownBitStringCharacter.Text());
      // 'b' fills from the lowest bit and 'B' from the highest: "1100" gives 0x03 with 'b' and
      // 0xc0 with 'B'. A partial last byte is pushed as it stands.
      if (v[i] == u'1') byte |= static_cast<uint8_t>(descending ? 0x80u >> (i % 8) : 1u << (i % 8));
      if (i % 8 == 7) {
        Out_.push_back(byte);
        byte = 0;
      }
    }
    if (n % 8) Out_.push_back(byte);
  }

  void hex(const Directive &d, bool highfirst) {
    const tLYNString s = take().AsString();
    const std::u16string_view v = s.View();
    const size_t n = d.All || d.Count > v.size() ? v.size() : static_cast<size_t>(d.Count);
    grow((n + 1) / 2);
    uint8_t byte = 0;
    for (size_t i = 0; i < n; i++) {
      const char16_t c = v[i];
      unsigned digit;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      else RaiseError(LYNMsg::LYNUnknownHexStringCharacter.Text());
      const bool first = i % 2 == 0;
      // 'H' puts the first digit in the high nibble: "a1" gives 0xa1 with 'H' and 0x1a with 'h'.
      // An odd count leaves the last byte half filled, so "abc" under 'H' ends in 0xc0.
      byte |= static_cast<uint8_t>(first == highfirst ? digit << 4 : digit);
      if (!first) {
        Out_.push_back(byte);
        byte = 0;
      }
    }
    if (n % 2) Out_.push_back(byte);
  }

  // Groups of four characters; only the last group looks at "=". Characters outside the alphabet
  // (and any at or above 256) count as "A".
  void base64(const tLYNString &s) {
    const std::u16string_view v = s.View();
    auto value = [](char16_t c) -> uint32_t {
      if (c >= u'A' && c <= u'Z') return c - u'A';
      if (c >= u'a' && c <= u'z') return c - u'a' + 26;
      if (c >= u'0' && c <= u'9') return c - u'0' + 52;
      if (c == u'+') return 62;
      if (c == u'/') return 63;
      return 0;
    };
    // Trailing characters beyond a multiple of four are ignored.
    const size_t groups = v.size() / 4;
    grow(uint64_t{groups} * 3);
    for (size_t g = 0; g < groups; g++) {
      const char16_t *q = v.data() + g * 4;
      const uint32_t word = value(q[0]) << 18 | value(q[1]) << 12 | value(q[2]) << 6 | value(q[3]);
      Out_.push_back(static_cast<uint8_t>(word >> 16));
      const bool last = g + 1 == groups;
      // In the last group, "=" in the third place yields one byte and "=" in the fourth yields
      // two.
      if (last && q[2] == u'=') break;
      Out_.push_back(static_cast<uint8_t>(word >> 8));
      if (last && q[3] == u'=') break;
      Out_.push_back(static_cast<uint8_t>(word));
    }
  }

  const tLYNVariant *Items_;
  size_t Count_;
  size_t Next_ = 0;
  std::vector<uint8_t> Out_;
};

// ---------------------------------------------------------------------------------------------------
// Unpacking.

class Unpacker {
 public:
  // Appends to the caller's vector, which must outlive the unpacker.
  Unpacker(const uint8_t *data, size_t length, std::vector<tLYNVariant> &out) : Data_(data), Len_(length), Out_(out) {}

  void run(std::u16string_view tmpl) {
    size_t pos = 0;
    Directive d;
    while (At_ < Len_ && NextDirective(tmpl, pos, d)) directive(d);
  }

 private:
  size_t left() const { return Len_ - At_; }
  // The count cut to `available` units.
  static size_t cut(const Directive &d, uint64_t available) {
    // Counts beyond what is available shrink to it rather than failing.
    return static_cast<size_t>(d.All || d.Count > available ? available : d.Count);
  }
  uint64_t read(int bytes, bool bigendian) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) {
      const uint64_t b = Data_[At_ + static_cast<size_t>(i)];
      v |= b << (bigendian ? (bytes - 1 - i) * 8 : i * 8);
    }
    At_ += static_cast<size_t>(bytes);
    return v;
  }
  template <class T>
  void integers(const Directive &d, int bytes, bool bigendian) {
    // "n*" over five bytes reads two values and leaves one byte for the next directive.
    const size_t n = cut(d, left() / static_cast<size_t>(bytes));
    // Casting through T sets signedness: byte 0xff unpacks as -1 under 'c' and 255 under 'C'.
    for (size_t i = 0; i < n; i++) Out_.emplace_back(static_cast<int64_t>(static_cast<T>(read(bytes, bigendian))));
  }

  void directive(const Directive &d) {
    switch (d.Letter) {
      case u'a':
      case u'A': return text(d);
      case u'b':
      case u'B': return bits(d, d.Letter == u'B');
      case u'h':
      case u'H': return hex(d, d.Letter == u'H');
      case u'c': return integers<int8_t>(d, 1, false);
      case u'C': return integers<uint8_t>(d, 1, false);
      case u's': return integers<int16_t>(d, 2, false);
      case u'S':
      case u'v': return integers<uint16_t>(d, 2, false);
      case u'n': return integers<uint16_t>(d, 2, true);
      case u'i':
      case u'l': return integers<int32_t>(d, 4, false);
      case u'I':
      case u'L':
      case u'V': return integers<uint32_t>(d, 4, false);
      case u'N': return integers<uint32_t>(d, 4, true);
      case u'f': {
        const size_t n = cut(d, left() / 4);
        for (size_t i = 0; i < n; i++)
          Out_.emplace_back(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(read(4, false)))));
        return;
      }
      case u'd': {
        const size_t n = cut(d, left() / 8);
        for (size_t i = 0; i < n; i++) Out_.emplace_back(std::bit_cast<double>(read(8, false)));
        return;
      }
      // 'm' ignores its count and encodes every remaining byte.
      case u'm': return base64();
      // Cursor moves are clamped to the data: 'x' forward, 'X' back and '@' to an absolute offset.
      // Any '*' form goes to the end, except 'X*', which returns to the start.
      case u'x': At_ = d.All || d.Count >= left() ? Len_ : At_ + static_cast<size_t>(d.Count); return;
      case u'X': At_ = d.All || d.Count >= At_ ? 0 : At_ - static_cast<size_t>(d.Count); return;
      case u'@': At_ = d.All || d.Count >= Len_ ? Len_ : static_cast<size_t>(d.Count); return;
      // Pointer directives cannot be unpacked and raise their own messages.
      case u'p': RaiseError(LYNMsg::LYNNotSupportedUnpackLP.Text());
      case u'P': RaiseError(LYNMsg::LYNNotSupportedUnpackP.Text());
      default: FailUnsupported(d.Letter);
    }
  }

  // The bytes other than 0, taken in the process code page.
  void text(const Directive &d) {
    // Zero bytes are dropped anywhere in the field, not only at its end, and 'a' and 'A' unpack
    // alike.
    const size_t n = cut(d, left());
    std::string bytes;
    bytes.reserve(n);
    for (size_t i = 0; i < n; i++)
      if (Data_[At_ + i]) bytes.push_back(static_cast<char>(Data_[At_ + i]));
    At_ += n;
    Out_.emplace_back(tLYNString(LYNNarrowToWide(bytes)));
  }

  void bits(const Directive &d, bool descending) {
    // Bit counts are cut to eight per remaining byte, and a partial byte is still consumed whole:
    // "b4" on 0x05 gives "1010" and advances one byte.
    const size_t n = cut(d, uint64_t{left()} * 8);
    std::u16string s(n, u'0');
    for (size_t i = 0; i < n; i++) {
      const uint8_t byte = Data_[At_ + i / 8];
      const unsigned bit = descending ? 7 - i % 8 : i % 8;
      if ((byte >> bit) & 1u) s[i] = u'1';
    }
    At_ += (n + 7) / 8;
    Out_.emplace_back(tLYNString(s));
  }

  void hex(const Directive &d, bool highfirst) {
    static const char16_t Digits[] = u"0123456789ABCDEF";
    const size_t n = cut(d, uint64_t{left()} * 2);
    std::u16string s(n, u'0');
    for (size_t i = 0; i < n; i++) {
      const uint8_t byte = Data_[At_ + i / 2];
      const bool first = i % 2 == 0;
      // Digits come out upper-case: "H*" on 0xab 0x01 gives "AB01", and 'h' gives "BA10".
      s[i] = Digits[first == highfirst ? byte >> 4 : byte & 15u];
    }
    At_ += (n + 1) / 2;
    Out_.emplace_back(tLYNString(s));
  }

  void base64() {
    std::u16string s;
    s.reserve((left() + 2) / 3 * 4);
    for (; At_ < Len_; At_ += 3) {
      const size_t n = left() < 3 ? left() : 3;
      uint32_t word = static_cast<uint32_t>(Data_[At_]) << 16;
      if (n > 1) word |= static_cast<uint32_t>(Data_[At_ + 1]) << 8;
      if (n > 2) word |= Data_[At_ + 2];
      s.push_back(static_cast<char16_t>(Base64Alphabet[word >> 18]));
      s.push_back(static_cast<char16_t>(Base64Alphabet[(word >> 12) & 63u]));
      s.push_back(n > 1 ? static_cast<char16_t>(Base64Alphabet[(word >> 6) & 63u]) : u'=');
      s.push_back(n > 2 ? static_cast<char16_t>(Base64Alphabet[word & 63u]) : u'=');
      // A last group of one or two bytes is padded with "=", one byte giving two padding
      // characters. The cursor then jumps to the end.
      if (n < 3) {
        At_ = Len_;
        break;
      }
    }
    Out_.emplace_back(tLYNString(s));
  }

  const uint8_t *Data_;
  size_t Len_;
  size_t At_ = 0;
  std::vector<tLYNVariant> &Out_;
};

}  // namespace

std::vector<uint8_t> LYNPackOctet(std::u16string_view tmpl, const tLYNVariant *items, size_t count) {
  Packer packer(items, count);
  packer.run(tmpl);
  return std::move(packer.bytes());
}

void LYNUnpackOctet(const uint8_t *data, size_t length, std::u16string_view tmpl, std::vector<tLYNVariant> &out) {
  Unpacker(data, length, out).run(tmpl);
}

tLYNError LYNOctetUnpack(const tLYNVariant &octet, tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  if (numparams < 1) return ErrorBadParameterCount;
  if (!param[0] || !param[0]->IsString()) return ErrorInvalidParameter;
  const tLYNVariantOctet *bytes = octet.IsOctet() ? octet.RawOctet() : nullptr;
  // A value that is not an octet, or an empty one, is an invalid parameter.
  if (!bytes || !bytes->Length) return ErrorInvalidParameter;
  const tLYNString tmpl(param[0]->RawString());
  std::vector<tLYNVariant> values;
  LYNUnpackOctet(bytes->Data, bytes->Length, tmpl.View(), values);
  // Unpacking runs even when the result is not wanted, so template errors still raise.
  if (!result) return ResultOk;
  tLYNVariant array = LYNCreateArrayValue();
  tLYNArrayNI *ni = LYNGetArrayNI(array.AsObject());
  ni->Reserve(values.size());
  // Values are moved into a new Array in unpack order.
  for (tLYNVariant &v : values) ni->Add(std::move(v));
  *result = std::move(array);
  return ResultOk;
}
