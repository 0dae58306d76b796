// Text chunks: 2 MiB blocks holding the heap buffers of many string bodies one after another (see
// tLYNStringBatch). Internal to the string heap and the batch. A chunk belongs to the batch filling it
// until the batch closes it, then to the bodies whose texts it holds: the last of them to be released
// frees the chunk. A buffer in a chunk is marked by the top bit of its capacity word; its capacity is
// exact (its text and terminator), so any growth moves the text to an ordinary heap buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/lyn_types.h"

inline constexpr uint32_t kLYNChunkTextFlag = 0x80000000u;
// The body's heap flag has this bit too (so that freeing the body need not read its text).
inline constexpr int32_t kLYNChunkTextBody = 4;
inline constexpr size_t kLYNTextChunkHeader = 16;  // bytes at the start of a chunk before the first text

// The 32-bit capacity word directly before a heap buffer's text.
inline uint32_t &LYNTextCapacityWord(tLYNChar *buf) {
  return *reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(buf) - 4);
}

// Sanitizer builds watch the texts in a chunk: the unused part of a chunk and every released text are
// poisoned, so reading a text whose string is gone is reported as it is for a text of its own.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
inline constexpr bool kLYNChunkPoisoning = true;
inline constexpr size_t kLYNChunkTextAlign = 8;  // each text starts a shadow granule of its own
inline void LYNPoisonChunkBytes(const void *p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
inline void LYNUnpoisonChunkBytes(const void *p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
inline constexpr bool kLYNChunkPoisoning = false;
inline constexpr size_t kLYNChunkTextAlign = 4;
inline void LYNPoisonChunkBytes(const void *, size_t) {}
inline void LYNUnpoisonChunkBytes(const void *, size_t) {}
#endif

// A new open chunk of LYNTextChunkBytes() bytes, or null when no memory is left for one.
char *LYNOpenTextChunk();
size_t LYNTextChunkBytes();
// Closes a chunk after `created` buffers were carved from it; frees it when none of them is alive.
void LYNCloseTextChunk(char *chunk, int64_t created);
