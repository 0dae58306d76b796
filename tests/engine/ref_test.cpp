// tLYNRef and tLYNVariant::Adopt: who owns which reference, and what code run by a release sees.
#include <gtest/gtest.h>

#include <functional>

#include "engine/custom_object.h"
#include "engine/ref.h"
#include "engine/variant.h"

namespace {

// A counted object that records its count and runs a hook when its last reference goes.
struct Counted {
  int Refs = 1;
  std::function<void()> OnLastRelease;
  void AddRef() { ++Refs; }
  void Release() {
    if (--Refs == 0 && OnLastRelease) OnLastRelease();
  }
};

struct Base {
  int Refs = 1;
  void AddRef() { ++Refs; }
  void Release() { --Refs; }
};
struct Derived : Base {};

TEST(RefTest, EachOperationMovesTheReferencesItSays) {
  Counted o;  // starts with the creator's reference
  {
    tLYNRef<Counted> adopted = tLYNRef<Counted>::Adopt(&o);
    EXPECT_EQ(o.Refs, 1) << "Adopt takes the creator's reference over";
    tLYNRef<Counted> shared(&o);
    EXPECT_EQ(o.Refs, 2) << "a raw pointer is shared";
    tLYNRef<Counted> copy = shared;
    EXPECT_EQ(o.Refs, 3);
    tLYNRef<Counted> moved = std::move(copy);
    EXPECT_EQ(o.Refs, 3);
    EXPECT_FALSE(copy);  // NOLINT: a moved-from handle is null
    Counted *raw = moved.Detach();
    EXPECT_EQ(o.Refs, 3) << "Detach hands the reference on";
    EXPECT_EQ(raw, &o);
    raw->Release();
    shared.Clear();
    EXPECT_EQ(o.Refs, 1);
    EXPECT_FALSE(shared);
    EXPECT_TRUE(adopted == &o);
  }
  EXPECT_EQ(o.Refs, 0);
  EXPECT_EQ(tLYNRef<Counted>::Adopt(nullptr).Get(), nullptr);
}

TEST(RefTest, CodeRunByAReleaseSeesTheHandleAlreadyChanged) {
  Counted first, second;
  tLYNRef<Counted> handle = tLYNRef<Counted>::Adopt(&first);
  Counted *seen = &first;
  first.OnLastRelease = [&] { seen = handle.Get(); };
  // Overwriting: the new object is in place (and referenced) before the old one goes.
  handle = tLYNRef<Counted>(&second);
  EXPECT_EQ(seen, &second);
  EXPECT_EQ(second.Refs, 2);
  // Clearing: the handle is null before the release runs.
  second.Release();
  second.OnLastRelease = [&] { seen = handle.Get(); };
  handle.Clear();
  EXPECT_EQ(seen, nullptr);
  // Assigning a handle to itself keeps the reference.
  Counted third;
  tLYNRef<Counted> self = tLYNRef<Counted>::Adopt(&third);
  self = self;  // NOLINT: the case under test
  EXPECT_EQ(third.Refs, 1);
}

TEST(RefTest, DerivedHandlesConvertToBaseHandles) {
  Derived d;
  {
    tLYNRef<Derived> derived = tLYNRef<Derived>::Adopt(&d);
    tLYNRef<Base> copied = derived;
    EXPECT_EQ(d.Refs, 2);
    tLYNRef<Base> moved = std::move(derived);
    EXPECT_EQ(d.Refs, 2);
  }
  EXPECT_EQ(d.Refs, 0);
}

TEST(VariantAdoptTest, TakesOverTheObjectAndReferencesTheContext) {
  auto *object = new tLYNCustomObject();
  auto *context = new tLYNCustomObject();
  {
    const tLYNVariant value = tLYNVariant::Adopt(object, context);
    EXPECT_EQ(object->RefCount(), 1u);
    EXPECT_EQ(context->RefCount(), 2u);
    EXPECT_EQ(value.RawObject(), object);
    EXPECT_EQ(value.RawClosure().ObjThis, context);
    object->AddRef();  // kept to look at after the value goes
  }
  EXPECT_EQ(object->RefCount(), 1u);
  EXPECT_EQ(context->RefCount(), 1u);
  {
    // A new object that is its own context: one reference adopted, one added.
    const tLYNVariant self = tLYNVariant::Adopt(object, object);
    EXPECT_EQ(object->RefCount(), 2u);
    object->AddRef();
  }
  EXPECT_EQ(object->RefCount(), 1u);
  const tLYNVariant none = tLYNVariant::Adopt(nullptr, nullptr);
  EXPECT_TRUE(none.IsObject());
  EXPECT_EQ(none.RawObject(), nullptr);
  object->Release();
  context->Release();
}

}  // namespace
