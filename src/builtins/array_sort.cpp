// Sorting of Array items: guarded introsort and merge sort over swappable elements, the built-in
// orderings, and fast paths for vectors of one kind (integers, reals, strings) whose orderings are
// total, so that the standard algorithms may be used on extracted keys.
#include "builtins/array_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/errors.h"

namespace {

constexpr size_t kSmallSort = 16;  // ranges up to this size are sorted by insertion

// ---------------------------------------------------------------------------------------------------
// Elements

inline void SortSwap(tLYNVariant &a, tLYNVariant &b) noexcept { a.Swap(b); }

// A precomputed key and the position of its item.
struct tKeyed {
  tLYNVariant Key;
  size_t Index = 0;
};
inline void SortSwap(tKeyed &a, tKeyed &b) noexcept {
  a.Key.Swap(b.Key);
  std::swap(a.Index, b.Index);
}

// ---------------------------------------------------------------------------------------------------
// Guarded algorithms. `less` may throw and may be inconsistent; every index stays within [0, n).

template <class T, class Less>
void InsertionSort(T *a, size_t n, Less &less) {
  for (size_t i = 1; i < n; ++i)
    for (size_t j = i; j > 0 && less(a[j], a[j - 1]); --j) SortSwap(a[j], a[j - 1]);
}

template <class T, class Less>
void Sort3(T &x, T &y, T &z, Less &less) {
  if (less(y, x)) SortSwap(x, y);
  if (less(z, y)) {
    SortSwap(y, z);
    if (less(y, x)) SortSwap(x, y);
  }
}

template <class T, class Less>
void SiftDown(T *a, size_t root, size_t n, Less &less) {
  for (;;) {
    size_t child = 2 * root + 1;
    if (child >= n) return;
    if (child + 1 < n && less(a[child], a[child + 1])) ++child;
    if (!less(a[root], a[child])) return;
    SortSwap(a[root], a[child]);
    root = child;
  }
}

template <class T, class Less>
void HeapSort(T *a, size_t n, Less &less) {
  for (size_t start = n / 2; start-- > 0;) SiftDown(a, start, n, less);
  for (size_t end = n; end-- > 1;) {
    SortSwap(a[0], a[end]);
    SiftDown(a, 0, end, less);
  }
}

template <class T, class Less>
void IntroSort(T *a, size_t n, Less &less, int depth) {
  while (n > kSmallSort) {
    if (depth-- <= 0) {
      HeapSort(a, n, less);
      return;
    }
    // The pivot (a median of three, or of three medians for larger ranges) goes to a[0].
    const size_t mid = n / 2;
    Sort3(a[0], a[mid], a[n - 1], less);
    if (n > 128) {
      Sort3(a[1], a[mid - 1], a[n - 2], less);
      Sort3(a[2], a[mid + 1], a[n - 3], less);
      Sort3(a[mid - 1], a[mid], a[mid + 1], less);
    }
    SortSwap(a[0], a[mid]);
    // Hoare partition around a[0]; both scans stop on equal items (balanced splits for duplicates)
    // and at the ends of the range whatever the comparison answers.
    size_t i = 0, j = n;
    for (;;) {
      do ++i;
      while (i < n && less(a[i], a[0]));
      do --j;
      while (j > 0 && less(a[0], a[j]));
      if (i >= j) break;
      SortSwap(a[i], a[j]);
    }
    SortSwap(a[0], a[j]);
    // Items before j do not sort after the pivot, items after j do not sort before it. The smaller
    // side recurses, the larger one loops.
    const size_t left = j, right = n - j - 1;
    if (left < right) {
      IntroSort(a, left, less, depth);
      a += j + 1;
      n = right;
    } else {
      IntroSort(a + j + 1, right, less, depth);
      n = left;
    }
  }
  InsertionSort(a, n, less);
}

// `buf` has room for n / 2 elements, all empty (default state) on entry and on exit.
template <class T, class Less>
void MergeSort(T *a, size_t n, T *buf, Less &less) {
  if (n <= kSmallSort) {
    InsertionSort(a, n, less);
    return;
  }
  const size_t mid = n / 2;
  MergeSort(a, mid, buf, less);
  MergeSort(a + mid, n - mid, buf, less);
  if (!less(a[mid], a[mid - 1])) return;  // the halves are already in order
  for (size_t k = 0; k < mid; ++k) SortSwap(buf[k], a[k]);
  // The empty places of `a` are always [out, r), as many as the items left in the buffer.
  size_t b = 0, r = mid, out = 0;
  try {
    while (b < mid && r < n) {
      if (less(a[r], buf[b]))
        SortSwap(a[out++], a[r++]);
      else
        SortSwap(a[out++], buf[b++]);
    }
  } catch (...) {
    while (b < mid) SortSwap(a[out++], buf[b++]);
    throw;
  }
  while (b < mid) SortSwap(a[out++], buf[b++]);
}

template <class T, class Less>
void GuardedSort(T *v, size_t n, Less less, bool stable) {
  if (n < 2) return;
  if (stable) {
    std::vector<T> buf(n / 2 + 1);
    MergeSort(v, n, buf.data(), less);
  } else {
    IntroSort(v, n, less, 2 * static_cast<int>(std::bit_width(n)));
  }
}

// ---------------------------------------------------------------------------------------------------
// Orderings

// Strings compare by UTF-16 code units; the empty string (null body) sorts first.
inline int CompareBodies(const tLYNVariantString *a, const tLYNVariantString *b) {
  if (a == b) return 0;
  const size_t la = a ? static_cast<size_t>(a->Length) : 0;
  const size_t lb = b ? static_cast<size_t>(b->Length) : 0;
  const tLYNChar *pa = a ? a->Text() : u"";
  const tLYNChar *pb = b ? b->Text() : u"";
  const size_t n = la < lb ? la : lb;
  for (size_t i = 0; i < n; ++i)
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

struct tNormalLess {
  bool operator()(const tLYNVariant &a, const tLYNVariant &b) const {
    if (a.IsString() && b.IsString()) return CompareBodies(a.RawString(), b.RawString()) < 0;
    return a.LittlerThan(b);
  }
};
struct tNormalGreater {
  bool operator()(const tLYNVariant &a, const tLYNVariant &b) const {
    if (a.IsString() && b.IsString()) return CompareBodies(a.RawString(), b.RawString()) > 0;
    return a.GreaterThan(b);
  }
};
struct tNumericLess {
  bool operator()(const tLYNVariant &a, const tLYNVariant &b) const {
    if (a.IsString() && b.IsString()) return a.AsNumber().LittlerThan(b.AsNumber());
    return a.LittlerThan(b);
  }
};
struct tNumericGreater {
  bool operator()(const tLYNVariant &a, const tLYNVariant &b) const {
    if (a.IsString() && b.IsString()) return a.AsNumber().GreaterThan(b.AsNumber());
    return a.GreaterThan(b);
  }
};
struct tKeyLess {
  bool operator()(const tKeyed &a, const tKeyed &b) const { return a.Key.LittlerThan(b.Key); }
};
struct tKeyGreater {
  bool operator()(const tKeyed &a, const tKeyed &b) const { return a.Key.GreaterThan(b.Key); }
};

struct tFunctionLess {
  iLYNDispatch2 *Function;
  iLYNDispatch2 *This;
  bool operator()(tLYNVariant &a, tLYNVariant &b) const {
    tLYNVariant answer;
    tLYNVariant *args[2] = {&a, &b};
    const tLYNError er = Function->FuncCall(0, nullptr, nullptr, &answer, 2, args, This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, nullptr);
    return static_cast<bool>(answer);
  }
};

// ---------------------------------------------------------------------------------------------------
// Fast paths for vectors of one kind

bool AllOfType(const tLYNVariant *items, size_t n, tLYNVariantType type) {
  for (size_t i = 0; i < n; ++i)
    if (items[i].Type() != type) return false;
  return true;
}

bool AllRealsWithoutNaN(const tLYNVariant *items, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!items[i].IsReal() || std::isnan(items[i].RawReal())) return false;
  return true;
}

// Equal integers are the same value, so stability does not matter.
void SortIntegers(tLYNVariant *items, size_t n, bool descending) {
  std::vector<int64_t> keys(n);
  for (size_t i = 0; i < n; ++i) keys[i] = items[i].RawInteger();
  if (descending)
    std::sort(keys.begin(), keys.end(), std::greater<int64_t>());
  else
    std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < n; ++i) items[i].RawInteger() = keys[i];
}

