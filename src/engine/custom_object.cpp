// tLYNCustomObject: the ordinary script object (member hash table, property rule, missing hook,
// finalisation and invalidation, enumeration), tLYNSimpleGetSetProperty and the object factory.
#include "engine/custom_object.h"

#include <atomic>
#include <bit>
#include <string_view>

#include "engine/deferred_release.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/global_string_map.h"
#include "engine/member_entry_pool.h"
#include "engine/member_index.h"
#include "engine/messages.h"
#include "engine/name_hash.h"
#include "engine/property_rule.h"

// Rehash request counter. LYNDoRehash bumps it, and each object compares it with its own
// RehashGeneration_ on its next PropertyGet, resizing its table at most once per bump.
std::atomic<uint32_t> gLYNRehashGeneration{0};

namespace {

// A chain this long when searched gets a side index (see member_index.h).
constexpr int kLongChain = 16;

// The table size a rehash gives `count` members: 2^(floor(log2 count) + 2), 4 for none.
uint32_t TableSizeFor(uint32_t count) {
  if (count == 0) return 4;
  // For example, count 5 has bit_width 3, giving 16 buckets, and count 8 has bit_width 4, giving
  // 32. So for 1 or more members, until the cap, a rehashed table has more than two and at most
  // four buckets per member.
  int bits = std::bit_width(count) + 1;
  if (bits > 31) bits = 31;
  return uint32_t{1} << bits;
}

// A store sets the entry's hidden and static marks from its flags.
inline void SetStoreFlags(tLYNMemberEntry *e, uint32_t flag) {
  // Both marks are cleared first, so a store without HiddenMember or StaticMember removes marks
  // left by an earlier store.
  e->Flags = (e->Flags & ~(EntryHidden | EntryStatic)) | ((flag & HiddenMember) ? EntryHidden : 0) |
             ((flag & StaticMember) ? EntryStatic : 0);
}

// The finalize and missing methods' names until ClassInfo names others. Objects are made often, and
// most never set them, so these names are kept as texts here instead of mapped strings in every object.
constexpr const tLYNChar *kDefaultFinalizeName = u"finalize";
constexpr const tLYNChar *kDefaultMissingName = u"missing";

// Points at the hash cache inside the string body so lookups by this name can reuse the hash; a
// string without a body gives no hint.
inline uint32_t *HintOf(const tLYNString &s) { return s.Body() ? &s.Body()->Hint : nullptr; }

inline bool TextIs(const tLYNChar *s, std::u16string_view what) { return s && std::u16string_view(s) == what; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Construction and destruction

tLYNCustomObject::tLYNCustomObject(int hashbits) {
  // Class id -1 marks a free native slot; NativeInstanceAccess fills slots in order.
  for (NativeSlot &slot : NativeSlots_) slot = {-1, nullptr};
  // Starts in step with the current generation, so requests made before the object existed do not
  // rehash it.
  RehashGeneration_ = gLYNRehashGeneration.load(std::memory_order_relaxed);
  // A 32-bit size cannot express 2^32 buckets; such a table could not be allocated anyway.
  const int bits = hashbits < 0 ? 0 : (hashbits > 31 ? 31 : hashbits);
  // Each bucket is itself an entry (the head), and further entries are chained behind it through
  // Next and Prev.
  HashSize_ = uint32_t{1} << bits;
  HashMask_ = HashSize_ - 1;
  Buckets_ = new tLYNMemberEntry[HashSize_]();
}

tLYNCustomObject::~tLYNCustomObject() {
  // Native instances are destroyed last slot first, before the table, so they go while the members
  // still exist.
  for (int i = 3; i >= 0; --i)
    if (NativeSlots_[i].ClassId != -1 && NativeSlots_[i].Instance) NativeSlots_[i].Instance->DestroyInstance();
  FreeTable(Buckets_, HashSize_, true);
  Buckets_ = nullptr;
}

// selfrule is true only when the table's values die with it, as in destruction. Rebuild passes
// false because the copies in its other table still hold the values.
void tLYNCustomObject::FreeTable(tLYNMemberEntry *buckets, uint32_t size, bool selfrule) {
  if (!buckets) return;
  for (uint32_t i = 0; i < size; ++i) {
    tLYNMemberEntry *head = &buckets[i];
    for (tLYNMemberEntry *e = head->Next; e;) {
      tLYNMemberEntry *next = e->Next;
      if (selfrule) LYNSelfClosureLeaving(this, e->Value);
      // Chain entries are deleted one by one; the head entries go with the delete[] below.
      LYNDeleteMemberEntry(e);
      e = next;
    }
    head->Next = nullptr;
    if (selfrule) LYNSelfClosureLeaving(this, head->Value);
  }
  delete[] buckets;
}

// ---------------------------------------------------------------------------------------------------------------
// Member table

tLYNMemberEntry *tLYNCustomObject::SearchBucket(const tLYNChar *name, uint32_t hash) {
  // Chain entries match on hash, the in-use flag and name. The head, which lives in the array, is
  // compared only after the chain walk finds nothing.
  tLYNMemberEntry *head = &Buckets_[hash & HashMask_];
  if (Index_) return SearchIndexed(head, name, hash);
  tLYNMemberEntry *found = nullptr;
  int pos = 0;
  for (tLYNMemberEntry *e = head->Next; e; e = e->Next, ++pos) {
    if (e->Hash == hash && (e->Flags & EntryInUse) && LYNSameMemberName(e->Name.Body(), name)) {
      if (pos >= 3) MoveToFront(head, e);  // a popular entry deep in the chain moves right behind the head
      found = e;
      break;
    }
  }
  // Global statistic: the positions walked plus one.
  gLYNMemberSearchSteps += static_cast<uint64_t>(pos) + 1;
  // A walk longer than kLongChain, found or not, indexes the whole table. For example, a miss on a
  // 17-entry chain leaves pos at 17. From then on every search goes through SearchIndexed.
  if (pos > kLongChain) BuildIndex();
  if (found) return found;
  if (head->Hash == hash && (head->Flags & EntryInUse) && LYNSameMemberName(head->Name.Body(), name)) return head;
  return nullptr;
}

// The same answer and the same change of the chain as the walk above, without walking.
tLYNMemberEntry *tLYNCustomObject::SearchIndexed(tLYNMemberEntry *head, const tLYNChar *name, uint32_t hash) {
  if (tLYNMemberEntry *e = Index_->Find(name, hash)) {
    const tLYNMemberEntry *prev = e->Prev;
    // Position 3 or later: the entry before it is none of the head and the first two chain entries.
    if (prev != head && prev != head->Next && prev != head->Next->Next) MoveToFront(head, e);
    return e;
  }
  // The index holds chain entries only, so the head is still compared directly, as after the walk.
  if (head->Hash == hash && (head->Flags & EntryInUse) && LYNSameMemberName(head->Name.Body(), name)) return head;
  return nullptr;
}

// Both callers call this only for entries at chain position 3 or later, so first is non-null and
// is not e.
void tLYNCustomObject::MoveToFront(tLYNMemberEntry *head, tLYNMemberEntry *e) {
  tLYNMemberEntry *prev = e->Prev;
  tLYNMemberEntry *next = e->Next;
  prev->Next = next;
  if (next) next->Prev = prev;
  tLYNMemberEntry *first = head->Next;
  e->Next = first;
  e->Prev = head;
  first->Prev = e;
  head->Next = e;
}

// Replaces any earlier index. Add and RemoveEntry keep it current, while Rebuild and
// ClearAllMembers drop it.
void tLYNCustomObject::BuildIndex() {
  auto index = std::make_unique<tLYNMemberIndex>();
  for (uint32_t i = 0; i < HashSize_; ++i)
    for (tLYNMemberEntry *e = Buckets_[i].Next; e; e = e->Next) index->Insert(e);
  Index_ = std::move(index);
}

// Only grows the table; for example, 20 members ask for 64 buckets, and a table already that large
// is kept.
void tLYNCustomObject::ReserveMembers(uint32_t count) {
  const uint32_t size = TableSizeFor(count);
  if (size > HashSize_) Rebuild(size);
}

// A non-zero hint holds the name's last known hash and is tried first. After a miss the real hash
// is computed. If it equals the hint, the miss is final; otherwise the stale hint is corrected and
// the search repeated. hash is set on every path that finds nothing, so callers can pass it to
// Add.
tLYNMemberEntry *tLYNCustomObject::FindEntrySearch(const tLYNChar *name, uint32_t *hint, uint32_t &hash) {
  if (hint && *hint) {
    if (tLYNMemberEntry *e = SearchBucket(name, *hint)) return e;
  }
  hash = LYNHashText(name);
  if (hint) {
    if (*hint == hash) return nullptr;  // the hint was right: the member does not exist
    *hint = hash;
  }
  return SearchBucket(name, hash);
}

tLYNMemberEntry *tLYNCustomObject::Add(const tLYNChar *name, uint32_t hash, tLYNVariantString *body) {
  // A null or empty name raises LYNIDExpected before anything changes.
  if (!name || !*name) RaiseError(LYNMsg::LYNIDExpected.Text());
  tLYNString text = body ? tLYNString(body) : tLYNString(name);
  tLYNMemberEntry *head = &Buckets_[hash & HashMask_];
  tLYNMemberEntry *e;
  // A free head is filled in place. Otherwise a new entry is pushed right behind the head, so
  // newer members come first in the chain.
  if (!(head->Flags & EntryInUse)) {
    e = head;
    // Heads carry EntryInitialised and chain entries do not; Rebuild and RemoveEntry keep this
    // split.
    e->Flags = EntryInUse | EntryInitialised;
  } else {
    e = LYNNewMemberEntry();
    e->Flags = EntryInUse;
    e->Hash = hash;
    // The entry goes into the index before it is linked, so a failing insert frees it and leaves
    // the chain untouched.
    if (Index_) {
      try {
        Index_->Insert(e);
      } catch (...) {
        LYNDeleteMemberEntry(e);
        throw;
      }
    }
    tLYNMemberEntry *first = head->Next;
    e->Next = first;
    e->Prev = head;
    if (first) first->Prev = e;
    head->Next = e;
  }
  e->Name = std::move(text);
  e->Hash = hash;
  e->Reserved = 0;
  // Adding frees no entry, so it does not count in Mutations_.
  ++Count_;
  return e;
}

bool tLYNCustomObject::RemoveEntry(const tLYNChar *name, uint32_t *hint) {
  tLYNMemberEntry *e = Find(name, hint);
  if (!e) return false;
  // The self-closure rule runs while the value is still in the entry; the value is then moved out.
  LYNSelfClosureLeaving(this, e->Value);
  tLYNVariant old(std::move(e->Value));  // released last, against a consistent table
  const tLYNString oldname = std::move(e->Name);
  tLYNMemberEntry *head = &Buckets_[e->Hash & HashMask_];
  // A head is part of the bucket array and cannot be freed, so it is only marked free. A chain
  // entry is taken out of the index, unlinked and deleted.
  if (e == head) {
    e->Hash = 0;
    e->Flags = EntryInitialised;
  } else {
    if (Index_) Index_->Erase(e);
    e->Prev->Next = e->Next;
    if (e->Next) e->Next->Prev = e->Prev;
    LYNDeleteMemberEntry(e);
  }
  --Count_;
  // Callers that run script code between lookups (SetMember, ApplyToEntry, EnumerateMembers)
  // compare this counter to know their entry pointers may be stale.
  ++Mutations_;
  return true;
}

void tLYNCustomObject::StoreValue(tLYNMemberEntry *e, const tLYNVariant &v) {
  LYNStoreOwned(this, e->Value, v);
}

void tLYNCustomObject::RehashIfRequested() {
  const uint32_t generation = gLYNRehashGeneration.load(std::memory_order_relaxed);
  // Runs once per generation change.
  if (generation == RehashGeneration_) return;
  RehashGeneration_ = generation;
  // Can also shrink the table; for example, 3 members in a 64-bucket table get 8 buckets.
  const uint32_t newsize = TableSizeFor(static_cast<uint32_t>(Count_));
  if (newsize != HashSize_) Rebuild(newsize);
}

void tLYNCustomObject::Rebuild(uint32_t newsize) {
  // The new table holds copies, so the old one stays intact until the new one is complete.
  tLYNMemberEntry *fresh = new tLYNMemberEntry[newsize]();
  const uint32_t mask = newsize - 1;
  // Places one copy: the first entry hashed to a new bucket fills the head, and later ones go
  // right behind it.
  auto place = [&](const tLYNMemberEntry *src) {
    tLYNMemberEntry *head = &fresh[src->Hash & mask];
    tLYNMemberEntry *dst;
    if (!(head->Flags & EntryInUse)) {
      dst = head;
      dst->Flags = src->Flags | EntryInitialised;
    } else {
      dst = LYNNewMemberEntry();
      dst->Next = head->Next;
      dst->Prev = head;
      if (dst->Next) dst->Next->Prev = dst;
      head->Next = dst;
      // A chain entry never carries EntryInitialised, even when its source was a head.
      dst->Flags = src->Flags & ~EntryInitialised;
    }
    dst->Name = src->Name;
    dst->Hash = src->Hash;
    dst->Reserved = src->Reserved;
    dst->Value = src->Value;
  };
  try {
    for (uint32_t i = 0; i < HashSize_; ++i) {
      const tLYNMemberEntry *head = &Buckets_[i];
      for (const tLYNMemberEntry *e = head->Next; e; e = e->Next)
        if (e->Flags & EntryInUse) place(e);
      if (head->Flags & EntryInUse) place(head);
    }
  } catch (...) {
    FreeTable(fresh, newsize, false);
    throw;
  }
  tLYNMemberEntry *old = Buckets_;
  const uint32_t oldsize = HashSize_;
  Index_.reset();  // it described the old chains; the next long walk makes a new one
  Buckets_ = fresh;
  HashSize_ = newsize;
  HashMask_ = mask;
  // Counts as a mutation, since every earlier entry pointer refers to the old table.
  ++Mutations_;
  FreeTable(old, oldsize, false);  // the copies keep every value alive: nothing is destroyed here
}

void tLYNCustomObject::ClearAllMembers() {
  if (Count_ == 0) {  // no entry in use, so no chain entry either
    Index_.reset();
    ++Mutations_;
    return;
  }
  // Every object held by a member is kept alive until the table is empty, so that destructors and
  // finalizers running on release see no members. Holding may fail for want of memory: the table is
  // still untouched then (and what was held goes again).
  tLYNDeferredRelease hold;
  for (uint32_t i = 0; i < HashSize_; ++i) {
    const tLYNMemberEntry *head = &Buckets_[i];
    // Chain entries are held without a flag check, because RemoveEntry deletes chain entries
    // instead of marking them free.
    for (const tLYNMemberEntry *e = head->Next; e; e = e->Next) hold.Hold(e->Value);
    if (head->Flags & EntryInUse) hold.Hold(head->Value);
  }

  Index_.reset();
  for (uint32_t i = 0; i < HashSize_; ++i) {
    tLYNMemberEntry *head = &Buckets_[i];
    for (tLYNMemberEntry *e = head->Next; e;) {
      tLYNMemberEntry *next = e->Next;
      LYNSelfClosureLeaving(this, e->Value);
      e->Value.Clear();
      LYNDeleteMemberEntry(e);
      e = next;
    }
    head->Next = nullptr;
    if (head->Flags & EntryInUse) {
      LYNSelfClosureLeaving(this, head->Value);
      head->Value.Clear();
      // The head is reset to the same free state RemoveEntry leaves.
      head->Name = tLYNString();
      head->Hash = 0;
      head->Flags = EntryInitialised;
    }
  }
  Count_ = 0;
  ++Mutations_;

  // Count_ is already 0 and Mutations_ bumped, so code run by the releases finds an empty table.
  hold.ReleaseAll();
}

// Within a bucket, the chain entries come first and the head last, then the next bucket; free
// heads are skipped. For example, a head H with chain A, B gives A, B, H. A null cur starts bucket
// b, and cur equal to the head ends it. b is advanced in place, so the caller can resume from it.
tLYNMemberEntry *tLYNCustomObject::NextInOrder(uint32_t &b, tLYNMemberEntry *cur) const {
  while (b < HashSize_) {
    tLYNMemberEntry *head = &Buckets_[b];
    tLYNMemberEntry *n;
    if (!cur)
      n = head->Next ? head->Next : head;
    else if (cur == head)
      n = nullptr;
    else
      n = cur->Next ? cur->Next : head;
    if (n) {
      if (n->Flags & EntryInUse) return n;
      cur = n;
      continue;
    }
    ++b;
    cur = nullptr;
  }
  return nullptr;
}

// Lets enumeration check after a callback that a remembered entry is still reachable from bucket
// b's head, because a removed chain entry is unlinked and freed.
bool tLYNCustomObject::IsLinked(uint32_t b, const tLYNMemberEntry *e) const {
  if (b >= HashSize_) return false;
  const tLYNMemberEntry *head = &Buckets_[b];
  if (e == head) return true;
  for (const tLYNMemberEntry *c = head->Next; c; c = c->Next)
    if (c == e) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Value rules shared by the operations

tLYNError tLYNCustomObject::CallValue(uint32_t flag, const tLYNVariant &value, tLYNVariant *result, int32_t numparams,
                                      tLYNVariant **param, iLYNDispatch2 *objthis) {
  if (!value.IsObject() || !value.RawObject()) return ErrorInvalidType;
  // The copy keeps the object alive even if the call removes the member.
  const tLYNVariant keep(value);  // the callee may remove the member that holds it
  const tLYNVariantClosure &c = keep.RawClosure();
  tLYNError er = c.Object->FuncCall(flag, nullptr, nullptr, result, numparams, param, c.SelectThis(objthis));
  // ErrorInvalidType means the object is not callable. Any other result, success or failure, is
  // final.
  if (er != ErrorInvalidType) return er;
  // Not callable itself: a property whose value is the function.
  tLYNVariant function;
  er = c.Object->PropertyGet(0, nullptr, nullptr, &function, c.SelectThis(objthis));
  // A callee without such a property also counts as not callable; other failures pass on
  // unchanged.
  if (LYNFailed(er)) return LYNIsNotAProperty(er) ? ErrorInvalidType : er;
  if (!function.IsObject() || !function.RawObject()) return ErrorInvalidType;
  const tLYNVariantClosure &f = function.RawClosure();
  return f.Object->FuncCall(flag, nullptr, nullptr, result, numparams, param, f.SelectThis(objthis));
}

tLYNError tLYNCustomObject::InvalidateValue(uint32_t flag, const tLYNVariant &value, iLYNDispatch2 *objthis) {
  // A non-object value has nothing to invalidate, so the answer is ResultFalse.
  if (!value.IsObject() || !value.RawObject()) return ResultFalse;
  const tLYNVariant keep(value);
  const tLYNVariantClosure &c = keep.RawClosure();
  return c.Object->Invalidate(flag, nullptr, nullptr, c.SelectThis(objthis));
}

bool tLYNCustomObject::MissingHook(bool set, const tLYNChar *name, tLYNVariantString *namebody, tLYNVariant &slot) {
  // The call is in progress until every way out, after the property object has gone.
  ProcessingMissing_ = true;
  struct tMissingDone {
    bool &InProgress;
    ~tMissingDone() { InProgress = false; }
  } done{ProcessingMissing_};

  // kind is 1 for a set and 0 for a get.
  tLYNVariant kind(static_cast<int32_t>(set ? 1 : 0));
  tLYNVariant member = namebody ? tLYNVariant(tLYNString(namebody)) : tLYNVariant(name);
  // The missing method gets kind, member name and a get/set property object built over slot;
  // callers use slot as the member's value when the hook answers true.
  tLYNVariant property = tLYNVariant::Adopt(new tLYNSimpleGetSetProperty(slot), nullptr);
  tLYNVariant *args[3] = {&kind, &member, &property};
  tLYNVariant answer;
  // The name is copied, so the missing method can rename itself during the call.
  const tLYNString method = MissingName_;
  tLYNError er;
  if (method.IsEmpty()) {
    // The default name's hash is computed once and shared by all objects as its hint.
    static uint32_t hint = LYNHashText(kDefaultMissingName);
    er = FuncCall(0, kDefaultMissingName, &hint, &answer, 3, args, this);
  } else {
    er = FuncCall(0, method.c_str(), HintOf(method), &answer, 3, args, this);
  }
  // True only when the call succeeded and its answer is a non-zero integer.
  return LYNSucceeded(er) && answer.AsInteger() != 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Operations

tLYNError tLYNCustomObject::FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                                     int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  if (Invalidated_) return ErrorInvalidObject;
  if (!membername) return ErrorInvalidType;
  uint32_t hash;
  if (tLYNMemberEntry *e = FindEntry(membername, hint, hash))
    return CallValue(flag, e->Value, result, numparams, param, objthis);
  // ProcessingMissing_ stops a missing method that touches absent members from entering the hook
  // again; those accesses see plain lookups.
  if (CallMissing_ && !ProcessingMissing_) {
    tLYNVariant slot;
    if (MissingHook(false, membername, nullptr, slot)) return CallValue(flag, slot, result, numparams, param, objthis);
  }
  return ErrorMemberNotFound;
}

tLYNError tLYNCustomObject::PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                                        iLYNDispatch2 *objthis) {
  // Of the operations here, only PropertyGet applies pending rehash requests.
  RehashIfRequested();
  if (Invalidated_) return ErrorInvalidObject;
  if (!membername) return ErrorInvalidType;
  uint32_t hash;
  tLYNMemberEntry *e = FindEntry(membername, hint, hash);
  if (!e) {
    if (CallMissing_ && !ProcessingMissing_) {
      tLYNVariant slot;
      if (MissingHook(false, membername, nullptr, slot)) return LYNReadByPropertyRule(flag, slot, result, objthis);
      // Without MemberEnsure an absent member ends here. With it, the lookup is repeated, and only
      // then is the member created.
      if (!(flag & MemberEnsure)) return ErrorMemberNotFound;
      e = FindEntry(membername, hint, hash);  // the missing method may have added it
    }
    if (!e) {
      if (!(flag & MemberEnsure)) return ErrorMemberNotFound;
      e = Add(membername, hash, nullptr);
    }
  }
  return LYNReadByPropertyRule(flag, e->Value, result, objthis);
}

tLYNError tLYNCustomObject::SetMember(uint32_t flag, const tLYNChar *name, uint32_t *hint, tLYNVariantString *body,
                                      const tLYNVariant *param, iLYNDispatch2 *objthis) {
  uint32_t hash;
  tLYNMemberEntry *e = FindEntry(name, hint, hash);
  if (!e && CallMissing_ && !ProcessingMissing_) {
    tLYNVariant slot;
    // For a set, slot starts with the new value, so the missing method receives it.
    if (param) slot = *param;
    // An accepted set is complete, and no member is created.
    if (MissingHook(true, name, body, slot)) return ResultOk;
    e = FindEntry(name, hint, hash);
  }
  if (!e) {
    if (!(flag & MemberEnsure)) return ErrorMemberNotFound;
    e = Add(name, hash, body);
  }
  // The flags change even when the write below goes through a property.
  SetStoreFlags(e, flag);
  const uint32_t stamp = Mutations_;
  tLYNError er;
  // When LYNWriteThroughProperty takes the write, its result is final and the entry's value is
  // untouched.
  if (LYNWriteThroughProperty(flag, e->Value, param, objthis, er)) return er;
  // The property write may run script code. If entries were freed meanwhile, e is looked up again
  // and, when gone, re-added under MemberEnsure.
  if (Mutations_ != stamp && !(e = FindEntry(name, hint, hash))) {  // entries were freed meanwhile
    if (!(flag & MemberEnsure)) return ErrorMemberNotFound;
    e = Add(name, hash, body);
  }
  if (!param) return ErrorInvalidParameter;
  StoreValue(e, *param);
  return ResultOk;
}

bool tLYNCustomObject::StorePlainMember(uint32_t flag, const tLYNChar *name, uint32_t *hint, const tLYNVariant &value) {
  if (Invalidated_) return false;
  uint32_t hash;
  tLYNMemberEntry *e = FindEntry(name, hint, hash);
  // Only an existing member holding a non-object value is overwritten; otherwise nothing changes
  // and the answer is false.
  if (!e || e->Value.IsObject()) return false;
  SetStoreFlags(e, flag);
  StoreValue(e, value);
  return true;
}

tLYNError tLYNCustomObject::PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                        const tLYNVariant *param, iLYNDispatch2 *objthis) {
  if (Invalidated_) return ErrorInvalidObject;
  if (!membername) return ErrorInvalidType;
  return SetMember(flag, membername, hint, nullptr, param, objthis);
}

tLYNError tLYNCustomObject::PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                                iLYNDispatch2 *objthis) {
  if (Invalidated_) return ErrorInvalidObject;
  if (!membername) return ErrorInvalidType;
  // The body's own Hint field caches the hash. The body is passed on, so a new member takes its
  // name from it.
  return SetMember(flag, membername->Text(), &membername->Hint, membername, param, objthis);
}

