/*
 * Tests the code page layer: how code page numbers and names are resolved, how the process code
 * page is taken from the environment and cached, and one-shot conversions between bytes and UTF-16
 * in several code pages. Bytes that cannot be decoded become the units 0xDC00 plus the byte, and
 * those units encode back to the same byte. Bounded encoding and the streaming decoder and encoder
 * must match the one-shot results however the input is split. Random inputs come from fixed seeds,
 * so a failing round reproduces. Tests that change the environment hold a tEnvGuard, which
 * restores it and resets the cached code page.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Sets environment variables for one test and restores them, and the resolved process code page,
// afterwards.
class tEnvGuard {
public:
  // Records each variable as it is now, using nullopt for one that is unset, so the destructor can
  // tell an unset variable from an empty one.
  tEnvGuard() {
    for (const char *name : kNames) {
      const char *value = std::getenv(name);
      saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  // After restoring every variable, the cache is reset so that the next test resolves the process
  // code page from the restored environment and not from this test's values.
  ~tEnvGuard() {
    for (size_t i = 0; i < std::size(kNames); ++i)
      set(kNames[i], saved_[i]);
    LYNResetProcessCodePage();
  }
  static void set(const char *name, const std::optional<std::string> &value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

private:
  static constexpr const char *kNames[] = {"LYN2_CODEPAGE", "LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

// Uniform bytes over 0 to 255, NUL included, so every invalid lead and trail byte can turn up.
std::string allBytes(std::mt19937 &rng, size_t n) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(n, '\0');
  for (char &c : s)
    c = static_cast<char>(byte(rng));
  return s;
}

// Random text mixing ASCII, well-formed UTF-8 of every length, truncated and overlong sequences
// and stray bytes, so that both the valid and the invalid paths meet at every kind of boundary.
std::string utf8Mix(std::mt19937 &rng, size_t pieces) {
  static const char *const kPieces[] = {"a",        "\x7f",         "\xc3\xa9",     "\xe2\x82\xac",
                                        "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xe2\x82", "\xf0\x9f",
                                        "\xc0\xaf", "\xed\xa0\x80", "\x80",         "\xff",
                                        "\xf5\x80\x80\x80", "\x00"};
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::string s;
  for (size_t i = 0; i < pieces; ++i) {
    const char *p = kPieces[pick(rng)];
    // The NUL piece is an empty C string, so its length would be 0; it is appended as one byte
    // instead.
    s.append(p, *p ? std::char_traits<char>::length(p) : 1);
  }
  return s;
}

std::u16string randomText(std::mt19937 &rng, size_t n) {
  // Weighted towards the interesting units: ASCII, Latin-1, CJK, surrogates of both halves and
  // the escape range.
  static const char16_t kUnits[] = {u'a',    u'~',    0x00E9, 0x20AC, 0x3042, 0x65E5, 0xFF71,
                                    0xD83D, 0xDE00, 0xDC80, 0xDCFF, 0xDC41, 0xD800, 0xFFFD};
  std::uniform_int_distribution<size_t> pick(0, std::size(kUnits) - 1);
  std::u16string s(n, u'\0');
  for (char16_t &c : s)
    c = kUnits[pick(rng)];
  return s;
}

// Cut points splitting a buffer of n elements into random chunks, some of them empty.
std::vector<size_t> randomCuts(std::mt19937 &rng, size_t n) {
  // Steps of 0 to 5 elements; a step of 0 repeats the previous cut and so gives an empty chunk.
  // The min keeps the last cut at exactly n. For n = 7 and steps 3, 0, 5 the cuts are 3, 3, 7. For
  // n = 0 there are no cuts, and only finish runs.
  std::uniform_int_distribution<size_t> step(0, 5);
  std::vector<size_t> cuts;
  for (size_t at = 0; at < n;) {
    at = std::min(n, at + step(rng));
    cuts.push_back(at);
  }
  return cuts;
}

// Feeds each range from the previous cut to the next into one decoder, appending to the same
// output, then calls finish so that any bytes still held are flushed.
std::u16string decodeInChunks(const std::string &bytes, const std::vector<size_t> &cuts, unsigned codePage) {
  tLYNCodePageDecoder decoder(codePage);
  std::u16string out;
  size_t from = 0;
  for (size_t to : cuts) {
    decoder.feed(bytes.data() + from, to - from, out);
    from = to;
  }
  decoder.finish(out);
  return out;
}

// The encoding twin of decodeInChunks: one encoder is fed every chunk and then finished.
std::string encodeInChunks(const std::u16string &text, const std::vector<size_t> &cuts, unsigned codePage) {
  tLYNCodePageEncoder encoder(codePage);
  std::string out;
  size_t from = 0;
  for (size_t to : cuts) {
    encoder.feed(text.data() + from, to - from, out);
    from = to;
  }
  encoder.finish(out);
  return out;
}

} // namespace

// Code page 950 may map to either of two names, depending on what the iconv library provides, so
// the test accepts both and checks only that the chosen name is known.
TEST(CodePageNames, NumbersMapToIconvNames) {
  const struct {
    unsigned number;
    const char *name;
  } cases[] = {{65001, "UTF-8"}, {1200, "UTF-16LE"}, {932, "CP932"},        {936, "CP936"},  {949, "CP949"},
               {20127, "ASCII"}, {28591, "ISO-8859-1"}, {1252, "CP1252"}, {437, "CP437"}};
  for (const auto &c : cases)
    EXPECT_EQ(LYNCodePageName(c.number), c.name) << c.number;
  const std::string big5 = LYNCodePageName(950);
  EXPECT_TRUE(big5 == "CP950" || big5 == "BIG5") << big5;
  EXPECT_TRUE(LYNIsKnownCodePage(big5));
}

// Decimal numbers and names are both accepted, and names in any letter case; 0 counts as known.
// The empty string, unknown names and numbers, names with a "//" suffix and an overlong number are
// refused.
TEST(CodePageNames, KnownCodePages) {
  const struct {
    const char *requested;
    bool known;
  } cases[] = {{"1252", true},          {"CP1252", true},  {"cp1252", true},         {"65001", true},
               {"utf8", true},          {"UTF-8", true},   {"932", true},            {"0", true},
               {"ISO-2022-JP", true},   {"", false},       {"NO-SUCH-CHARSET", false}, {"99999", false},
               {"UTF-8//TRANSLIT", false}, {"CP1252//IGNORE", false}, {"123456789012345", false}};
  for (const auto &c : cases)
    EXPECT_EQ(LYNIsKnownCodePage(c.requested), c.known) << '"' << c.requested << '"';
}

// The value is cached, so each case resets the cache after setenv. Spaces around the value are
// ignored, and code page 0 always names the process code page.
TEST(ProcessCodePage, TakenFromEnvironment) {
  tEnvGuard env;
  const struct {
    const char *value;
    const char *name;
  } cases[] = {{"1252", "CP1252"}, {"CP1252", "CP1252"}, {"cp1252", "CP1252"}, {"65001", "UTF-8"},
               {"utf-8", "UTF-8"}, {"932", "CP932"},     {" 1252 ", "CP1252"}, {"28591", "ISO-8859-1"}};
  for (const auto &c : cases) {
    setenv("LYN2_CODEPAGE", c.value, 1);
    LYNResetProcessCodePage();
    EXPECT_EQ(LYNProcessCodePageName(), c.name) << '"' << c.value << '"';
    EXPECT_EQ(LYNCodePageName(0), c.name);
  }
}

// With LYN2_CODEPAGE unset, the code page comes from the locale variables; C, POSIX and locales
// that cannot be used all end up as UTF-8.
TEST(ProcessCodePage, LocaleDefaultIsUtf8ForCAndPosix) {
  tEnvGuard env;
  unsetenv("LYN2_CODEPAGE");
  // Unknown code pages and unusable locales leave the C locale, so they resolve the same way.
  for (const char *locale : {"C", "POSIX", "C.UTF-8", "C.utf8", "xx_NOWHERE.utf-8@mod", "xx_NOWHERE.NOCHARSET"}) {
    setenv("LC_ALL", locale, 1);
    LYNResetProcessCodePage();
    EXPECT_EQ(LYNProcessCodePageName(), "UTF-8") << locale;
  }
  setenv("LC_ALL", "C", 1);
  // Invalid values of LYN2_CODEPAGE, including "0" and the empty string, fall back to the locale,
  // which is C here, and so resolve to UTF-8.
  for (const char *value : {"NO-SUCH-CHARSET", "99999", "0", ""}) {
    setenv("LYN2_CODEPAGE", value, 1);
    LYNResetProcessCodePage();
    EXPECT_EQ(LYNProcessCodePageName(), "UTF-8") << '"' << value << '"';
  }
}

TEST(ProcessCodePage, CachedUntilResetAndUsedByCodePageZero) {
  tEnvGuard env;
  setenv("LYN2_CODEPAGE", "1252", 1);
  LYNResetProcessCodePage();
  EXPECT_EQ(LYNNarrowToWide("\x80"), u"\u20AC");
  EXPECT_EQ(LYNWideToNarrow(u"\u20AC"), "\x80");

  // Changing the variable without a reset leaves the cached CP1252 in force, both for the name and
  // for conversions that use the default code page.
  setenv("LYN2_CODEPAGE", "65001", 1);
  EXPECT_EQ(LYNProcessCodePageName(), "CP1252");
  EXPECT_EQ(LYNNarrowToWide("\x80"), u"\u20AC");

  // Only after the reset is UTF-8 taken, where a lone 0x80 is no longer text and becomes the
  // escape unit 0xDC80.
  LYNResetProcessCodePage();
  EXPECT_EQ(LYNProcessCodePageName(), "UTF-8");
  EXPECT_EQ(LYNNarrowToWide("\x80"), u"\xDC80");
  EXPECT_EQ(LYNNarrowToWide("\xE2\x82\xAC"), u"\u20AC");
}

// Each byte of an invalid sequence becomes 0xDC00 plus the byte, for example C0 AF gives DCC0
// DCAF. A lead byte that lacks its trail bytes is escaped alone, and decoding restarts at the next
// byte, so E2 E2 82 AC gives DCE2 followed by U+20AC.
TEST(CodePageUtf8, Decode) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"", u""},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\xC2\x80", u"\u0080"},
      {"\xDF\xBF", u"\u07FF"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xED\x9F\xBF", u"\uD7FF"},
      {"\xEE\x80\x80", u"\uE000"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      // Overlong forms.
      {"\xC0\xAF", u"\xDCC0\xDCAF"},
      {"\xC1\xBF", u"\xDCC1\xDCBF"},
      {"\xE0\x9F\xBF", u"\xDCE0\xDC9F\xDCBF"},
      {"\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},
      // Encoded surrogates and code points above U+10FFFF.
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"\xED\xBF\xBF", u"\xDCED\xDCBF\xDCBF"},
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"\xF5\x80\x80\x80", u"\xDCF5\xDC80\xDC80\xDC80"},
      {"\xFF\xFE", u"\xDCFF\xDCFE"},
      // Stray continuation bytes and truncated sequences, at the end and in the middle.
      {"\x80", u"\xDC80"},
      {"a\xBF" "b", u"a\xDCBF" "b"},
      {"\xE2\x82", u"\xDCE2\xDC82"},
      {"\xE2\x82" "A", u"\xDCE2\xDC82" "A"},
      {"\xF0\x9F\x98", u"\xDCF0\xDC9F\xDC98"},
      {"\xE2\xE2\x82\xAC", u"\xDCE2\u20AC"},
      {"\xC3\xC3\xA9", u"\xDCC3\u00E9"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(LYNNarrowToWide(c.bytes, 65001), c.text) << testing::PrintToString(c.bytes);
}

// Only units from DC80 to DCFF count as escapes and give back their byte. Any other unpaired
// surrogate, the range DC00 to DC7F included, encodes as one '?'.
TEST(CodePageUtf8, Encode) {
  const struct {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"", ""},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {u"\u00E9\u20AC\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      // Escaped bytes come back as themselves.
      {u"\xDC80\xDCFF" "a\xDCC3", "\x80\xFF" "a\xC3"},
      // Other unpaired surrogates have no encoding.
      {u"\xD800", "?"},
      {u"a\xD83D", "a?"},
      {u"\xD83D" "a", "?a"},
      {u"\xDC00\xDC7F\xDD00\xDFFF", "????"},
      {u"\xDE00\xD83D", "??"},
      {u"\xD83D\xD83D\xDE00", "?\xF0\x9F\x98\x80"},
      // A high surrogate followed by a unit of the escape range is a pair, not an escape.
      {u"\xD800\xDC80", "\xF0\x90\x82\x80"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(LYNWideToNarrow(c.text, 65001), c.bytes) << testing::PrintToString(c.text);
}

// Byte 0x81 has no character in CP1252, so it decodes to the escape unit DC81 and encodes back to
// 0x81.
TEST(CodePageCp1252, DecodeAndEncode) {
  EXPECT_EQ(LYNNarrowToWide("a\x80\x81\xE9\xFF", 1252), u"a\u20AC\xDC81\u00E9\u00FF");
  EXPECT_EQ(LYNWideToNarrow(u"a\u20AC\xDC81\u00E9\u00FF", 1252), "a\x80\x81\xE9\xFF");
  // No representation: a single '?' per character, surrogate pairs included.
  EXPECT_EQ(LYNWideToNarrow(u"\u3042\U0001F600\xD800" "b\xDC00", 1252), "???b?");
}

// A valid lead and trail byte pair decodes to one unit, while single bytes decode alone.
TEST(CodePageCp932, DoubleByteCharacters) {
  EXPECT_EQ(LYNNarrowToWide("A\x82\xA0\xB1", 932), u"A\u3042\uFF71");
  EXPECT_EQ(LYNWideToNarrow(u"A\u3042\uFF71", 932), "A\x82\xA0\xB1");
  // A lead byte without a valid trail byte keeps its value; the next byte decodes on its own.
  EXPECT_EQ(LYNNarrowToWide("\x82 ", 932), u"\xDC82 ");
  EXPECT_EQ(LYNNarrowToWide("a\x82", 932), u"a\xDC82");
  EXPECT_EQ(LYNNarrowToWide("\x80\xA0", 932), u"\xDC80\xDCA0");
  // The escape DC82 restores its byte, and U+00E9, which has no CP932 encoding, becomes '?'.
  EXPECT_EQ(LYNWideToNarrow(u"\xDC82 \u00E9", 932), "\x82 ?");
}

// A lead byte at the end of a feed is held until the next feed brings its trail; finish flushes a
// held lead byte as an escape.
TEST(CodePageCp932, CharacterSplitBetweenFeeds) {
  tLYNCodePageDecoder decoder(932);
  std::u16string out;
  decoder.feed("x\x82", 2, out);
  EXPECT_EQ(out, u"x");
  decoder.feed("\xA0\x82", 2, out);
  EXPECT_EQ(out, u"x\u3042");
  decoder.finish(out);
  EXPECT_EQ(out, u"x\u3042\xDC82");

  // After finish the decoder starts a new stream.
  out.clear();
  decoder.feed("\x82", 1, out);
  // An empty feed keeps the held lead byte, so the pair that straddles it still decodes as one
  // character.
  decoder.feed("", 0, out);
  decoder.feed("\xA0", 1, out);
  decoder.finish(out);
  EXPECT_EQ(out, u"\u3042");
}

// For cut = 1 the head gives DC81; for cut = 2 it gives DC81 '0'; for cut = 3 it gives DC81 '0'
// DC81. Encoding the result gives the head back byte for byte.
TEST(CodePageGb18030, CutOffFourByteSequence) {
  tEnvGuard env;
  setenv("LYN2_CODEPAGE", "GB18030", 1);
  LYNResetProcessCodePage();
  const std::string full = "\x81\x30\x81\x30"; // U+0080
  EXPECT_EQ(LYNNarrowToWide(full), u"\u0080");
  for (size_t cut = 1; cut < full.size(); ++cut) {
    // Only the bytes that cannot be text are escaped; the digit in the middle stays a digit.
    const std::string head = full.substr(0, cut);
    const std::u16string text = LYNNarrowToWide(head);
    EXPECT_EQ(text, std::u16string(u"\xDC81" "0\xDC81").substr(0, cut)) << cut;
    EXPECT_EQ(LYNWideToNarrow(text), head) << cut;

    // The streaming decoder gives nothing for an incomplete sequence and holds it, so after the
    // rest arrives the output is the same single character.
    tLYNCodePageDecoder decoder;
    std::u16string out;
    decoder.feed(full.data(), cut, out);
    EXPECT_EQ(out, u"") << cut;
    decoder.feed(full.data() + cut, full.size() - cut, out);
    decoder.finish(out);
    EXPECT_EQ(out, u"\u0080") << cut;
  }
}

// At most cap bytes are written, and only whole characters; the return value is the count written.
// For "a" followed by U+20AC with cap 3, the second character needs 3 bytes on top of 1, so only
// "a" fits. A surrogate pair needs 4 bytes, so cap 3 writes nothing.
TEST(CodePageBounded, NeverSplitsACharacter) {
  const struct {
    unsigned codePage;
    std::u16string text;
    size_t cap;
    std::string expected;
  } cases[] = {
      {65001, u"a\u20AC", 0, ""},
      {65001, u"a\u20AC", 1, "a"},
      {65001, u"a\u20AC", 3, "a"},
      {65001, u"a\u20AC", 4, "a\xE2\x82\xAC"},
      {65001, u"a\u20AC", 10, "a\xE2\x82\xAC"},
      {65001, u"\U0001F600", 3, ""},
      {65001, u"\U0001F600b", 4, "\xF0\x9F\x98\x80"},
      {65001, u"abc", 2, "ab"},
      {65001, u"\xDC80\xD800" "z", 1, "\x80"},
      {65001, u"\xDC80\xD800" "z", 2, "\x80?"},
      {932, u"A\u3042", 2, "A"},
      {932, u"A\u3042", 3, "A\x82\xA0"},
      {932, u"\u3042\u3044", 3, "\x82\xA0"},
      {932, u"ab\u3042", 1, "a"},
      {1252, u"ab\u20AC\u3042", 3, "ab\x80"},
      {1252, u"ab\u20AC\u3042", 4, "ab\x80?"},
      {1252, u"\u20AC\xDC81", 1, "\x80"},
  };
  for (const auto &c : cases) {
    // Exactly cap bytes of storage, so writing past the end is caught by the address sanitizer.
    std::vector<char> buffer(c.cap);
    const size_t written = LYNWideToNarrowBounded(c.text, buffer.data(), c.cap, c.codePage);
    EXPECT_EQ(std::string(buffer.data(), written), c.expected)
        << c.codePage << ' ' << testing::PrintToString(c.text) << " cap " << c.cap;
  }
}

// Every byte round trips in each code page. When a byte of 0x80 or above decodes to a single low
// surrogate, that unit must be exactly 0xDC00 plus the byte.
TEST(CodePageRoundTrip, EverySingleByte) {
  for (unsigned codePage : {65001u, 1252u, 932u, 28591u, 20127u}) {
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      const std::u16string text = LYNNarrowToWide(byte, codePage);
      EXPECT_EQ(LYNWideToNarrow(text, codePage), byte) << codePage << " byte " << b;
      if (b >= 0x80 && text.size() == 1 && text[0] >= 0xDC00 && text[0] <= 0xDFFF) {
        EXPECT_EQ(text[0], 0xDC00 + b) << codePage << " byte " << b;
      }
    }
  }
}

// Input lengths cycle with the round number, from 0 to 63 random bytes and from 0 to 39 mixed
// pieces, so the empty input is covered as well.
TEST(CodePageRoundTrip, RandomBuffers) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 200; ++round) {
    const std::string raw = allBytes(rng, round % 64);
    const std::string mix = utf8Mix(rng, round % 40);
    for (unsigned codePage : {65001u, 1252u, 28591u}) {
      EXPECT_EQ(LYNWideToNarrow(LYNNarrowToWide(raw, codePage), codePage), raw) << codePage;
      EXPECT_EQ(LYNWideToNarrow(LYNNarrowToWide(mix, codePage), codePage), mix) << codePage;
    }
  }
}

// "A\0" forms one UTF-16LE unit, and the odd byte 'B' left over is escaped as DC42. Even an ASCII
// byte is escaped here, because in this code page ASCII bytes are not text on their own.
TEST(CodePageRoundTrip, NonAsciiCompatibleCodePageKeepsEveryByte) {
  // In UTF-16LE any byte, ASCII included, may be left over.
  const std::string odd("A\0B", 3);
  EXPECT_EQ(LYNNarrowToWide(odd, 1200), u"A\xDC42");
  EXPECT_EQ(LYNWideToNarrow(u"A\xDC42", 1200), odd);
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    const std::string raw = allBytes(rng, round);
    EXPECT_EQ(LYNWideToNarrow(LYNNarrowToWide(raw, 1200), 1200), raw);
  }
}

TEST(CodePageStreaming, DecoderMatchesWholeBufferForAnySplit) {
  std::mt19937 rng(99);
  std::string cp932Text = LYNWideToNarrow(u"日本語のテキストと ASCII、ｶﾀｶﾅ", 932);
  for (int round = 0; round < 100; ++round) {
    // The third sample places random bytes between two runs of valid CP932 text, so that invalid
    // bytes sit next to double-byte characters at every kind of cut.
    const std::string samples[] = {allBytes(rng, 40), utf8Mix(rng, 30), cp932Text + allBytes(rng, 8) + cp932Text};
    for (const std::string &bytes : samples) {
      for (unsigned codePage : {65001u, 1252u, 932u, 1200u}) {
        const auto cuts = randomCuts(rng, bytes.size());
        EXPECT_EQ(decodeInChunks(bytes, cuts, codePage), LYNNarrowToWide(bytes, codePage)) << codePage;
      }
    }
  }
}

// Random cuts can fall between the two halves of a surrogate pair, so the encoder has to carry a
// high surrogate over to the next feed.
TEST(CodePageStreaming, EncoderMatchesWholeTextForAnySplit) {
  std::mt19937 rng(5);
  for (int round = 0; round < 100; ++round) {
    const std::u16string text = randomText(rng, 30);
    for (unsigned codePage : {65001u, 1252u, 932u}) {
      const auto cuts = randomCuts(rng, text.size());
      EXPECT_EQ(encodeInChunks(text, cuts, codePage), LYNWideToNarrow(text, codePage)) << codePage;
    }
  }
}

// A high surrogate at the end of a feed is held and joined with the low surrogate that starts the
// next feed.
TEST(CodePageStreaming, EncoderJoinsSurrogatePairAcrossFeeds) {
  tLYNCodePageEncoder encoder(65001);
  std::string out;
  encoder.feed(u"a\xD83D", 2, out);
  EXPECT_EQ(out, "a");
  encoder.feed(u"\xDE00\xD83D", 2, out);
  EXPECT_EQ(out, "a\xF0\x9F\x98\x80");
  encoder.feed(u"b", 1, out); // the kept high surrogate had no partner
  EXPECT_EQ(out, "a\xF0\x9F\x98\x80?b");
  // A high surrogate still held at finish becomes '?'.
  encoder.feed(u"\xD83D", 1, out);
  encoder.finish(out);
  EXPECT_EQ(out, "a\xF0\x9F\x98\x80?b?");
}

TEST(CodePageStreaming, StatefulCodePageKeepsShiftStateAcrossFeeds) {
  tEnvGuard env;
  setenv("LYN2_CODEPAGE", "ISO-2022-JP", 1);
  LYNResetProcessCodePage();
  // The text ends in the shifted state: the encoder must return to ASCII at the end.
  const std::u16string text = u"ab\u3042\u65E5c\u672C\u8A9E";
  const std::string bytes = LYNWideToNarrow(text);
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x1B(B");
  EXPECT_EQ(LYNNarrowToWide(bytes), text);
  // A one-shot conversion in between must not disturb a stream's state.
  std::mt19937 rng(3);
  for (int round = 0; round < 50; ++round) {
    tLYNCodePageDecoder decoder;
    std::u16string wide;
    size_t from = 0;
    for (size_t to : randomCuts(rng, bytes.size())) {
      decoder.feed(bytes.data() + from, to - from, wide);
      // The one-shot conversion uses the same process code page as the decoder, between feeds of a
      // stream that may be in the shifted state.
      EXPECT_EQ(LYNNarrowToWide("x"), u"x");
      from = to;
    }
    decoder.finish(wide);
    EXPECT_EQ(wide, text);
    // Code page 0 is the process code page, which is ISO-2022-JP here, so the chunked encoder must
    // also produce the closing shift.
    EXPECT_EQ(encodeInChunks(text, randomCuts(rng, text.size()), 0), bytes);
  }
}

// An unknown code page number decodes and encodes as UTF-8, escapes included.
TEST(CodePageUnknown, TreatedAsUtf8) {
  EXPECT_FALSE(LYNIsKnownCodePage("12345"));
  EXPECT_EQ(LYNNarrowToWide("\xC3\xA9\xFF", 12345), u"\u00E9\xDCFF");
  EXPECT_EQ(LYNWideToNarrow(u"\u00E9\xDCFF", 12345), "\xC3\xA9\xFF");
}

// ASCII is converted many characters at a time: every length of an ASCII run, and every place of
// another character or an undecodable byte around it, gives what character-by-character work gives.
TEST(CodePageAscii, RunsOfEveryLengthAroundOtherCharacters) {
  const struct {
    unsigned codePage;
    std::string otherBytes;
    std::u16string other;
  } cases[] = {
      {65001, "\xc3\xa9", u"\u00e9"},
      {65001, "\xe2\x82\xac", u"\u20ac"},
      {65001, "\xff", u"\xDCFF"},
      {1252, "\xe9", u"\u00e9"},
      {932, "\x83\x5c", u"\u30bd"},
  };
  // Runs before the other character go from 0 to 40 characters; runs after it have lengths of 0, 1
  // and lengths around 16 and 32, so the other character falls at many offsets around those run
  // lengths.
  for (const auto &c : cases) {
    for (size_t before = 0; before <= 40; ++before) {
      for (size_t after : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}}) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + std::to_string(before) + "+" + std::to_string(after));
        std::string bytes;
        std::u16string text;
        for (size_t i = 0; i < before; ++i) {
          bytes += static_cast<char>('!' + i % 90);
          text += static_cast<char16_t>(u'!' + i % 90);
        }
        bytes += c.otherBytes;
        text += c.other;
        for (size_t i = 0; i < after; ++i) {
          bytes += static_cast<char>('0' + i % 10);
          text += static_cast<char16_t>(u'0' + i % 10);
        }
        EXPECT_EQ(LYNNarrowToWide(bytes, c.codePage), text);
        EXPECT_EQ(LYNWideToNarrow(text, c.codePage), bytes);
      }
    }
  }
}
