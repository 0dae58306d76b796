// The one-at-a-time hash of a wide text: keys member tables, the global string map and the registries.
#pragma once
#include "engine/lyn_types.h"

namespace lynhash {
inline uint32_t Step(uint32_t h, tLYNChar c) {
  h += c;
  h += h << 10;
  return h ^ (h >> 6);
}
// The final mixing; never 0: a final 0 becomes 0xFFFFFFFF, so 0 can mean "not computed".
inline uint32_t Finish(uint32_t h) {
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h ? h : 0xFFFFFFFFu;
}
}  // namespace lynhash

// Hash of `len` UTF-16 units.
inline uint32_t LYNHashText(const tLYNChar *s, size_t len) {
  uint32_t h = 0;
  for (size_t i = 0; i < len; ++i) h = lynhash::Step(h, s[i]);
  return lynhash::Finish(h);
}

// The same hash of a zero-terminated text, in one pass.
inline uint32_t LYNHashText(const tLYNChar *s) {
  uint32_t h = 0;
  for (; *s; ++s) h = lynhash::Step(h, *s);
  return lynhash::Finish(h);
}

// Hash of a key of the 64-bucket registries (modules, schemes, messages, exported functions): the same
// hash, except that the empty key hashes to 0.
inline uint32_t LYNKeyHash(const tLYNChar *s, size_t len) { return len ? LYNHashText(s, len) : 0u; }
inline uint32_t LYNKeyHash(const tLYNChar *s) { return LYNKeyHash(s, LYNTextLength(s)); }