tLYNError tLYNCustomObject::MemberCount(int32_t *result, const tLYNChar *, uint32_t *, iLYNDispatch2 *) {
  if (Invalidated_) return ErrorInvalidObject;
  if (!result) return ErrorInvalidParameter;
  *result = Count_;
  return ResultOk;
}

tLYNError tLYNCustomObject::EnumerateMembers(uint32_t flag, tLYNVariantClosure *callback, iLYNDispatch2 *objthis) {
  if (Invalidated_) return ErrorInvalidObject;
  if (!callback || !callback->Object) return ErrorInvalidParameter;
  // The callback is held for the whole loop, because it may drop the last outside reference to
  // itself.
  const tLYNVariant keep(*callback);
  const tLYNVariantClosure &cb = keep.RawClosure();
  const bool withvalue = !(flag & EnumNoValue);
  uint32_t b = 0;
  tLYNMemberEntry *e = NextInOrder(b, nullptr);
  while (e) {
    uint32_t nb = b;
    tLYNMemberEntry *next = NextInOrder(nb, e);  // fetched first: the callback may remove the current member
    const uint32_t stamp = Mutations_;
    // The table address is kept to detect a Rebuild during the callback.
    const tLYNMemberEntry *const buckets = Buckets_;

    tLYNVariant name(e->Name);
    tLYNVariant memberflags(static_cast<int32_t>(((e->Flags & EntryStatic) ? StaticMember : 0) |
                                                 ((e->Flags & EntryHidden) ? HiddenMember : 0)));
    tLYNVariant value;
    // A failed value read ends the enumeration quietly with ResultOk.
    if (withvalue && LYNFailed(LYNReadByPropertyRule(flag, e->Value, &value, objthis))) return ResultOk;
    tLYNVariant *args[3] = {&name, &memberflags, &value};
    tLYNVariant answer;
    // The callback gets name and flags, plus the value unless EnumNoValue is set. An error or an
    // answer of 0 stops the loop.
    const tLYNError er = cb.Object->FuncCall(0, nullptr, nullptr, &answer, withvalue ? 3 : 2, args, cb.ObjThis);
    if (LYNFailed(er) || answer.AsInteger() == 0) return ResultOk;

    if (Mutations_ != stamp && next) {
      // Members were removed or the table was rebuilt meanwhile: continue only from a live entry.
      if (Buckets_ != buckets) return ResultOk;
      // When next is no longer reachable in its bucket, enumeration resumes at the start of the
      // following bucket. A head that is still linked but now free is stepped past.
      if (!IsLinked(nb, next)) {
        ++nb;
        next = NextInOrder(nb, nullptr);
      } else if (!(next->Flags & EntryInUse)) {
        next = NextInOrder(nb, next);
      }
    }
    e = next;
    b = nb;
  }
  return ResultOk;
}

