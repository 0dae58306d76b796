/*
 * Connects the interpreter to the Array class and to the string and octet methods. Arrays are made
 * from the global object's "Array" member, filled by index, and read as a "count" followed by
 * by-index reads, each call passing the closure's context. Every failing result raises, naming the
 * member, or the decimal index for by-index access.
 */
#include "vm/builtin_bridge.h"

#include "builtins/octet_pack.h"
#include "builtins/string_methods.h"
#include "engine/errors.h"

namespace {

// Decimal text of an index, as the member name of a failure.
struct tIndexText {
  // The converter's returned length places the terminator right after the digits; 24 characters
  // hold any int64, sign included.
  explicit tIndexText(int64_t i) { Text[LYNIntegerToText(i, Text)] = 0; }
  tLYNChar Text[24];
};

// A closure without its own `this` uses its object as context.
iLYNDispatch2 *ContextOf(const tLYNVariantClosure &c) { return c.ObjThis ? c.ObjThis : c.Object; }

}  // namespace

iLYNDispatch2 *LYNVMCreateArray(iLYNDispatch2 *global) {
  // Kept across calls so repeated lookups of "Array" can reuse the hint.
  static uint32_t hint = 0;
  if (!global) LYNRaiseResultCode(ErrorMemberNotFound, u"Array");
  tLYNVariant cls;
  RaiseFromResultCode(global->PropertyGet(0, u"Array", &hint, &cls, global), u"Array");
  const tLYNVariantClosure c = cls.AsObjectClosure();
  if (!c.Object) LYNThrowNullAccess();
  iLYNDispatch2 *array = nullptr;
  RaiseFromResultCode(c.Object->CreateInstance(0, nullptr, nullptr, &array, 0, nullptr, ContextOf(c)), u"Array");
  if (!array) LYNThrowNullAccess();
  return array;
}

void LYNVMArraySet(iLYNDispatch2 *array, int32_t index, const tLYNVariant &value) {
  // MemberEnsure lets a set at index n extend the array.
  const tLYNError er = array->PropertySetByIndex(MemberEnsure, index, &value, array);
  if (LYNFailed(er)) LYNRaiseResultCode(er, tIndexText(index).Text);
}

void LYNVMArrayItems(const tLYNVariant &array, std::vector<tLYNVariant> &out) {
  static uint32_t hint = 0;
  const tLYNVariantClosure c = array.AsObjectClosure();
  if (!c.Object) LYNThrowNullAccess();
  iLYNDispatch2 *objthis = ContextOf(c);
  tLYNVariant count;
  RaiseFromResultCode(c.Object->PropertyGet(0, u"count", &hint, &count, objthis), u"count");
  const int64_t n = count.AsInteger();
  // Reads indices 0 to count-1 (count 3 reads 0, 1, 2), stopping at INT32_MAX because by-index
  // access takes int32.
  for (int64_t i = 0; i < n && i <= INT32_MAX; ++i) {
    tLYNVariant item;
    const tLYNError er = c.Object->PropertyGetByIndex(0, static_cast<int32_t>(i), &item, objthis);
    if (LYNFailed(er)) LYNRaiseResultCode(er, tIndexText(i).Text);
    out.push_back(std::move(item));
  }
}

void LYNVMCallStringMethod(const tLYNVariant &target, const tLYNChar *name, uint32_t *, tLYNVariant *result,
                           int32_t numparams, tLYNVariant **param) {
  LYNCallStringMethod(tLYNString(target.RawString()), name, result, numparams, param);
}

// The only method of octet values is `unpack`; every other name is unknown.
void LYNVMCallOctetMethod(const tLYNVariant &target, const tLYNChar *name, uint32_t *, tLYNVariant *result,
                          int32_t numparams, tLYNVariant **param) {
  // Compares the text, so any other name raises member not found.
  if (!name || tLYNString(name) != tLYNString(u"unpack")) LYNRaiseResultCode(ErrorMemberNotFound, name);
  RaiseFromResultCode(LYNOctetUnpack(target, result, numparams, param), name);
}
