// Deep copies of Arrays and Dictionaries.
#include "builtins/struct_copy.h"

#include "builtins/dictionary_class.h"
#include "builtins/member_callback.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/property_rule.h"

namespace {

// Keeps a source on the stack while it is copied.
struct tOnStack {
  tLYNStructCopyStack &Stack;
  tOnStack(tLYNStructCopyStack &stack, iLYNDispatch2 *o) : Stack(stack) { Stack.push_back(o); }
  ~tOnStack() { Stack.pop_back(); }
};

const tLYNVariant &NullObject() {
  static const tLYNVariant null(static_cast<iLYNDispatch2 *>(nullptr), nullptr);
  return null;
}

// The copy of one value: a new container for an Array or Dictionary (a null object when that container is
// being copied already), the value itself otherwise. `store` puts the value in place before a new container
// is filled.
template <class Store>
void CopyValue(const tLYNVariant &value, tLYNStructCopyStack &stack, Store store) {
  iLYNDispatch2 *o = value.ObjectOrNull();
  const bool dictionary = o && LYNGetDictionaryNI(o);
  const bool array = o && !dictionary && LYNGetArrayNI(o);
  if (!dictionary && !array) {
    store(value);
    return;
  }
  if (LYNIsOnStructStack(stack, o)) {
    store(NullObject());
    return;
  }
  tLYNVariant copy = dictionary ? LYNCreateDictionaryValue() : LYNCreateArrayValue();
  store(copy);
  if (dictionary)
    LYNDictionaryAssignStructure(copy.RawObject(), o, stack);
  else
    LYNArrayAssignStructure(LYNGetArrayNI(copy.RawObject()), o, stack);
}

// Counts the visible members of the source (the target's table is grown for them first).
class tVisibleCountCallback final : public tLYNMemberCallback {
 public:
  uint32_t Count = 0;

 protected:
  void Member(const tLYNVariant &, uint32_t, const tLYNVariant &) override { ++Count; }
};

// Stores the copy of every visible member of the source into the target.
class tAssignStructCallback final : public tLYNMemberCallback {
 public:
  tAssignStructCallback(iLYNDispatch2 *target, tLYNStructCopyStack &stack) : Target_(target), Stack_(stack) {}

 protected:
  void Member(const tLYNVariant &name, uint32_t flags, const tLYNVariant &value) override {
    tLYNVariantString *body = name.IsString() ? name.RawString() : nullptr;
    CopyValue(value, Stack_, [&](const tLYNVariant &v) {
      const tLYNString text(body);
      RaiseFromResultCode(LYNStoreMember(Target_, flags | MemberEnsure | IgnoreProperty, body, text.c_str(), nullptr, v,
                                         Target_),
                          body ? body->Text() : nullptr);
    });
  }

 private:
  iLYNDispatch2 *Target_;
  tLYNStructCopyStack &Stack_;
};

}  // namespace

void LYNArrayAssignStructure(tLYNArrayNI *target, iLYNDispatch2 *source, tLYNStructCopyStack &stack) {
  tLYNArrayNI *from = LYNGetArrayNI(source);
  if (!from) RaiseError(LYNMsg::LYNSpecifyDicOrArray.Text());
  LYNCheckStructNesting();
  target->Clear();
  if (from == target) return;
  const tOnStack on(stack, source);
  // Items are taken by index and copied: making the copies must not depend on the source staying put.
  for (size_t i = 0; i < from->Count(); ++i) {
    const tLYNVariant item((*from)[i]);
    CopyValue(item, stack, [&](const tLYNVariant &v) { target->Add(v); });
  }
}

void LYNDictionaryAssignStructure(iLYNDispatch2 *target, iLYNDispatch2 *source, tLYNStructCopyStack &stack) {
  if (!source || !LYNGetDictionaryNI(source)) RaiseError(LYNMsg::LYNSpecifyDicOrArray.Text());
  LYNCheckStructNesting();
  const tOnStack on(stack, source);
  const tLYNVariant keepSource(source, nullptr);
  LYNClearDictionary(target);
  tVisibleCountCallback counter;
  counter.Enumerate(source);
  if (auto *table = dynamic_cast<tLYNCustomObject *>(target)) table->ReserveMembers(counter.Count);
  tAssignStructCallback copier(target, stack);
  copier.Enumerate(source);
}
