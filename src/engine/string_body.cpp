// The string heap: bodies come from pages of 4096 and go back to a stack of free bodies. Pages sit
// in huge-page blocks of seven; text chunks (see string_chunks.h) are counted here too.
#include "engine/string_body.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/spin_lock.h"
#include "engine/string_chunks.h"
#include "platform/huge_blocks.h"
#include "platform/memory_reserve.h"

namespace {

constexpr size_t kPageBodies = 4096;
constexpr size_t kCompactSortEntries = 1000;
constexpr size_t kCompactPagesPerRun = 50;

struct Page {
  tLYNVariantString Bodies[kPageBodies];
};

// Pages are carved from 2 MiB blocks, so the bodies of a large heap sit on huge pages.
constexpr size_t kPagesPerBlock = kLYNHugeBlockBytes / sizeof(Page);
static_assert(kPagesPerBlock >= 1 && kPagesPerBlock <= 32);
struct PageBlock {
  char *Base;
  uint32_t Used;     // bit k: page k of the block is in use
  uint32_t Touched;  // bit k: page k has been used (a fresh page is still zero-filled)
};

// The header at the start of a text chunk.
struct TextChunk {
  int64_t Live;   // buffers alive minus those not yet counted by an open batch
  uint32_t Open;  // 1 while a batch is filling the chunk
};
static_assert(sizeof(TextChunk) <= kLYNTextChunkHeader);
constexpr size_t kTextChunkBytes = kLYNHugeBlockBytes;

// Plain state with no destructor: bodies may be released during static destruction.
struct HeapState {
  Page **Pages;
  size_t PageCount;
  size_t PageCap;
  tLYNVariantString **Free;
  size_t FreeCount;
  size_t FreeCap;
  size_t InUse;
  size_t Users;
  size_t CompactCursor;
  PageBlock *Blocks;
  size_t BlockCount;
  size_t BlockCap;
  size_t FreeSlots;  // pages of mapped blocks not in use
  size_t TextChunks;
};
constinit HeapState g_heap{};
constinit tLYNSpinLock g_lock;

// The error's text is made while memory is plentiful (see LYNAddStringHeapUser), so raising it needs
// nothing from the heap that just failed; should it still be missing and fail to be made, the failure
// goes on as std::bad_alloc instead of recursing. The memory reserve is given back so that whoever
// handles the error has room to do so.
[[noreturn]] void RaiseAllocFailure() {
  LYNReleaseMemoryReserve();
  static bool raising = false;
  if (raising) throw std::bad_alloc();
  raising = true;
  tLYNString message;
  try {
    message = LYNMsg::LYNStringAllocError.Text();
  } catch (...) {
    raising = false;
    throw std::bad_alloc();
  }
  raising = false;
  RaiseVariantError(message);
}

// A zeroed page from a block with room, or null when no memory is left.
Page *TakePageSlot() {
  // Newest blocks first; a heap that only grows finds room at once or knows there is none.
  for (size_t i = g_heap.BlockCount; g_heap.FreeSlots > 0 && i-- > 0;) {
    PageBlock &b = g_heap.Blocks[i];
    for (size_t k = 0; k < kPagesPerBlock; ++k) {
      if (!(b.Used & (1u << k))) {
        auto *page = reinterpret_cast<Page *>(b.Base + k * sizeof(Page));
        if (b.Touched & (1u << k)) std::memset(static_cast<void *>(page), 0, sizeof(Page));
        b.Used |= 1u << k;
        b.Touched |= 1u << k;
        --g_heap.FreeSlots;
        return page;
      }
    }
  }
  if (g_heap.BlockCount == g_heap.BlockCap) {
    size_t cap = g_heap.BlockCap ? g_heap.BlockCap * 2 : 8;
    auto *blocks = static_cast<PageBlock *>(std::realloc(g_heap.Blocks, cap * sizeof(PageBlock)));
    if (!blocks) return nullptr;
    g_heap.Blocks = blocks;
    g_heap.BlockCap = cap;
  }
  auto *base = static_cast<char *>(LYNMapHugeBlock(kLYNHugeBlockBytes));
  if (!base) return nullptr;
  g_heap.Blocks[g_heap.BlockCount++] = PageBlock{base, 1u, 1u};
  g_heap.FreeSlots += kPagesPerBlock - 1;
  return reinterpret_cast<Page *>(base);  // a fresh block is zero-filled
}

// Gives a page back to its block; a block with no page left is unmapped.
void GivePageSlot(Page *page) {
  const auto addr = reinterpret_cast<uintptr_t>(page);
  auto *base = reinterpret_cast<char *>(addr & ~(uintptr_t{kLYNHugeBlockBytes} - 1));
  for (size_t i = 0; i < g_heap.BlockCount; ++i) {
    PageBlock &b = g_heap.Blocks[i];
    if (b.Base != base) continue;
    b.Used &= ~(1u << ((addr - reinterpret_cast<uintptr_t>(base)) / sizeof(Page)));
    ++g_heap.FreeSlots;
    if (b.Used == 0) {
      g_heap.FreeSlots -= kPagesPerBlock;
      LYNUnmapHugeBlock(b.Base, kLYNHugeBlockBytes);
      b = g_heap.Blocks[--g_heap.BlockCount];
    }
    return;
  }
}

void ResetHeap() {
  for (size_t i = 0; i < g_heap.BlockCount; ++i) LYNUnmapHugeBlock(g_heap.Blocks[i].Base, kLYNHugeBlockBytes);
  std::free(g_heap.Blocks);
  std::free(g_heap.Pages);
  std::free(g_heap.Free);
  size_t users = g_heap.Users;
  size_t chunks = g_heap.TextChunks;
  g_heap = HeapState{};
  g_heap.Users = users;
  g_heap.TextChunks = chunks;
}

void UnmapTextChunk(char *chunk) {
  LYNUnpoisonChunkBytes(chunk, kTextChunkBytes);
  LYNUnmapHugeBlock(chunk, kTextChunkBytes);
}

// Counts a released chunk text; returns the chunk when it is to be unmapped (after the lock).
char *ReleaseChunkTextLocked(tLYNChar *buf) {
  if constexpr (kLYNChunkPoisoning) {
    const size_t units = LYNTextCapacityWord(buf) & ~kLYNChunkTextFlag;
    LYNPoisonChunkBytes(reinterpret_cast<char *>(buf) - 4, 4 + units * sizeof(tLYNChar));
  }
  const auto addr = reinterpret_cast<uintptr_t>(buf);
  auto *chunk = reinterpret_cast<char *>(addr & ~(uintptr_t{kTextChunkBytes} - 1));
  auto *hdr = reinterpret_cast<TextChunk *>(chunk);
  if (--hdr->Live == 0 && !hdr->Open) {
    --g_heap.TextChunks;
    return chunk;
  }
  return nullptr;
}

// Adds a page and pushes its bodies so that the lowest addresses are handed out first.
bool AddPage() {
  if (g_heap.PageCount == g_heap.PageCap) {
    size_t cap = g_heap.PageCap ? g_heap.PageCap * 2 : 16;
    auto **pages = static_cast<Page **>(std::realloc(g_heap.Pages, cap * sizeof(Page *)));
    if (!pages) return false;
    g_heap.Pages = pages;
    g_heap.PageCap = cap;
  }
  // Every body of every page must fit on the free stack at once.
  size_t needFree = (g_heap.PageCount + 1) * kPageBodies;
  if (needFree > g_heap.FreeCap) {
    size_t cap = std::max(needFree, g_heap.FreeCap * 2);
    auto **st = static_cast<tLYNVariantString **>(std::realloc(g_heap.Free, cap * sizeof(tLYNVariantString *)));
    if (!st) return false;
    g_heap.Free = st;
    g_heap.FreeCap = cap;
  }
  Page *page = TakePageSlot();
  if (!page) return false;
  LYNArmMemoryReserve();  // taken again once the heap grows after a failure
  g_heap.Pages[g_heap.PageCount++] = page;
  for (size_t i = kPageBodies; i-- > 0;) g_heap.Free[g_heap.FreeCount++] = &page->Bodies[i];
  return true;
}

tLYNChar *AllocBuffer(size_t capacity) {
  if (capacity > 0x7FFFFFF0u) RaiseAllocFailure();
  char *raw = static_cast<char *>(std::malloc(4 + capacity * sizeof(tLYNChar)));
  if (!raw) RaiseAllocFailure();
  auto *buf = reinterpret_cast<tLYNChar *>(raw + 4);
  LYNTextCapacityWord(buf) = static_cast<uint32_t>(capacity);
  return buf;
}

void FreeBuffer(tLYNChar *buf) {
  if (buf) std::free(reinterpret_cast<char *>(buf) - 4);
}

// A fresh heap buffer for n units (terminator included) records capacity n + 16.
tLYNChar *FreshBuffer(size_t n) { return AllocBuffer(n + 16); }

inline void ResetBody(tLYNVariantString *b) {
  b->RefCount = 0;
  b->HeapBuffer = nullptr;
  b->Inline[0] = 0;
  b->Length = 0;
  b->HeapFlag = 1;
  b->Hint = 0;
}

}  // namespace

