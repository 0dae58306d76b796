// Finding a text in a text: the same answers as a plain search, and at most a few comparisons per unit
// of either text for the needles that make a plain search quadratic.
#include <gtest/gtest.h>

#include <string>

#include "engine/text_search.h"

namespace {

TEST(TextSearch, FindsWhatAPlainSearchFinds) {
  const std::u16string longNeedle = u"abcabcabdabcabcabd";
  const std::u16string hay = u"xxabcabcabcabdabcabcabdabcabcabdyy";
  struct Case {
    std::u16string Hay, Needle;
    size_t From;
  } cases[] = {
      {u"abcb", u"b", 0},         {u"abcb", u"b", 2},      {u"abcb", u"b", 4},    {u"abc", u"", 0},
      {u"", u"a", 0},             {u"abc", u"abcd", 0},    {u"abc", u"c", 5},     {hay, longNeedle, 0},
      {hay, longNeedle, 3},       {hay, longNeedle, 15},   {hay, hay, 0},         {hay, u"abcabcab", 1},
      {std::u16string(40, u'a') + u"b", std::u16string(9, u'a') + u"b", 0},
      {std::u16string(40, u'a'), std::u16string(9, u'a') + u"b", 0},
      {u"aabaabaabaabaaab", u"aabaabaaab", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.Needle.begin(), c.Needle.end()) + " from " + std::to_string(c.From));
    const size_t plain = c.From > c.Hay.size() || c.Needle.empty() ? std::u16string::npos : c.Hay.find(c.Needle, c.From);
    EXPECT_EQ(LYNFindText(c.Hay, c.Needle, c.From), plain);
  }
}

TEST(TextSearch, ComparisonsStayLinearForHostileNeedles) {
  struct Case {
    const char *Name;
    std::u16string Hay, Needle;
  } cases[] = {
      {"a run against a run ending otherwise", std::u16string(400000, u'a'), std::u16string(200000, u'a') + u"b"},
      {"a short run ending otherwise", std::u16string(400000, u'a'), std::u16string(7, u'a') + u"b"},
      {"periodic text", [] {
         std::u16string s;
         while (s.size() < 300000) s += u"aab";
         return s;
       }(),
       [] {
         std::u16string s;
         while (s.size() < 3000) s += u"aab";
         return s + u"b";
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    size_t comparisons = 0;
    auto counted = [&comparisons](char16_t a, char16_t b) {
      ++comparisons;
      return a == b;
    };
    EXPECT_EQ(LYNFindText(c.Hay, c.Needle, 0, counted), std::u16string::npos);
    // A short needle is compared at every position, a long one moves through the text once.
    const size_t n = c.Hay.size(), m = c.Needle.size();
    EXPECT_LE(comparisons, m < kLYNShortNeedle ? m * n : 2 * (n + m));
  }
}

}  // namespace
