// tLYNDeferredRelease: every held reference is released once, after the change, whether the holder keeps
// them in its fixed room or beyond it; a release that throws does not stop the others, and its exception is
// raised once all are done.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/deferred_release.h"

namespace {

// An object that counts its releases in a cell outside itself and may throw from its release.
class tCounted final : public tLYNDispatch {
 public:
  explicit tCounted(int *releases = nullptr) : Releases_(releases) {}
  uint32_t Release() override {
    if (Releases_) ++*Releases_;
    const bool fail = Throws;  // read first: the release may destroy the object
    const uint32_t left = tLYNDispatch::Release();
    if (fail) throw std::runtime_error("release failed");
    return left;
  }
  bool Throws = false;

 private:
  int *Releases_;
};

TEST(DeferredRelease, ReleasesEveryHeldReferenceOnceAfterTheChange) {
  struct Case {
    int objects;
    int throwing;  // index of the object whose release throws; -1 for none
  };
  const Case cases[] = {{0, -1}, {1, -1}, {10, -1}, {11, -1}, {25, -1}, {3, 0}, {12, 11}, {25, 4}};
  for (const Case &c : cases) {
    std::vector<int> releases(static_cast<size_t>(c.objects));
    std::vector<tLYNVariant> values;
    for (int &count : releases) values.push_back(tLYNVariant::Adopt(new tCounted(&count), nullptr));
    {
      tLYNDeferredRelease hold;
      for (const tLYNVariant &v : values) hold.Hold(v);
      hold.Hold(tLYNVariant(int64_t{5}));  // no object: nothing to hold
      tCounted *failing =
          c.throwing >= 0 ? static_cast<tCounted *>(values[static_cast<size_t>(c.throwing)].RawObject()) : nullptr;
      values.clear();  // the container lets go; the holder keeps each object alive
      if (failing) failing->Throws = true;
      for (int count : releases) EXPECT_EQ(count, 1) << c.objects;
      if (c.throwing >= 0)
        EXPECT_THROW(hold.ReleaseAll(), std::runtime_error) << c.objects;
      else
        hold.ReleaseAll();
    }
    // The holder's release was the last one of each object (the sanitizer build reports any leak).
    for (int count : releases) EXPECT_EQ(count, 2) << c.objects;
  }
}

// A value that leaves a place of its owner gives the owner back the reference the self-closure rule took
// when it was stored, so the owner's count is balanced once the change is done.
TEST(DeferredRelease, GivesAnOwnerItsSelfClosureReferencesBack) {
  tCounted *owner = new tCounted();  // the test's reference
  tCounted *other = new tCounted();
  tLYNVariant stored(other, owner);  // a method of `other` bound to `owner`, stored in a place of `owner`
  tLYNVariant plain(other, nullptr);
  LYNSelfClosureStored(owner, stored);
  LYNSelfClosureStored(owner, plain);
  ASSERT_EQ(owner->RefCount(), 1u);
  {
    tLYNDeferredRelease hold;
    hold.Hold(stored);
    hold.Hold(plain);
    hold.LeavingOwner(owner);
    hold.LeavingOwner(nullptr);  // no owner: nothing changes
    stored.Clear();
    plain.Clear();
    EXPECT_EQ(owner->RefCount(), 2u);  // still held until the change is done
  }
  EXPECT_EQ(owner->RefCount(), 1u);
  EXPECT_EQ(other->RefCount(), 1u);
  owner->Release();
  other->Release();
}

}  // namespace