void LYNAllocateStringBodies(tLYNVariantString **out, size_t n) {
  size_t got = 0;
  {
    tLYNSpinGuard lock(g_lock);
    for (; got < n; ++got) {
      if (g_heap.FreeCount == 0 && !AddPage()) break;
      out[got] = g_heap.Free[--g_heap.FreeCount];
      ++g_heap.InUse;
    }
  }
  for (size_t i = 0; i < got; ++i) ResetBody(out[i]);
  if (got < n) {
    LYNFreeStringBodies(out, got);
    RaiseAllocFailure();
  }
}

void LYNFreeStringBodies(tLYNVariantString *const *bodies, size_t n) {
  if (n == 0) return;
  for (size_t i = 0; i < n; ++i) {
    tLYNChar *buf = bodies[i]->HeapBuffer;
    if (buf && !(bodies[i]->HeapFlag & kLYNChunkTextBody)) {
      FreeBuffer(buf);
      bodies[i]->HeapBuffer = nullptr;
    }
  }
  tLYNSpinGuard lock(g_lock);
  for (size_t i = 0; i < n; ++i) {
    tLYNVariantString *body = bodies[i];
    if (body->HeapBuffer) {
      if (char *chunk = ReleaseChunkTextLocked(body->HeapBuffer)) UnmapTextChunk(chunk);
      body->HeapBuffer = nullptr;
    }
    body->HeapFlag = 0;
    g_heap.Free[g_heap.FreeCount++] = body;
  }
  g_heap.InUse -= n;
  if (g_heap.InUse == 0 && g_heap.Users == 0) ResetHeap();
}

