// tLYNDeferredRelease: object references taken from values that leave a container (a member table, an
// item vector). They are released only once the container is consistent again, so that code a released
// object's finalizer runs sees the finished change. Lives on the stack of one change.
#pragma once
#include <cstddef>
#include <exception>
#include <vector>

#include "engine/self_closure.h"

class tLYNDeferredRelease {
 public:
  tLYNDeferredRelease() = default;
  tLYNDeferredRelease(const tLYNDeferredRelease &) = delete;
  tLYNDeferredRelease &operator=(const tLYNDeferredRelease &) = delete;
  ~tLYNDeferredRelease() {
    try {
      ReleaseAll();
    } catch (...) {  // only reached when an earlier exception is already on its way
    }
  }

  // Room for `n` values, so that holding them cannot fail halfway.
  void Reserve(size_t n) {
    if (n > kInline) More_.reserve(n - kInline);
  }

  // Adds a reference to the object and context object of an object value (may throw bad_alloc before
  // anything is added, unless room was reserved).
  void Hold(const tLYNVariant &v) {
    if (v.IsObject()) HoldClosure(v.RawClosure());  // the test stays inline: most values hold no object
  }

  // The held values leave a place of `owner`: the self-closure rule takes the owner's references back.
  void LeavingOwner(iLYNDispatch2 *owner) {
    if (!owner) return;
    for (size_t i = 0; i < Count_; ++i)
      if (At(i).ObjThis == owner) owner->AddRef();
  }

  // Releases everything held; a failure is raised after all releases are done.
  void ReleaseAll() {
    if (Next_ < Count_) ReleaseHeld();
  }

 private:
  // Most changes release a few objects: those need no allocation.
  static constexpr size_t kInline = 10;
  const tLYNVariantClosure &At(size_t i) const { return i < kInline ? Inline_[i] : More_[i - kInline]; }

  void HoldClosure(const tLYNVariantClosure &c) {
    if (!c.Object && !c.ObjThis) return;
    if (Count_ < kInline)
      Inline_[Count_] = c;
    else
      More_.push_back(c);
    ++Count_;
    if (c.Object) c.Object->AddRef();
    if (c.ObjThis) c.ObjThis->AddRef();
  }

  void ReleaseHeld() {
    std::exception_ptr failure;
    auto release = [&](iLYNDispatch2 *o) {
      if (!o) return;
      try {
        o->Release();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    };
    while (Next_ < Count_) {
      const tLYNVariantClosure c = At(Next_++);
      release(c.Object);
      release(c.ObjThis);
    }
    Count_ = Next_ = 0;
    More_.clear();
    if (failure) std::rethrow_exception(failure);
  }

  tLYNVariantClosure Inline_[kInline];
  std::vector<tLYNVariantClosure> More_;
  size_t Count_ = 0;
  size_t Next_ = 0;
};
