// tLYNMemberIndex: a side index over the chain entries of one member table, made only for objects whose
// chains grow long. The table itself stays as it is (bucket heads, chains in their order, the
// move-to-front rule, the enumeration order); the index only answers in constant time what a walk along a
// chain would find: the entry of a name (the entry before it is the entry's own `Prev`). The owner keeps
// it up to date whenever a chain entry is made or freed and drops it when the table is replaced or emptied.
//
// The index owns its slot array only; the entries belong to the table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/string_body.h"

struct tLYNMemberEntry;

class tLYNMemberIndex {
 public:
  tLYNMemberIndex() = default;
  ~tLYNMemberIndex();
  tLYNMemberIndex(const tLYNMemberIndex &) = delete;
  tLYNMemberIndex &operator=(const tLYNMemberIndex &) = delete;

  // The chain entry holding `name` (whose hash is `hash`); null when no chain entry has the name.
  tLYNMemberEntry *Find(const tLYNChar *name, uint32_t hash);
  // Adds a chain entry that is not indexed yet.
  void Insert(tLYNMemberEntry *e);
  // Forgets an indexed entry (before it is freed).
  void Erase(const tLYNMemberEntry *e);

  size_t Count() const { return Count_; }
  size_t Capacity() const { return Mask_ + 1; }

 private:
  // The entry's hash beside it: a probe passing other names compares hashes in the slot array instead of
  // reading their entries, which lie anywhere in memory.
  struct Slot {
    tLYNMemberEntry *Entry;  // null: free
    uint32_t Hash;
  };
  size_t Home(uint32_t hash) const {
    return static_cast<size_t>((uint64_t{hash} * 0x9E3779B97F4A7C15ull) >> Shift_) & Mask_;
  }
  Slot &SlotOf(const tLYNMemberEntry *e);
  void Grow();
  // Zero-filled slot arrays; large ones sit on huge pages (one page fault per 2 MiB while they fill).
  static Slot *AllocateSlots(size_t capacity);
  static void FreeSlots(Slot *slots, size_t capacity);

  Slot *Slots_ = nullptr;
  size_t Mask_ = static_cast<size_t>(-1);  // capacity - 1; no slots yet
  int Shift_ = 64;
  size_t Count_ = 0;
};

// True when an entry name holds exactly the zero-terminated text `name`.
inline bool LYNSameMemberName(const tLYNVariantString *body, const tLYNChar *name) {
  const tLYNChar *text = body->Text();
  if (text == name) return true;
  const int32_t len = body->Length;
  for (int32_t i = 0; i < len; ++i) {
    const tLYNChar c = name[i];
    if (c != text[i] || c == 0) return false;
  }
  return name[len] == 0;
}

// Chain entries and index slots examined by member searches since the process started: an operation
// count that shows how the cost of lookups grows with the size of objects (tests compare it, not times).
inline uint64_t gLYNMemberSearchSteps = 0;
inline uint64_t LYNMemberSearchSteps() { return gLYNMemberSearchSteps; }
