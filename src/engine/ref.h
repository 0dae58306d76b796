// tLYNRef<T>: the owning handle of one counted reference. It serves every counted kind that has
// AddRef() and Release(): objects (iLYNDispatch2 and the classes deriving from it), script blocks, code
// generators, the engine. The handle holds exactly one reference while it is not null; copying adds one,
// destroying, clearing or overwriting releases it. Code outside the value and handle types does not call
// AddRef/Release itself, except where an interface demands it.
//
//   tLYNObjectRef array = tLYNObjectRef::Adopt(LYNCreateArrayObject());   // takes over the new reference
//   tLYNObjectRef global = tLYNObjectRef::Adopt(engine->GlobalObject());  // the same for "with one added"
//   tLYNRef<tLYNScriptBlock> keep(block);                                  // shares: adds a reference
//   iLYNDispatch2 *raw = array.Get();                                      // borrows: no reference moves
//   out = array.Detach();                                                  // hands the reference on
//
// Rules that matter when a release can run script code (a finalizer):
// - Overwriting takes the new reference before the old one goes; Clear() empties the handle before
//   releasing, so code that runs meanwhile sees the handle already null.
// - A value (tLYNVariant) owns its references itself; tLYNVariant::Adopt(object, context) makes a value
//   that takes over the caller's reference to `object`.
#pragma once
#include <concepts>
#include <cstddef>
#include <utility>

class iLYNDispatch2;

template <class T>
class tLYNRef {
 public:
  constexpr tLYNRef() noexcept = default;
  constexpr tLYNRef(std::nullptr_t) noexcept {}  // NOLINT: a null handle reads naturally as nullptr
  // Shares the object: the handle adds a reference of its own.
  explicit tLYNRef(T *p) noexcept : P_(p) {
    if (P_) P_->AddRef();
  }
  // Takes over one reference the caller owns (a new object, or an answer "with one added reference").
  [[nodiscard]] static tLYNRef Adopt(T *p) noexcept {
    tLYNRef r;
    r.P_ = p;
    return r;
  }

  tLYNRef(const tLYNRef &o) noexcept : tLYNRef(o.P_) {}
  tLYNRef(tLYNRef &&o) noexcept : P_(std::exchange(o.P_, nullptr)) {}
  template <class U>
    requires std::convertible_to<U *, T *>
  tLYNRef(const tLYNRef<U> &o) noexcept : tLYNRef(static_cast<T *>(o.Get())) {}  // NOLINT: derived to base
  template <class U>
    requires std::convertible_to<U *, T *>
  tLYNRef(tLYNRef<U> &&o) noexcept : P_(o.Detach()) {}  // NOLINT: derived to base
  ~tLYNRef() {
    if (P_) P_->Release();
  }
  // The new reference is taken first; the old one goes when the parameter does, after the store.
  tLYNRef &operator=(tLYNRef o) noexcept {
    std::swap(P_, o.P_);
    return *this;
  }

  // Empties the handle, then releases what it held.
  void Clear() noexcept {
    if (T *p = std::exchange(P_, nullptr)) p->Release();
  }
  // Gives up the reference without releasing it: the caller (or the interface it hands it to) owns it.
  [[nodiscard]] T *Detach() noexcept { return std::exchange(P_, nullptr); }

  T *Get() const noexcept { return P_; }
  T *operator->() const noexcept { return P_; }
  T &operator*() const noexcept { return *P_; }
  explicit operator bool() const noexcept { return P_ != nullptr; }
  friend bool operator==(const tLYNRef &a, const tLYNRef &b) noexcept { return a.P_ == b.P_; }
  friend bool operator==(const tLYNRef &a, const T *b) noexcept { return a.P_ == b; }

 private:
  T *P_ = nullptr;
};

// The handle of an object through the object interface: the common case.
using tLYNObjectRef = tLYNRef<iLYNDispatch2>;
