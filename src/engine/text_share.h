// tLYNTextShare: one string for equal texts met while reading one input (the names and short values of a
// data text or file), so a tree read back holds a repeated text once, as the tree a script builds from its
// constants does. Owned by the reader of that input; keeps the first kKept texts it is given.
#pragma once
#include <string_view>
#include <unordered_map>

#include "engine/lyn_string.h"

class tLYNTextShare {
 public:
  static constexpr size_t kKept = 1024;

  // A string of `text` (null for an empty text): the one given before for an equal text when kept.
  tLYNString Get(std::u16string_view text) {
    if (const auto it = Known_.find(text); it != Known_.end()) return it->second;
    tLYNString s(text);
    if (Known_.size() < kKept && !text.empty()) Known_.emplace(s.View(), s);
    return s;
  }

 private:
  std::unordered_map<std::u16string_view, tLYNString> Known_;  // keys view the texts of the values
};
