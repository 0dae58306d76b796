// The register stack (chunks, reverse-order return, frames of their own, compaction) and the object
// proxy behind register -2.
#include "vm/register_stack.h"

#include <gtest/gtest.h>

#include "engine/custom_object.h"
#include "vm/object_proxy.h"

namespace {

// Counts its destruction; optionally takes a register frame while being destroyed.
class Tracked : public tLYNDispatch {
 public:
  Tracked(int &destroyed, bool takeframe) : Destroyed_(destroyed), TakeFrame_(takeframe) {}
  ~Tracked() override {
    ++Destroyed_;
    if (TakeFrame_) {
      const size_t own = LYNGetRegisterStackStats().OwnFrames;
      tLYNRegisterFrame frame(4);
      FrameWasOwn = LYNGetRegisterStackStats().OwnFrames == own + 1;
    }
  }
  static inline bool FrameWasOwn = false;

 private:
  int &Destroyed_;
  bool TakeFrame_;
};

struct RegisterStackTest : ::testing::Test {
  RegisterStackTest() { LYNAddRegisterStackUser(); }
  ~RegisterStackTest() override { LYNReleaseRegisterStackUser(); }
};

TEST_F(RegisterStackTest, FramesComeFromChunksInOrder) {
  tLYNVariant *a = LYNTakeRegisterFrame(600);
  tLYNVariant *b = LYNTakeRegisterFrame(400);
  EXPECT_EQ(b, a + 600);                       // fits the rest of the first chunk
  tLYNVariant *c = LYNTakeRegisterFrame(100);  // does not fit: the next chunk
  tLYNRegisterStackStats s = LYNGetRegisterStackStats();
  EXPECT_EQ(s.Chunks, 2u);
  EXPECT_EQ(s.CurrentChunk, 1u);
  EXPECT_EQ(s.UsedInCurrent, 100u);

  LYNReturnRegisterFrame(c, 100);
  s = LYNGetRegisterStackStats();
  EXPECT_EQ(s.CurrentChunk, 0u);  // the emptied chunk hands over to the previous one
  EXPECT_EQ(s.UsedInCurrent, 1000u);
  EXPECT_EQ(s.Chunks, 2u);  // and is kept for reuse
  LYNReturnRegisterFrame(b, 400);
  LYNReturnRegisterFrame(a, 600);
  EXPECT_EQ(LYNGetRegisterStackStats().UsedInCurrent, 0u);
}

TEST_F(RegisterStackTest, LargeFramesAreAllocatedOnTheirOwn) {
  tLYNVariant *small = LYNTakeRegisterFrame(10);
  {
    tLYNRegisterFrame big(LYNRegisterChunkSlots);
    big.Slots()[LYNRegisterChunkSlots - 1] = tLYNVariant(int64_t{1});
    tLYNRegisterStackStats s = LYNGetRegisterStackStats();
    EXPECT_EQ(s.OwnFrames, 1u);
    EXPECT_EQ(s.UsedInCurrent, 10u);
  }
  EXPECT_EQ(LYNGetRegisterStackStats().OwnFrames, 0u);
  EXPECT_EQ(LYNTakeRegisterFrame(5), small + 10);
  LYNReturnRegisterFrame(small + 10, 5);
  LYNReturnRegisterFrame(small, 10);
}

TEST_F(RegisterStackTest, ReturnedSlotsKeepValuesUntilCompaction) {
  int destroyed = 0;
  {
    tLYNRegisterFrame used(2);  // stays in use: compaction must not touch it
    auto *kept = new Tracked(destroyed, false);
    used.Slots()[1] = tLYNVariant(kept, nullptr);
    kept->Release();
    {
      tLYNRegisterFrame frame(3);
      auto *stale = new Tracked(destroyed, true);
      frame.Slots()[2] = tLYNVariant(stale, nullptr);
      stale->Release();
      tLYNRegisterFrame next(LYNRegisterChunkSlots - 4);  // does not fit: a second chunk
    }
    EXPECT_EQ(destroyed, 0);  // returned, not cleared
    EXPECT_EQ(LYNGetRegisterStackStats().Chunks, 2u);

    Tracked::FrameWasOwn = false;
    LYNCompactRegisterStack();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(Tracked::FrameWasOwn);  // frames taken while compacting do not touch the chunks
    tLYNRegisterStackStats s = LYNGetRegisterStackStats();
    EXPECT_EQ(s.Chunks, 1u);
    EXPECT_EQ(s.UsedInCurrent, 2u);
    EXPECT_EQ(s.OwnFrames, 0u);
  }
  LYNCompactRegisterStack();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(LYNGetRegisterStackStats().Chunks, 0u);
}

TEST(RegisterStackUsers, TheLastUserDestroysTheStack) {
  LYNAddRegisterStackUser();
  LYNAddRegisterStackUser();
  LYNReleaseRegisterStackUser();
  EXPECT_TRUE(LYNGetRegisterStackStats().Exists);
  int destroyed = 0;
  {
    tLYNRegisterFrame frame(1);
    auto *o = new Tracked(destroyed, false);
    frame.Slots()[0] = tLYNVariant(o, nullptr);
    o->Release();
  }
  LYNReleaseRegisterStackUser();
  EXPECT_FALSE(LYNGetRegisterStackStats().Exists);
  EXPECT_EQ(destroyed, 1);
}

// ---------------------------------------------------------------------------------------------------------------

// An object that knows some members and records the context of every call.
class Recorder : public tLYNCustomObject {
 public:
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *name, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *self) override {
    ++Asked;
    LastThis = self;
    return tLYNCustomObject::PropertyGet(flag, name, hint, result, self);
  }
  int Asked = 0;
  iLYNDispatch2 *LastThis = nullptr;
};