tLYNVariantString *LYNAllocateStringBody() {
  tLYNVariantString *b;
  {
    tLYNSpinGuard lock(g_lock);
    if (g_heap.FreeCount == 0 && !AddPage()) b = nullptr;
    else {
      b = g_heap.Free[--g_heap.FreeCount];
      ++g_heap.InUse;
    }
  }
  if (!b) RaiseAllocFailure();
  ResetBody(b);
  return b;
}

void LYNFreeStringBody(tLYNVariantString *body) {
  tLYNChar *buf = body->HeapBuffer;
  body->HeapBuffer = nullptr;
  const bool chunked = (body->HeapFlag & kLYNChunkTextBody) != 0;
  if (!chunked) FreeBuffer(buf);
  char *unmap = nullptr;
  {
    tLYNSpinGuard lock(g_lock);
    if (chunked) unmap = ReleaseChunkTextLocked(buf);
    body->HeapFlag = 0;
    g_heap.Free[g_heap.FreeCount++] = body;  // the stack always has room for every body of every page
    if (--g_heap.InUse == 0 && g_heap.Users == 0) ResetHeap();
  }
  if (unmap) UnmapTextChunk(unmap);
}

char *LYNOpenTextChunk() {
  auto *chunk = static_cast<char *>(LYNMapHugeBlock(kTextChunkBytes));
  if (!chunk) return nullptr;
  auto *hdr = reinterpret_cast<TextChunk *>(chunk);
  hdr->Live = 0;
  hdr->Open = 1;
  LYNPoisonChunkBytes(chunk + kLYNTextChunkHeader, kTextChunkBytes - kLYNTextChunkHeader);
  tLYNSpinGuard lock(g_lock);
  ++g_heap.TextChunks;
  return chunk;
}

