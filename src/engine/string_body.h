// tLYNVariantString: the reference-counted UTF-16 string body, and the string heap that pools bodies.
// A body is owned by its holders (count = holders - 1); the last Release returns it to the heap.
#pragma once
#include "engine/lyn_types.h"

struct tLYNVariantString {
  static constexpr int32_t InlineUnits = 22;  // up to 21 characters plus the terminating zero

  int32_t RefCount;        // number of holders minus one
  tLYNChar *HeapBuffer;    // null while the text fits the inline buffer; preceded by a 32-bit capacity word
  tLYNChar Inline[InlineUnits];
  int32_t Length;          // UTF-16 units without the terminator
  int32_t HeapFlag;        // bit 0: in use; 2: free body of a page being released; bit 2: text in a chunk
  uint32_t Hint;           // member-name hash, 0 until computed

  const tLYNChar *Text() const { return HeapBuffer ? HeapBuffer : Inline; }
  tLYNChar *Buffer() { return HeapBuffer ? HeapBuffer : Inline; }
  void AddRef() { ++RefCount; }
  inline void Release();
  bool IsShared() const { return RefCount > 0; }
  // Writable buffer for `units` characters (plus terminator) on an unshared body; grows by the heap-buffer rule.
  tLYNChar *Reserve(size_t units);
  // Appends text in place (the body must be unshared).
  void Append(const tLYNChar *s, size_t len);
  // Sets the length after direct writes into Buffer(); raises on a shared body.
  void FixLength(size_t len);
};

// Taking and returning bodies. Allocate returns a reset body (count 0, length 0, in use).
tLYNVariantString *LYNAllocateStringBody();
void LYNFreeStringBody(tLYNVariantString *body);
// The same for several bodies at once (one turn of the heap lock). Allocating fills `out` with n reset
// bodies or raises the allocation error having taken none; freeing takes bodies no one holds.
void LYNAllocateStringBodies(tLYNVariantString **out, size_t n);
void LYNFreeStringBodies(tLYNVariantString *const *bodies, size_t n);

inline void tLYNVariantString::Release() {
  if (RefCount == 0)
    LYNFreeStringBody(this);
  else
    --RefCount;
}

// Creating bodies from text; every form yields null for an empty text.
tLYNVariantString *LYNCreateStringBody(const tLYNChar *s, size_t len);
tLYNVariantString *LYNCreateStringBody(const tLYNChar *s);
// The concatenation of two texts (null when both are empty).
tLYNVariantString *LYNCreateConcatBody(const tLYNChar *a, size_t alen, const tLYNChar *b, size_t blen);

// Heap users and upkeep.
void LYNAddStringHeapUser();
void LYNReleaseStringHeapUser();
void LYNCompactStringHeap();

// Introspection for tests and dumps.
struct tLYNStringHeapStats {
  size_t Pages;
  size_t BodiesInUse;
  size_t FreeBodies;
  size_t TextChunks;  // text chunks alive (see tLYNStringBatch)
};
tLYNStringHeapStats LYNGetStringHeapStats();