tLYNError tLYNCustomObject::RemoveMember(uint32_t, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *) {
  if (Invalidated_) return ErrorInvalidObject;
  if (!membername) return ErrorMemberNotFound;
  return RemoveEntry(membername, hint) ? ResultOk : ErrorMemberNotFound;
}

void tLYNCustomObject::InvalidateSelf() {
  // InvalidatingNow_ stops the finalize method from starting invalidation again.
  if (InvalidatingNow_ || Invalidated_) return;
  InvalidatingNow_ = true;
  try {
    RunFinalize();
  } catch (...) {
    // On a throw the object stays valid, so a later call can try again.
    InvalidatingNow_ = false;
    throw;
  }
  // Set only after finalize and member clearing finish, so the finalize method still finds the
  // object usable.
  Invalidated_ = true;
  InvalidatingNow_ = false;
}

tLYNError tLYNCustomObject::Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                       iLYNDispatch2 *objthis) {
  if (Invalidated_) return ErrorInvalidObject;
  if (!membername) {
    // A null member name invalidates the object itself and answers ResultTrue.
    InvalidateSelf();
    return ResultTrue;
  }
  uint32_t hash;
  if (tLYNMemberEntry *e = FindEntry(membername, hint, hash)) return InvalidateValue(flag, e->Value, objthis);
  if (CallMissing_ && !ProcessingMissing_) {
    tLYNVariant slot;
    if (MissingHook(false, membername, nullptr, slot)) return InvalidateValue(flag, slot, objthis);
  }
  return ErrorMemberNotFound;
}