size_t LYNTextChunkBytes() { return kTextChunkBytes; }

void LYNCloseTextChunk(char *chunk, int64_t created) {
  auto *hdr = reinterpret_cast<TextChunk *>(chunk);
  {
    tLYNSpinGuard lock(g_lock);
    hdr->Live += created;
    hdr->Open = 0;
    if (hdr->Live != 0) return;
    --g_heap.TextChunks;
  }
  UnmapTextChunk(chunk);
}

tLYNVariantString *LYNCreateStringBody(const tLYNChar *s, size_t len) {
  if (!s || len == 0) return nullptr;
  if (len > 0x7FFFFFF0u) RaiseAllocFailure();
  tLYNVariantString *b = LYNAllocateStringBody();
  tLYNChar *dst = b->Inline;
  if (len >= static_cast<size_t>(tLYNVariantString::InlineUnits)) {
    try {
      dst = b->HeapBuffer = FreshBuffer(len + 1);
    } catch (...) {
      LYNFreeStringBody(b);
      throw;
    }
  }
  std::memcpy(dst, s, len * sizeof(tLYNChar));
  dst[len] = 0;
  b->Length = static_cast<int32_t>(len);
  return b;
}

tLYNVariantString *LYNCreateStringBody(const tLYNChar *s) { return LYNCreateStringBody(s, LYNTextLength(s)); }

tLYNVariantString *LYNCreateConcatBody(const tLYNChar *a, size_t alen, const tLYNChar *b, size_t blen) {
  size_t len = alen + blen;
  if (len == 0) return nullptr;
  tLYNVariantString *body = LYNAllocateStringBody();
  try {
    tLYNChar *dst = body->Reserve(len);
    if (alen) std::memcpy(dst, a, alen * sizeof(tLYNChar));
    if (blen) std::memcpy(dst + alen, b, blen * sizeof(tLYNChar));
    dst[len] = 0;
    body->Length = static_cast<int32_t>(len);
  } catch (...) {
    LYNFreeStringBody(body);
    throw;
  }
  return body;
}

tLYNChar *tLYNVariantString::Reserve(size_t units) {
  size_t need = units + 1;
  if (!HeapBuffer) {
    if (need <= static_cast<size_t>(InlineUnits)) return Inline;
    tLYNChar *buf = FreshBuffer(need);
    std::memcpy(buf, Inline, (static_cast<size_t>(Length) + 1) * sizeof(tLYNChar));
    HeapBuffer = buf;
    return buf;
  }
  const uint32_t word = LYNTextCapacityWord(HeapBuffer);
  if (need <= (word & ~kLYNChunkTextFlag)) return HeapBuffer;
  size_t newcap = need <= 3999999 ? need * 2 : need + 4000000;
  if (newcap > 0x7FFFFFF0u) RaiseAllocFailure();
  if (word & kLYNChunkTextFlag) {
    // A text in a chunk moves to a buffer of its own.
    tLYNChar *buf = AllocBuffer(newcap);
    std::memcpy(buf, HeapBuffer, (static_cast<size_t>(Length) + 1) * sizeof(tLYNChar));
    tLYNChar *old = HeapBuffer;
    HeapBuffer = buf;
    HeapFlag &= ~kLYNChunkTextBody;
    char *unmap;
    {
      tLYNSpinGuard lock(g_lock);
      unmap = ReleaseChunkTextLocked(old);
    }
    if (unmap) UnmapTextChunk(unmap);
    return buf;
  }
  char *raw = static_cast<char *>(std::realloc(reinterpret_cast<char *>(HeapBuffer) - 4, 4 + newcap * sizeof(tLYNChar)));
  if (!raw) RaiseAllocFailure();
  HeapBuffer = reinterpret_cast<tLYNChar *>(raw + 4);
  LYNTextCapacityWord(HeapBuffer) = static_cast<uint32_t>(newcap);
  return HeapBuffer;
}

