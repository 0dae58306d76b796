// Sorting of Array items: the mode values, every ordering against a reference sort, stability, and
// comparisons that are inconsistent, fail or throw (the items must stay a permutation of the input).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "builtins/array_class.h"
#include "builtins/array_sort.h"
#include "engine/errors.h"

namespace {

using tItems = std::vector<tLYNVariant>;

// Each test registers as a string heap user for its whole life and draws from a generator with a
// fixed seed, so the random inputs repeat from run to run.
struct ArraySort : ::testing::Test {
  ArraySort() { LYNAddStringHeapUser(); }
  ~ArraySort() override { LYNReleaseStringHeapUser(); }
  std::mt19937 rng{12345};
  // Draws in [0, n) by modulo; n must be positive and fit in 32 bits.
  int64_t Random(int64_t n) { return static_cast<int64_t>(rng() % static_cast<uint32_t>(n)); }
};

// A readable form of every item with its kind, so that equal values of different kinds differ.
std::vector<std::string> Forms(const tItems &items) {
  std::vector<std::string> out;
  // Item order is kept, so comparing two Forms checks order and kind together.
  for (const tLYNVariant &v : items) out.push_back(LYNVariantToReadableString(v).ToUtf8());
  return out;
}

// The items as a sorted multiset of forms (to check for permutations).
std::vector<std::string> Multiset(const tItems &items) {
  // Sorting the texts removes item order; equal Multisets show the items are a permutation of each
  // other, with nothing lost or doubled.
  std::vector<std::string> out = Forms(items);
  std::sort(out.begin(), out.end());
  return out;
}

template <class Less>
tItems Reference(tItems items, Less less) {
  // std::stable_sort gives the expected order with ties in input order, against which stable sorts
  // are compared exactly.
  std::stable_sort(items.begin(), items.end(), less);
  return items;
}

TEST_F(ArraySort, ModeValues) {
  // A "+" or "-" first character picks a normal order, whatever follows it.
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(u"+")), tLYNArraySortMode::NormalAscending);
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(u"-x")), tLYNArraySortMode::NormalDescending);
  // The string "0", the integers 0 and 9 and the real 0.5 pick numeric orders, while "a" and "z"
  // pick the string orders.
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(u"0")), tLYNArraySortMode::NumericAscending);
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(int64_t{0})), tLYNArraySortMode::NumericAscending);
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(int64_t{9})), tLYNArraySortMode::NumericDescending);
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(0.5)), tLYNArraySortMode::NumericAscending);
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(u"a")), tLYNArraySortMode::StringAscending);
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(u"z")), tLYNArraySortMode::StringDescending);
  // 0x17a has the same low 8 bits as "z", so it also selects string descending.
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(u"\x017a")), tLYNArraySortMode::StringDescending);  // low 8 bits
  // Values matching no mode, such as "A", the empty string or the integer 1, fall back to normal
  // ascending.
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(u"A")), tLYNArraySortMode::NormalAscending);
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(u"")), tLYNArraySortMode::NormalAscending);
  EXPECT_EQ(LYNArraySortModeOf(tLYNVariant(int64_t{1})), tLYNArraySortMode::NormalAscending);
  // An octet value gives no mode and raises eLYNVariantError.
  EXPECT_THROW(LYNArraySortModeOf(tLYNVariant(static_cast<const uint8_t *>(nullptr), 0)), eLYNVariantError);
}

