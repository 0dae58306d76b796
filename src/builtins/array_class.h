// The Array class: the script language's ordered list of values.
//
// Pieces:
//   tLYNArrayNI     the native part of an instance: the item vector and its owner (the object that
//                   carries the part). Every change of the items goes through it, so the self-closure
//                   rule (an item whose context object is the owner does not keep the owner alive)
//                   holds for script methods and for native callers alike.
//   tLYNArrayObject the object handed to scripts: a tLYNCustomObject whose item-index names and
//                   by-index operations reach the items (see array_class.cpp). Its validity flag is
//                   the part's: it turns false when the owner is finalised, before the members go, so
//                   no path (script, by-index or native) adds items to a finalised array.
//   the class       "Array", put in every global object by the built-in class table
//                   (builtin_classes.cpp, LYNCreateArrayClass); its methods run through the binder.
//
// The self-closure rule gives back one reference per item, as for members of ordinary objects: an
// array that holds itself as a plain object value ({a, a}: two references) still forms a cycle.
//
// Native code that hands results back in an Array (string split, System.argv, Storages.dirlist ...)
// creates one with LYNCreateArrayValue and fills it through its native part:
//
//   tLYNVariant result = LYNCreateArrayValue();
//   tLYNArrayNI *ni = LYNGetArrayNI(result.RawObject());
//   ni->Reserve(n);
//   for (...) ni->AddString(text, len);
#pragma once
#include <vector>

#include "builtins/array_items.h"
#include "builtins/struct_save.h"
#include "engine/native_class.h"
#include "engine/string_batch.h"

// The item-index name rule, shared by every object whose numeric member names address items: [space]
// [sign] [space] digit {digit | "."} [space], nothing else. The index is the value of the leading digits,
// negated after "-" (saturated at the 32-bit range). False when the name is not such a name.
bool LYNParseItemIndexName(const tLYNChar *s, int32_t &index);

// The class id of "Array" (registered on first use; the same id for every engine of the process).
int32_t LYNGetArrayClassID();

class tLYNArrayNI : public tLYNNativeInstance, public tLYNSaveStructuredDataCallback {
 public:
  using tItems = tLYNArrayItems;

  tLYNArrayNI() = default;

  // The constructor: no arguments are accepted (ErrorBadParameterCount otherwise).
  tLYNError InitInstance(int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override;
  // At finalisation of the owner: the part turns invalid and the items are cleared.
  void InvalidateInstance() override;
  // At destruction of the owner: drops what is left and deletes the part.
  void DestroyInstance() override;

  // The object carrying this part (no reference held). Set once, when the part is registered.
  iLYNDispatch2 *GetOwner() const { return Owner_; }
  void SetOwner(iLYNDispatch2 *owner) {
    if (!Owner_) Owner_ = owner;
  }
  // False once the owner has been finalised; methods then answer ErrorInvalidObject.
  bool IsValid() const { return Valid_; }

  const tItems &Items() const { return Items_; }
  size_t Count() const { return Items_.size(); }
  const tLYNVariant &operator[](size_t i) const { return Items_[i]; }
  void Reserve(size_t n) { Items_.reserve(n); }

  // An object value whose context object is the owner.
  bool IsSelfClosure(const tLYNVariant &v) const { return LYNIsSelfClosure(v, Owner_); }

  // Appending (self-closure rule applied).
  void Add(const tLYNVariant &v) {
    Items_.push_back(v);
    if (IsSelfClosure(v)) Owner_->Release();
  }
  void Add(tLYNVariant &&v) {
    const bool self = IsSelfClosure(v);
    Items_.push_back(std::move(v));
    if (self) Owner_->Release();
  }
  void AddString(tLYNString &&s) { Items_.emplace_back(std::move(s)); }
  void AddString(const tLYNString &s) { Items_.emplace_back(s); }
  void AddString(const tLYNChar *s, size_t len) { Items_.emplace_back(tLYNString::Adopt(LYNCreateStringBody(s, len))); }
  void AddString(tLYNStringBatch &batch, const tLYNChar *s, size_t len) {
    Items_.emplace_back(tLYNString::Adopt(batch.Create(s, len)));
  }
  void AddInteger(int64_t v) { Items_.emplace_back(v); }

  // Stores into item i (i < Count()).
  void Set(size_t i, const tLYNVariant &v) { LYNStoreOwned(Owner_, Items_[i], v); }
  // Inserts `count` values before index `at` (at <= Count()), keeping their order.
  void Insert(size_t at, const tLYNVariant *const *values, size_t count);
  void Insert(size_t at, const tLYNVariant &v) {
    const tLYNVariant *p = &v;
    Insert(at, &p, 1);
  }
  // Removes items [first, last); object references they held are released after the removal.
  void Erase(size_t first, size_t last);
  // Removes item i and answers its value (with a real reference even for a self-closure).
  tLYNVariant Take(size_t i);
  // Empties the vector, then releases the object references the items held.
  void Clear();
  // Grows with void items or drops items from the end.
  void Resize(size_t n);
  // Replaces every item by `fresh` (whose values hold real references); `fresh` receives the old
  // items, which are released before returning.
  void Replace(tItems &&fresh);
  // Removes every item equal to `v` under DiscernCompare (only the first when `all` is false);
  // answers the number removed.
  size_t Remove(const tLYNVariant &v, bool all);
  // Reverses the item order.
  void Reverse();

  // Direct access for algorithms that only permute the items (sorting): the multiset of values
  // must stay the same, so that the self-closure accounting stays right.
  tItems &ItemsForPermutation() { return Items_; }

  // The structured forms of the items.
  void SaveStructuredData(tLYNStructStack &stack, tLYNStructTextOutput &out, std::u16string_view indent) override;
  void SaveStructuredDataBinary(tLYNStructStack &stack, tLYNStructBinaryOutput &out) override;

 protected:
  ~tLYNArrayNI() override;

 private:
  tItems Items_;
  iLYNDispatch2 *Owner_ = nullptr;
  bool Valid_ = true;
};

// The Array part of an object (its own or, for a delegating object, its super's); null when the
// object carries none or is null.
tLYNArrayNI *LYNGetArrayNI(iLYNDispatch2 *obj);
// The items of an object that is an Array; null for any other object.
const tLYNArrayItems *LYNGetArrayItems(iLYNDispatch2 *obj);
// As LYNGetArrayNI, but raises "Specify an Array object" (LYNSpecifyArray) when there is none.
tLYNArrayNI *LYNRequireArrayNI(iLYNDispatch2 *obj);

// A new, empty Array object (one reference), made from a process-wide Array class object, so it
// needs no engine. Its value for scripts is tLYNVariant(obj, obj). When `classout` is given it receives
// that class object with an added reference. (Exported to plug-ins.)
iLYNDispatch2 *LYNCreateArrayObject(iLYNDispatch2 **classout = nullptr);
// The same as an object value (the value holds the only reference).
tLYNVariant LYNCreateArrayValue();

// The item count of an Array; raises "Specify an Array object" for any other object. (Exported to plug-ins.)
int32_t LYNGetArrayElementCount(iLYNDispatch2 *dsp);
// Copies up to `count` items (all from `start` on when count is negative) from index `start` into
// dest[0], dest[1], ...; answers the number copied (0 when start is past the end). Raises "Specify an
// Array object" for any other object. (Exported to plug-ins.)
int32_t LYNCopyArrayElementTo(iLYNDispatch2 *dsp, tLYNVariant *dest, uint32_t start, int32_t count);

// A new Array class object with one reference (the engine stores it as the global "Array").
iLYNDispatch2 *LYNCreateArrayClass();