// Reals without NaN are totally ordered (+0.0 and -0.0 are equal: a stable sort keeps their order).
void SortReals(tLYNVariant *items, size_t n, bool descending, bool stable) {
  std::vector<double> keys(n);
  for (size_t i = 0; i < n; ++i) keys[i] = items[i].RawReal();
  auto run = [&](auto cmp) {
    if (stable)
      std::stable_sort(keys.begin(), keys.end(), cmp);
    else
      std::sort(keys.begin(), keys.end(), cmp);
  };
  if (descending)
    run(std::greater<double>());
  else
    run(std::less<double>());
  for (size_t i = 0; i < n; ++i) items[i].RawReal() = keys[i];
}

// A text key: the body, the position of its item, and the first code units packed so that comparing
// the packed numbers compares those units (most comparisons end there, without a visit to the body):
// eight units of 8 bits when no text has a larger unit among its first eight, else four of 16 bits.
struct tTextKey {
  const tLYNVariantString *Body;
  size_t Index;
  uint64_t Prefix;
};

inline bool NarrowStart(const tLYNVariantString *body) {
  if (!body) return true;
  const tLYNChar *t = body->Text();
  const int32_t len = body->Length < 8 ? body->Length : 8;
  tLYNChar any = 0;
  for (int32_t i = 0; i < len; ++i) any |= t[i];
  return any < 256;
}

