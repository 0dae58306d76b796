// tLYNMemberIndex: open addressing with linear probing over the entries' own hashes; removal shifts the
// following slots back, so no tombstones build up in tables that change all the time.
#include "engine/member_index.h"

#include <bit>
#include <cstdlib>
#include <new>

#include "engine/custom_object.h"
#include "platform/huge_blocks.h"

namespace {
constexpr size_t kFirstCapacity = 64;
}

tLYNMemberIndex::~tLYNMemberIndex() { FreeSlots(Slots_, Mask_ + 1); }

tLYNMemberIndex::Slot *tLYNMemberIndex::AllocateSlots(size_t capacity) {
  const size_t bytes = capacity * sizeof(Slot);
  void *p = bytes % kLYNHugeBlockBytes == 0 ? LYNMapHugeBlock(bytes) : std::calloc(capacity, sizeof(Slot));
  if (!p) throw std::bad_alloc();
  return static_cast<Slot *>(p);
}

void tLYNMemberIndex::FreeSlots(Slot *slots, size_t capacity) {
  if (!slots) return;
  const size_t bytes = capacity * sizeof(Slot);
  if (bytes % kLYNHugeBlockBytes == 0)
    LYNUnmapHugeBlock(slots, bytes);
  else
    std::free(slots);
}

tLYNMemberEntry *tLYNMemberIndex::Find(const tLYNChar *name, uint32_t hash) {
  if (!Slots_) return nullptr;
  uint64_t steps = 1;
  for (size_t i = Home(hash);; i = (i + 1) & Mask_, ++steps) {
    const Slot &s = Slots_[i];
    if (!s.Entry) break;
    if (s.Hash == hash && LYNSameMemberName(s.Entry->Name.Body(), name)) {
      gLYNMemberSearchSteps += steps;
      return s.Entry;
    }
  }
  gLYNMemberSearchSteps += steps;
  return nullptr;
}

tLYNMemberIndex::Slot &tLYNMemberIndex::SlotOf(const tLYNMemberEntry *e) {
  size_t i = Home(e->Hash);
  while (Slots_[i].Entry != e) i = (i + 1) & Mask_;
  return Slots_[i];
}

void tLYNMemberIndex::Grow() {
  const size_t capacity = Slots_ ? (Mask_ + 1) * 2 : kFirstCapacity;
  Slot *const old = Slots_;
  const size_t oldcapacity = old ? Mask_ + 1 : 0;
  Slots_ = AllocateSlots(capacity);  // every slot free
  Mask_ = capacity - 1;
  Shift_ = 64 - std::countr_zero(capacity);
  for (size_t k = 0; k < oldcapacity; ++k) {
    if (!old[k].Entry) continue;
    size_t i = Home(old[k].Hash);
    while (Slots_[i].Entry) i = (i + 1) & Mask_;
    Slots_[i] = old[k];
  }
  FreeSlots(old, oldcapacity);
}

void tLYNMemberIndex::Insert(tLYNMemberEntry *e) {
  if (!Slots_ || (Count_ + 1) * 2 > Mask_ + 1) Grow();  // at most half full
  size_t i = Home(e->Hash);
  while (Slots_[i].Entry) i = (i + 1) & Mask_;
  Slots_[i] = {e, e->Hash};
  ++Count_;
}

void tLYNMemberIndex::Erase(const tLYNMemberEntry *e) {
  size_t hole = static_cast<size_t>(&SlotOf(e) - Slots_);
  Slots_[hole] = {};
  --Count_;
  // Later slots of the same probe run move back into the hole unless their home lies after it.
  for (size_t j = (hole + 1) & Mask_; Slots_[j].Entry; j = (j + 1) & Mask_) {
    const size_t home = Home(Slots_[j].Hash);
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    Slots_[hole] = Slots_[j];
    Slots_[j] = {};
    hole = j;
  }
}
