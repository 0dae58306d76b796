// Finding a text in a text in time linear in both lengths, whatever their content.
//
// Short needles are compared at each candidate position (at most kLYNShortNeedle units per position);
// longer ones use the Knuth-Morris-Pratt automaton, which never moves backward in the haystack, so a
// hostile needle ("aaa...ab" in "aaa...a") costs at most two comparisons per unit of either text.
// `Equal` compares two code units; tests pass one that counts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

inline constexpr size_t kLYNShortNeedle = 8;

// The position of the first occurrence of `needle` at or after `from`, or npos (also for an empty
// needle).
template <class Equal = std::equal_to<>>
size_t LYNFindText(std::u16string_view hay, std::u16string_view needle, size_t from, Equal eq = {}) {
  constexpr size_t npos = std::u16string_view::npos;
  const size_t n = hay.size(), m = needle.size();
  if (m == 0 || from > n || n - from < m) return npos;
  if (m < kLYNShortNeedle) {
    for (size_t i = from; i + m <= n; ++i) {
      size_t k = 0;
      while (k < m && eq(hay[i + k], needle[k])) ++k;
      if (k == m) return i;
    }
    return npos;
  }
  // Each comparison either moves on in the text or shortens the partial match, which only grows
  // with the text: at most 2 (n + m) comparisons.
  // Extends the partial match `matched` by the unit c, falling back along the borders until it fits.
  std::vector<uint32_t> border(m);  // border[k]: the longest proper border of needle[0..k]
  auto extend = [&](size_t matched, char16_t c) {
    for (;;) {
      if (eq(c, needle[matched])) return matched + 1;
      if (matched == 0) return size_t{0};
      matched = border[matched - 1];
    }
  };
  border[0] = 0;
  for (size_t k = 1, b = 0; k < m; ++k) {
    b = extend(b, needle[k]);
    border[k] = static_cast<uint32_t>(b);
  }
  for (size_t i = from, matched = 0; i < n; ++i) {
    matched = extend(matched, hay[i]);
    if (matched == m) return i + 1 - m;
  }
  return npos;
}