inline uint64_t TextPrefix(const tLYNVariantString *body, bool narrow) {
  uint64_t prefix = 0;
  const tLYNChar *t = body ? body->Text() : u"";
  const int32_t len = body ? body->Length : 0;
  if (narrow) {
    for (int32_t i = 0; i < 8; ++i) prefix = (prefix << 8) | (i < len ? t[i] : 0u);
  } else {
    for (int32_t i = 0; i < 4; ++i) prefix = (prefix << 16) | (i < len ? t[i] : 0u);
  }
  return prefix;
}

// Fills the prefixes of keys whose bodies are set.
void FillPrefixes(std::vector<tTextKey> &keys) {
  bool narrow = true;
  for (const tTextKey &k : keys) narrow = narrow && NarrowStart(k.Body);
  for (tTextKey &k : keys) k.Prefix = TextPrefix(k.Body, narrow);
}

// Equal prefixes decide nothing (a unit 0 and the end of a text pack alike): the bodies compare.
inline bool TextKeyLess(const tTextKey &a, const tTextKey &b) {
  if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
  return CompareBodies(a.Body, b.Body) < 0;
}

// Moves the items into the order given by `index(k)` for k = 0 .. n-1 (a permutation).
template <class Index>
void Permute(tLYNVariant *items, size_t n, Index index) {
  std::vector<tLYNVariant> out(n);
  for (size_t k = 0; k < n; ++k) out[k].Swap(items[index(k)]);
  for (size_t k = 0; k < n; ++k) items[k].Swap(out[k]);
}

// Sorts by text keys (the bodies stay alive through the items or the caller's key strings).
void SortByTextKeys(tLYNVariant *items, size_t n, std::vector<tTextKey> &keys, bool descending, bool stable) {
  auto run = [&](auto cmp) {
    if (stable)
      std::stable_sort(keys.begin(), keys.end(), cmp);
    else
      std::sort(keys.begin(), keys.end(), cmp);
  };
  if (descending)
    run([](const tTextKey &a, const tTextKey &b) { return TextKeyLess(b, a); });
  else
    run(TextKeyLess);
  Permute(items, n, [&](size_t k) { return keys[k].Index; });
}