TEST(ObjectProxy, FirstObjectThenSecond) {
  auto *first = new Recorder();
  auto *second = new Recorder();
  tLYNVariant one(int64_t{1}), two(int64_t{2});
  first->PropertySet(MemberEnsure, u"a", nullptr, &one, first);
  second->PropertySet(MemberEnsure, u"a", nullptr, &two, second);
  second->PropertySet(MemberEnsure, u"b", nullptr, &two, second);
  iLYNDispatch2 *context = LYNCreateCustomObject();
  tLYNObjectProxy proxy(first, second);
  tLYNVariant v;

  EXPECT_EQ(proxy.PropertyGet(0, u"a", nullptr, &v, context), ResultOk);
  EXPECT_EQ(v.AsInteger(), 1);
  EXPECT_EQ(second->Asked, 0);
  EXPECT_EQ(proxy.PropertyGet(0, u"b", nullptr, &v, nullptr), ResultOk);  // no context: each object itself
  EXPECT_EQ(v.AsInteger(), 2);
  EXPECT_EQ(first->LastThis, first);
  EXPECT_EQ(second->LastThis, second);
  EXPECT_EQ(proxy.PropertyGet(0, u"c", nullptr, &v, context), ErrorMemberNotFound);
  EXPECT_EQ(second->LastThis, context);
  // By index and stores go the same way; unknown names end on the second object.
  tLYNVariant three(int64_t{3});
  EXPECT_EQ(proxy.PropertySetByIndex(MemberEnsure, 7, &three, context), ResultOk);
  EXPECT_EQ(first->PropertyGet(0, u"7", nullptr, &v, first), ResultOk);
  EXPECT_EQ(proxy.PropertySet(0, u"b", nullptr, &three, context), ResultOk);
  EXPECT_EQ(second->PropertyGet(0, u"b", nullptr, &v, second), ResultOk);
  EXPECT_EQ(v.AsInteger(), 3);

  // The same object twice is asked once.
  tLYNObjectProxy self(first, first);
  const int asked = first->Asked;
  EXPECT_EQ(self.PropertyGet(0, u"zz", nullptr, &v, nullptr), ErrorMemberNotFound);
  EXPECT_EQ(first->Asked, asked + 1);

  EXPECT_EQ(proxy.AddRef(), 1u);
  EXPECT_EQ(proxy.Release(), 1u);
  EXPECT_EQ(proxy.EnumerateMembers(0, nullptr, nullptr), ErrorNotImplemented);
  EXPECT_EQ(proxy.ClassInfo(ClassInfoAddClassName, 0, &v), ErrorNotImplemented);
  context->Release();
  first->Release();
  second->Release();
}

}  // namespace