TEST_F(ArraySort, OrderingsMatchAReferenceSort) {
  auto less = [](const tLYNVariant &a, const tLYNVariant &b) { return a.LittlerThan(b); };
  auto greater = [](const tLYNVariant &a, const tLYNVariant &b) { return a.GreaterThan(b); };
  // numLess compares two strings by numeric value and anything else as the normal order does;
  // textLess and textGreater compare string forms unit by unit.
  auto numLess = [](const tLYNVariant &a, const tLYNVariant &b) {
    if (a.IsString() && b.IsString()) return a.AsNumber().LittlerThan(b.AsNumber());
    return a.LittlerThan(b);
  };
  auto textLess = [](const tLYNVariant &a, const tLYNVariant &b) { return a.AsString().View() < b.AsString().View(); };
  auto textGreater = [](const tLYNVariant &a, const tLYNVariant &b) { return a.AsString().View() > b.AsString().View(); };

  // The sizes cover empty, one-item and two-item inputs up to several thousand items.
  for (size_t n : {0u, 1u, 2u, 3u, 16u, 17u, 100u, 1000u, 5000u}) {
    tItems ints, reals, strings, mixed, numstrings;
    for (size_t i = 0; i < n; ++i) {
      const int64_t r = Random(200) - 100;
      ints.emplace_back(r);
      // Zero alternates between 0.0 and -0.0, which compare equal.
      reals.emplace_back(r == 0 ? (i % 2 ? 0.0 : -0.0) : r / 4.0);
      strings.emplace_back(tLYNString(u"s") + LYNIntegerToString(Random(300)));
      numstrings.emplace_back(LYNIntegerToString(r / 3));
      // mixed cycles through integer, real and numeric string, so all three kinds meet in one
      // array.
      switch (i % 3) {
        case 0: mixed.emplace_back(r / 2); break;
        case 1: mixed.emplace_back(r / 2.0); break;
        default: mixed.emplace_back(LYNIntegerToString(r / 2)); break;
      }
    }
    for (bool stable : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (stable ? " stable" : " unstable"));
      // exact: equal items are the same value, so even an unstable sort matches the reference.
      auto check = [&](const tItems &input, tLYNArraySortMode mode, auto cmp, bool exact) {
        tItems items = input;
        LYNArraySortItems(items.data(), items.size(), mode, stable);
        const tItems expected = Reference(input, cmp);
        // Otherwise the result is checked as a permutation that is in order under cmp: no item may
        // come before the one ahead of it.
        if (exact || stable) {
          // The mode is printed as a character in failure messages.
          EXPECT_EQ(Forms(items), Forms(expected)) << static_cast<char>(mode);
        } else {
          EXPECT_EQ(Multiset(items), Multiset(input)) << static_cast<char>(mode);
          for (size_t i = 1; i < items.size(); ++i) EXPECT_FALSE(cmp(items[i], items[i - 1])) << i;
        }
      };
      check(ints, tLYNArraySortMode::NormalAscending, less, true);
      check(ints, tLYNArraySortMode::NormalDescending, greater, true);
      check(ints, tLYNArraySortMode::NumericAscending, less, true);
      check(ints, tLYNArraySortMode::StringAscending, textLess, false);
      check(reals, tLYNArraySortMode::NormalAscending, less, false);
      check(reals, tLYNArraySortMode::NumericDescending, greater, false);
      check(strings, tLYNArraySortMode::NormalAscending, less, true);
      check(strings, tLYNArraySortMode::StringDescending, textGreater, true);
      check(numstrings, tLYNArraySortMode::NumericAscending, numLess, false);
      check(numstrings, tLYNArraySortMode::NormalDescending, greater, true);
      // Strings against strings compare as text, against numbers as numbers: no consistent order, but
      // every item stays.
      for (tLYNArraySortMode mode : {tLYNArraySortMode::NormalAscending, tLYNArraySortMode::NormalDescending}) {
        tItems items = mixed;
        LYNArraySortItems(items.data(), items.size(), mode, stable);
        EXPECT_EQ(Multiset(items), Multiset(mixed));
      }
      // The numeric and string orders must still put mixed input in order under their reference
      // comparisons.
      check(mixed, tLYNArraySortMode::NumericAscending, numLess, false);
      check(mixed, tLYNArraySortMode::StringAscending, textLess, false);
      check(mixed, tLYNArraySortMode::StringDescending, textGreater, false);
    }
  }
}