tLYNError tLYNCustomObject::IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                    iLYNDispatch2 *objthis) {
  // There is no Invalidated_ check, so an invalidated object can still be asked: it answers
  // ResultFalse for itself.
  if (!membername) return Invalidated_ ? ResultFalse : ResultTrue;
  tLYNMemberEntry *e = Find(membername, hint);
  if (!e) return ErrorMemberNotFound;
  return IsValidValue(flag, e->Value, objthis);
}

tLYNError tLYNCustomObject::IsValidValue(uint32_t flag, const tLYNVariant &value, iLYNDispatch2 *objthis) {
  // A non-object value counts as valid, and an object value with no object does not.
  if (!value.IsObject()) return ResultTrue;
  if (!value.RawObject()) return ResultFalse;
  const tLYNVariant keep(value);
  const tLYNVariantClosure &c = keep.RawClosure();
  return c.Object->IsValid(flag, nullptr, nullptr, c.SelectThis(objthis));
}

tLYNError tLYNCustomObject::CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                           iLYNDispatch2 **result, int32_t numparams, tLYNVariant **param,
                                           iLYNDispatch2 *objthis) {
  if (Invalidated_) return ErrorInvalidObject;
  if (!membername) return ErrorInvalidType;
  tLYNMemberEntry *e = Find(membername, hint);
  if (!e) return ErrorMemberNotFound;
  return CreateFromValue(flag, e->Value, result, numparams, param, objthis);
}

