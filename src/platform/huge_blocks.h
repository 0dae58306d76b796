// Large blocks of memory for bulk data (string pages, text chunks): aligned to 2 MiB and advised as
// transparent huge pages where the system offers them, so that filling a block takes one page fault
// instead of one per 4 KiB. Whoever maps a block unmaps it, with the same size.
#pragma once
#include <cstddef>

inline constexpr size_t kLYNHugeBlockBytes = size_t{2} << 20;

// A zero-filled block of `bytes` (a multiple of kLYNHugeBlockBytes) aligned to kLYNHugeBlockBytes, or
// null when the system has no memory for it. Sanitizer builds take blocks from the C heap, where the
// sanitizer watches them.
void *LYNMapHugeBlock(size_t bytes);
void LYNUnmapHugeBlock(void *block, size_t bytes);

// Advises the whole 2 MiB units inside [block, block + bytes) of any memory (a large heap block) as
// transparent huge pages, for data about to be filled in one go (a whole file read into an octet).
// Advice only: where the system refuses it nothing changes.
void LYNAdviseHugePages(void *block, size_t bytes);
