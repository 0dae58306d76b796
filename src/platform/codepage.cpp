#include "platform/codepage.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// iconv name of UTF-16 in host byte order: iconv then reads and writes char16_t arrays directly.
static constexpr const char *kWideCharset = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
static constexpr const char *kUtf8Name = "UTF-8";

// A byte that does not decode becomes kEscapeBase + byte.
static constexpr char16_t kEscapeBase = 0xDC00;

static bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
static bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
static bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Widens the leading bytes below 0x80 of p[0, n) to units at w; answers how many there were.
static size_t widenAscii(const unsigned char *p, size_t n, char16_t *w) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    if (_mm_movemask_epi8(v))
      break;  // a byte with the top bit set
    _mm_storeu_si128(reinterpret_cast<__m128i *>(w + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(w + i + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i < n && p[i] < 0x80; ++i)
    w[i] = static_cast<char16_t>(p[i]);
  return i;
}

// The number of leading units below 0x80 in s[0, n).
static size_t asciiRun(const char16_t *s, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) != 0xFFFF)
      break;
  }
#endif
  while (i < n && s[i] < 0x80)
    ++i;
  return i;
}

// Narrows n units below 0x80 to bytes at w.
static void narrowAscii(const char16_t *s, size_t n, char *w) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(w + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < n; ++i)
    w[i] = static_cast<char>(s[i]);
}

struct tLYNIconv {
  iconv_t cd;
  tLYNIconv(const char *to, const char *from) : cd(iconv_open(to, from)) {}
  ~tLYNIconv() {
    if (ok())
      iconv_close(cd);
  }
  tLYNIconv(const tLYNIconv &) = delete;
  tLYNIconv &operator=(const tLYNIconv &) = delete;
  bool ok() const { return cd != reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)); }
  size_t convert(char **in, size_t *inLeft, char **out, size_t *outLeft) {
    used = true;
    return iconv(cd, in, inLeft, out, outLeft);
  }
  bool wasUsed() const { return used; }
  // Returns to the initial state; cheap when the handle has not been used since.
  void reset() {
    if (used)
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    used = false;
  }

private:
  bool used = true;
};

struct tLYNCodePage {
  std::string name;
  bool utf8 = false;
  // Every ASCII byte stands for itself and the code page has no shift states, so ASCII text can
  // be copied without iconv at any character boundary.
  bool asciiCompatible = false;
  // Lowest lone low surrogate that encodes to a raw byte. In an ASCII-compatible code page every
  // ASCII byte decodes, so only U+DC80..U+DCFF are escapes; elsewhere any byte may fail to decode.
  char16_t escapeFirst = 0xDC80;
  std::string question = "?"; // '?' in this code page
  // Handles shared by the one-shot conversions; reset at the start of every call.
  std::unique_ptr<tLYNIconv> toWide, toNarrow;
};

namespace {

// Output bytes go either to a growing string or to a fixed buffer.
class tSink {
public:
  // sizeHint: bytes expected, allocated up front.
  tSink(std::string &s, size_t sizeHint) : str_(&s), len_(s.size()) { s.resize(len_ + sizeHint); }
  tSink(char *buf, size_t cap) : buf_(buf), len_(0), cap_(cap) {}