void tLYNVariantString::Append(const tLYNChar *s, size_t len) {
  if (len == 0) return;
  size_t total = static_cast<size_t>(Length) + len;
  if (total > 0x7FFFFFF0u) RaiseAllocFailure();
  // `s` may point into this body's own text: remember its offset across a reallocation.
  const tLYNChar *old = Text();
  bool self = s >= old && s < old + Length + 1;
  size_t offset = self ? static_cast<size_t>(s - old) : 0;
  tLYNChar *dst = Reserve(total);
  if (self) s = dst + offset;
  std::memmove(dst + Length, s, len * sizeof(tLYNChar));
  dst[total] = 0;
  Length = static_cast<int32_t>(total);
  Hint = 0;
}

void tLYNVariantString::FixLength(size_t len) {
  if (IsShared()) RaiseVariantError(LYNMsg::LYNStringDeallocError.Text());
  Buffer()[len] = 0;
  Length = static_cast<int32_t>(len);
  Hint = 0;
}

void LYNAddStringHeapUser() {
  {
    tLYNSpinGuard lock(g_lock);
    ++g_heap.Users;
  }
  // The texts that report exhausted memory exist before memory runs out (they stay cached).
  (void)LYNMsg::LYNStringAllocError.Text();
  (void)LYNMsg::LYNInsufficientMem.Text();
  LYNArmMemoryReserve();
}

void LYNReleaseStringHeapUser() {
  tLYNSpinGuard lock(g_lock);
  if (g_heap.Users > 0 && --g_heap.Users == 0 && g_heap.InUse == 0) ResetHeap();
}

void LYNCompactStringHeap() {
  tLYNSpinGuard lock(g_lock);
  if (g_heap.PageCount == 0) return;
  // Hand out the lowest addresses first: the top of the stack is popped first.
  size_t n = std::min(kCompactSortEntries, g_heap.FreeCount);
  std::sort(g_heap.Free + (g_heap.FreeCount - n), g_heap.Free + g_heap.FreeCount,
            [](const tLYNVariantString *a, const tLYNVariantString *b) { return a > b; });
  // Release pages none of whose bodies is in use, round-robin, a bounded number per run.
  size_t examine = std::min(kCompactPagesPerRun, g_heap.PageCount);
  size_t released = 0;
  size_t idx = g_heap.CompactCursor % g_heap.PageCount;
  for (size_t k = 0; k < examine; ++k) {
    Page *p = g_heap.Pages[idx];
    bool allFree = true;
    for (size_t i = 0; i < kPageBodies && allFree; ++i)
      if (p->Bodies[i].HeapFlag & 1) allFree = false;
    if (allFree) {
      for (size_t i = 0; i < kPageBodies; ++i) p->Bodies[i].HeapFlag = 2;
      ++released;
    }
    idx = (idx + 1) % g_heap.PageCount;
  }
  g_heap.CompactCursor = idx;
  if (!released) return;
  size_t w = 0;
  for (size_t r = 0; r < g_heap.FreeCount; ++r)
    if (g_heap.Free[r]->HeapFlag != 2) g_heap.Free[w++] = g_heap.Free[r];
  g_heap.FreeCount = w;
  size_t pw = 0;
  for (size_t r = 0; r < g_heap.PageCount; ++r) {
    Page *p = g_heap.Pages[r];
    if (p->Bodies[0].HeapFlag == 2) {
      GivePageSlot(p);
      if (r < g_heap.CompactCursor && g_heap.CompactCursor > 0) --g_heap.CompactCursor;
    } else {
      g_heap.Pages[pw++] = p;
    }
  }
  g_heap.PageCount = pw;
  if (g_heap.PageCount == 0) g_heap.CompactCursor = 0;
  else g_heap.CompactCursor %= g_heap.PageCount;
}

tLYNStringHeapStats LYNGetStringHeapStats() {
  tLYNSpinGuard lock(g_lock);
  return {g_heap.PageCount, g_heap.InUse, g_heap.FreeCount, g_heap.TextChunks};
}
