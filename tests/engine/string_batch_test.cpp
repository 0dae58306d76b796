// Strings made in a batch: their texts, where the texts live, and when the shared text chunks go away.
#include <gmock/gmock-matchers.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/lyn_string.h"
#include "engine/string_batch.h"
#include "engine/variant.h"

namespace {

// Keeps the heap's pages while a test empties it, and checks that the test leaves no chunk behind.
class StringBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    LYNAddStringHeapUser();
    Base = LYNGetStringHeapStats();
  }
  void TearDown() override {
    EXPECT_EQ(LYNGetStringHeapStats().TextChunks, Base.TextChunks);
    EXPECT_EQ(LYNGetStringHeapStats().BodiesInUse, Base.BodiesInUse);
    LYNReleaseStringHeapUser();
  }
  static std::u16string Text(size_t len, char16_t first) {
    std::u16string t(len, u'x');
    if (len) t[0] = first;
    return t;
  }
  size_t Chunks() const { return LYNGetStringHeapStats().TextChunks - Base.TextChunks; }

  tLYNStringHeapStats Base{};
};

TEST_F(StringBatch, TextsAndWhereTheyLive) {
  struct Case {
    size_t len;
    bool inChunk;  // false: inline or a buffer of its own
  } cases[] = {
      {0, false}, {1, false}, {21, false}, {22, true}, {65, true}, {tLYNStringBatch::MaxChunkedUnits, true},
      {tLYNStringBatch::MaxChunkedUnits + 1, false},
  };
  std::vector<tLYNString> made;
  {
    tLYNStringBatch batch;
    for (const Case &c : cases) {
      SCOPED_TRACE(c.len);
      const std::u16string text = Text(c.len, u'A');
      tLYNString s = tLYNString::Adopt(batch.Create(text.data(), text.size()));
      EXPECT_EQ(s.View(), text);
      if (c.len == 0) {
        EXPECT_EQ(s.Body(), nullptr);
        continue;
      }
      EXPECT_EQ(s.Body()->HeapBuffer == nullptr, c.len < 22);
      EXPECT_EQ(s.c_str()[c.len], 0);
      made.push_back(s);
    }
    EXPECT_EQ(Chunks(), 1u);
  }
  // The closed chunk lives while one of its texts does.
  EXPECT_EQ(Chunks(), 1u);
  made.clear();
  EXPECT_EQ(Chunks(), 0u);
}

TEST_F(StringBatch, ChunkGoesWithItsLastText) {
  struct Case {
    const char *what;
    bool releaseBeforeClose;
    bool releaseInReverse;
  } cases[] = {
      {"released after the batch closed", false, false},
      {"released in reverse", false, true},
      {"released while the batch was open", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<tLYNString> lines;
    auto batch = std::make_unique<tLYNStringBatch>();
    // Enough lines to fill several chunks.
    for (int i = 0; i < 40000; ++i) {
      const std::u16string text = u"line number " + std::u16string(40, u'0' + i % 10) + u" end";
      lines.push_back(tLYNString::Adopt(batch->Create(text.data(), text.size())));
    }
    EXPECT_GE(Chunks(), 2u);
    if (c.releaseBeforeClose) lines.clear();
    batch.reset();
    if (c.releaseInReverse)
      while (!lines.empty()) lines.pop_back();
    if (!lines.empty()) {
      EXPECT_GE(Chunks(), 2u);  // held by their texts
    }
    lines.clear();
    EXPECT_EQ(Chunks(), 0u);
  }
}

TEST_F(StringBatch, BodiesGrowOutOfTheChunk) {
  tLYNString kept, grown;
  {
    tLYNStringBatch batch;
    const std::u16string a = Text(30, u'a'), b = Text(30, u'b');
    kept = tLYNString::Adopt(batch.Create(a.data(), a.size()));
    grown = tLYNString::Adopt(batch.Create(b.data(), b.size()));
  }
  grown.Append(u"+more", 5);  // the text moves to a buffer of its own
  EXPECT_EQ(grown.View(), Text(30, u'b') + u"+more");
  EXPECT_EQ(kept.View(), Text(30, u'a'));
  EXPECT_EQ(Chunks(), 1u);
  kept = tLYNString();
  EXPECT_EQ(Chunks(), 0u);  // the grown string no longer holds the chunk
  EXPECT_EQ(grown.View(), Text(30, u'b') + u"+more");
  // Shortening keeps the text where it is.
  tLYNString shortened;
  {
    tLYNStringBatch batch;
    const std::u16string c = Text(40, u'c');
    shortened = tLYNString::Adopt(batch.Create(c.data(), c.size()));
  }
  shortened.Body()->FixLength(25);
  EXPECT_EQ(shortened.View(), Text(25, u'c'));
  EXPECT_EQ(Chunks(), 1u);
}

TEST_F(StringBatch, DestroyingValuesFreesUnsharedStringsAndKeepsShared) {
  std::vector<tLYNString> shared;
  {
    tLYNStringBatch batch;
    std::vector<tLYNVariant> values;
    for (int i = 0; i < 1000; ++i) {
      const std::u16string text = Text(static_cast<size_t>(i % 50), static_cast<char16_t>(u'a' + i % 26));
      tLYNString s = tLYNString::Adopt(batch.Create(text.data(), text.size()));
      if (i % 7 == 0) shared.push_back(s);
      values.emplace_back(std::move(s));
      if (i % 5 == 0) values.emplace_back(int64_t{i});
    }
    auto *raw = static_cast<tLYNVariant *>(::operator new(values.size() * sizeof(tLYNVariant)));
    for (size_t i = 0; i < values.size(); ++i) new (raw + i) tLYNVariant(std::move(values[i]));
    const size_t n = values.size();
    values.clear();
    tLYNVariant::DestroyRange(raw, n);
    ::operator delete(raw);
  }
  size_t bodies = 0;
  for (const tLYNString &s : shared) bodies += s.Body() != nullptr;
  EXPECT_EQ(bodies, 140u);  // every seventh string, except the three empty ones
  EXPECT_EQ(LYNGetStringHeapStats().BodiesInUse - Base.BodiesInUse, bodies);
  for (size_t k = 1; k < shared.size(); ++k) {
    const size_t i = k * 7;
    EXPECT_EQ(shared[k].View(), Text(i % 50, static_cast<char16_t>(u'a' + i % 26)));
  }
  shared.clear();
}

#if defined(__SANITIZE_ADDRESS__)
// Reads a text in a chunk after its string is gone, while a neighbour keeps the chunk alive.
void ReadReleasedText() {
  tLYNStringBatch batch;
  const std::u16string a(40, u'a');
  const std::u16string b(40, u'b');
  tLYNString kept = tLYNString::Adopt(batch.Create(a.data(), a.size()));
  tLYNString gone = tLYNString::Adopt(batch.Create(b.data(), b.size()));
  const volatile tLYNChar *text = gone.c_str();
  gone = tLYNString();
  std::printf("%d\n", static_cast<int>(text[3]));
}

// The sanitizer sees a text in a chunk as it sees a text of its own.
TEST_F(StringBatch, ReadingAReleasedTextIsReported) {
  // A plain substring matcher: the regular-expression library linked for scripts also exports the POSIX
  // regex names, which the framework's pattern matching would otherwise mix with the C library's.
  EXPECT_DEATH(ReadReleasedText(), ::testing::HasSubstr("use-after-poison"));
}
#endif

}  // namespace