  bool growable() const { return str_ != nullptr; }
  // Ensures at least need free bytes; a fixed buffer cannot grow.
  bool reserve(size_t need) {
    if (!str_)
      return cap_ - len_ >= need;
    if (str_->size() - len_ < need)
      str_->resize(std::max(len_ + need, str_->size() * 2));
    return true;
  }
  char *cur() { return str_ ? str_->data() + len_ : buf_ + len_; }
  size_t room() const { return str_ ? str_->size() - len_ : cap_ - len_; }
  void advance(size_t n) { len_ += n; }
  bool put(const char *bytes, size_t n) {
    if (!reserve(n))
      return false;
    std::memcpy(cur(), bytes, n);
    len_ += n;
    return true;
  }
  // Trims the string to the bytes written; returns their count (for a string, the new size).
  size_t close() {
    if (str_)
      str_->resize(len_);
    return len_;
  }

private:
  std::string *str_ = nullptr;
  char *buf_ = nullptr;
  size_t len_;
  size_t cap_ = 0;
};

bool isDigits(const std::string &s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<unsigned> parseCodePageNumber(const std::string &s) {
  if (!isDigits(s) || s.size() > 9)
    return std::nullopt;
  return static_cast<unsigned>(std::strtoul(s.c_str(), nullptr, 10));
}

// Upper-case, trimmed charset name; every spelling of UTF-8 becomes "UTF-8".
std::string normalizeName(std::string_view raw) {
  while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t'))
    raw.remove_prefix(1);
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t'))
    raw.remove_suffix(1);
  std::string name(raw);
  std::string bare;
  for (char &c : name) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if (c != '-' && c != '_')
      bare += c;
  }
  if (bare == "UTF8")
    return kUtf8Name;
  return name;
}

// True when iconv converts both ways between the charset and UTF-16. Suffixes such as
// "//TRANSLIT" would change iconv's behaviour, so names containing '/' are refused.
bool canOpen(const std::string &name) {
  if (name == kUtf8Name)
    return true;
  if (name.empty() || name.find('/') != std::string::npos)
    return false;
  tLYNIconv in(kWideCharset, name.c_str());
  tLYNIconv out(name.c_str(), kWideCharset);
  return in.ok() && out.ok();
}

std::string localeCharset() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc)
    return kUtf8Name; // unusable locale settings leave the C locale in effect
  std::string codeset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  // The C and POSIX locales report plain ASCII; the engine uses UTF-8 there.
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII")
    return kUtf8Name;
  std::string name = normalizeName(codeset);
  return canOpen(name) ? name : kUtf8Name;
}

std::string resolveProcessCodePage() {
  const char *env = std::getenv("LYN2_CODEPAGE");
  if (env && *env) {
    std::string requested = normalizeName(env);
    std::string name;
    if (auto number = parseCodePageNumber(requested)) {
      if (*number != 0)
        name = LYNCodePageName(*number);
    } else {
      name = requested;
    }
    if (canOpen(name))
      return name;
  }
  return localeCharset();
}

std::optional<std::string> gProcessCodePage;
const tLYNCodePage *gProcessPage = nullptr;

// Converts text with a freshly reset handle; returns false when iconv rejects any of it.
bool convertExactly(tLYNIconv &cd, const void *in, size_t inLen, void *out, size_t outCap, size_t &outLen) {
  cd.reset();
  char *ip = const_cast<char *>(static_cast<const char *>(in));
  char *op = static_cast<char *>(out);
  size_t inLeft = inLen, outLeft = outCap;
  if (cd.convert(&ip, &inLeft, &op, &outLeft) == static_cast<size_t>(-1) ||
      cd.convert(nullptr, nullptr, &op, &outLeft) == static_cast<size_t>(-1))
    return false;
  outLen = outCap - outLeft;
  return inLeft == 0;
}

std::unique_ptr<tLYNCodePage> makePage(const std::string &name) {
  auto page = std::make_unique<tLYNCodePage>();
  page->name = name;
  if (name != kUtf8Name && canOpen(name)) {
    page->toWide = std::make_unique<tLYNIconv>(kWideCharset, name.c_str());
    page->toNarrow = std::make_unique<tLYNIconv>(name.c_str(), kWideCharset);
  }
  if (!page->toWide) {
    // UTF-8 itself, or a code page iconv does not know: both are handled as UTF-8.
    page->utf8 = true;
    page->asciiCompatible = true;
    return page;
  }
  bool ascii = true;
  for (unsigned b = 0; b < 0x80 && ascii; ++b) {
    char byte = static_cast<char>(b), back[8];
    char16_t unit = static_cast<char16_t>(b), wide[4];
    size_t len = 0;
    ascii = convertExactly(*page->toWide, &byte, 1, wide, sizeof wide, len) && len == 2 && wide[0] == unit &&
            convertExactly(*page->toNarrow, &unit, 2, back, sizeof back, len) && len == 1 && back[0] == byte;
  }
  page->asciiCompatible = ascii;
  page->escapeFirst = ascii ? 0xDC80 : 0xDC00;
  char replacement[16];
  size_t len = 0;
  const char16_t question = u'?';
  if (convertExactly(*page->toNarrow, &question, 2, replacement, sizeof replacement, len) && len > 0)
    page->question.assign(replacement, len);
  return page;
}