TEST_F(ArraySort, TextOrderWithAnyCodeUnits) {
  // Units 0, narrow and wide ones, texts that are prefixes of others: the packed prefixes of the text
  // keys must never decide differently from a unit-by-unit comparison.
  const tLYNChar alphabet[] = {0, u'a', u'b', 0xFF, 0x100, 0xFFFF};
  // Without wide only the first four units are drawn, all within 8 bits; with it, 0x100 and 0xFFFF
  // join them.
  for (bool wide : {false, true}) {
    tItems items;
    for (int i = 0; i < 3000; ++i) {
      std::u16string text;
      // Lengths of 0 to 10 give empty texts and many texts that are prefixes of others.
      const int64_t len = Random(11);
      for (int64_t k = 0; k < len; ++k) text += alphabet[Random(wide ? 6 : 4)];
      items.emplace_back(tLYNString(std::u16string_view(text)));
    }
    auto less = [](const tLYNVariant &a, const tLYNVariant &b) { return a.AsString().View() < b.AsString().View(); };
    auto greater = [](const tLYNVariant &a, const tLYNVariant &b) { return a.AsString().View() > b.AsString().View(); };
    for (bool stable : {true, false}) {
      tItems up = items, down = items;
      LYNArraySortItems(up.data(), up.size(), tLYNArraySortMode::StringAscending, stable);
      // NormalDescending on all-string input must match descending text order.
      LYNArraySortItems(down.data(), down.size(), tLYNArraySortMode::NormalDescending, stable);
      EXPECT_EQ(Forms(up), Forms(Reference(items, less)));
      EXPECT_EQ(Forms(down), Forms(Reference(items, greater)));
    }
    // With an integer among them, the string forms are made first.
    items.emplace_back(int64_t{12});
    // Reference sorts the already-sorted items again, and stable_sort leaves an ordered range as
    // it is, so the check passes only if the result is in order.
    LYNArraySortItems(items.data(), items.size(), tLYNArraySortMode::StringAscending, true);
    EXPECT_EQ(Forms(items), Forms(Reference(items, less)));
  }
}

TEST_F(ArraySort, FailingComparisonsKeepEveryItem) {
  // Objects cannot become reals: the "+" ordering raises when it meets one, part way through.
  iLYNDispatch2 *obj = LYNCreateArrayObject();
  for (bool stable : {true, false}) {
    tItems items;
    // The conditional yields a double, so every item, with 0 or 0.5 added, is stored as a real.
    for (int i = 0; i < 3000; ++i) items.emplace_back(Random(50) + (i % 2 ? 0.5 : 0));
    // The object goes into the last hundred positions, so the raise comes after much of the
    // sorting is done.
    items[2999 - static_cast<size_t>(Random(100))] = tLYNVariant(obj, obj);
    const std::vector<std::string> before = Multiset(items);
    EXPECT_THROW(LYNArraySortItems(items.data(), items.size(), tLYNArraySortMode::NormalAscending, stable), eLYNVariantError);
    // The exception leaves the same items, in some order.
    EXPECT_EQ(Multiset(items), before);
  }
  tItems octets;
  octets.emplace_back(static_cast<const uint8_t *>(reinterpret_cast<const uint8_t *>("x")), 1);
  // A single item needs no comparison, so the octet value does not raise.
  LYNArraySortItems(octets.data(), octets.size(), tLYNArraySortMode::StringAscending, false);  // nothing to compare
  octets.emplace_back(u"y");
  // With a string beside it the comparison raises, and both items remain.
  EXPECT_THROW(LYNArraySortItems(octets.data(), octets.size(), tLYNArraySortMode::StringAscending, false), eLYNVariantError);
  EXPECT_EQ(octets.size(), 2u);
  obj->Release();
}

