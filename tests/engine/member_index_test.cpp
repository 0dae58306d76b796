// Member chains: the walk along short chains and the side index of long ones must leave everything
// observable as a plain chain walk has it (chain order, the move-to-front rule, enumeration order) while
// lookups and insertions stay cheap. A model of the table that only walks chains is the reference; costs
// are compared as operation counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/custom_object.h"
#include "engine/member_index.h"
#include "engine/name_hash.h"
#include "engine/variant.h"

namespace {

// The member table as the object model defines it: a head per bucket and a chain in front of which new
// entries go; a search walks the chain, then looks at the head; an entry found at chain position 3 or
// later moves to the front of its chain. Enumeration takes each bucket's chain, then its head.
class ModelTable {
 public:
  explicit ModelTable(uint32_t size) : Buckets_(size) {}

  bool Find(const std::u16string &name) {
    Bucket &b = BucketOf(name);
    int pos = 0;
    for (auto it = b.Chain.begin(); it != b.Chain.end(); ++it, ++pos) {
      if (*it != name) continue;
      if (pos >= 3) b.Chain.splice(b.Chain.begin(), b.Chain, it);
      return true;
    }
    return b.Head == name;
  }
  void Set(const std::u16string &name) {
    if (Find(name)) return;
    Bucket &b = BucketOf(name);
    if (!b.Head)
      b.Head = name;
    else
      b.Chain.push_front(name);
  }
  void Remove(const std::u16string &name) {
    if (!Find(name)) return;
    Bucket &b = BucketOf(name);
    if (b.Head == name)
      b.Head.reset();
    else
      b.Chain.remove(name);
  }
  size_t Heads() const {
    return static_cast<size_t>(std::count_if(Buckets_.begin(), Buckets_.end(), [](const Bucket &b) { return b.Head; }));
  }
  std::vector<std::u16string> Order() const {
    std::vector<std::u16string> order;
    for (const Bucket &b : Buckets_) {
      order.insert(order.end(), b.Chain.begin(), b.Chain.end());
      if (b.Head) order.push_back(*b.Head);
    }
    return order;
  }