const tLYNCodePage &pageNamed(const std::string &name) {
  static std::unordered_map<std::string, std::unique_ptr<tLYNCodePage>> pages;
  auto it = pages.find(name);
  if (it == pages.end())
    it = pages.emplace(name, makePage(name)).first;
  return *it->second;
}

const tLYNCodePage &pageFor(unsigned codePage) {
  if (codePage != 0) {
    static std::unordered_map<unsigned, const tLYNCodePage *> byNumber;
    const tLYNCodePage *&page = byNumber[codePage];
    if (!page)
      page = &pageNamed(LYNCodePageName(codePage));
    return *page;
  }
  if (!gProcessPage)
    gProcessPage = &pageNamed(LYNProcessCodePageName());
  return *gProcessPage;
}

// ---------------------------------------------------------------------------------------------
// Decoding. Each routine appends to out and returns the number of bytes consumed. Unless final,
// a trailing sequence that may still complete is left unconsumed.

size_t decodeUtf8(const unsigned char *p, size_t n, bool final, std::u16string &out) {
  const size_t start = out.size();
  out.resize(start + n); // never more units than bytes
  char16_t *w = out.data() + start;
  size_t i = 0;
  while (i < n) {
    const unsigned b = p[i];
    if (b < 0x80) {
      const size_t run = widenAscii(p + i, n - i, w);
      w += run;
      i += run;
      continue;
    }
    size_t len;
    unsigned lo = 0x80, hi = 0xBF; // allowed range of the second byte
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
      if (b == 0xE0)
        lo = 0xA0; // overlong
      else if (b == 0xED)
        hi = 0x9F; // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
      if (b == 0xF0)
        lo = 0x90; // overlong
      else if (b == 0xF4)
        hi = 0x8F; // above U+10FFFF
    } else {
      *w++ = static_cast<char16_t>(kEscapeBase + b);
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned c = p[i + k];
      if (c < lo || c > hi)
        break;
      lo = 0x80;
      hi = 0xBF;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (k == len) {
      if (cp >= 0x10000) {
        cp -= 0x10000;
        *w++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      } else {
        *w++ = static_cast<char16_t>(cp);
      }
      i += len;
      continue;
    }
    if (i + k == n && !final)
      break; // a valid beginning cut off by the end of the input
    *w++ = static_cast<char16_t>(kEscapeBase + b);
    ++i;
  }
  out.resize(static_cast<size_t>(w - out.data()));
  return i;
}

size_t decodeIconv(tLYNIconv &cd, const char *p, size_t n, bool final, std::u16string &out) {
  size_t used = out.size();
  out.resize(used + n + 16);
  size_t i = 0;
  while (i < n) {
    char *in = const_cast<char *>(p + i);
    size_t inLeft = n - i;
    char *o = reinterpret_cast<char *>(out.data() + used);
    size_t outLeft = (out.size() - used) * sizeof(char16_t);
    const size_t r = cd.convert(&in, &inLeft, &o, &outLeft);
    const int err = errno;
    used = out.size() - outLeft / sizeof(char16_t);
    i = n - inLeft;
    if (r != static_cast<size_t>(-1))
      break;
    if (err == E2BIG) {
      out.resize(out.size() + inLeft + 16);
      continue;
    }
    if (err == EINVAL && !final)
      break;
    // An invalid byte, or the first byte of a sequence cut off by the end of the text, keeps its
    // value; decoding resumes at the next byte, so ASCII bytes of a cut-off sequence stay text.
    if (used == out.size())
      out.resize(used + 16);
    out[used++] = static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(p[i]));
    ++i;
  }
  out.resize(used);
  return i;
}

