// The methods of string values (see string_methods.h).
#include "builtins/string_methods.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "builtins/array_class.h"
#include "builtins/sprintf.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/text_search.h"

namespace {

using tStringMethod = void (*)(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **param);

[[noreturn]] void RaiseBadCount() { LYNRaiseResultCode(ErrorBadParameterCount, nullptr); }
// The argument count must equal `count` exactly; any other number raises "Invalid argument count"
// before the method reads an argument.
inline void RequireCount(int32_t numparams, int32_t count) {
  if (numparams != count) RaiseBadCount();
}
// Allows any count from `least` to `most` inclusive, so methods with an optional last argument
// pass both bounds.
inline void RequireCount(int32_t numparams, int32_t least, int32_t most) {
  if (numparams < least || numparams > most) RaiseBadCount();
}

// Integer arguments are 64-bit conversions used as signed 32-bit values.
inline int32_t IntArg(const tLYNVariant *v) { return static_cast<int32_t>(v->AsInteger()); }

// A new string of `len` units filled by `fill(buffer)`; the empty text yields the empty string.
template <class tFill>
tLYNString MakeString(size_t len, tFill &&fill) {
  // The empty result is the default string and no body is allocated for it. Otherwise `fill` must
  // write all `len` reserved units, since FixLength then fixes the length at `len`.
  if (len == 0) return tLYNString();
  tLYNString out = tLYNString::Adopt(LYNAllocateStringBody());
  tLYNVariantString *b = out.Body();
  fill(b->Reserve(len));
  b->FixLength(len);
  return out;
}

void CharAt(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  RequireCount(numparams, 1);
  if (!result) return;
  const int32_t i = IntArg(param[0]);
  // An index outside the text yields the empty string rather than an error, so "abc".charAt(3)
  // gives "".
  const bool inside = i >= 0 && static_cast<size_t>(i) < s.Length();
  *result = inside ? tLYNString(s.c_str() + i, 1) : tLYNString();
}

// A negative start searches from the beginning.
void IndexOf(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  RequireCount(numparams, 1, 2);
  if (!result) return;
  const tLYNString sub = param[0]->AsString();
  const int32_t start = numparams >= 2 ? IntArg(param[1]) : 0;
  int64_t found = -1;
  // An empty target, an empty search text or a start at or past the end skips the search and
  // leaves -1. A negative start searches from 0, so "abc".indexOf("b", -5) gives 1.
  if (!s.IsEmpty() && !sub.IsEmpty() && (start < 0 || static_cast<size_t>(start) < s.Length())) {
    const size_t at = LYNFindText(s.View(), sub.View(), start < 0 ? 0 : static_cast<size_t>(start));
    if (at != std::u16string_view::npos) found = static_cast<int64_t>(at);
  }
  *result = found;
}

void ToUpperCase(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **) {
  RequireCount(numparams, 0);
  if (result) *result = s.ToUpperAscii();
}

void ToLowerCase(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **) {
  RequireCount(numparams, 0);
  if (result) *result = s.ToLowerAscii();
}

// `substr` and `substring`: start and length (not an end position).
void Substr(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  RequireCount(numparams, 1, 2);
  if (!result) return;
  const int32_t start = IntArg(param[0]);
  const size_t n = s.Length();
  // A negative start or one at or past the end gives the empty string.
  if (start < 0 || static_cast<size_t>(start) >= n) {
    *result = tLYNString();
    return;
  }
  size_t count = n - static_cast<size_t>(start);
  if (numparams >= 2) {
    const int32_t len = IntArg(param[1]);
    // The count is clipped to what remains after `start`, and a negative length gives nothing. For
    // example, "hello".substr(1, 10) takes min(4, 10) = 4 units, "ello".
    count = len < 0 ? 0 : std::min(count, static_cast<size_t>(len));
  }
  *result = tLYNString(s.c_str() + start, count);
}

void Sprintf(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  // The target string is the template. Argument counts are checked only by the formatter, as each
  // directive takes its argument.
  if (result) *result = LYNFormatString(s, numparams, param);
}

// Hands the work to the "replace" member of the object given (a RegExp in scripts).
void Replace(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  // Kept static so the value that FuncCall leaves in it carries over to later calls of this
  // method.
  static uint32_t hint = 0;
  if (numparams < 2) RaiseBadCount();
  // A null object raises the null-access error instead of being called.
  const tLYNVariantClosure c = param[0]->AsObjectClosure();
  if (!c.Object) LYNThrowNullAccess();
  tLYNVariant text(s);
  // The called "replace" receives this text and the second argument. Arguments past the second are
  // not passed.
  tLYNVariant *args[2] = {&text, param[1]};
  RaiseFromResultCode(c.Object->FuncCall(0, u"replace", &hint, result, 2, args, c.SelectThis(c.Object)), u"replace");
}

void Escape(const tLYNString &s, tLYNVariant *result, int32_t, tLYNVariant **) {
  if (result) *result = s.Escape();
}

// A new Array filled by its own `split` (delimiters or RegExp, this text, then the reserved and purgeEmpty
// arguments when given).
void Split(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  static uint32_t hint = 0;
  if (numparams < 1) RaiseBadCount();
  tLYNVariant value = LYNCreateArrayValue();
  iLYNDispatch2 *array = value.RawObject();
  tLYNVariant text(s);
  // Slots for missing arguments hold null, but `count` limits how many are passed. With two
  // arguments, count is min(2, 3) + 1 = 3: param[0], the text, then param[1].
  tLYNVariant *args[4] = {param[0], &text, numparams > 1 ? param[1] : nullptr, numparams > 2 ? param[2] : nullptr};
  const int32_t count = std::min(numparams, 3) + 1;
  // The split runs even when the caller wants no value. A failing result code is raised under the
  // name "split".
  RaiseFromResultCode(array->FuncCall(0, u"split", &hint, nullptr, count, args, array), u"split");
  if (result) *result = std::move(value);
}

// Removes code units 1 to 32 at both ends.
void Trim(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **) {
  RequireCount(numparams, 0);
  if (!result) return;
  auto blank = [](tLYNChar c) { return c >= 1 && c <= 32; };
  const tLYNChar *begin = s.c_str();
  const tLYNChar *end = begin + s.Length();
  while (begin < end && blank(*begin)) ++begin;
  while (end > begin && blank(end[-1])) --end;
  // When nothing was trimmed, the result shares the target's body instead of copying its units.
  if (begin == s.c_str() && end == begin + s.Length())
    *result = s;  // nothing to remove: the same body
  else
    *result = tLYNString(begin, static_cast<size_t>(end - begin));
}

void Reverse(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **) {
  RequireCount(numparams, 0);
  if (!result) return;
  *result = MakeString(s.Length(), [&](tLYNChar *out) { std::reverse_copy(s.c_str(), s.c_str() + s.Length(), out); });
}

void Repeat(const tLYNString &s, tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  RequireCount(numparams, 1);
  if (!result) return;
  const int32_t count = IntArg(param[0]);
  const size_t n = s.Length();
  if (count < 1 || n == 0) {
    *result = tLYNString();
    return;
  }
  // The product is taken in 64 bits so it cannot wrap. A total above INT32_MAX units raises the
  // allocation error before anything is reserved.
  const uint64_t total = static_cast<uint64_t>(n) * static_cast<uint64_t>(count);
  if (total > static_cast<uint64_t>(INT32_MAX)) RaiseVariantError(LYNMsg::LYNStringAllocError.Text());
  *result = MakeString(static_cast<size_t>(total), [&](tLYNChar *out) {
    // Doubling copies: the filled part is copied onto the rest.
    std::memcpy(out, s.c_str(), n * sizeof(tLYNChar));
    size_t filled = n;
    // Each pass copies up to the whole filled part, so passes grow in powers of two. For n = 3 and
    // count = 5 (total 15), filled goes 3, 6, 12, 15, and the last pass copies min(12, 3) = 3
    // units. Source and target never overlap because chunk never exceeds filled.
    while (filled < total) {
      const size_t chunk = std::min(filled, static_cast<size_t>(total) - filled);
      std::memcpy(out + filled, out, chunk * sizeof(tLYNChar));
      filled += chunk;
    }
  });
}

struct tMethodEntry {
  const tLYNChar *Name;
  tStringMethod Method;
  uint32_t Sum;  // sum of the name's code units, the first test of a lookup
};

uint32_t UnitSum(std::u16string_view name) {
  uint32_t sum = 0;
  for (tLYNChar c : name) sum += c;
  return sum;
}

// The method table; the sums are computed at the first string method call.
const tMethodEntry *MethodTable(size_t &count) {
  // Static, so the table and its computed sums live for the whole program.
  static tMethodEntry table[] = {
      {u"charAt", CharAt, 0},
      {u"indexOf", IndexOf, 0},
      {u"toUpperCase", ToUpperCase, 0},
      {u"toLowerCase", ToLowerCase, 0},
      {u"substring", Substr, 0},
      {u"substr", Substr, 0},
      {u"sprintf", Sprintf, 0},
      {u"replace", Replace, 0},
      {u"escape", Escape, 0},
      {u"split", Split, 0},
      {u"trim", Trim, 0},
      {u"reverse", Reverse, 0},
      {u"repeat", Repeat, 0},
  };
  // The language runs this static initializer once, at the first call, so the sums are filled
  // before any lookup reads them.
  static const bool summed = [] {
    for (tMethodEntry &e : table) e.Sum = UnitSum(e.Name);
    return true;
  }();
  (void)summed;
  count = std::size(table);
  return table;
}

}  // namespace

void LYNCallStringMethod(const tLYNString &target, const tLYNChar *name, tLYNVariant *result, int32_t numparams,
                         tLYNVariant **param) {
  // A null name is searched as the empty name. No entry has that name, so it ends in the
  // member-not-found error.
  const std::u16string_view wanted(name ? name : u"");
  const uint32_t sum = UnitSum(wanted);
  size_t count;
  const tMethodEntry *table = MethodTable(count);
  for (size_t i = 0; i < count; ++i) {
    // The cheap sum test rejects most entries. The full comparison still decides, since different
    // names can share a sum.
    if (table[i].Sum == sum && wanted == table[i].Name) {
      table[i].Method(target, result, numparams, param);
      return;
    }
  }
  LYNRaiseResultCode(ErrorMemberNotFound, wanted.data());
}
