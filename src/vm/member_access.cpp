// The member slow paths of the interpreter: reading, writing and operating on members of object registers
// by constant name or by key, the members of string and octet values, and `regmember`. The loop calls
// these when its inline shortcuts (vm_operands.h) do not apply; each answers what the object protocol
// answers.
#include "vm/member_access.h"

#include <cstring>
#include <string_view>

#include "engine/errors.h"
#include "engine/property_rule.h"
#include "vm/code_context.h"
#include "vm/vm_internal.h"

using namespace lynvm;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Members of string and octet values

enum class tValueKey { Index, Length };

// Reads a member key of a string or octet value: a number is an index; "length"; a text starting with a
// digit is the index of its leading digits; any other text is an unknown member.
tValueKey ParseValueKey(const tLYNVariant &key, int64_t &index) {
  if (key.IsNumber()) {
    index = static_cast<int32_t>(key.AsInteger());
    return tValueKey::Index;
  }
  if (!key.IsString()) RaiseConversionError(key, u"string");
  const tLYNVariantString *s = key.RawString();
  const tLYNChar *text = s ? s->Text() : u"";
  const std::u16string_view view(text, s ? static_cast<size_t>(s->Length) : 0);
  // "length" is the key read on every pass of a loop over a text: its bytes are compared at once.
  static constexpr char16_t kLength[] = u"length";
  if (view.size() == 6 && std::memcmp(text, kLength, sizeof kLength - sizeof kLength[0]) == 0)
    return tValueKey::Length;
  if (!view.empty() && view[0] >= u'0' && view[0] <= u'9') {
    int64_t v = 0;
    for (size_t i = 0; i < view.size() && view[i] >= u'0' && view[i] <= u'9'; ++i) {
      v = v * 10 + (view[i] - u'0');
      if (v > INT32_MAX) break;  // beyond every length: out of range anyway
    }
    index = v;
    return tValueKey::Index;
  }
  LYNRaiseResultCode(ErrorMemberNotFound, text);
}

void ReadValueMember(const tLYNVariant &base, const tLYNVariant &key, tLYNVariant &out) {
  int64_t index = 0;
  const tValueKey kind = ParseValueKey(key, index);
  if (base.IsString()) {
    const tLYNVariantString *s = base.RawString();
    const int64_t len = s ? s->Length : 0;
    if (kind == tValueKey::Length) {
      out = tLYNVariant(len);
    } else if (index == len) {
      out = tLYNVariant(tLYNString());
    } else {
      if (index < 0 || index > len) RaiseRange();
      out = tLYNVariant(tLYNString(s->Text() + index, 1));
    }
    return;
  }
  const tLYNVariantOctet *o = base.RawOctet();
  const int64_t len = o ? o->Length : 0;
  if (kind == tValueKey::Length) {
    out = tLYNVariant(len);
  } else {
    if (index < 0 || index >= len) RaiseRange();
    out = tLYNVariant(static_cast<int64_t>(o->Data[index]));
  }
}

[[noreturn]] void WriteValueMember(const tLYNVariant &key) {
  int64_t index;
  ParseValueKey(key, index);  // raises for an unknown name or a key of another kind
  LYNRaiseResultCode(ErrorAccessDenied, u"");
}

}  // namespace