size_t decodeChunk(const tLYNCodePage &page, tLYNIconv *cd, const char *p, size_t n, bool final,
                   std::u16string &out) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(p);
  if (page.utf8)
    return decodeUtf8(bytes, n, final, out);
  size_t ascii = 0;
  if (page.asciiCompatible) {
    const size_t start = out.size();
    out.resize(start + n);
    ascii = widenAscii(bytes, n, out.data() + start);
    out.resize(start + ascii);
    if (ascii == n)
      return n;
  }
  return ascii + decodeIconv(*cd, p + ascii, n - ascii, final, out);
}

// ---------------------------------------------------------------------------------------------
// Encoding. Each routine encodes complete text (a trailing high surrogate is unpaired) and
// returns the number of units consumed, which is less than n only when a fixed buffer is full.

// Copies the leading ASCII units as bytes.
size_t encodeAscii(const char16_t *s, size_t n, tSink &sink) {
  size_t run = asciiRun(s, n);
  if (sink.growable())
    sink.reserve(run);
  run = std::min(run, sink.room());
  narrowAscii(s, run, sink.cur());
  sink.advance(run);
  return run;
}

// Writes a unit that cannot go through the converter: an escaped byte or an unpaired surrogate.
bool putLoneUnit(const tLYNCodePage &page, char16_t c, tSink &sink) {
  if (c >= page.escapeFirst && c <= 0xDCFF) {
    const char byte = static_cast<char>(c - kEscapeBase);
    return sink.put(&byte, 1);
  }
  return sink.put(page.question.data(), page.question.size());
}

size_t encodeUtf8(const tLYNCodePage &page, const char16_t *s, size_t n, tSink &sink) {
  size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      const size_t run = encodeAscii(s + i, n - i, sink);
      i += run;
      if (i < n && s[i] < 0x80)
        break; // full
      continue;
    }
    const char16_t c = s[i];
    char32_t cp = c;
    size_t units = 1;
    if (isSurrogate(c)) {
      if (!isHighSurrogate(c) || i + 1 == n || !isLowSurrogate(s[i + 1])) {
        if (!putLoneUnit(page, c, sink))
          break;
        ++i;
        continue;
      }
      cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      units = 2;
    }
    char buf[4];
    size_t len;
    if (cp < 0x800) {
      buf[0] = static_cast<char>(0xC0 | (cp >> 6));
      buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
      len = 2;
    } else if (cp < 0x10000) {
      buf[0] = static_cast<char>(0xE0 | (cp >> 12));
      buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
      len = 3;
    } else {
      buf[0] = static_cast<char>(0xF0 | (cp >> 18));
      buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
      len = 4;
    }
    if (!sink.put(buf, len))
      break;
    i += units;
  }
  return i;
}

// Encodes well-formed UTF-16 through iconv; unmappable characters become '?'.
size_t encodeIconvRun(const tLYNCodePage &page, tLYNIconv &cd, const char16_t *s, size_t n, tSink &sink) {
  size_t i = 0;
  while (i < n) {
    char *in = reinterpret_cast<char *>(const_cast<char16_t *>(s + i));
    size_t inLeft = (n - i) * sizeof(char16_t);
    if (sink.growable())
      sink.reserve(inLeft * 2 + 16);
    char *o = sink.cur();
    size_t outLeft = sink.room();
    const size_t r = cd.convert(&in, &inLeft, &o, &outLeft);
    const int err = errno;
    sink.advance(static_cast<size_t>(o - sink.cur()));
    i = n - inLeft / sizeof(char16_t);
    if (r != static_cast<size_t>(-1))
      break;
    if (err == E2BIG) {
      if (!sink.growable())
        break;
      continue;
    }
    // The character at i has no representation in the code page.
    if (!sink.put(page.question.data(), page.question.size()))
      break;
    i += isHighSurrogate(s[i]) && i + 1 < n ? 2 : 1;
  }
  return i;
}

