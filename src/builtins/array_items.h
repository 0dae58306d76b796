// tLYNArrayItems: the item vector of an Array. A growable array of tLYNVariant like std::vector, but
// values are relocated bitwise (a tLYNVariant holds no pointer to itself), so growing never copies
// item by item: small blocks grow with realloc, blocks of a megabyte and more live in their own
// mapping that grows with mremap (pages move, nothing is copied) and asks for transparent huge pages,
// so that filling a large array takes few page faults. The last mapping given up (up to 64 MB) is kept
// for the next one, already backed by memory, as the C library keeps large freed blocks. (Sanitizer
// builds keep every block on the heap, where the sanitizer watches it.)
// Removals take the doomed values out first and destroy them once the vector is consistent again, so
// code run by a release never sees a half-changed vector.
#pragma once
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/variant.h"
#include "platform/address_sanitizer.h"

class tLYNArrayItems {
 public:
  using value_type = tLYNVariant;
  using iterator = tLYNVariant *;
  using const_iterator = const tLYNVariant *;

  tLYNArrayItems() noexcept = default;
  tLYNArrayItems(const tLYNArrayItems &o) {
    reserve(o.Size_);
    for (size_t i = 0; i < o.Size_; ++i) {
      new (Data_ + i) tLYNVariant(o.Data_[i]);
      ++Size_;
    }
  }
  tLYNArrayItems(tLYNArrayItems &&o) noexcept : Data_(o.Data_), Size_(o.Size_), Cap_(o.Cap_), Mapped_(o.Mapped_) {
    o.Data_ = nullptr;
    o.Size_ = o.Cap_ = 0;
    o.Mapped_ = false;
  }
  tLYNArrayItems &operator=(const tLYNArrayItems &o) {
    if (this != &o) {
      tLYNArrayItems copy(o);
      swap(copy);
    }
    return *this;
  }
  tLYNArrayItems &operator=(tLYNArrayItems &&o) noexcept {
    tLYNArrayItems old(std::move(o));
    swap(old);
    return *this;
  }
  ~tLYNArrayItems() {
    tLYNVariant::DestroyRange(Data_, Size_);
    if (Mapped_)
      GiveMapping(Data_, Cap_ * sizeof(tLYNVariant));
    else
      std::free(static_cast<void *>(Data_));
  }

  size_t size() const noexcept { return Size_; }
  bool empty() const noexcept { return Size_ == 0; }
  size_t capacity() const noexcept { return Cap_; }
  static constexpr size_t max_size() noexcept { return static_cast<size_t>(PTRDIFF_MAX) / sizeof(tLYNVariant); }
  tLYNVariant *data() noexcept { return Data_; }
  const tLYNVariant *data() const noexcept { return Data_; }
  tLYNVariant *begin() noexcept { return Data_; }
  tLYNVariant *end() noexcept { return Data_ + Size_; }
  const tLYNVariant *begin() const noexcept { return Data_; }
  const tLYNVariant *end() const noexcept { return Data_ + Size_; }
  tLYNVariant &operator[](size_t i) noexcept { return Data_[i]; }
  const tLYNVariant &operator[](size_t i) const noexcept { return Data_[i]; }
  tLYNVariant &back() noexcept { return Data_[Size_ - 1]; }
  const tLYNVariant &back() const noexcept { return Data_[Size_ - 1]; }

  void reserve(size_t n) {
    if (n > Cap_) Reallocate(n);
  }
  void push_back(const tLYNVariant &v) {
    if (Size_ == Cap_) {
      tLYNVariant copy(v);  // `v` may be an item of this vector
      Grow(Size_ + 1);
      new (Data_ + Size_) tLYNVariant(std::move(copy));
    } else {
      new (Data_ + Size_) tLYNVariant(v);
    }
    ++Size_;
  }
  void push_back(tLYNVariant &&v) {
    if (Size_ == Cap_) {
      tLYNVariant moved(std::move(v));
      Grow(Size_ + 1);
      new (Data_ + Size_) tLYNVariant(std::move(moved));
    } else {
      new (Data_ + Size_) tLYNVariant(std::move(v));
    }
    ++Size_;
  }
  template <class... A>
  void emplace_back(A &&...args) {
    if (Size_ == Cap_) {
      tLYNVariant made(std::forward<A>(args)...);
      Grow(Size_ + 1);
      new (Data_ + Size_) tLYNVariant(std::move(made));
    } else {
      new (Data_ + Size_) tLYNVariant(std::forward<A>(args)...);
    }
    ++Size_;
  }
  // Grows with void items or drops items from the end.
  void resize(size_t n) {
    if (n <= Size_) {
      erase(n, Size_);
      return;
    }
    if (n > Cap_) Grow(n);
    for (size_t i = Size_; i < n; ++i) new (Data_ + i) tLYNVariant();
    Size_ = n;
  }
  // Moves `count` values into the place before index `at` (at <= size()).
  void insert_moved(size_t at, tLYNVariant *values, size_t count) {
    if (count == 0) return;
    if (count > max_size() - Size_) throw std::length_error("Array: too many items");
    if (Size_ + count > Cap_) Grow(Size_ + count);
    std::memmove(static_cast<void *>(Data_ + at + count), static_cast<const void *>(Data_ + at),
                 (Size_ - at) * sizeof(tLYNVariant));
    for (size_t k = 0; k < count; ++k) new (Data_ + at + k) tLYNVariant(std::move(values[k]));
    Size_ += count;
  }
  // Removes items [first, last) (first <= last <= size()).
  void erase(size_t first, size_t last) {
    if (first >= last) return;
    const size_t n = last - first;
    tLYNArrayItems doomed;
    doomed.Reallocate(n);
    std::memcpy(static_cast<void *>(doomed.Data_), static_cast<const void *>(Data_ + first), n * sizeof(tLYNVariant));
    doomed.Size_ = n;
    std::memmove(static_cast<void *>(Data_ + first), static_cast<const void *>(Data_ + last),
                 (Size_ - last) * sizeof(tLYNVariant));
    Size_ -= n;
  }  // the removed values go here
  // Empties the vector and gives its memory back; the values go after the vector is empty.
  void clear() noexcept {
    tLYNArrayItems old(std::move(*this));
  }
  void swap(tLYNArrayItems &o) noexcept {
    std::swap(Data_, o.Data_);
    std::swap(Size_, o.Size_);
    std::swap(Cap_, o.Cap_);
    std::swap(Mapped_, o.Mapped_);
  }

