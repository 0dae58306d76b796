// tLYNVariantOctet: a reference-counted immutable byte block. No block exists for zero bytes (null = empty).
#pragma once
#include "engine/lyn_types.h"

struct tLYNVariantOctet {
  uint32_t Length;
  int32_t RefCount;  // number of holders, starts at 1
  uint8_t *Data;     // points just past this header, in the same allocation

  void AddRef() { ++RefCount; }
  void Release();
};

// New block holding a copy of the bytes; null for an empty or null range.
tLYNVariantOctet *LYNCreateOctet(const uint8_t *data, size_t len);
// New block of `len` uninitialised bytes (len > 0), for writers that fill it directly.
tLYNVariantOctet *LYNAllocateOctet(size_t len);
// Bytes of a followed by bytes of b (null counts as empty; two empties give null).
tLYNVariantOctet *LYNConcatOctets(const tLYNVariantOctet *a, const tLYNVariantOctet *b);
// Byte-wise equality (null equals null and nothing else non-empty).
bool LYNOctetEquals(const tLYNVariantOctet *a, const tLYNVariantOctet *b);