size_t encodeIconv(const tLYNCodePage &page, tLYNIconv &cd, const char16_t *s, size_t n, tSink &sink) {
  size_t i = 0;
  while (i < n) {
    // A run of well-formed text goes to iconv; unpaired surrogates are written here.
    size_t end = i;
    while (end < n) {
      const char16_t c = s[end];
      if (!isSurrogate(c))
        ++end;
      else if (isHighSurrogate(c) && end + 1 < n && isLowSurrogate(s[end + 1]))
        end += 2;
      else
        break;
    }
    if (end > i) {
      const size_t done = encodeIconvRun(page, cd, s + i, end - i, sink);
      i += done;
      if (i < end)
        break; // full
    }
    if (i < n) {
      if (!putLoneUnit(page, s[i], sink))
        break;
      ++i;
    }
  }
  return i;
}

size_t encodeChunk(const tLYNCodePage &page, tLYNIconv *cd, const char16_t *s, size_t n, tSink &sink) {
  if (page.utf8)
    return encodeUtf8(page, s, n, sink);
  size_t ascii = 0;
  if (page.asciiCompatible) {
    ascii = encodeAscii(s, n, sink);
    if (ascii == n || s[ascii] < 0x80)
      return ascii; // done, or the buffer is full
  }
  return ascii + encodeIconv(page, *cd, s + ascii, n - ascii, sink);
}

// Returns a stateful code page to its initial shift state.
void flushShiftState(tLYNIconv *cd, tSink &sink) {
  if (!cd || !cd->wasUsed())
    return;
  for (;;) {
    char *o = sink.cur();
    size_t outLeft = sink.room();
    const size_t r = cd->convert(nullptr, nullptr, &o, &outLeft);
    sink.advance(static_cast<size_t>(o - sink.cur()));
    if (r != static_cast<size_t>(-1) || errno != E2BIG || !sink.growable())
      return;
    sink.reserve(16);
  }
}

// Room to allocate for encoding n units: exact for UTF-8, typical for other code pages.
size_t encodedSizeHint(const tLYNCodePage &page, size_t n) { return page.utf8 ? n * 3 : n * 2; }

} // namespace

// -----------------------------------------------------------------------------------------------

const std::string &LYNProcessCodePageName() {
  if (!gProcessCodePage)
    gProcessCodePage = resolveProcessCodePage();
  return *gProcessCodePage;
}

void LYNResetProcessCodePage() {
  gProcessCodePage.reset();
  gProcessPage = nullptr;
}

std::string LYNCodePageName(unsigned codePage) {
  switch (codePage) {
  case 0:
    return LYNProcessCodePageName();
  case 65001:
    return kUtf8Name;
  case 1200:
    return "UTF-16LE";
  case 932:
    return "CP932";
  case 936:
    return "CP936";
  case 949:
    return "CP949";
  case 950: {
    static const bool haveCp950 = canOpen("CP950");
    return haveCp950 ? "CP950" : "BIG5";
  }
  case 20127:
    return "ASCII";
  case 28591:
    return "ISO-8859-1";
  default:
    return "CP" + std::to_string(codePage);
  }
}

bool LYNIsKnownCodePage(const std::string &nameOrNumber) {
  std::string requested = normalizeName(nameOrNumber);
  if (isDigits(requested)) {
    auto number = parseCodePageNumber(requested);
    if (!number)
      return false;
    return *number == 0 || canOpen(LYNCodePageName(*number));
  }
  return canOpen(requested);
}

bool LYNIsAsciiCompatibleCodePage(unsigned codePage) { return pageFor(codePage).asciiCompatible; }