tLYNError tLYNCustomObject::CreateFromValue(uint32_t flag, const tLYNVariant &value, iLYNDispatch2 **result,
                                            int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  if (!value.IsObject() || !value.RawObject()) return ErrorInvalidType;
  const tLYNVariant keep(value);
  const tLYNVariantClosure &c = keep.RawClosure();
  return c.Object->CreateInstance(flag, nullptr, nullptr, result, numparams, param, c.SelectThis(objthis));
}

tLYNError tLYNCustomObject::IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                         const tLYNChar *classname, iLYNDispatch2 *objthis) {
  if (Invalidated_) return ErrorInvalidObject;
  if (!membername) {
    if (!classname) return ResultFalse;
    // Every object is an Object; beyond that, only names added through ClassInfoAddClassName
    // match.
    if (TextIs(classname, u"Object")) return ResultTrue;
    for (const tLYNString &n : ClassNames_)
      if (n == classname) return ResultTrue;
    return ResultFalse;
  }
  tLYNMemberEntry *e = Find(membername, hint);
  if (!e) return ErrorMemberNotFound;
  return IsInstanceOfValue(flag, e->Value, classname, objthis);
}

tLYNError tLYNCustomObject::IsInstanceOfValue(uint32_t flag, const tLYNVariant &v, const tLYNChar *classname,
                                              iLYNDispatch2 *objthis) {
  if (v.IsVoid()) return ResultFalse;
  if (TextIs(classname, u"Object")) return ResultTrue;
  // A non-object value is tested by LYNValueIsInstanceOf, with a null class name passed as empty
  // text.
  if (!v.IsObject()) return LYNValueIsInstanceOf(v, classname ? classname : u"") ? ResultTrue : ResultFalse;
  if (!v.RawObject()) return ResultFalse;
  const tLYNVariant keep(v);
  const tLYNVariantClosure &c = keep.RawClosure();
  return c.Object->IsInstanceOf(flag, nullptr, nullptr, classname, c.SelectThis(objthis));
}