TEST_F(ArraySort, NaNsNeverBreakTheSort) {
  const double nan = std::nan("");
  for (bool stable : {true, false}) {
    tItems items;
    for (int i = 0; i < 5000; ++i) {
      // Every fourth item is NaN, which compares false against everything; the others mix integers
      // and reals.
      if (i % 4 == 0)
        items.emplace_back(nan);
      else if (i % 4 == 1)
        items.emplace_back(Random(1000));
      else
        items.emplace_back(Random(1000) + 0.5);
    }
    const std::vector<std::string> before = Multiset(items);
    LYNArraySortItems(items.data(), items.size(), tLYNArraySortMode::NormalAscending, stable);
    // Only the permutation is checked, since NaNs leave no order to test.
    EXPECT_EQ(Multiset(items), before);
    LYNArraySortItems(items.data(), items.size(), tLYNArraySortMode::NumericDescending, stable);
    EXPECT_EQ(Multiset(items), before);
  }
}

// A comparison function: answers at random, in order, or fails or throws after a number of calls.
class ArraySortFunction final : public tLYNDispatch {
 public:
  // Ordered compares the integers, RandomAnswer answers from its own seeded generator, Always
  // answers true, and ThrowAfter and FailAfter give up once Calls passes Limit_.
  enum Kind { Ordered, RandomAnswer, Always, ThrowAfter, FailAfter };
  ArraySortFunction(Kind kind, uint32_t seed, int64_t limit = 0) : Kind_(kind), Rng_(seed), Limit_(limit) {}
  tLYNError FuncCall(uint32_t, const tLYNChar *name, uint32_t *, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override {
    if (name) return ErrorMemberNotFound;
    EXPECT_EQ(numparams, 2);
    LastThis = objthis;
    // Calls is counted before the limit check, so a limit of 0 fails on the very first call.
    ++Calls;
    if (Kind_ == ThrowAfter && Calls > Limit_) RaiseError(tLYNString(u"thrown by the comparison"));
    // A returned error code rather than a throw; the sort turns it into an exception carrying the
    // message checked below.
    if (Kind_ == FailAfter && Calls > Limit_) return ErrorInvalidType;
    bool answer = false;
    switch (Kind_) {
      case RandomAnswer: answer = Rng_() % 2 == 0; break;
      case Always: answer = true; break;
      default: answer = param[0]->AsInteger() < param[1]->AsInteger(); break;
    }
    // The answer goes back as the integer 1 or 0.
    if (result) *result = tLYNVariant(int64_t{answer ? 1 : 0});
    return ResultOk;
  }
  int64_t Calls = 0;
  iLYNDispatch2 *LastThis = nullptr;

 private:
  Kind Kind_;
  std::mt19937 Rng_;
  int64_t Limit_;
};

TEST_F(ArraySort, ComparisonFunctions) {
  // Ordered: stable keeps ties in order; every item's key is item / 10.
  for (bool stable : {true, false}) {
    tItems items;
    for (int i = 0; i < 2000; ++i) items.emplace_back(Random(1000));
    ArraySortFunction fn(ArraySortFunction::Ordered, 1);
    tItems sorted = items;
    // The function and its context are both fn, and the sort passes that context on as objthis.
    LYNArraySortItemsByFunction(sorted.data(), sorted.size(), &fn, &fn, stable);
    EXPECT_EQ(fn.LastThis, &fn);
    // Equal integers are identical values, so even the unstable sort is compared exactly against
    // the stable reference.
    EXPECT_EQ(Forms(sorted), Forms(Reference(items, [](const tLYNVariant &a, const tLYNVariant &b) {
                return a.AsInteger() < b.AsInteger();
              })));
  }
  // Inconsistent answers: any order, but every item stays, for every size.
  for (size_t n : {0u, 1u, 2u, 5u, 17u, 33u, 129u, 1000u, 4000u}) {
    for (bool stable : {true, false}) {
      for (ArraySortFunction::Kind kind : {ArraySortFunction::RandomAnswer, ArraySortFunction::Always}) {
        tItems items;
        // Items 0 to n-1 are distinct, so the sorted values must be exactly 0 to n-1 for the
        // result to be a permutation.
        for (size_t i = 0; i < n; ++i) items.emplace_back(static_cast<int64_t>(i));
        ArraySortFunction fn(kind, static_cast<uint32_t>(n));
        LYNArraySortItemsByFunction(items.data(), items.size(), &fn, nullptr, stable);
        EXPECT_EQ(Multiset(items).size(), n);
        std::vector<int64_t> seen;
        for (const tLYNVariant &v : items) seen.push_back(v.AsInteger());
        std::sort(seen.begin(), seen.end());
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(seen[i], static_cast<int64_t>(i));
      }
    }
  }
  // Throwing or failing part way: the exception passes and no item is lost or doubled.
  for (int64_t limit : {0, 1, 10, 500, 3000}) {
    for (bool stable : {true, false}) {
      tItems items;
      for (int i = 0; i < 1000; ++i) {
        // Every third item is a string, so items of two kinds are being moved when the comparison
        // gives up.
        if (i % 3 == 0)
          items.emplace_back(tLYNString(u"t") + LYNIntegerToString(i));
        else
          items.emplace_back(Random(100));
      }
      const std::vector<std::string> before = Multiset(items);
      ArraySortFunction thrower(ArraySortFunction::ThrowAfter, 2, limit);
      try {
        LYNArraySortItemsByFunction(items.data(), items.size(), &thrower, nullptr, stable);
        ADD_FAILURE() << "no exception";
      } catch (eLYN &e) {
        // The eLYN raised inside the comparison reaches the caller with its message unchanged.
        EXPECT_EQ(e.GetMessage(), u"thrown by the comparison");
      }
      EXPECT_EQ(Multiset(items), before);
      ArraySortFunction failer(ArraySortFunction::FailAfter, 3, limit);
      try {
        LYNArraySortItemsByFunction(items.data(), items.size(), &failer, nullptr, stable);
        ADD_FAILURE() << "no exception";
      } catch (eLYN &e) {
        EXPECT_EQ(e.GetMessage(), u"Not a function or invalid method/property type");
      }
      // The second sort starts from whatever order the first one left, and must keep the same
      // items.
      EXPECT_EQ(Multiset(items), before);
    }
  }
  tItems two{tLYNVariant(int64_t{2}), tLYNVariant(int64_t{1})};
  // Sorting two items with a null function raises eLYNError.
  EXPECT_THROW(LYNArraySortItemsByFunction(two.data(), two.size(), nullptr, nullptr, false), eLYNError);
}

TEST_F(ArraySort, PatternsAndDuplicates) {
  // Shapes that trouble simple quicksorts, through the guarded (mixed kinds) path.
  const size_t n = 20000;
  std::vector<tItems> shapes(5);
  for (size_t i = 0; i < n; ++i) {
    const auto k = static_cast<int64_t>(i);
    // Each shape alternates integers and reals, so its items are of mixed kinds.
    shapes[0].emplace_back(k % 2 ? tLYNVariant(k) : tLYNVariant(k + 0.5));                   // ascending
    shapes[1].emplace_back(k % 2 ? tLYNVariant(-k) : tLYNVariant(-k - 0.5));                 // descending
    shapes[2].emplace_back(k % 2 ? tLYNVariant(int64_t{7}) : tLYNVariant(7.0));              // all equal
    shapes[3].emplace_back(k % 2 ? tLYNVariant(k % 3) : tLYNVariant((k % 3) * 1.0));         // few values
    // The organ pipe rises through reals in the first half, then falls through integers from n/2
    // down to 1.
    shapes[4].emplace_back(i < n / 2 ? tLYNVariant(k * 1.0) : tLYNVariant(static_cast<int64_t>(n) - k));  // organ pipe
  }
  for (const tItems &shape : shapes) {
    for (bool stable : {true, false}) {
      tItems items = shape;
      LYNArraySortItems(items.data(), items.size(), tLYNArraySortMode::NormalAscending, stable);
      // The result must be non-decreasing under LittlerThan and a permutation of the shape.
      for (size_t i = 1; i < items.size(); ++i) ASSERT_FALSE(items[i].LittlerThan(items[i - 1])) << i;
      EXPECT_EQ(Multiset(items), Multiset(shape));
    }
  }
}

}  // namespace
