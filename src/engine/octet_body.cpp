// Octet blocks: header and bytes in one allocation.
#include "engine/octet_body.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/huge_blocks.h"

// The header and the bytes came from one malloc, so freeing the header releases both at once; no
// destructor runs.
void tLYNVariantOctet::Release() {
  if (--RefCount == 0) std::free(this);
}

tLYNVariantOctet *LYNAllocateOctet(size_t len) {
  if (len == 0) return nullptr;
  // Keeps the header plus the bytes within 32 bits, so the length always fits the uint32_t Length
  // field; anything larger throws like a failed malloc.
  if (len > 0xFFFFFFFFu - sizeof(tLYNVariantOctet)) throw std::bad_alloc();
  auto *o = static_cast<tLYNVariantOctet *>(std::malloc(sizeof(tLYNVariantOctet) + len));
  if (!o) throw std::bad_alloc();
  // A large block is filled at once (a file read whole): huge pages spare a page fault per 4 KiB.
  if (len >= 2 * kLYNHugeBlockBytes) LYNAdviseHugePages(o, sizeof(tLYNVariantOctet) + len);
  o->Length = static_cast<uint32_t>(len);
  o->RefCount = 1;
  // The bytes start directly after the header, at o + 1.
  o->Data = reinterpret_cast<uint8_t *>(o + 1);
  return o;
}

tLYNVariantOctet *LYNCreateOctet(const uint8_t *data, size_t len) {
  if (!data || len == 0) return nullptr;
  tLYNVariantOctet *o = LYNAllocateOctet(len);
  std::memcpy(o->Data, data, len);
  return o;
}

tLYNVariantOctet *LYNConcatOctets(const tLYNVariantOctet *a, const tLYNVariantOctet *b) {
  size_t al = a ? a->Length : 0, bl = b ? b->Length : 0;
  // Two empty or null inputs sum to 0, and LYNAllocateOctet answers null for that, so the result
  // is null here.
  tLYNVariantOctet *o = LYNAllocateOctet(al + bl);
  if (!o) return nullptr;
  if (al) std::memcpy(o->Data, a->Data, al);
  if (bl) std::memcpy(o->Data + al, b->Data, bl);
  return o;
}

bool LYNOctetEquals(const tLYNVariantOctet *a, const tLYNVariantOctet *b) {
  if (a == b) return true;
  size_t al = a ? a->Length : 0, bl = b ? b->Length : 0;
  if (al != bl) return false;
  // Equal lengths of 0 mean both sides are empty, so the memcmp is skipped and neither pointer is
  // read.
  return al == 0 || std::memcmp(a->Data, b->Data, al) == 0;
}
