/*
 * Allocates and frees 2 MiB-aligned blocks. The normal path maps one extra alignment unit of
 * anonymous memory, unmaps the unaligned head and the leftover tail, and advises what is left as
 * huge pages. Sanitizer builds use aligned_alloc plus memset instead, so LYNUnmapHugeBlock must be
 * built the same way as the mapping call, to pair munmap with mmap or free with aligned_alloc.
 * LYNAdviseHugePages only rounds a range inward to whole 2 MiB units.
 */
#include "platform/huge_blocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/address_sanitizer.h"

void *LYNMapHugeBlock(size_t bytes) {
  // Zero and any size that is not a whole number of 2 MiB units are refused with null, so every
  // block is a whole number of units.
  if (bytes == 0 || bytes % kLYNHugeBlockBytes != 0) return nullptr;
#if LYN_ADDRESS_SANITIZER
  void *p = std::aligned_alloc(kLYNHugeBlockBytes, bytes);
  if (p) std::memset(p, 0, bytes);
  return p;
#else
  // Map one alignment unit more than asked and give back the unaligned head and the tail.
  const size_t span = bytes + kLYNHugeBlockBytes;
  void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  // Rounds the start up to the next multiple of 2 MiB; for example a start of 0x7f0000100000 gives
  // 0x7f0000200000, a head of 0x100000 bytes and a tail of 2 MiB minus that head, so exactly
  // `bytes` stay mapped.
  const uintptr_t aligned = (start + kLYNHugeBlockBytes - 1) & ~(uintptr_t{kLYNHugeBlockBytes} - 1);
  const size_t head = aligned - start;
  if (head) munmap(raw, head);
  const size_t tail = span - head - bytes;
  if (tail) munmap(reinterpret_cast<void *>(aligned + bytes), tail);
  void *block = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(block, bytes, MADV_HUGEPAGE);  // advice only: a failure changes nothing
#endif
  return block;
#endif
}

void LYNUnmapHugeBlock(void *block, size_t bytes) {
  if (!block) return;
#if LYN_ADDRESS_SANITIZER
  (void)bytes;
  std::free(block);
#else
  munmap(block, bytes);
#endif
}

void LYNAdviseHugePages(void *block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + kLYNHugeBlockBytes - 1) & ~(uintptr_t{kLYNHugeBlockBytes} - 1);
  // Rounds the end down, so only whole units inside the range are advised; a range shorter than
  // one aligned unit gives last <= first and no call.
  const uintptr_t last = (start + bytes) & ~(uintptr_t{kLYNHugeBlockBytes} - 1);
  if (last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}
