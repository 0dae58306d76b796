// tLYNCustomObject: the ordinary script object with its member hash table, finalisation, invalidation,
// missing-member hook, enumeration and native-instance slots. Created with one reference held by the creator.
#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "engine/self_closure.h"
#include "engine/variant.h"

class tLYNMemberIndex;

// Raised to ask every object to fit its table to its content at its next read (LYNDoRehash).
extern std::atomic<uint32_t> gLYNRehashGeneration;

// One member: head entries live in the bucket array, chain entries are allocated one by one.
struct tLYNMemberEntry {
  tLYNString Name;  // shared with whoever created the name; null in an entry that is not in use
  uint32_t Hash;
  uint32_t Flags;
  uint32_t Reserved;
  tLYNVariant Value;
  tLYNMemberEntry *Next;  // next chain entry (head entries start the chain)
  // The entry before a chain entry (the head for the first one); null in head entries. Kept so that
  // unlinking an entry, as moving it to the front does, touches only the entry and its neighbours.
  tLYNMemberEntry *Prev;
};
constexpr uint32_t EntryInUse = 0x1;
constexpr uint32_t EntryInitialised = 0x2;
constexpr uint32_t EntryHidden = 0x8;
constexpr uint32_t EntryStatic = 0x10;

class tLYNCustomObject : public tLYNDispatch {
 public:
  explicit tLYNCustomObject(int hashbits = 3);
  ~tLYNCustomObject() override;

  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override;
  tLYNError MemberCount(int32_t *result, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                iLYNDispatch2 *objthis) override;
  tLYNError EnumerateMembers(uint32_t flag, tLYNVariantClosure *callback, iLYNDispatch2 *objthis) override;
  tLYNError RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 **result,
                           int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override;
  tLYNError ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                           const tLYNVariant *param, iLYNDispatch2 *objthis) override;
  tLYNError NativeInstanceAccess(int32_t command, int32_t classid, iLYNNativeInstance **pointer) override;
  tLYNError ClassInfo(int32_t command, int32_t num, tLYNVariant *value) override;

  void OnBeforeDestroy() override;
  // Runs the finalize method, invalidates the native instances and removes every member.
  virtual void RunFinalize();
  // Removes every member. The objects the members held are released only once the table is empty, so
  // that destructors and finalizers see no members.
  virtual void ClearAllMembers();

  bool IsInvalidated() const { return Invalidated_; }
  uint32_t TableSize() const { return HashSize_; }
  // Grows the table (never shrinks it) to the size a rehash gives `count` members.
  void ReserveMembers(uint32_t count);
  // The side index of long chains; null while the object has none.
  const tLYNMemberIndex *MemberIndex() const { return Index_.get(); }
  int32_t Count() const { return Count_; }
  const std::vector<tLYNString> &ClassNames() const { return ClassNames_; }
  void SetCallFinalize(bool on) { CallFinalize_ = on; }
  void SetCallMissing(bool on) { CallMissing_ = on; }
  bool GetCallMissing() const { return CallMissing_; }
  // Finds a used entry by name (with the optional hint cell); null when absent. This is the lookup of
  // every member operation.
  tLYNMemberEntry *Find(const tLYNChar *name, uint32_t *hint) {
    uint32_t hash;
    return FindEntry(name, hint, hash);
  }
  // Shortcuts for the interpreter on objects whose class is exactly tLYNCustomObject (the caller checks),
  // each with the same outcome as the full operation:
  // - the value PropertyGet reads for a present member that does not hold an object (no property rule
  //   applies to it); null when the full rule is needed;
  const tLYNVariant *PlainMemberValue(const tLYNChar *name, uint32_t *hint) {
    RehashIfRequested();
    if (Invalidated_) return nullptr;
    uint32_t hash;
    const tLYNMemberEntry *e = FindEntry(name, hint, hash);
    return e && !e->Value.IsObject() ? &e->Value : nullptr;
  }
  // - PropertySet into a present member that does not hold an object; false when the full rule is needed.
  bool StorePlainMember(uint32_t flag, const tLYNChar *name, uint32_t *hint, const tLYNVariant &value);
  // - the entry of a member name that the name's hint leads to and that shares the name's body, on a valid
  //   object without a pending rehash; null otherwise (a present member never reaches the missing hook).
  //   What the caller then does with a value that is not an object is what the full operation does.
  tLYNMemberEntry *HintedEntry(const tLYNVariantString *name) {
    const uint32_t hint = name->Hint;
    if (!hint || Invalidated_ || RehashGeneration_ != gLYNRehashGeneration.load(std::memory_order_relaxed))
      return nullptr;
    tLYNMemberEntry *head = &Buckets_[hint & HashMask_];
    if (head->Hash == hint && head->Name.Body() == name && (head->Flags & EntryInUse)) return head;
    tLYNMemberEntry *first = head->Next;
    if (first && first->Hash == hint && first->Name.Body() == name && (first->Flags & EntryInUse)) return first;
    return nullptr;
  }

 protected:
  // Adds a new entry for a name that is not present; `body` (may be null) is a body holding the name to share.
  tLYNMemberEntry *Add(const tLYNChar *name, uint32_t hash, tLYNVariantString *body);
  void RehashIfRequested();
  void InvalidateSelf();
  // Calls a member's value: the value's object itself, or the function a property holds.
  tLYNError CallValue(uint32_t flag, const tLYNVariant &value, tLYNVariant *result, int32_t numparams,
                      tLYNVariant **param, iLYNDispatch2 *objthis);
  // What the member operations do with a member's value once it is found (the value is copied first
  // wherever script code may run, so it may live in the table).
  tLYNError InvalidateValue(uint32_t flag, const tLYNVariant &value, iLYNDispatch2 *objthis);
  tLYNError IsValidValue(uint32_t flag, const tLYNVariant &value, iLYNDispatch2 *objthis);
  tLYNError CreateFromValue(uint32_t flag, const tLYNVariant &value, iLYNDispatch2 **result, int32_t numparams,
                            tLYNVariant **param, iLYNDispatch2 *objthis);
  tLYNError IsInstanceOfValue(uint32_t flag, const tLYNVariant &value, const tLYNChar *classname,
                              iLYNDispatch2 *objthis);

 private:
  // Lookup core: the hash is reported when nothing matched (it is always computed then).
  // A hinted name that shares its text with the entry is found inline when it is the bucket's head or the
  // first entry of its chain (where popular entries move); names are unique, so the order does not matter.
  tLYNMemberEntry *FindEntry(const tLYNChar *name, uint32_t *hint, uint32_t &hash) {
    if (hint && *hint) {
      tLYNMemberEntry *head = &Buckets_[*hint & HashMask_];
      if (head->Hash == *hint && (head->Flags & EntryInUse) && head->Name.Body()->Text() == name) return head;
      tLYNMemberEntry *first = head->Next;
      if (first && first->Hash == *hint && (first->Flags & EntryInUse) && first->Name.Body()->Text() == name) return first;
    }
    return FindEntrySearch(name, hint, hash);
  }
  tLYNMemberEntry *FindEntrySearch(const tLYNChar *name, uint32_t *hint, uint32_t &hash);
  tLYNMemberEntry *SearchBucket(const tLYNChar *name, uint32_t hash);
  tLYNMemberEntry *SearchIndexed(tLYNMemberEntry *head, const tLYNChar *name, uint32_t hash);
  // Moves chain entry `e` right behind the head of its bucket.
  static void MoveToFront(tLYNMemberEntry *head, tLYNMemberEntry *e);
  void BuildIndex();
  // Runs the missing method for an absent member; true when it handled the fetch or store.
  bool MissingHook(bool set, const tLYNChar *name, tLYNVariantString *namebody, tLYNVariant &slot);
  tLYNError SetMember(uint32_t flag, const tLYNChar *name, uint32_t *hint, tLYNVariantString *body,
                      const tLYNVariant *param, iLYNDispatch2 *objthis);
  tLYNError ApplyToEntry(uint32_t op, tLYNMemberEntry *e, const tLYNChar *name, uint32_t *hint, tLYNVariant *result,
                         const tLYNVariant *param, iLYNDispatch2 *objthis);
  bool RemoveEntry(const tLYNChar *name, uint32_t *hint);
  void StoreValue(tLYNMemberEntry *e, const tLYNVariant &v);
  void Rebuild(uint32_t newsize);
  // Frees every entry of a bucket array (values, names, chain entries, the array itself).
  void FreeTable(tLYNMemberEntry *buckets, uint32_t size, bool selfrule);
  // Next used entry in enumeration order after `cur` (null: start of bucket `b`).
  tLYNMemberEntry *NextInOrder(uint32_t &b, tLYNMemberEntry *cur) const;
  bool IsLinked(uint32_t b, const tLYNMemberEntry *e) const;
  bool IsSelfClosure(const tLYNVariant &v) const { return LYNIsSelfClosure(v, this); }

  int32_t Count_ = 0;
  uint32_t HashMask_ = 0;
  uint32_t HashSize_ = 0;
  tLYNMemberEntry *Buckets_ = nullptr;
  // Made once a search walks a long chain; describes the chains of Buckets_ and goes with them.
  std::unique_ptr<tLYNMemberIndex> Index_;
  uint32_t RehashGeneration_ = 0;
  // Raised whenever entries are freed or the table is replaced, so code that called out to scripts
  // knows that its entry pointers may be stale.
  uint32_t Mutations_ = 0;
  bool Invalidated_ = false;
  bool InvalidatingNow_ = false;
  struct NativeSlot {
    int32_t ClassId;
    iLYNNativeInstance *Instance;
  } NativeSlots_[4];
  bool CallFinalize_ = true;
  tLYNString FinalizeName_;  // empty: "finalize"
  bool CallMissing_ = false;
  bool ProcessingMissing_ = false;
  tLYNString MissingName_;
  std::vector<tLYNString> ClassNames_;
};

// A property object over one value slot outside itself (carries values to and from the missing method).
class tLYNSimpleGetSetProperty : public tLYNDispatch {
 public:
  explicit tLYNSimpleGetSetProperty(tLYNVariant &slot) : Slot_(slot) {}
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                iLYNDispatch2 *objthis) override;

 private:
  tLYNVariant &Slot_;
};

// The engine's object factory: a new ordinary object with 3 hash bits and one reference.
iLYNDispatch2 *LYNCreateCustomObject();
// Asks every object to fit its table to its content at its next PropertyGet.
void LYNDoRehash();