void SortStrings(tLYNVariant *items, size_t n, bool descending, bool stable) {
  std::vector<tTextKey> keys(n);
  for (size_t i = 0; i < n; ++i) keys[i] = {items[i].RawString(), i, 0};
  FillPrefixes(keys);
  SortByTextKeys(items, n, keys, descending, stable);
}

// "a" / "z" with items that are not all strings: every comparison compares string forms, so the forms
// are made once (an octet raises its conversion error here, as its first comparison would).
void SortByStringForms(tLYNVariant *items, size_t n, bool descending, bool stable) {
  std::vector<tLYNString> forms;
  forms.reserve(n);
  for (size_t i = 0; i < n; ++i) forms.push_back(items[i].AsString());
  std::vector<tTextKey> keys(n);
  for (size_t i = 0; i < n; ++i) keys[i] = {forms[i].Body(), i, 0};
  FillPrefixes(keys);
  SortByTextKeys(items, n, keys, descending, stable);
}

// "0" / "9" with strings only: every comparison compares the numbers of two strings, made once.
void SortByNumbers(tLYNVariant *items, size_t n, bool descending, bool stable) {
  std::vector<tKeyed> keys(n);
  for (size_t i = 0; i < n; ++i) {
    keys[i].Key = items[i].AsNumber();
    keys[i].Index = i;
  }
  if (descending)
    GuardedSort(keys.data(), n, tKeyGreater(), stable);
  else
    GuardedSort(keys.data(), n, tKeyLess(), stable);
  Permute(items, n, [&](size_t k) { return keys[k].Index; });
}

}  // namespace

tLYNArraySortMode LYNArraySortModeOf(const tLYNVariant &mode) {
  const tLYNString text = mode.AsString();
  if (text.IsEmpty()) return tLYNArraySortMode::NormalAscending;
  switch (static_cast<char>(text[0] & 0xFF)) {
    case '-': return tLYNArraySortMode::NormalDescending;
    case '0': return tLYNArraySortMode::NumericAscending;
    case '9': return tLYNArraySortMode::NumericDescending;
    case 'a': return tLYNArraySortMode::StringAscending;
    case 'z': return tLYNArraySortMode::StringDescending;
    default: return tLYNArraySortMode::NormalAscending;
  }
}

void LYNArraySortItems(tLYNVariant *items, size_t n, tLYNArraySortMode mode, bool stable) {
  if (n < 2) return;
  switch (mode) {
    case tLYNArraySortMode::NormalAscending:
    case tLYNArraySortMode::NormalDescending:
    case tLYNArraySortMode::NumericAscending:
    case tLYNArraySortMode::NumericDescending: {
      const bool descending =
          mode == tLYNArraySortMode::NormalDescending || mode == tLYNArraySortMode::NumericDescending;
      const bool numeric =
          mode == tLYNArraySortMode::NumericAscending || mode == tLYNArraySortMode::NumericDescending;
      if (AllOfType(items, n, vtInteger)) return SortIntegers(items, n, descending);
      if (AllRealsWithoutNaN(items, n)) return SortReals(items, n, descending, stable);
      if (AllOfType(items, n, vtString)) {
        if (numeric) return SortByNumbers(items, n, descending, stable);
        return SortStrings(items, n, descending, stable);
      }
      if (numeric) {
        if (descending) return GuardedSort(items, n, tNumericGreater(), stable);
        return GuardedSort(items, n, tNumericLess(), stable);
      }
      if (descending) return GuardedSort(items, n, tNormalGreater(), stable);
      return GuardedSort(items, n, tNormalLess(), stable);
    }
    case tLYNArraySortMode::StringAscending:
    case tLYNArraySortMode::StringDescending: {
      const bool descending = mode == tLYNArraySortMode::StringDescending;
      if (AllOfType(items, n, vtString)) return SortStrings(items, n, descending, stable);
      return SortByStringForms(items, n, descending, stable);
    }
  }
}

void LYNArraySortItemsByFunction(tLYNVariant *items, size_t n, iLYNDispatch2 *function, iLYNDispatch2 *objthis,
                                 bool stable) {
  if (!function) LYNThrowNullAccess();
  GuardedSort(items, n, tFunctionLess{function, objthis}, stable);
}
