// The chain-entry pool: blocks carved into entries, a free list threaded through the free entries, one
// spin lock as the string heap has (member tables may be used from more than one thread).
#include "engine/member_entry_pool.h"

#include <cstdlib>
#include <new>

#include "engine/spin_lock.h"
#include "platform/address_sanitizer.h"

namespace {

union Slot {
  Slot *NextFree;
  alignas(tLYNMemberEntry) unsigned char Storage[sizeof(tLYNMemberEntry)];
};

// About 64 KB per block: few blocks for large tables, little held for small programs.
constexpr size_t kBlockSlots = (64 * 1024 - sizeof(void *)) / sizeof(Slot);
struct Block {
  Block *Next;
  Slot Slots[kBlockSlots];
};

// Plain state with no destructor: entries may be freed during static destruction.
struct PoolState {
  Block *Blocks;      // newest first
  Slot *Free;         // free slots of the blocks
  size_t Fresh;       // slots of the newest block never handed out (they follow the used ones)
  size_t InUse;
};
constinit PoolState g_pool{};
constinit tLYNSpinLock g_lock;

void *TakeSlot() {
  tLYNSpinGuard lock(g_lock);
  if (Slot *s = g_pool.Free) {
    g_pool.Free = s->NextFree;
    ++g_pool.InUse;
    return s;
  }
  if (g_pool.Fresh == 0) {
    auto *b = static_cast<Block *>(std::malloc(sizeof(Block)));
    if (!b) return nullptr;
    b->Next = g_pool.Blocks;
    g_pool.Blocks = b;
    g_pool.Fresh = kBlockSlots;
  }
  ++g_pool.InUse;
  return &g_pool.Blocks->Slots[kBlockSlots - g_pool.Fresh--];
}

void GiveSlot(void *p) {
  Block *spare = nullptr;
  {
    tLYNSpinGuard lock(g_lock);
    auto *s = static_cast<Slot *>(p);
    s->NextFree = g_pool.Free;
    g_pool.Free = s;
    if (--g_pool.InUse == 0 && g_pool.Blocks && g_pool.Blocks->Next) {
      // Nothing in use: keep the newest block, empty, for what comes next.
      spare = g_pool.Blocks->Next;
      g_pool.Blocks->Next = nullptr;
      g_pool.Free = nullptr;
      g_pool.Fresh = kBlockSlots;
    }
  }
  while (spare) {
    Block *next = spare->Next;
    std::free(spare);
    spare = next;
  }
}

}  // namespace

tLYNMemberEntry *LYNNewMemberEntry() {
  if constexpr (!LYN_ADDRESS_SANITIZER) {
    void *p = TakeSlot();
    if (!p) throw std::bad_alloc();
    return new (p) tLYNMemberEntry{};
  } else {
    auto *e = new tLYNMemberEntry{};
    tLYNSpinGuard lock(g_lock);
    ++g_pool.InUse;
    return e;
  }
}

void LYNDeleteMemberEntry(tLYNMemberEntry *e) noexcept {
  if (!e) return;
  if constexpr (!LYN_ADDRESS_SANITIZER) {
    e->~tLYNMemberEntry();
    GiveSlot(e);
  } else {
    delete e;
    tLYNSpinGuard lock(g_lock);
    --g_pool.InUse;
  }
}

size_t LYNMemberEntriesInUse() {
  tLYNSpinGuard lock(g_lock);
  return g_pool.InUse;
}