std::u16string LYNNarrowToWide(std::string_view bytes, unsigned codePage) {
  const tLYNCodePage &page = pageFor(codePage);
  if (page.toWide)
    page.toWide->reset();
  std::u16string out;
  decodeChunk(page, page.toWide.get(), bytes.data(), bytes.size(), true, out);
  return out;
}

std::string LYNWideToNarrow(std::u16string_view text, unsigned codePage) {
  const tLYNCodePage &page = pageFor(codePage);
  if (page.toNarrow)
    page.toNarrow->reset();
  std::string out;
  tSink sink(out, encodedSizeHint(page, text.size()));
  encodeChunk(page, page.toNarrow.get(), text.data(), text.size(), sink);
  flushShiftState(page.toNarrow.get(), sink);
  sink.close();
  return out;
}

size_t LYNWideToNarrowBounded(std::u16string_view text, char *out, size_t cap, unsigned codePage) {
  const tLYNCodePage &page = pageFor(codePage);
  if (page.toNarrow)
    page.toNarrow->reset();
  tSink sink(out, cap);
  encodeChunk(page, page.toNarrow.get(), text.data(), text.size(), sink);
  flushShiftState(page.toNarrow.get(), sink);
  return sink.close();
}

// -----------------------------------------------------------------------------------------------

tLYNCodePageDecoder::tLYNCodePageDecoder(unsigned codePage) : page_(&pageFor(codePage)) {
  if (!page_->utf8)
    conv_ = std::make_unique<tLYNIconv>(kWideCharset, page_->name.c_str());
}

tLYNCodePageDecoder::~tLYNCodePageDecoder() = default;

void tLYNCodePageDecoder::feed(const char *data, size_t n, std::u16string &out) {
  if (pending_.empty()) {
    const size_t used = decodeChunk(*page_, conv_.get(), data, n, false, out);
    pending_.assign(data + used, n - used);
    return;
  }
  // A character began at the end of the previous chunk: decode it together with this one.
  pending_.append(data, n);
  const size_t used = decodeChunk(*page_, conv_.get(), pending_.data(), pending_.size(), false, out);
  pending_.erase(0, used);
}

void tLYNCodePageDecoder::finish(std::u16string &out) {
  decodeChunk(*page_, conv_.get(), pending_.data(), pending_.size(), true, out);
  pending_.clear();
  if (conv_)
    conv_->reset();
}

tLYNCodePageEncoder::tLYNCodePageEncoder(unsigned codePage) : page_(&pageFor(codePage)) {
  if (!page_->utf8)
    conv_ = std::make_unique<tLYNIconv>(page_->name.c_str(), kWideCharset);
}

tLYNCodePageEncoder::~tLYNCodePageEncoder() = default;

void tLYNCodePageEncoder::feed(const char16_t *data, size_t n, std::string &out) {
  if (n == 0)
    return;
  tSink sink(out, encodedSizeHint(*page_, n + 1));
  if (pendingHigh_) {
    const char16_t pair[2] = {pendingHigh_, data[0]};
    pendingHigh_ = 0;
    if (isLowSurrogate(data[0])) {
      encodeChunk(*page_, conv_.get(), pair, 2, sink);
      ++data;
      --n;
    } else {
      encodeChunk(*page_, conv_.get(), pair, 1, sink);
    }
  }
  if (n > 0 && isHighSurrogate(data[n - 1])) {
    pendingHigh_ = data[n - 1];
    --n;
  }
  encodeChunk(*page_, conv_.get(), data, n, sink);
  sink.close();
}

void tLYNCodePageEncoder::finish(std::string &out) {
  tSink sink(out, 0);
  if (pendingHigh_) {
    encodeChunk(*page_, conv_.get(), &pendingHigh_, 1, sink);
    pendingHigh_ = 0;
  }
  flushShiftState(conv_.get(), sink);
  sink.close();
  if (conv_)
    conv_->reset();
}