tLYNError tLYNCustomObject::ApplyToEntry(uint32_t op, tLYNMemberEntry *e, const tLYNChar *name, uint32_t *hint,
                                         tLYNVariant *result, const tLYNVariant *param, iLYNDispatch2 *objthis) {
  uint32_t stamp = Mutations_;
  tLYNError er;
  // A property member performs the operation itself. Afterwards e is looked up again if script
  // code freed entries.
  if (LYNOperateThroughProperty(op, e->Value, result, param, objthis, er)) return er;
  if (Mutations_ != stamp && !(e = Find(name, hint))) return ErrorMemberNotFound;

  // A plain value changes in place; a self-closure there holds a real reference meanwhile.
  LYNSelfClosureLeaving(this, e->Value);
  stamp = Mutations_;
  try {
    LYNDoVariantOperation(op, e->Value, param);
  } catch (...) {
    // LYNSelfClosureStored is skipped on a throw. So while the table is unchanged, a self-closure
    // still in the value gives back the reference here.
    if (Mutations_ == stamp && IsSelfClosure(e->Value)) Release();
    throw;
  }
  // If the operation freed entries and the member is gone, the call still answers ResultOk, with
  // result left unset.
  if (Mutations_ != stamp && !(e = Find(name, hint))) return ResultOk;
  LYNSelfClosureStored(this, e->Value);
  if (result) *result = e->Value;
  return ResultOk;
}

