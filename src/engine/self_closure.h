// The self-closure rule of every object that stores values (members, items): a stored object value whose
// context object is the owner itself does not keep its owner alive, which breaks the cycle object, method
// closure, object. The owner gives up one reference after such a value is stored and takes it back before
// the value leaves (overwritten, removed, changed in place, dropped with its table).
#pragma once
#include "engine/variant.h"

inline bool LYNIsSelfClosure(const tLYNVariant &v, const iLYNDispatch2 *owner) {
  return v.IsObject() && v.RawClosure().ObjThis == owner && owner;
}

// After `v` was stored in a place of `owner`.
inline void LYNSelfClosureStored(iLYNDispatch2 *owner, const tLYNVariant &v) {
  if (LYNIsSelfClosure(v, owner)) owner->Release();
}

// Before `v` leaves a place of `owner` (also before it is changed in place).
inline void LYNSelfClosureLeaving(iLYNDispatch2 *owner, const tLYNVariant &v) {
  if (LYNIsSelfClosure(v, owner)) owner->AddRef();
}

// Stores `v` into `slot`, a place of `owner`. The previous value goes last, so code its release runs sees
// the new value in place.
inline void LYNStoreOwned(iLYNDispatch2 *owner, tLYNVariant &slot, const tLYNVariant &v) {
  const bool was = LYNIsSelfClosure(slot, owner);
  const bool will = LYNIsSelfClosure(v, owner);
  if (was) owner->AddRef();
  slot = v;
  if (will) owner->Release();
}
