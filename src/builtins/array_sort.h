// Sorting of Array items in the six orderings or by a comparison function.
//
// Stable sorts are merge sorts with a temporary buffer, unstable ones introspective quicksorts.
// Every loop is bounded by indices, never by what a comparison answers, so a comparison that is not a
// strict weak ordering (NaN, a script function that answers anything) gives some order but never
// reads or writes outside the items. Items only move by swaps: when a comparison throws, the vector
// still holds every item exactly once.
#pragma once
#include <cstddef>

#include "engine/variant.h"

enum class tLYNArraySortMode : char {
  NormalAscending = '+',
  NormalDescending = '-',
  NumericAscending = '0',
  NumericDescending = '9',
  StringAscending = 'a',
  StringDescending = 'z',
};

// The ordering named by a mode value (not void, not an object): the low 8 bits of the first
// character of its string form; anything unknown (and the empty string) is NormalAscending.
tLYNArraySortMode LYNArraySortModeOf(const tLYNVariant &mode);

// Sorts by a built-in ordering. No script code runs; a comparison that cannot convert its values
// raises (the items are then in some order).
void LYNArraySortItems(tLYNVariant *items, size_t count, tLYNArraySortMode mode, bool stable);

// Sorts by a comparison function: a sorts before b when `function` called with (a, b) and the
// context `objthis` answers a value that converts to true. A failing call raises.
void LYNArraySortItemsByFunction(tLYNVariant *items, size_t count, iLYNDispatch2 *function, iLYNDispatch2 *objthis,
                                 bool stable);
