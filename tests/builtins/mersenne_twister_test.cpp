// The twister core against the reference outputs of the array initialisation, the regeneration
// boundary, and a state taken over mid-sequence (with the bounds a restored state must keep).
#include "builtins/mersenne_twister.h"

#include <gtest/gtest.h>

#include <vector>

#include "builtins/math_class.h"

namespace {

TEST(MersenneTwister, ReferenceOutputsOfTheArrayInitialisation) {
  tLYNMersenneTwister mt;
  const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
  mt.initByArray(key, 4);
  const uint32_t expected[] = {1067595299u, 955945823u,  477289528u,  4107218783u, 4228976476u,
                               3344332714u, 3355579695u, 227628506u,  810200273u,  2591290167u};
  for (uint32_t value : expected) EXPECT_EQ(mt.genrandInt32(), value);
}

TEST(MersenneTwister, SingleWordInitialisation) {
  tLYNMersenneTwister mt;
  mt.initGenrand(5489u);
  EXPECT_EQ(mt.genrandInt32(), 3499211612u);
  EXPECT_EQ(mt.genrandInt32(), 581869302u);
  // Across many regenerations: output number 10000 of this seed is the published check value.
  for (int i = 3; i < 10000; i++) mt.genrandInt32();
  EXPECT_EQ(mt.genrandInt32(), 4123659995u);
}

TEST(MersenneTwister, RestoredStateContinuesTheSequence) {
  tLYNMersenneTwister a;
  const uint32_t key[2] = {42, 0};
  a.initByArray(key, 2);
  for (int i = 0; i < 700; i++) a.genrandInt32();
  tLYNMersenneTwisterData saved;
  ASSERT_TRUE(LYNParseTwisterStateText(LYNTwisterStateText(a.data()), saved));
  saved.left = a.data().left;
  saved.next = a.data().next;
  tLYNMersenneTwister b;
  ASSERT_TRUE(b.setData(saved));
  for (int i = 0; i < 1000; i++) ASSERT_EQ(a.genrandInt32(), b.genrandInt32()) << i;
}

TEST(MersenneTwister, RestoredStateBounds) {
  struct Case {
    int32_t left, next;
    bool ok;
  };
  // (1, 624) is where a generator stands after the last word of a block: the next draw regenerates.
  const Case cases[] = {{1, 0, true},    {1, 623, true},  {1, 624, true},  {624, 1, true},  {2, 623, true},
                        {0, 0, false},   {-1, 0, false},  {625, 0, false}, {624, 2, false}, {3, 623, false},
                        {2, 624, false}, {1, 625, false}, {1, -1, false}};
  for (const Case &c : cases) {
    tLYNMersenneTwisterData data;
    data.left = c.left;
    data.next = c.next;
    tLYNMersenneTwister mt;
    EXPECT_EQ(mt.setData(data), c.ok) << c.left << " " << c.next;
    if (c.ok)
      for (int i = 0; i < 700; i++) mt.genrandInt32();  // stays inside the state (sanitizers watch)
  }
}

TEST(MersenneTwister, StateTextRejections) {
  tLYNMersenneTwisterData data;
  const std::u16string good(624 * 8, u'a');
  EXPECT_TRUE(LYNParseTwisterStateText(tLYNString(good), data));
  EXPECT_EQ(data.state[623], 0xaaaaaaaau);
  std::u16string bad = good;
  bad[100] = u'g';
  const std::u16string texts[] = {good.substr(1), good + u"0", bad, u""};
  for (const std::u16string &text : texts) EXPECT_FALSE(LYNParseTwisterStateText(tLYNString(text), data));
}

TEST(MathQuickRandom, RangeOfTheCRuntimeGenerator) {
  LYNSeedQuickRandom(1);
  EXPECT_EQ(LYNQuickRandom(), 41);  // the well-known first number of this generator for seed 1
  int32_t largest = 0;
  for (int i = 0; i < 100000; i++) {
    const int32_t v = LYNQuickRandom();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    if (v > largest) largest = v;
  }
  EXPECT_GT(largest, 32700);
}

}  // namespace
