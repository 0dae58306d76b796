// tLYNSpinLock: the lock of process-wide allocator state whose sections are a few loads and stores (the
// string heap, the member-entry pool). Constant-initialised, with no destructor, so it works during static
// construction and destruction. tLYNSpinGuard holds one for its scope.
#pragma once
#include <atomic>

class tLYNSpinLock {
 public:
  constexpr tLYNSpinLock() = default;
  tLYNSpinLock(const tLYNSpinLock &) = delete;
  tLYNSpinLock &operator=(const tLYNSpinLock &) = delete;

  void Lock() {
    while (Flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void Unlock() { Flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag Flag_ = ATOMIC_FLAG_INIT;
};

class tLYNSpinGuard {
 public:
  explicit tLYNSpinGuard(tLYNSpinLock &lock) : Lock_(lock) { Lock_.Lock(); }
  ~tLYNSpinGuard() { Lock_.Unlock(); }
  tLYNSpinGuard(const tLYNSpinGuard &) = delete;
  tLYNSpinGuard &operator=(const tLYNSpinGuard &) = delete;

 private:
  tLYNSpinLock &Lock_;
};