 private:
  struct Bucket {
    std::optional<std::u16string> Head;
    std::list<std::u16string> Chain;
  };
  Bucket &BucketOf(const std::u16string &name) {
    return Buckets_[LYNHashText(name.c_str()) & (Buckets_.size() - 1)];
  }
  std::vector<Bucket> Buckets_;
};

// The member names of an object in enumeration order.
class NameLister final : public tLYNDispatch {
 public:
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  tLYNError FuncCall(uint32_t, const tLYNChar *name, uint32_t *, tLYNVariant *result, int32_t, tLYNVariant **param,
                     iLYNDispatch2 *) override {
    if (name) return ErrorMemberNotFound;
    Names.push_back(std::u16string(param[0]->AsString().View()));
    if (result) *result = tLYNVariant(int64_t{1});
    return ResultOk;
  }
  std::vector<std::u16string> Names;
};

std::vector<std::u16string> Order(tLYNCustomObject *o) {
  NameLister lister;
  tLYNVariantClosure closure{&lister, nullptr};
  o->EnumerateMembers(EnumNoValue, &closure, o);
  return lister.Names;
}

std::u16string Name(size_t i) {
  const std::string s = "m" + std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

TEST(MemberIndex, ChainsBehaveAsTheChainWalkDefines) {
  // 40 names keep the chains of 8 buckets short enough to be walked; 3,000 make them long, so indexed.
  const struct {
    size_t Names;
    bool Indexed;
  } cases[] = {{40, false}, {3000, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Names);
    tLYNCustomObject *o = new tLYNCustomObject(3);
    ModelTable model(o->TableSize());
    std::mt19937 rng(0x4D454D42);
    const tLYNVariant one(int64_t{1});
    for (int round = 0; round < 40000; ++round) {
      const std::u16string name = Name(rng() % c.Names);
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {
          model.Set(name);
          ASSERT_EQ(o->PropertySet(MemberEnsure, name.c_str(), nullptr, &one, o), ResultOk);
          break;
        }
        case 3: {
          model.Remove(name);
          o->RemoveMember(0, name.c_str(), nullptr, o);
          break;
        }
        default: {
          const bool present = model.Find(name);
          tLYNVariant v;
          ASSERT_EQ(o->PropertyGet(0, name.c_str(), nullptr, &v, o), present ? ResultOk : ErrorMemberNotFound)
              << round;
          break;
        }
      }
      if (round % 500 == 499) {
        ASSERT_EQ(Order(o), model.Order()) << "round " << round;
      }
    }
    ASSERT_EQ(o->MemberIndex() != nullptr, c.Indexed);
    if (c.Indexed) {  // every chain entry, no more
      EXPECT_EQ(o->MemberIndex()->Count(), model.Order().size() - model.Heads());
    }
    o->Release();
  }
}

TEST(MemberIndex, FillingAndReadingCostsTheSameForEveryMember) {
  // Entries and index slots examined for filling an object of n members and reading each member once.
  auto steps = [](size_t n) {
    tLYNCustomObject *o = new tLYNCustomObject(3);
    const uint64_t before = LYNMemberSearchSteps();
    const tLYNVariant one(int64_t{1});
    for (size_t i = 0; i < n; ++i) o->PropertySet(MemberEnsure, Name(i).c_str(), nullptr, &one, o);
    tLYNVariant v;
    for (size_t i = 0; i < n; ++i) o->PropertyGet(0, Name(i).c_str(), nullptr, &v, o);
    const uint64_t used = LYNMemberSearchSteps() - before;
    EXPECT_EQ(o->Count(), static_cast<int32_t>(n));
    EXPECT_LE(o->MemberIndex()->Capacity(), 4 * n);  // memory in proportion, too
    o->Release();
    return used;
  };
  const uint64_t small = steps(25000);
  const uint64_t large = steps(100000);
  // A walk along 8 chains would take about n*n/8 steps; the index keeps it to a few per operation.
  EXPECT_LT(large, 100000u * 2 * 8);
  EXPECT_LT(large, small * 5);
}

TEST(MemberIndex, TableReplacedOrEmptied) {
  tLYNCustomObject *o = new tLYNCustomObject(3);
  const tLYNVariant one(int64_t{1});
  for (size_t i = 0; i < 1000; ++i) o->PropertySet(MemberEnsure, Name(i).c_str(), nullptr, &one, o);
  ASSERT_NE(o->MemberIndex(), nullptr);
  // A larger table has short chains again; its index, if any, describes the new chains.
  o->ReserveMembers(1000);
  EXPECT_EQ(o->TableSize(), 2048u);
  tLYNVariant v;
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(o->PropertyGet(0, Name(i).c_str(), nullptr, &v, o), ResultOk);
  EXPECT_EQ(o->PropertyGet(0, u"absent", nullptr, &v, o), ErrorMemberNotFound);
  o->ReserveMembers(10);  // never shrinks
  EXPECT_EQ(o->TableSize(), 2048u);

  tLYNCustomObject *p = new tLYNCustomObject(3);
  for (size_t i = 0; i < 1000; ++i) p->PropertySet(MemberEnsure, Name(i).c_str(), nullptr, &one, p);
  p->ClearAllMembers();
  EXPECT_EQ(p->Count(), 0);
  EXPECT_EQ(p->MemberIndex(), nullptr);
  for (size_t i = 0; i < 1000; i += 7) p->PropertySet(MemberEnsure, Name(i).c_str(), nullptr, &one, p);
  EXPECT_EQ(p->PropertyGet(0, Name(994).c_str(), nullptr, &v, p), ResultOk);
  EXPECT_EQ(p->PropertyGet(0, Name(993).c_str(), nullptr, &v, p), ErrorMemberNotFound);
  o->Release();
  p->Release();
}

}  // namespace