 private:
  void Grow(size_t need) {
    if (need > max_size()) throw std::length_error("Array: too many items");
    size_t cap = Cap_ < 4 ? 4 : (Cap_ > max_size() / 2 ? max_size() : Cap_ * 2);
    Reallocate(cap < need ? need : cap);
  }
  static constexpr size_t kMappedBytes = size_t{1} << 20;

  // A larger capacity (cap > Cap_); the items keep their values.
  void Reallocate(size_t cap) {
    if (cap > max_size()) throw std::length_error("Array: too many items");
    const size_t bytes = cap * sizeof(tLYNVariant);
    if (!LYN_ADDRESS_SANITIZER && bytes >= kMappedBytes) {
      void *p;
      // Whole huge pages: the system aligns such mappings so they can be backed by huge pages, and
      // the rounding leaves room for the next few reservations.
      constexpr size_t kHuge = size_t{2} << 20;
      size_t got = (bytes + kHuge - 1) & ~(kHuge - 1);
      if (Mapped_) {
        p = mremap(static_cast<void *>(Data_), Cap_ * sizeof(tLYNVariant), got, MREMAP_MAYMOVE);
      } else {
        p = TakeMapping(got);
        if (p != MAP_FAILED && Size_) std::memcpy(p, static_cast<const void *>(Data_), Size_ * sizeof(tLYNVariant));
      }
      if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
      madvise(p, got, MADV_HUGEPAGE);  // advice only: a failure changes nothing
#endif
      if (!Mapped_) std::free(static_cast<void *>(Data_));
      Data_ = static_cast<tLYNVariant *>(p);
      Mapped_ = true;
      cap = got / sizeof(tLYNVariant);
    } else {
      void *p = std::realloc(static_cast<void *>(Data_), bytes);
      if (!p) throw std::bad_alloc();
      Data_ = static_cast<tLYNVariant *>(p);
    }
    Cap_ = cap;
  }

  // The kept mapping (one, process-wide).
  struct tKeptMapping {
    std::mutex Lock;
    void *Block = nullptr;
    size_t Bytes = 0;
  };
  static tKeptMapping &Kept() {
    static tKeptMapping *kept = new tKeptMapping();  // lives to the end of the process
    return *kept;
  }
  static constexpr size_t kKeptBytes = size_t{64} << 20;
  // A mapping of at least `bytes` (the kept one when it fits without wasting half), its size in `bytes`.
  static void *TakeMapping(size_t &bytes) {
    {
      tKeptMapping &kept = Kept();
      std::lock_guard<std::mutex> lock(kept.Lock);
      if (kept.Block && kept.Bytes >= bytes && kept.Bytes / 2 < bytes) {
        void *block = kept.Block;
        bytes = kept.Bytes;
        kept.Block = nullptr;
        kept.Bytes = 0;
        return block;
      }
    }
    return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  static void GiveMapping(void *block, size_t bytes) {
    if (bytes <= kKeptBytes) {
      tKeptMapping &kept = Kept();
      std::lock_guard<std::mutex> lock(kept.Lock);
      std::swap(block, kept.Block);
      std::swap(bytes, kept.Bytes);
    }
    if (block) munmap(block, bytes);
  }

  tLYNVariant *Data_ = nullptr;
  size_t Size_ = 0;
  size_t Cap_ = 0;
  bool Mapped_ = false;  // Data_ is a mapping of Cap_ items (always larger than any heap block here)
};
