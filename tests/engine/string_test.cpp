// Strings: the heap of bodies, inline and heap buffers, copy on write and the text utilities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/lyn_string.h"

namespace {

TEST(StringBody, EmptyTextsHaveNoBody) {
  EXPECT_EQ(LYNCreateStringBody(u"", 0), nullptr);
  EXPECT_EQ(LYNCreateStringBody(nullptr), nullptr);
  EXPECT_EQ(LYNCreateConcatBody(u"", 0, nullptr, 0), nullptr);
  tLYNString s(u"");
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.c_str()[0], 0);
  EXPECT_EQ(tLYNString().Hash(), 0u);
}

TEST(StringBody, InlineUpTo21UnitsThenHeap) {
  tLYNString s21(std::u16string(21, u'a'));
  tLYNString s22(std::u16string(22, u'a'));
  tLYNString s30(std::u16string(30, u'b'));
  EXPECT_EQ(s21.Body()->HeapBuffer, nullptr);
  EXPECT_NE(s22.Body()->HeapBuffer, nullptr);
  EXPECT_NE(s30.Body()->HeapBuffer, nullptr);
  EXPECT_EQ(s30.Length(), 30u);
  EXPECT_EQ(s30.c_str()[30], 0);
  // Appending moves an inline text to a heap buffer.
  tLYNString t(u"0123456789");
  t += u"0123456789";
  EXPECT_EQ(t.Body()->HeapBuffer, nullptr);
  t += u"0123456789";
  EXPECT_NE(t.Body()->HeapBuffer, nullptr);
  EXPECT_EQ(t.ToUtf8(), "012345678901234567890123456789");
}

TEST(StringBody, CopyOnWriteKeepsOtherHolders) {
  tLYNString a(u"left");
  tLYNString b = a;
  EXPECT_EQ(a.Body(), b.Body());
  a += u" side";
  EXPECT_NE(a.Body(), b.Body());
  EXPECT_EQ(a.ToUtf8(), "left side");
  EXPECT_EQ(b.ToUtf8(), "left");
  tLYNString c(u"xy");
  c.Append(c.c_str(), c.Length());  // appending its own text
  EXPECT_EQ(c.ToUtf8(), "xyxy");
}

TEST(StringBody, FixingLengthOfSharedBodyFails) {
  tLYNString a(u"text");
  tLYNString b = a;
  try {
    a.Body()->FixLength(2);
    FAIL() << "no error";
  } catch (eLYNVariantError &e) {
    EXPECT_EQ(e.GetMessage().ToUtf8(), "Cannot free the string memory block");
  }
  tLYNString c(u"private");
  c.Body()->FixLength(3);
  EXPECT_EQ(c.ToUtf8(), "pri");
}

TEST(StringHeap, PagesAreReusedAndCompacted) {
  LYNAddStringHeapUser();  // keeps the pages while this test empties the heap
  tLYNString keep(u"k");
  tLYNStringHeapStats base = LYNGetStringHeapStats();
  {
    // Earlier tests in the same process may leave free bodies behind: use them all up, then two pages more.
    const int count = int(base.FreeBodies) + 2 * 4096;
    std::vector<tLYNString> many;
    for (int i = 0; i < count; ++i) many.push_back(tLYNString::FromInteger(i));
    tLYNStringHeapStats full = LYNGetStringHeapStats();
    EXPECT_GE(full.Pages, base.Pages + 2);
    EXPECT_EQ(full.BodiesInUse, base.BodiesInUse + count);
    EXPECT_EQ(full.Pages * 4096, full.BodiesInUse + full.FreeBodies);
  }
  tLYNStringHeapStats after = LYNGetStringHeapStats();
  EXPECT_EQ(after.BodiesInUse, base.BodiesInUse);
  LYNCompactStringHeap();
  tLYNStringHeapStats compacted = LYNGetStringHeapStats();
  EXPECT_LT(compacted.Pages, after.Pages);
  EXPECT_GE(compacted.Pages, 1u);  // the page holding `keep` stays
  EXPECT_EQ(compacted.Pages * 4096, compacted.BodiesInUse + compacted.FreeBodies);
  EXPECT_EQ(keep.ToUtf8(), "k");
  // A compaction that releases nothing still orders the free stack: lowest addresses are handed out first.
  LYNCompactStringHeap();
  tLYNString a(u"a"), b(u"b");
  EXPECT_LT(a.Body(), b.Body());
  // Released pages come back clean when the heap grows again, and can be released once more. (Pages
  // kept by bodies of earlier tests may have room left: it is used up first, so that the heap grows.)
  for (int round = 0; round < 2; ++round) {
    {
      const int count = int(LYNGetStringHeapStats().FreeBodies) + 2 * 4096;
      std::vector<tLYNString> many;
      for (int i = 0; i < count; ++i) many.push_back(tLYNString::FromInteger(i));
      tLYNStringHeapStats full = LYNGetStringHeapStats();
      EXPECT_EQ(full.Pages * 4096, full.BodiesInUse + full.FreeBodies);
      EXPECT_EQ(many[4097].ToUtf8(), "4097");
    }
    tLYNStringHeapStats before = LYNGetStringHeapStats();
    LYNCompactStringHeap();
    EXPECT_LT(LYNGetStringHeapStats().Pages, before.Pages) << round;
  }
  EXPECT_EQ(keep.ToUtf8(), "k");
  LYNReleaseStringHeapUser();
}

