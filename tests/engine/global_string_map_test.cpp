// The global string map: sharing one body per text, the most-recently-used limit, and life without users.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/global_string_map.h"
#include "engine/name_hash.h"

namespace {

// Builds a new string from UTF-8 on each call, so two calls with equal text give two separate
// bodies.
tLYNString Text(const std::string &s) { return tLYNString::FromUtf8(s); }

// Each test joins the map as a user. If the map already holds entries, another user is active and
// the counts here would be wrong, so SetUp leaves the map again and skips the test.
class GlobalStringMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LYNAddGlobalStringMapUser();
    if (LYNGlobalStringMapCount() != 0) {
      LYNReleaseGlobalStringMapUser();
      GTEST_SKIP() << "another user keeps the map filled";
    }
    // TearDown releases the map only when SetUp actually joined it; a skipped test has already
    // released its user.
    Joined_ = true;
  }
  void TearDown() override {
    if (Joined_) LYNReleaseGlobalStringMapUser();
  }

 private:
  bool Joined_ = false;
};

// The first body mapped for a text becomes the shared one, and later equal texts map to it. An
// empty string maps to a null body and adds no entry.
TEST_F(GlobalStringMapTest, EqualTextsShareTheFirstBody) {
  tLYNString first = Text("alpha");
  tLYNString second = Text("alpha");
  ASSERT_NE(first.Body(), second.Body());
  EXPECT_EQ(LYNMapGlobalStringMap(first).Body(), first.Body());
  EXPECT_EQ(LYNMapGlobalStringMap(second).Body(), first.Body());
  EXPECT_EQ(LYNGlobalStringMapCount(), 1u);
  EXPECT_EQ(LYNMapGlobalStringMap(tLYNString()).Body(), nullptr);
  EXPECT_EQ(LYNGlobalStringMapCount(), 1u);
}

// Holds, for each of 1024 bucket values, the index of the first "k" text seen there; all ones
// marks an unused bucket. The loop stops at the first collision, which must happen within 1025
// tries.
TEST_F(GlobalStringMapTest, TextsInOneBucketStayApart) {
  // Two texts whose hashes agree in the low 10 bits.
  std::vector<std::string> candidates;
  std::vector<uint32_t> buckets(1024, 0xFFFFFFFFu);
  std::string a, b;
  for (int i = 0; a.empty(); ++i) {
    std::string s = "k" + std::to_string(i);
    uint32_t bucket = Text(s).Hash() & 1023;
    if (buckets[bucket] != 0xFFFFFFFFu)
      a = "k" + std::to_string(buckets[bucket]), b = s;
    else
      buckets[bucket] = static_cast<uint32_t>(i);
  }
  tLYNString ta = Text(a), tb = Text(b);
  LYNMapGlobalStringMap(ta);
  LYNMapGlobalStringMap(tb);
  // Two texts that share a bucket are still told apart by their content, and each keeps its own
  // body.
  EXPECT_EQ(LYNMapGlobalStringMap(Text(a)).Body(), ta.Body());
  EXPECT_EQ(LYNMapGlobalStringMap(Text(b)).Body(), tb.Body());
  EXPECT_EQ(LYNGlobalStringMapCount(), 2u);
}

// The count stays at 5000 after new texts arrive, so 5000 is the limit. The hit on t0 makes t0 the
// newest entry, so inserting t5000 evicts t1 in its place.
TEST_F(GlobalStringMapTest, LeastRecentlyUsedEntriesGoBeyondTheLimit) {
  std::vector<tLYNString> kept;
  for (int i = 0; i < 5000; ++i) kept.push_back(LYNMapGlobalStringMap(Text("t" + std::to_string(i))));
  EXPECT_EQ(LYNGlobalStringMapCount(), 5000u);
  EXPECT_EQ(LYNMapGlobalStringMap(Text("t0")).Body(), kept[0].Body());  // a hit: t0 is now the newest
  LYNMapGlobalStringMap(Text("t5000"));
  EXPECT_EQ(LYNGlobalStringMapCount(), 5000u);
  EXPECT_EQ(LYNMapGlobalStringMap(Text("t0")).Body(), kept[0].Body());
  tLYNString fresh = Text("t1");  // t1 was the oldest and is gone
  // t1 was evicted, so a new text maps to its own body and is inserted again. That insertion
  // evicts t2, the oldest entry by then, while t3 keeps its first body.
  EXPECT_EQ(LYNMapGlobalStringMap(fresh).Body(), fresh.Body());
  EXPECT_EQ(LYNMapGlobalStringMap(Text("t3")).Body(), kept[3].Body());
  EXPECT_EQ(LYNGlobalStringMapCount(), 5000u);
}

// While the map has no users it stores nothing: each string maps to its own body and the count
// stays 0.
TEST(GlobalStringMapWithoutUsers, StringsMapToThemselves) {
  if (LYNGlobalStringMapCount() != 0) GTEST_SKIP() << "another user holds the map";
  tLYNString first = Text("beta");
  tLYNString second = Text("beta");
  EXPECT_EQ(LYNMapGlobalStringMap(first).Body(), first.Body());
  EXPECT_EQ(LYNMapGlobalStringMap(second).Body(), second.Body());
  EXPECT_EQ(LYNGlobalStringMapCount(), 0u);
}

}  // namespace