tLYNError tLYNCustomObject::ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                           tLYNVariant *result, const tLYNVariant *param, iLYNDispatch2 *objthis) {
  if (Invalidated_) return ErrorInvalidObject;
  if (!membername) return ErrorInvalidType;
  const tLYNError er = LYNCheckOperationArgs(flag, param);
  if (LYNFailed(er)) return er;
  uint32_t hash;
  if (tLYNMemberEntry *e = FindEntry(membername, hint, hash))
    return ApplyToEntry(flag & OperationMask, e, membername, hint, result, param, objthis);
  // An absent member on an object with a missing method goes to tLYNDispatch's generic
  // ApplyOperation.
  if (CallMissing_) return tLYNDispatch::ApplyOperation(flag, membername, hint, result, param, objthis);
  return ErrorMemberNotFound;
}

tLYNError tLYNCustomObject::NativeInstanceAccess(int32_t command, int32_t classid, iLYNNativeInstance **pointer) {
  switch (command) {
    case NativeInstanceRegister:
      if (!pointer) return ErrorInvalidParameter;
      // Register takes the first free slot; when all slots are taken it answers ErrorFail.
      for (NativeSlot &slot : NativeSlots_) {
        if (slot.ClassId == -1) {
          slot = {classid, *pointer};
          return ResultOk;
        }
      }
      return ErrorFail;
    case NativeInstanceGet:
      if (!pointer) return ErrorInvalidParameter;
      // -1 marks a free slot, so it can never name a registered instance.
      if (classid == -1) return ErrorFail;
      for (const NativeSlot &slot : NativeSlots_) {
        if (slot.ClassId == classid) {
          *pointer = slot.Instance;
          return ResultOk;
        }
      }
      return ErrorFail;
    default: return ErrorNotImplemented;
  }
}