TEST(StringUtilities, ReplaceTable) {
  struct Case {
    const char16_t *text, *find, *repl;
    bool all;
    const char *result;
  } cases[] = {
      {u"a%1b%1", u"%1", u"X", false, "aXb%1"},
      {u"a%1b%1", u"%1", u"X", true, "aXbX"},
      {u"%1", u"%1", u"<%1>", true, "<%1>"},  // inserted text is not searched again
      {u"aaa", u"aa", u"b", true, "ba"},
      {u"abc", u"", u"x", true, "abc"},
      {u"abc", u"zz", u"x", true, "abc"},
      {u"abc", u"abc", u"", true, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(tLYNString(c.text).Replace(c.find, c.repl, c.all).ToUtf8(), c.result) << c.result;
}

TEST(StringUtilities, CasingAndEscape) {
  EXPECT_EQ(tLYNString(u"aZ\u00e9-q").ToUpperAscii().ToUtf8(), "AZ\u00e9-Q");
  EXPECT_EQ(tLYNString(u"aZ\u00c9-Q").ToLowerAscii().ToUtf8(), "az\u00c9-q");
  struct Case {
    const char16_t *text;
    const char *escaped;
  } cases[] = {
      {u"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
      {u"\"'\\", "\\\"\\'\\\\"},
      {u"\x01" u"ab" u"g", "\\x01\\x61\\x62g"},  // hex digits after a hex escape are escaped too
      {u"\x1f" u"Z", "\\x1fZ"},
      {u"plain \u3042", "plain \u3042"},
  };
  for (const Case &c : cases) EXPECT_EQ(tLYNString(c.text).Escape().ToUtf8(), c.escaped) << c.escaped;
}

TEST(StringUtilities, IntegerTextAndUtf8) {
  EXPECT_EQ(tLYNString::FromInteger(INT64_MIN).ToUtf8(), "-9223372036854775808");
  EXPECT_EQ(tLYNString::FromInteger(0).ToUtf8(), "0");
  // Every digit count, at both of its ends, with either sign.
  for (int64_t p = 1, digits = 1; digits <= 19; ++digits, p = digits <= 19 ? p * 10 : p) {
    for (int64_t v : {p, digits < 19 ? p * 10 - 1 : INT64_MAX, p + 7}) {
      EXPECT_EQ(tLYNString::FromInteger(v).ToUtf8(), std::to_string(v));
      EXPECT_EQ(tLYNString::FromInteger(-v).ToUtf8(), std::to_string(-v));
    }
  }
  for (int64_t v : {int64_t{UINT32_MAX}, int64_t{UINT32_MAX} + 1, -int64_t{UINT32_MAX} - 1})
    EXPECT_EQ(tLYNString::FromInteger(v).ToUtf8(), std::to_string(v));
  EXPECT_EQ(tLYNString::FromUtf8("\xF0\x9F\x98\x80").Length(), 2u);  // a surrogate pair
  EXPECT_EQ(tLYNString::FromUtf8("\xF0\x9F\x98\x80").ToUtf8(), "\xF0\x9F\x98\x80");
  EXPECT_TRUE(tLYNString(u"abc") == u"abc");
  EXPECT_FALSE(tLYNString(u"abc") == tLYNString(u"abd"));
}

}  // namespace