namespace lynvm {

// ---------------------------------------------------------------------------------------------------------------
// Reading and writing members

// Member of register `base` named by a string constant (its value `key` serves the string/octet rule).
void GetByName(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t flags,
                            char *rb) {
  tLYNVariant value;
  if (base.IsString() || base.IsOctet()) {
    ReadValueMember(base, key, value);
  } else {
    const tMemberObject object(base, rb);
    const tObjectTarget &t = object.Target;
    const tConstName n = ConstName(key);
    if (const tLYNVariant *plain = PlainMemberValue(t.Object, n.Name, n.Hint)) {
      if (!target) return;
      if (target->IsInteger() && plain->IsInteger()) {
        target->RawInteger() = plain->RawInteger();
        return;
      }
      value = *plain;  // copied first: the target may hold the object itself
      *target = std::move(value);
      return;
    }
    const tLYNError er = t.Object->PropertyGet(flags, n.Name, n.Hint, &value, t.This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, n.Name);
  }
  if (target) *target = std::move(value);
}

// Member of register `base` named by register `key` (the index rule).
void GetByKey(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t flags,
                           char *rb) {
  tLYNVariant value;
  if (base.IsString() || base.IsOctet()) {
    ReadValueMember(base, key, value);
  } else {
    const tMemberObject object(base, rb);
    const tObjectTarget &t = object.Target;
    if (key.IsInteger()) {
      const int32_t index = static_cast<int32_t>(key.RawInteger());
      const tLYNError er = t.Object->PropertyGetByIndex(flags, index, &value, t.This);
      if (LYNFailed(er)) LYNRaiseResultCode(er, tIndexText(index).Text);
    } else {
      const tLYNString name = key.AsString();
      const tLYNError er = t.Object->PropertyGet(flags, name.c_str(), KeyHint(name), &value, t.This);
      if (LYNFailed(er)) LYNRaiseResultCode(er, name.c_str());
    }
  }
  if (target) *target = std::move(value);
}

void SetByName(const tLYNVariant &base, const tLYNVariant &key, const tLYNVariant &value, uint32_t flags,
                            char *rb) {
  if (base.IsString() || base.IsOctet()) WriteValueMember(key);
  const tMemberObject object(base, rb);
  const tObjectTarget &t = object.Target;
  const tConstName n = ConstName(key);
  if (StorePlainMember(t.Object, flags, n.Name, n.Hint, value)) return;
  const tLYNError er = LYNStoreMember(t.Object, flags, n.Body, n.Name, n.Hint, value, t.This);
  if (LYNFailed(er)) LYNRaiseResultCode(er, n.Name);
}

void SetByKey(const tLYNVariant &base, const tLYNVariant &key, const tLYNVariant &value, uint32_t flags,
                           char *rb) {
  if (base.IsString() || base.IsOctet()) WriteValueMember(key);
  const tMemberObject object(base, rb);
  const tObjectTarget &t = object.Target;
  if (key.IsInteger()) {
    const int32_t index = static_cast<int32_t>(key.RawInteger());
    const tLYNError er = t.Object->PropertySetByIndex(flags, index, &value, t.This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, tIndexText(index).Text);
    return;
  }
  const tLYNString name = key.AsString();
  const tLYNError er = LYNStoreMember(t.Object, flags, name.Body(), name.c_str(), KeyHint(name), value, t.This);
  if (LYNFailed(er)) LYNRaiseResultCode(er, name.c_str());
}

// `typeofd` / `typeofi`: the type name of a member, "undefined" when the object does not have it.
void TypeOfMember(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, bool bykey,
                               char *rb) {
  tLYNVariant value;
  if (base.IsString() || base.IsOctet()) {
    ReadValueMember(base, key, value);
  } else {
    const tMemberObject object(base, rb);
    const tObjectTarget &t = object.Target;
    tLYNError er;
    if (bykey && key.IsInteger()) {
      const int32_t index = static_cast<int32_t>(key.RawInteger());
      er = t.Object->PropertyGetByIndex(MemberMustExist, index, &value, t.This);
      if (LYNFailed(er) && er != ErrorMemberNotFound) LYNRaiseResultCode(er, tIndexText(index).Text);
    } else if (bykey) {
      const tLYNString name = key.AsString();
      er = t.Object->PropertyGet(MemberMustExist, name.c_str(), KeyHint(name), &value, t.This);
      if (LYNFailed(er) && er != ErrorMemberNotFound) LYNRaiseResultCode(er, name.c_str());
    } else {
      const tConstName n = ConstName(key);
      er = t.Object->PropertyGet(MemberMustExist, n.Name, n.Hint, &value, t.This);
      if (LYNFailed(er) && er != ErrorMemberNotFound) LYNRaiseResultCode(er, n.Name);
    }
    if (er == ErrorMemberNotFound) {
      if (target) *target = tLYNVariant(u"undefined");
      return;
    }
  }
  if (target) *target = tLYNVariant(value.TypeName());
}

// ---------------------------------------------------------------------------------------------------------------
// Read-modify-write operations on members (the inc/dec member forms and the pd, pi and p operator forms)

// On member d (string constant) of object register a.
void OperateByName(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t op,
                                const tLYNVariant *param, char *rb) {
  const tMemberObject object(base, rb);
  const tObjectTarget &t = object.Target;
  const tConstName n = ConstName(key);
  tLYNVariant value;
  tLYNError er = ErrorMemberNotFound;
  // A plain object without missing hook answers itself (an absent member then changes nothing, and the
  // this-proxy goes on to its second object).
  tLYNCustomObject *plain = PlainObject(t.Object);
  if (plain && !plain->GetCallMissing())
    er = plain->tLYNCustomObject::ApplyOperation(op, n.Name, n.Hint, target ? &value : nullptr, param, t.This);
  if (er == ErrorMemberNotFound)
    er = t.Object->ApplyOperation(op, n.Name, n.Hint, target ? &value : nullptr, param, t.This);
  if (LYNFailed(er)) LYNRaiseResultCode(er, n.Name);
  if (target) *target = std::move(value);
}

// On the member named by register c of object register a (the index rule).
void OperateByKey(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t op,
                               const tLYNVariant *param, char *rb) {
  const tMemberObject object(base, rb);
  const tObjectTarget &t = object.Target;
  tLYNVariant value;
  tLYNVariant *result = target ? &value : nullptr;
  if (key.IsInteger()) {
    const int32_t index = static_cast<int32_t>(key.RawInteger());
    const tLYNError er = t.Object->ApplyOperationByIndex(op, index, result, param, t.This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, tIndexText(index).Text);
  } else {
    const tLYNString name = key.AsString();
    const tLYNError er = t.Object->ApplyOperation(op, name.c_str(), KeyHint(name), result, param, t.This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, name.c_str());
  }
  if (target) *target = std::move(value);
}

// On the object of register a itself (a property object).
void OperateOnObject(tLYNVariant *target, const tLYNVariant &base, uint32_t op, const tLYNVariant *param,
                                  char *rb) {
  const tObjectTarget t = ObjectRegister(base, rb);
  tLYNVariant value;
  const tLYNError er = t.Object->ApplyOperation(op, nullptr, nullptr, target ? &value : nullptr, param, t.This);
  if (LYNFailed(er)) LYNRaiseResultCode(er, nullptr);
  if (target) *target = std::move(value);
}

}  // namespace lynvm

