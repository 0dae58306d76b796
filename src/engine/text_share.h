// tLYNTextShare: one string for equal texts met while reading one input (the names and short values of a
// data text or file), so a tree read back holds a repeated text once, as the tree a script builds from its
// constants does. Owned by the reader of that input.
//
// A cache of the last text seen for each of kSlots hash values: a text that repeats often stays, one that
// never repeats costs a hash and one comparison.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/lyn_string.h"

class tLYNTextShare {
 public:
  static constexpr unsigned kSlotBits = 10;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;

  // A string of `text` (null for an empty text): the one given before when an equal text still holds its
  // slot.
  tLYNString Get(std::u16string_view text) {
    if (text.empty()) return tLYNString();
    if (!Slots_) Slots_ = std::make_unique<tLYNString[]>(kSlots);
    tLYNString &slot = Slots_[Slot(text)];
    const tLYNVariantString *body = slot.Body();
    if (body && static_cast<size_t>(body->Length) == text.size() &&
        std::memcmp(body->Text(), text.data(), text.size() * sizeof(char16_t)) == 0)
      return slot;
    slot = tLYNString(text);
    return slot;
  }

 private:
  // Eight bytes a step, the slot from the top bits of the product.
  static size_t Slot(std::u16string_view text) {
    const char *p = reinterpret_cast<const char *>(text.data());
    size_t n = text.size() * sizeof(char16_t);
    uint64_t h = n * 0x9E3779B97F4A7C15u;
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDu;
      h ^= h >> 32;
    }
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53u;
    return static_cast<size_t>(h >> (64 - kSlotBits));
  }

  std::unique_ptr<tLYNString[]> Slots_;  // made on first use
};
