// tLYNMemberCallback: base of the member-enumeration callbacks of the built-in classes (copying, counting,
// saving, collecting what a class gives its instances). Each lives on the stack of one call; it is handed
// to EnumerateMembers (property objects are passed as they are, no getter runs), skips members flagged
// hidden unless made to visit every member, answers ErrorBadParameterCount when called with fewer than
// three arguments (name, flags, value), and asks for the next member.
#pragma once
#include "engine/dispatch.h"
#include "engine/variant.h"

class tLYNMemberCallback : public tLYNDispatch {
 public:
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

  tLYNError FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *) override {
    if (membername) return ErrorMemberNotFound;
    if (numparams < 3) return ErrorBadParameterCount;
    const auto flags = static_cast<uint32_t>(param[1]->AsInteger());
    if (Every_ || !(flags & HiddenMember)) Member(*param[0], flags, *param[2]);
    if (result) *result = tLYNVariant(int64_t{1});
    return ResultOk;
  }

  // Visits the members of `object` in its enumeration order; answers the enumeration's code.
  tLYNError Enumerate(iLYNDispatch2 *object) {
    tLYNVariantClosure closure{this, nullptr};
    return object->EnumerateMembers(IgnoreProperty, &closure, object);
  }

 protected:
  enum tVisit { VisibleMembers, EveryMember };
  explicit tLYNMemberCallback(tVisit visit = VisibleMembers) : Every_(visit == EveryMember) {}
  ~tLYNMemberCallback() = default;
  // One member the callback visits.
  virtual void Member(const tLYNVariant &name, uint32_t flags, const tLYNVariant &value) = 0;

 private:
  const bool Every_;
};
