// tLYNArrayItems, the Array's item vector: growth, insertion, removal, copies, values that live inside
// the vector itself, and the length limit.
#include "builtins/array_items.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Each test runs while a string heap user is held, so the strings it makes are created and
// released while the heap exists.
struct ArrayItems : ::testing::Test {
  ArrayItems() { LYNAddStringHeapUser(); }
  ~ArrayItems() override { LYNReleaseStringHeapUser(); }
  // Joins the items with commas and writes _ for a void item, so one string checks the whole
  // contents.
  static std::string Text(const tLYNArrayItems &items) {
    std::string out;
    for (const tLYNVariant &v : items) out += (out.empty() ? "" : ",") + (v.IsVoid() ? std::string("_") : v.AsString().ToUtf8());
    return out;
  }
};

TEST_F(ArrayItems, GrowsInsertsAndErases) {
  tLYNArrayItems items;
  EXPECT_TRUE(items.empty());
  for (int i = 0; i < 1000; ++i) items.push_back(tLYNVariant(tLYNString(u"s") + LYNIntegerToString(i)));
  EXPECT_EQ(items.size(), 1000u);
  EXPECT_GE(items.capacity(), 1000u);
  EXPECT_EQ(items[999].AsString(), u"s999");
  // erase takes a half-open range: removing 1 up to 999 leaves s0 and s999.
  items.erase(1, 999);
  EXPECT_EQ(Text(items), "s0,s999");
  tLYNVariant values[3] = {tLYNVariant(int64_t{1}), tLYNVariant(u"two"), tLYNVariant(3.5)};
  items.insert_moved(1, values, 3);
  EXPECT_EQ(Text(items), "s0,1,two,3.5,s999");
  EXPECT_TRUE(values[1].IsVoid());  // moved out
  // values[0] was already moved out, so this appends a void item; a count of 0 inserts nothing.
  items.insert_moved(5, values, 1);
  items.insert_moved(0, values, 0);
  EXPECT_EQ(Text(items), "s0,1,two,3.5,s999,_");
  items.resize(8);
  EXPECT_EQ(Text(items), "s0,1,two,3.5,s999,_,_,_");
  items.resize(2);
  EXPECT_EQ(Text(items), "s0,1");
  items.emplace_back(u"e");
  items.emplace_back(int64_t{7});
  EXPECT_EQ(Text(items), "s0,1,e,7");
  EXPECT_EQ(items.back().AsInteger(), 7);
  items.erase(0, 1);
  // An empty range at the end is a no-op.
  items.erase(3, 3);
  EXPECT_EQ(Text(items), "1,e,7");
}

TEST_F(ArrayItems, CopiesMovesAndSelfValues) {
  tLYNArrayItems items;
  items.push_back(tLYNVariant(u"first"));
  // Values that live inside the vector survive its growth.
  for (int i = 0; i < 100; ++i) items.push_back(items[0]);
  // Moves items 0 to 99 to the back. items[99] still held "first" when it was moved, so items[200]
  // reads "first".
  for (int i = 0; i < 100; ++i) items.push_back(std::move(items[static_cast<size_t>(i)]));
  EXPECT_EQ(items.size(), 201u);
  EXPECT_EQ(items[200].AsString(), u"first");
  tLYNArrayItems copy(items);
  EXPECT_EQ(Text(copy), Text(items));
  tLYNArrayItems moved(std::move(copy));
  EXPECT_TRUE(copy.empty());  // NOLINT: moved-from state is specified
  EXPECT_EQ(moved.size(), 201u);
  tLYNArrayItems assigned;
  assigned = moved;
  // Self-assignment must keep the items.
  assigned = assigned;
  EXPECT_EQ(assigned.size(), 201u);
  assigned.clear();
  EXPECT_EQ(assigned.size(), 0u);
  // clear frees the storage as well, and a later reserve below the size does not shrink it.
  EXPECT_EQ(assigned.capacity(), 0u);
  assigned.swap(moved);
  EXPECT_EQ(assigned.size(), 201u);
  EXPECT_TRUE(moved.empty());
  assigned.reserve(10);
  EXPECT_GE(assigned.capacity(), 201u);
}

TEST_F(ArrayItems, LargeBlocks) {
  // Past a megabyte the block grows by remapping (heap blocks in sanitizer builds): values stay put.
  tLYNArrayItems items;
  for (int64_t i = 0; i < 200000; ++i) {
    if (i % 1000 == 0)
      items.emplace_back(tLYNString(u"s") + LYNIntegerToString(i));
    else
      items.emplace_back(i);
  }
  ASSERT_EQ(items.size(), 200000u);
  EXPECT_EQ(items[199000].AsString(), u"s199000");
  EXPECT_EQ(items[199999].AsInteger(), 199999);
  tLYNArrayItems copy(items);
  // After 100000 items are erased and two are inserted at 50000, the original item 199999 sits at
  // 99999 + 2 = 100001.
  items.erase(0, 100000);
  EXPECT_EQ(items[0].AsString(), u"s100000");
  tLYNVariant more[2] = {tLYNVariant(u"x"), tLYNVariant(u"y")};
  items.insert_moved(50000, more, 2);
  EXPECT_EQ(items[50001].AsString(), u"y");
  items.resize(300000);
  EXPECT_TRUE(items[299999].IsVoid());
  EXPECT_EQ(items[100001].AsInteger(), 199999);
  // The swap brings back the untouched 200000-item copy, whose values must survive the large
  // reserve below.
  copy.swap(items);
  EXPECT_EQ(items.size(), 200000u);
  EXPECT_EQ(copy.size(), 300000u);
  items.reserve(1000000);
  EXPECT_EQ(items[1000].AsString(), u"s1000");
  copy.clear();
  EXPECT_EQ(copy.capacity(), 0u);
}

TEST_F(ArrayItems, LengthLimit) {
  tLYNArrayItems items;
  // Oversized requests throw std::length_error and leave the vector unchanged.
  EXPECT_THROW(items.resize(static_cast<size_t>(-1)), std::length_error);
  EXPECT_THROW(items.reserve(tLYNArrayItems::max_size() + 1), std::length_error);
  EXPECT_TRUE(items.empty());
}

}  // namespace