tLYNError tLYNCustomObject::ClassInfo(int32_t command, int32_t num, tLYNVariant *value) {
  // Commands outside the range from ClassInfoGetClassName to ClassInfoSetMissingName are refused
  // here, so the default branch below handles ClassInfoSetMissingName.
  if (command < ClassInfoGetClassName || command > ClassInfoSetMissingName) return ErrorNotImplemented;
  if (!value) return ErrorInvalidParameter;
  switch (command) {
    case ClassInfoGetClassName:
      if (num < 0 || static_cast<size_t>(num) >= ClassNames_.size()) return ErrorFail;
      *value = ClassNames_[static_cast<size_t>(num)];
      return ResultOk;
    case ClassInfoAddClassName:
      // A non-string value raises a conversion error instead of returning a code.
      if (!value->IsString()) RaiseConversionError(*value, u"string");
      ClassNames_.emplace_back(value->RawString());
      return ResultOk;
    case ClassInfoSetFinalizeName: {
      tLYNString name = value->AsString();
      // An empty name turns the call off. A non-empty one turns it on and is stored through
      // LYNMapGlobalStringMap.
      CallFinalize_ = !name.IsEmpty();
      FinalizeName_ = LYNMapGlobalStringMap(name);
      return ResultOk;
    }
    default: {  // ClassInfoSetMissingName
      tLYNString name = value->AsString();
      CallMissing_ = !name.IsEmpty();
      MissingName_ = LYNMapGlobalStringMap(name);
      return ResultOk;
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Finalisation and destruction

void tLYNCustomObject::OnBeforeDestroy() {
  // The last reference is going (from a destructor, as a rule): a failure of the finalize or missing
  // method cannot travel further and is reported; the object is destroyed all the same.
  try {
    InvalidateSelf();
  } catch (...) {
    try {
      // A failing report is swallowed as well, so destruction goes on whatever happens.
      if (tLYN *engine = tLYN::DetachedFailureReporter()) engine->ReportDetachedFailure();
    } catch (...) {
    }
  }
}

void tLYNCustomObject::RunFinalize() {
  if (CallFinalize_) {
    const tLYNString method = FinalizeName_;  // the finalize method may rename itself
    // With the call turned on but no name stored, the default "finalize" is called.
    if (method.IsEmpty()) {
      static uint32_t hint = LYNHashText(kDefaultFinalizeName);
      FuncCall(0, kDefaultFinalizeName, &hint, nullptr, 0, nullptr, this);  // any answer is accepted
    } else {
      FuncCall(0, method.c_str(), HintOf(method), nullptr, 0, nullptr, this);
    }
  }
  // Native instances are invalidated after the finalize method ran and before the members are
  // cleared, so the finalize method still sees them valid.
  for (int i = 3; i >= 0; --i)
    if (NativeSlots_[i].ClassId != -1 && NativeSlots_[i].Instance) NativeSlots_[i].Instance->InvalidateInstance();
  ClearAllMembers();
}

// ---------------------------------------------------------------------------------------------------------------
// tLYNSimpleGetSetProperty

tLYNError tLYNSimpleGetSetProperty::PropertyGet(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result,
                                                iLYNDispatch2 *) {
  // Only unnamed access reaches the slot; any member name answers ErrorMemberNotFound.
  if (membername) return ErrorMemberNotFound;
  if (result) *result = Slot_;
  return ResultOk;
}

tLYNError tLYNSimpleGetSetProperty::PropertySet(uint32_t, const tLYNChar *membername, uint32_t *,
                                                const tLYNVariant *param, iLYNDispatch2 *) {
  if (membername) return ErrorMemberNotFound;
  if (!param) return ErrorInvalidParameter;
  Slot_ = *param;
  return ResultOk;
}

tLYNError tLYNSimpleGetSetProperty::PropertySetByString(uint32_t, tLYNVariantString *membername,
                                                        const tLYNVariant *param, iLYNDispatch2 *) {
  if (membername) return ErrorMemberNotFound;
  if (!param) return ErrorInvalidParameter;
  Slot_ = *param;
  return ResultOk;
}

// ---------------------------------------------------------------------------------------------------------------
// Factory and rehash requests

iLYNDispatch2 *LYNCreateCustomObject() { return new tLYNCustomObject(3); }

// Only bumps the counter; each object resizes itself on its next PropertyGet.
void LYNDoRehash() { gLYNRehashGeneration.fetch_add(1, std::memory_order_relaxed); }