// ---------------------------------------------------------------------------------------------------------------
// regmember

namespace {

// The enumeration callback that copies one class member into the new instance.
class tMemberCopier final : public tLYNDispatch {
 public:
  explicit tMemberCopier(iLYNDispatch2 *target) : Target_(target) {}
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

  tLYNError FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *) override {
    if (membername) return ErrorMemberNotFound;
    if (result) *result = tLYNVariant(int64_t{1});  // go on with the next member
    if (numparams < 3) return ResultOk;
    const auto flags = static_cast<uint32_t>(param[1]->AsInteger());
    if (flags & StaticMember) return ResultOk;
    tLYNVariant value(*param[2]);
    if (value.IsObject()) value.ChangeClosureObjThis(Target_);
    const uint32_t setflags = flags | MemberEnsure | IgnoreProperty;
    tLYNVariantString *body = param[0]->IsString() ? param[0]->RawString() : nullptr;
    const tLYNString name = param[0]->AsString();
    const tLYNError er = LYNStoreMember(Target_, setflags, body, name.c_str(), nullptr, value, Target_);
    if (LYNFailed(er)) LYNRaiseResultCode(er, name.c_str());
    return ResultOk;
  }

 private:
  iLYNDispatch2 *Target_;
};

}  // namespace

void LYNVMRegisterMembers(tLYNInterCodeContext *context, iLYNDispatch2 *target) {
  tMemberCopier copier(target);
  tLYNVariantClosure callback{&copier, nullptr};
  context->EnumerateMembers(IgnoreProperty, &callback, context);
}
