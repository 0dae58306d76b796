// The chain-entry pool: blocks carved into entries, a free list threaded through the free entries, one
// spin lock as the string heap has (member tables may be used from more than one thread).
#include "engine/member_entry_pool.h"

#include <cstdlib>
#include <new>

#include "engine/spin_lock.h"
#include "platform/address_sanitizer.h"
#include "platform/huge_blocks.h"

namespace {

// Each slot starts a cache line, so that reading an entry (which fills one line) costs one line.
constexpr size_t kLine = 64;
union alignas(kLine) Slot {
  Slot *NextFree;
  alignas(tLYNMemberEntry) unsigned char Storage[sizeof(tLYNMemberEntry)];
};

// A block: this header, then its slots. The first blocks hold about 64 KB, little for small programs;
// once the pool holds 2 MiB in them, further blocks are huge blocks of 2 MiB, so that a large table
// fills one huge page at a time instead of taking a page fault per 4 KiB.
struct alignas(kLine) Block {
  Block *Next;
  size_t Bytes;
  Slot *Slots() { return reinterpret_cast<Slot *>(this + 1); }
  size_t SlotCount() const { return (Bytes - sizeof(Block)) / sizeof(Slot); }
};
constexpr size_t kSmallBlockBytes = 64 * 1024;
constexpr size_t kSmallBlocksBeforeHuge = kLYNHugeBlockBytes / kSmallBlockBytes;

// Plain state with no destructor: entries may be freed during static destruction.
struct PoolState {
  Block *Blocks;       // newest first
  Slot *Free;          // free slots of the blocks
  size_t Fresh;        // slots of the newest block never handed out (they follow the used ones)
  size_t InUse;
  size_t SmallBlocks;  // small blocks among Blocks
};
constinit PoolState g_pool{};
constinit tLYNSpinLock g_lock;

Block *NewBlock() {
  const bool huge = g_pool.SmallBlocks >= kSmallBlocksBeforeHuge;
  const size_t bytes = huge ? kLYNHugeBlockBytes : kSmallBlockBytes;
  void *p = huge ? LYNMapHugeBlock(bytes) : std::aligned_alloc(alignof(Block), bytes);
  if (!p) return nullptr;
  if (!huge) ++g_pool.SmallBlocks;
  auto *b = static_cast<Block *>(p);
  b->Bytes = bytes;
  return b;
}

void FreeBlock(Block *b) {
  if (b->Bytes == kLYNHugeBlockBytes)
    LYNUnmapHugeBlock(b, b->Bytes);
  else
    std::free(b);
}

void *TakeSlot() {
  tLYNSpinGuard lock(g_lock);
  if (Slot *s = g_pool.Free) {
    g_pool.Free = s->NextFree;
    ++g_pool.InUse;
    return s;
  }
  if (g_pool.Fresh == 0) {
    Block *b = NewBlock();
    if (!b) return nullptr;
    b->Next = g_pool.Blocks;
    g_pool.Blocks = b;
    g_pool.Fresh = b->SlotCount();
  }
  ++g_pool.InUse;
  Block *b = g_pool.Blocks;
  return &b->Slots()[b->SlotCount() - g_pool.Fresh--];
}

void GiveSlot(void *p) {
  Block *spare = nullptr;
  {
    tLYNSpinGuard lock(g_lock);
    auto *s = static_cast<Slot *>(p);
    s->NextFree = g_pool.Free;
    g_pool.Free = s;
    Block *newest = g_pool.Blocks;
    if (--g_pool.InUse == 0 && newest && (newest->Next || newest->Bytes != kSmallBlockBytes)) {
      // Nothing in use: keep the newest block, empty, for what comes next, when it is a small one.
      Block *keep = newest->Bytes == kSmallBlockBytes ? newest : nullptr;
      spare = keep ? newest->Next : newest;
      if (keep) keep->Next = nullptr;
      g_pool.Blocks = keep;
      g_pool.Free = nullptr;
      g_pool.Fresh = keep ? keep->SlotCount() : 0;
      g_pool.SmallBlocks = keep ? 1 : 0;
    }
  }
  while (spare) {
    Block *next = spare->Next;
    FreeBlock(spare);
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
