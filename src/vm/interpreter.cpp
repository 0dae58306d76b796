// The interpreter loop: tLYNInterCodeContext::RunCode runs a context's VM code over one register frame.
// Operands are pre-scaled byte offsets: register operands from the frame's register 0, data operands from
// the start of the data area, jump operands from the jumping instruction.
#include <exception>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "vm/builtin_bridge.h"
#include "vm/code_context.h"
#include "vm/executing_frames.h"
#include "vm/object_proxy.h"
#include "vm/script_errors.h"
#include "vm/vm_internal.h"

// Operand access inside instruction code: `rb` is the frame's register 0, `db` the data area, both as
// byte addresses, and `code` the instruction's first word.
#define RA(n) (*reinterpret_cast<tLYNVariant *>(rb + code[n]))
#define DA(n) (*reinterpret_cast<const tLYNVariant *>(db + code[n]))

namespace {

#define LYN_NOINLINE __attribute__((noinline))

constexpr size_t LYNArgumentBufferSize = 20;

// Decimal text of an index, as the member name of a failure.
struct tIndexText {
  explicit tIndexText(int64_t i) { Text[LYNIntegerToText(i, Text)] = 0; }
  tLYNChar Text[24];
};

[[noreturn]] LYN_NOINLINE void RaiseInvalidCode() { RaiseError(LYNMsg::LYNInvalidOpecode.Text()); }
[[noreturn]] LYN_NOINLINE void RaiseRange() { RaiseError(LYNMsg::LYNRangeError.Text()); }

// Fast paths for integers, the common case of loops and counters; everything else takes the value rules.
inline void CopyValue(tLYNVariant &dst, const tLYNVariant &src) {
  if (dst.IsInteger() && src.IsInteger())
    dst.RawInteger() = src.RawInteger();
  else
    dst = src;
}
inline bool BothIntegers(const tLYNVariant &a, const tLYNVariant &b) { return a.IsInteger() && b.IsInteger(); }
inline int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

inline void SetInteger(tLYNVariant &v, int64_t i) {
  if (v.IsInteger())
    v.RawInteger() = i;
  else
    v = tLYNVariant(i);
}

// The target of an operation on an object register: the object, and the context it is given.
struct tObjectTarget {
  iLYNDispatch2 *Object;
  iLYNDispatch2 *This;
};

// Object register rule: the value must be an object value with an object; the context is the value's own
// context object, else the object of register -1 (`this`), else the object itself.
inline tObjectTarget ObjectRegister(const tLYNVariant &v, char *rb) {
  if (!v.IsObject()) RaiseConversionError(v, nullptr);
  const tLYNVariantClosure &c = v.RawClosure();
  if (!c.Object) LYNThrowNullAccess();
  iLYNDispatch2 *objthis = c.ObjThis;
  if (!objthis) {
    const tLYNVariant &self = reinterpret_cast<tLYNVariant *>(rb)[VMRegThis];
    if (!self.IsObject()) RaiseConversionError(self, nullptr);
    objthis = self.RawObject() ? self.RawObject() : c.Object;
  }
  return {c.Object, objthis};
}

// A member name given by a string constant of the data area, with its body and hash hint.
struct tConstName {
  const tLYNChar *Name;
  uint32_t *Hint;
  tLYNVariantString *Body;
};

// The hash hint cell of a member name given by a register: the string body's own, so that a key held in a
// variable is hashed once however often it is used.
inline uint32_t *KeyHint(const tLYNString &name) { return name.Body() ? &name.Body()->Hint : nullptr; }

inline tConstName ConstName(const tLYNVariant &d) {
  if (!d.IsString()) RaiseInvalidCode();
  tLYNVariantString *s = d.RawString();
  if (!s) return {u"", nullptr, nullptr};
  return {s->Text(), &s->Hint, s};
}

// True when the object's class is exactly T. The type descriptors are compared by address: an object of
// the class made by this program always has the one descriptor, and a false answer only means the
// general path is taken.
template <class T>
inline bool IsExactly(iLYNDispatch2 *object) {
  return &typeid(*object) == &typeid(T);
}

// Member reads and writes on plain script objects (directly, or through the this-proxy's first object)
// that no property rule, missing hook or creation concerns take a shortcut with the same outcome; the
// shortcut answers null / false when the full operation must run.
inline tLYNCustomObject *PlainObject(iLYNDispatch2 *object) {
  if (IsExactly<tLYNCustomObject>(object)) return static_cast<tLYNCustomObject *>(object);
  if (!IsExactly<tLYNObjectProxy>(object)) return nullptr;
  iLYNDispatch2 *first = static_cast<tLYNObjectProxy *>(object)->First();
  return first && IsExactly<tLYNCustomObject>(first) ? static_cast<tLYNCustomObject *>(first) : nullptr;
}

inline const tLYNVariant *PlainMemberValue(iLYNDispatch2 *object, const tLYNChar *name, uint32_t *hint) {
  tLYNCustomObject *plain = PlainObject(object);
  return plain ? plain->PlainMemberValue(name, hint) : nullptr;
}

inline bool StorePlainMember(iLYNDispatch2 *object, uint32_t flags, const tLYNChar *name, uint32_t *hint,
                             const tLYNVariant &value) {
  tLYNCustomObject *plain = PlainObject(object);
  return plain && plain->StorePlainMember(flags, name, hint, value);
}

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
  if (view == u"length") return tValueKey::Length;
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

LYN_NOINLINE void ReadValueMember(const tLYNVariant &base, const tLYNVariant &key, tLYNVariant &out) {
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

[[noreturn]] LYN_NOINLINE void WriteValueMember(const tLYNVariant &key) {
  int64_t index;
  ParseValueKey(key, index);  // raises for an unknown name or a key of another kind
  LYNRaiseResultCode(ErrorAccessDenied, u"");
}

// ---------------------------------------------------------------------------------------------------------------
// Reading and writing members

// Member of register `base` named by a string constant (its value `key` serves the string/octet rule).
LYN_NOINLINE void GetByName(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t flags,
                            char *rb) {
  tLYNVariant value;
  if (base.IsString() || base.IsOctet()) {
    ReadValueMember(base, key, value);
  } else {
    const tObjectTarget t = ObjectRegister(base, rb);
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
LYN_NOINLINE void GetByKey(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t flags,
                           char *rb) {
  tLYNVariant value;
  if (base.IsString() || base.IsOctet()) {
    ReadValueMember(base, key, value);
  } else {
    const tObjectTarget t = ObjectRegister(base, rb);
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

// Stores through PropertySetByString, falling back to PropertySet when the object does not offer it.
inline tLYNError StoreMember(const tObjectTarget &t, uint32_t flags, tLYNVariantString *body, const tLYNChar *name,
                             uint32_t *hint, const tLYNVariant &value) {
  tLYNError er = ErrorNotImplemented;
  if (body) er = t.Object->PropertySetByString(flags, body, &value, t.This);
  if (er == ErrorNotImplemented) er = t.Object->PropertySet(flags, name, hint, &value, t.This);
  return er;
}

LYN_NOINLINE void SetByName(const tLYNVariant &base, const tLYNVariant &key, const tLYNVariant &value, uint32_t flags,
                            char *rb) {
  if (base.IsString() || base.IsOctet()) WriteValueMember(key);
  const tObjectTarget t = ObjectRegister(base, rb);
  const tConstName n = ConstName(key);
  if (StorePlainMember(t.Object, flags, n.Name, n.Hint, value)) return;
  const tLYNError er = StoreMember(t, flags, n.Body, n.Name, n.Hint, value);
  if (LYNFailed(er)) LYNRaiseResultCode(er, n.Name);
}

LYN_NOINLINE void SetByKey(const tLYNVariant &base, const tLYNVariant &key, const tLYNVariant &value, uint32_t flags,
                           char *rb) {
  if (base.IsString() || base.IsOctet()) WriteValueMember(key);
  const tObjectTarget t = ObjectRegister(base, rb);
  if (key.IsInteger()) {
    const int32_t index = static_cast<int32_t>(key.RawInteger());
    const tLYNError er = t.Object->PropertySetByIndex(flags, index, &value, t.This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, tIndexText(index).Text);
    return;
  }
  const tLYNString name = key.AsString();
  const tLYNError er = StoreMember(t, flags, name.Body(), name.c_str(), KeyHint(name), value);
  if (LYNFailed(er)) LYNRaiseResultCode(er, name.c_str());
}

// `typeofd` / `typeofi`: the type name of a member, "undefined" when the object does not have it.
LYN_NOINLINE void TypeOfMember(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, bool bykey,
                               char *rb) {
  tLYNVariant value;
  if (base.IsString() || base.IsOctet()) {
    ReadValueMember(base, key, value);
  } else {
    const tObjectTarget t = ObjectRegister(base, rb);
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
LYN_NOINLINE void OperateByName(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t op,
                                const tLYNVariant *param, char *rb) {
  const tObjectTarget t = ObjectRegister(base, rb);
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
LYN_NOINLINE void OperateByKey(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t op,
                               const tLYNVariant *param, char *rb) {
  const tObjectTarget t = ObjectRegister(base, rb);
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
LYN_NOINLINE void OperateOnObject(tLYNVariant *target, const tLYNVariant &base, uint32_t op, const tLYNVariant *param,
                                  char *rb) {
  const tObjectTarget t = ObjectRegister(base, rb);
  tLYNVariant value;
  const tLYNError er = t.Object->ApplyOperation(op, nullptr, nullptr, target ? &value : nullptr, param, t.This);
  if (LYNFailed(er)) LYNRaiseResultCode(er, nullptr);
  if (target) *target = std::move(value);
}

// ---------------------------------------------------------------------------------------------------------------
// Calls

// The argument list of a call instruction, starting at its count word. Pointers to at most
// LYNArgumentBufferSize arguments live in a fixed buffer; longer lists are allocated for the call.
class tArgumentList {
 public:
  tArgumentList(const tLYNVMCode *list, char *rb, tLYNVariant **callerargs, int32_t callercount, int32_t unnamedbase) {
    const int32_t count = list[0];
    if (count >= 0) {
      Words = 1 + count;
      Count = count;
      Values = Buffer(static_cast<size_t>(count), static_cast<size_t>(count) <= LYNArgumentBufferSize);
      for (int32_t i = 0; i < count; ++i) Values[i] = reinterpret_cast<tLYNVariant *>(rb + list[1 + i]);
    } else if (count == VMArgsForward) {
      Words = 1;
      Count = callercount;
      Values = callerargs;
    } else if (count == VMArgsExpanded) {
      Expand(list, rb, callerargs, callercount, unnamedbase);
    } else {
      RaiseInvalidCode();
    }
  }
  ~tArgumentList() { delete[] Heap_; }
  tArgumentList(const tArgumentList &) = delete;
  tArgumentList &operator=(const tArgumentList &) = delete;

  tLYNVariant **Values = nullptr;
  int32_t Count = 0;
  int32_t Words = 0;  // words of the list, the count word included

 private:
  tLYNVariant **Buffer(size_t n, bool fits) {
    if (fits) return Fixed_;
    Heap_ = new tLYNVariant *[n];
    return Heap_;
  }

  // An expanded list: (kind, register) entries; the unnamed arguments are the caller's from the context's
  // unnamed-argument base on.
  void Expand(const tLYNVMCode *list, char *rb, tLYNVariant **callerargs, int32_t callercount, int32_t unnamedbase) {
    const int32_t entries = list[1];
    if (entries < 0) RaiseInvalidCode();
    Words = 2 + 2 * entries;
    const tLYNVMCode *e = list + 2;
    const int32_t rest = callercount > unnamedbase ? callercount - unnamedbase : 0;
    size_t total = 0;
    for (int32_t i = 0; i < entries; ++i) {
      switch (e[2 * i]) {
        case VMArgValue:
          ++total;
          break;
        case VMArgSpread: {
          const size_t before = Spread_.size();
          LYNVMArrayItems(*reinterpret_cast<tLYNVariant *>(rb + e[2 * i + 1]), Spread_);
          SpreadCounts_.push_back(Spread_.size() - before);
          break;
        }
        case VMArgUnnamed:
          total += static_cast<size_t>(rest);
          break;
        default:
          RaiseInvalidCode();
      }
    }
    total += Spread_.size();
    Values = Buffer(total, total < LYNArgumentBufferSize);
    size_t n = 0, item = 0, spread = 0;
    for (int32_t i = 0; i < entries; ++i) {
      switch (e[2 * i]) {
        case VMArgValue:
          Values[n++] = reinterpret_cast<tLYNVariant *>(rb + e[2 * i + 1]);
          break;
        case VMArgSpread:
          for (size_t k = SpreadCounts_[spread++]; k > 0; --k) Values[n++] = &Spread_[item++];
          break;
        default:
          for (int32_t k = 0; k < rest; ++k) Values[n++] = callerargs[unnamedbase + k];
          break;
      }
    }
    Count = static_cast<int32_t>(n);
  }

  tLYNVariant *Fixed_[LYNArgumentBufferSize];
  tLYNVariant **Heap_ = nullptr;
  std::vector<tLYNVariant> Spread_;  // copies of spread items, alive for the call
  std::vector<size_t> SpreadCounts_;
};

}  // namespace

namespace {

// Direct calls. A call of a script function that a plain script object holds as a member (directly, or
// through the this-proxy over plain objects) runs the function without passing through the object
// protocol's layers; the outcome is the one FuncCall on the same objects gives. Every other case answers
// that the protocol must be used.
enum class tDirectCall { Called, Absent, Other };

// A script function context that a call may run directly: a function or function expression, valid.
inline tLYNInterCodeContext *DirectFunction(iLYNDispatch2 *object) {
  if (!object || !IsExactly<tLYNInterCodeContext>(object)) return nullptr;
  auto *context = static_cast<tLYNInterCodeContext *>(object);
  const int kind = context->GetContextType();
  if ((kind != ctFunction && kind != ctExprFunction) || context->IsInvalidated()) return nullptr;
  return context;
}

tDirectCall CallPlainMember(iLYNDispatch2 *object, const tLYNChar *name, uint32_t *hint, tLYNVariant *result,
                            const tArgumentList &list, iLYNDispatch2 *objthis) {
  if (!IsExactly<tLYNCustomObject>(object)) return tDirectCall::Other;
  auto *plain = static_cast<tLYNCustomObject *>(object);
  if (plain->IsInvalidated()) return tDirectCall::Other;
  const tLYNMemberEntry *e = plain->Find(name, hint);
  if (!e) return plain->GetCallMissing() ? tDirectCall::Other : tDirectCall::Absent;
  if (!e->Value.IsObject()) return tDirectCall::Other;
  tLYNInterCodeContext *function = DirectFunction(e->Value.RawObject());
  if (!function) return tDirectCall::Other;
  // The callee may remove the member that holds it: the function is held for the call, and its `this`
  // is held by the callee's frame from the start.
  iLYNDispatch2 *self = e->Value.RawClosure().SelectThis(objthis);
  const tLYNRef<tLYNInterCodeContext> hold(function);
  function->ExecuteAsFunction(self, list.Values, list.Count, result, 0);
  return tDirectCall::Called;
}

// True when the call was made (its answer in `er`); false when the object protocol must make it.
bool CallMemberDirectly(iLYNDispatch2 *object, const tLYNChar *name, uint32_t *hint, tLYNVariant *result,
                        const tArgumentList &list, iLYNDispatch2 *objthis, tLYNError &er) {
  if (!IsExactly<tLYNObjectProxy>(object)) {
    if (!IsExactly<tLYNCustomObject>(object)) return false;
    if (CallPlainMember(object, name, hint, result, list, objthis) != tDirectCall::Called) return false;
    er = ResultOk;
    return true;
  }
  // The proxy's rule: the first object, then the second when the first does not know the member; each
  // object is its own context unless one is given.
  const auto *proxy = static_cast<const tLYNObjectProxy *>(object);
  iLYNDispatch2 *first = proxy->First(), *second = proxy->Second();
  if (!first) return false;
  switch (CallPlainMember(first, name, hint, result, list, objthis ? objthis : first)) {
    case tDirectCall::Called:
      er = ResultOk;
      return true;
    case tDirectCall::Other:
      return false;
    case tDirectCall::Absent:
      break;
  }
  if (!second || second == first) {
    er = ErrorMemberNotFound;
    return true;
  }
  switch (CallPlainMember(second, name, hint, result, list, objthis ? objthis : second)) {
    case tDirectCall::Called:
      er = ResultOk;
      break;
    case tDirectCall::Absent:
      er = ErrorMemberNotFound;
      break;
    case tDirectCall::Other:
      er = second->FuncCall(0, name, hint, result, list.Count, list.Values, objthis ? objthis : second);
      break;
  }
  return true;
}

// `call r, f, list`.
LYN_NOINLINE int32_t CallFunction(const tLYNVMCode *code, char *rb, tLYNVariant **args, int32_t numargs,
                                  int32_t unnamedbase) {
  LYNNoteCallPosition(code);
  const tObjectTarget t = ObjectRegister(RA(2), rb);
  tArgumentList list(code + 3, rb, args, numargs, unnamedbase);
  tLYNVariant value;
  if (tLYNInterCodeContext *function = DirectFunction(t.Object)) {
    function->ExecuteAsFunction(t.This, list.Values, list.Count, code[1] ? &value : nullptr, 0);
  } else {
    const tLYNError er =
        t.Object->FuncCall(0, nullptr, nullptr, code[1] ? &value : nullptr, list.Count, list.Values, t.This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, u"");
  }
  if (code[1]) RA(1) = std::move(value);
  return 3 + list.Words;
}

// `calld r, a, d, list` (byname) and `calli r, a, b, list`.
LYN_NOINLINE int32_t CallMethod(const tLYNVMCode *code, char *rb, const char *db, tLYNVariant **args, int32_t numargs,
                                int32_t unnamedbase, bool byname) {
  LYNNoteCallPosition(code);
  tArgumentList list(code + 4, rb, args, numargs, unnamedbase);
  tLYNString keytext;
  const tLYNChar *name;
  uint32_t *hint = nullptr;
  if (byname) {
    const tConstName n = ConstName(DA(3));
    name = n.Name;
    hint = n.Hint;
  } else {
    keytext = RA(3).AsString();
    name = keytext.c_str();
    hint = KeyHint(keytext);
  }
  const tLYNVariant &target = RA(2);
  tLYNVariant value;
  tLYNVariant *result = code[1] ? &value : nullptr;
  if (target.IsString()) {
    LYNVMCallStringMethod(target, name, hint, result, list.Count, list.Values);
  } else if (target.IsOctet()) {
    LYNVMCallOctetMethod(target, name, hint, result, list.Count, list.Values);
  } else {
    const tObjectTarget t = ObjectRegister(target, rb);
    tLYNError er = ResultOk;
    if (!CallMemberDirectly(t.Object, name, hint, result, list, t.This, er))
      er = t.Object->FuncCall(0, name, hint, result, list.Count, list.Values, t.This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, name);
  }
  if (code[1]) RA(1) = std::move(value);
  return 4 + list.Words;
}

// `new r, f, list`.
LYN_NOINLINE int32_t CreateObject(const tLYNVMCode *code, char *rb, tLYNVariant **args, int32_t numargs,
                                  int32_t unnamedbase) {
  LYNNoteCallPosition(code);
  const tObjectTarget t = ObjectRegister(RA(2), rb);
  tArgumentList list(code + 3, rb, args, numargs, unnamedbase);
  iLYNDispatch2 *created = nullptr;
  const tLYNError er = t.Object->CreateInstance(0, nullptr, nullptr, &created, list.Count, list.Values, t.This);
  if (LYNFailed(er)) LYNRaiseResultCode(er, u"");
  tLYNVariant value = tLYNVariant::Adopt(created, created);
  if (code[1]) RA(1) = std::move(value);
  return 3 + list.Words;
}

// `entry j, r`: runs the try body as a nested execution; answers where execution continues.
LYN_NOINLINE const tLYNVMCode *RunProtected(tLYNInterCodeContext *context, tLYNVariant *ra, const tLYNVMCode *code,
                                            const tLYNVMCode *codebase, tLYNVariant **args, int32_t numargs,
                                            tLYNVariant *result) {
  char *rb = reinterpret_cast<char *>(ra);
  const int32_t here = static_cast<int32_t>(code - codebase);
  try {
    return codebase + context->RunCode(ra, here + 3, args, numargs, result);
  } catch (eLYNSilent &) {
    throw;
  } catch (eLYNScriptException &e) {
    if (code[2]) RA(2) = e.GetValue();
  } catch (eLYNScriptError &e) {
    if (code[2]) {
      const tLYNString trace = e.GetTrace();
      RA(2) = LYNConvertToScriptException(context->GetEngine(), e.GetMessage(), &trace);
    }
  } catch (eLYN &e) {
    if (code[2]) RA(2) = LYNConvertToScriptException(context->GetEngine(), e.GetMessage(), nullptr);
  } catch (const std::exception &e) {
    if (code[2]) RA(2) = LYNConvertToScriptException(context->GetEngine(), LYNForeignErrorMessage(e), nullptr);
  } catch (...) {
    if (code[2]) RA(2).Clear();
  }
  return reinterpret_cast<const tLYNVMCode *>(reinterpret_cast<const char *>(code) + code[1]);
}

// `chkins a, b`.
LYN_NOINLINE void CheckInstance(tLYNVariant &a, const tLYNVariant &b) {
  const tLYNString cls = b.AsString();
  bool yes = false;
  if (!cls.IsEmpty() && !a.IsVoid()) {
    if (cls == u"Object") {
      yes = !a.IsObject() || a.RawObject();
    } else {
      switch (a.Type()) {
        case vtObject: {
          const tLYNVariantClosure &c = a.RawClosure();
          if (!c.Object) break;
          const tLYNError er = c.Object->IsInstanceOf(0, nullptr, nullptr, cls.c_str(), c.ObjThis);
          if (LYNFailed(er)) LYNRaiseResultCode(er, nullptr);
          yes = er == ResultTrue;
          break;
        }
        case vtString:
          yes = cls == u"String";
          break;
        case vtOctet:
          yes = cls == u"Octet";
          break;
        case vtInteger:
        case vtReal:
          yes = cls == u"Number";
          break;
        default:
          break;
      }
    }
  }
  SetInteger(a, yes ? 1 : 0);
}

// `inv r` and `chkinv r`.
LYN_NOINLINE void InvalidateObject(tLYNVariant &r, char *rb) {
  if (!r.IsObject()) {
    SetInteger(r, 0);
    return;
  }
  const tObjectTarget t = ObjectRegister(r, rb);
  const tLYNError er = t.Object->Invalidate(0, nullptr, nullptr, t.This);
  SetInteger(r, er == ResultTrue ? 1 : 0);
}

LYN_NOINLINE void CheckValid(tLYNVariant &r, char *rb) {
  if (!r.IsObject()) {
    SetInteger(r, 1);
    return;
  }
  const tObjectTarget t = ObjectRegister(r, rb);
  const tLYNError er = t.Object->IsValid(0, nullptr, nullptr, t.This);
  SetInteger(r, er == ResultTrue || er == ErrorNotImplemented ? 1 : 0);
}

// `eval r` (keep) and `eexp r`: evaluates the text of r as an expression with `this` as context.
LYN_NOINLINE void Evaluate(tLYNInterCodeContext *context, tLYNVariant &r, const tLYNVariant *ra, bool keep) {
  const tLYNString text = r.AsString();
  if (text.IsEmpty()) {
    if (keep) r.Clear();
    return;
  }
  tLYN *engine = context->GetEngine();
  if (!engine) RaiseError(LYNMsg::LYNInternalError.Text());
  iLYNDispatch2 *self = ra[VMRegThis].ObjectOrNull();
  if (!keep) {
    engine->EvaluateExpression(text, nullptr, self, nullptr, 0);
    return;
  }
  tLYNVariant value;
  engine->EvaluateExpression(text, &value, self, nullptr, 0);
  r = std::move(value);
}

LYN_NOINLINE void LoadGlobal(tLYNInterCodeContext *context, tLYNVariant &r) {
  tLYN *engine = context->GetEngine();
  r = tLYNVariant::Adopt(engine ? engine->GlobalObject() : nullptr, nullptr);
}

LYN_NOINLINE void ConvertToOctet(tLYNVariant &r) {
  const auto octet = tLYNRef<tLYNVariantOctet>::Adopt(r.AsOctet());
  r = tLYNVariant(octet.Get());
}

LYN_NOINLINE void CharacterOf(tLYNVariant &r) {
  const tLYNChar ch = static_cast<tLYNChar>(r.AsInteger() & 0xFFFF);
  r = ch ? tLYNVariant(tLYNString(&ch, 1)) : tLYNVariant(tLYNString());
}

[[noreturn]] LYN_NOINLINE void ThrowValue(tLYNInterCodeContext *context, const tLYNVariant &value, int32_t codepos) {
  RaiseScriptException(LYNThrownValueMessage(value), context, codepos, value);
}

// Text of a wide C string thrown by native code.
tLYNString WideText(const wchar_t *s) {
  std::u16string out;
  for (; s && *s; ++s) {
    const auto c = static_cast<uint32_t>(*s);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return tLYNString(out);
}

// The register dump must not replace the error being reported.
void DumpQuietly(tLYNInterCodeContext *context, const tLYNVariant *ra, int32_t codepos) {
  try {
    LYNVMDumpRegisters(context, ra, codepos);
  } catch (...) {
  }
}

}  // namespace

// The loop dispatches through one table of label addresses (a GNU extension).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

int32_t tLYNInterCodeContext::RunCode(tLYNVariant *ra, int32_t startip, tLYNVariant **args, int32_t numargs,
                                      tLYNVariant *result) {
  tLYNExecutionGuard depth;
  if (startip < 0 || static_cast<size_t>(startip) >= Code.size()) RaiseInvalidCode();

  static const void *const kTable[] = {
      &&L_nop,    &&L_const, &&L_cp,    &&L_cl,      &&L_ccl,     &&L_tt,      &&L_tf,        &&L_ceq,
      &&L_cdeq,   &&L_clt,   &&L_cgt,   &&L_setf,    &&L_setnf,   &&L_lnot,    &&L_nf,        &&L_jf,
      &&L_jnf,    &&L_jmp,   &&L_inc,   &&L_incpd,   &&L_incpi,   &&L_incp,    &&L_dec,       &&L_decpd,
      &&L_decpi,  &&L_decp,  &&L_lor,   &&L_lorpd,   &&L_lorpi,   &&L_lorp,    &&L_land,      &&L_landpd,
      &&L_landpi, &&L_landp, &&L_bor,   &&L_borpd,   &&L_borpi,   &&L_borp,    &&L_bxor,      &&L_bxorpd,
      &&L_bxorpi, &&L_bxorp, &&L_band,  &&L_bandpd,  &&L_bandpi,  &&L_bandp,   &&L_sar,       &&L_sarpd,
      &&L_sarpi,  &&L_sarp,  &&L_sal,   &&L_salpd,   &&L_salpi,   &&L_salp,    &&L_sr,        &&L_srpd,
      &&L_srpi,   &&L_srp,   &&L_add,   &&L_addpd,   &&L_addpi,   &&L_addp,    &&L_sub,       &&L_subpd,
      &&L_subpi,  &&L_subp,  &&L_mod,   &&L_modpd,   &&L_modpi,   &&L_modp,    &&L_div,       &&L_divpd,
      &&L_divpi,  &&L_divp,  &&L_idiv,  &&L_idivpd,  &&L_idivpi,  &&L_idivp,   &&L_mul,       &&L_mulpd,
      &&L_mulpi,  &&L_mulp,  &&L_bnot,  &&L_typeof,  &&L_typeofd, &&L_typeofi, &&L_eval,      &&L_eexp,
      &&L_chkins, &&L_asc,   &&L_chr,   &&L_num,     &&L_chs,     &&L_inv,     &&L_chkinv,    &&L_int,
      &&L_real,   &&L_str,   &&L_octet, &&L_call,    &&L_calld,   &&L_calli,   &&L_new,       &&L_gpd,
      &&L_spd,    &&L_spde,  &&L_spdeh, &&L_gpi,     &&L_spi,     &&L_spie,    &&L_gpds,      &&L_spds,
      &&L_gpis,   &&L_spis,  &&L_setp,  &&L_getp,    &&L_deld,    &&L_deli,    &&L_srv,       &&L_ret,
      &&L_entry,  &&L_extry, &&L_throw, &&L_chgthis, &&L_global,  &&L_addci,   &&L_regmember, &&L_debugger,
  };
  static_assert(sizeof(kTable) / sizeof(kTable[0]) == VM_OPCODE_COUNT, "one entry per opcode");

  const tLYNVMCode *const codebase = Code.data();
  const tLYNVMCode *code = codebase + startip;
  char *const rb = reinterpret_cast<char *>(ra);
  const char *const db = reinterpret_cast<const char *>(Data.data());
  const int32_t unnamedbase = UnnamedArgumentBase;
  bool flag = false;

#define NEXT()                                                         \
  do {                                                                 \
    const auto op_ = static_cast<uint32_t>(*code);                     \
    if (op_ >= static_cast<uint32_t>(VM_OPCODE_COUNT)) goto L_invalid; \
    goto *kTable[op_];                                                 \
  } while (0)
#define JUMP(offset) reinterpret_cast<const tLYNVMCode *>(reinterpret_cast<const char *>(code) + (offset))
#define TARGET(n) (code[n] ? &RA(n) : nullptr)
// Steps over an instruction of `op` without argument list; the length is a constant of the opcode table.
#define STEP(op) code += std::integral_constant<int32_t, LYNVMFixedLength(op)>::value

  try {
    NEXT();

  L_nop:
    STEP(VM_NOP);
    NEXT();
  L_const:
    CopyValue(RA(1), DA(2));
    STEP(VM_CONST);
    NEXT();
  L_cp:
    CopyValue(RA(1), RA(2));
    STEP(VM_CP);
    NEXT();
  L_cl:
    RA(1).Clear();
    STEP(VM_CL);
    NEXT();
  L_ccl : {
    tLYNVariant *r = &RA(1);
    for (int32_t i = 0; i < code[2]; ++i) r[i].Clear();
    STEP(VM_CCL);
  }
    NEXT();
  L_tt:
    flag = static_cast<bool>(RA(1));
    STEP(VM_TT);
    NEXT();
  L_tf:
    flag = !static_cast<bool>(RA(1));
    STEP(VM_TF);
    NEXT();
  L_ceq:
    flag = BothIntegers(RA(1), RA(2)) ? RA(1).RawInteger() == RA(2).RawInteger() : RA(1).NormalCompare(RA(2));
    STEP(VM_CEQ);
    NEXT();
  L_cdeq:
    flag = BothIntegers(RA(1), RA(2)) ? RA(1).RawInteger() == RA(2).RawInteger() : RA(1).DiscernCompare(RA(2));
    STEP(VM_CDEQ);
    NEXT();
  L_clt:
    flag = BothIntegers(RA(1), RA(2)) ? RA(1).RawInteger() < RA(2).RawInteger() : RA(1).LittlerThan(RA(2));
    STEP(VM_CLT);
    NEXT();
  L_cgt:
    flag = BothIntegers(RA(1), RA(2)) ? RA(1).RawInteger() > RA(2).RawInteger() : RA(1).GreaterThan(RA(2));
    STEP(VM_CGT);
    NEXT();
  L_setf:
    SetInteger(RA(1), flag ? 1 : 0);
    STEP(VM_SETF);
    NEXT();
  L_setnf:
    SetInteger(RA(1), flag ? 0 : 1);
    STEP(VM_SETNF);
    NEXT();
  L_lnot:
    RA(1).logicalnot();
    STEP(VM_LNOT);
    NEXT();
  L_nf:
    flag = !flag;
    STEP(VM_NF);
    NEXT();
  L_jf:
    code = flag ? JUMP(code[1]) : code + LYNVMFixedLength(VM_JF);
    NEXT();
  L_jnf:
    code = flag ? code + LYNVMFixedLength(VM_JNF) : JUMP(code[1]);
    NEXT();
  L_jmp:
    code = JUMP(code[1]);
    NEXT();

  L_inc:
    if (RA(1).IsInteger())
      RA(1).RawInteger() = WrapAdd(RA(1).RawInteger(), 1);
    else
      RA(1).increment();
    STEP(VM_INC);
    NEXT();
  L_incpd:
    OperateByName(TARGET(1), RA(2), DA(3), OpIncrement, nullptr, rb);
    STEP(VM_INCPD);
    NEXT();
  L_incpi:
    OperateByKey(TARGET(1), RA(2), RA(3), OpIncrement, nullptr, rb);
    STEP(VM_INCPI);
    NEXT();
  L_incp:
    OperateOnObject(TARGET(1), RA(2), OpIncrement, nullptr, rb);
    STEP(VM_INCP);
    NEXT();
  L_dec:
    if (RA(1).IsInteger())
      RA(1).RawInteger() = WrapSub(RA(1).RawInteger(), 1);
    else
      RA(1).decrement();
    STEP(VM_DEC);
    NEXT();
  L_decpd:
    OperateByName(TARGET(1), RA(2), DA(3), OpDecrement, nullptr, rb);
    STEP(VM_DECPD);
    NEXT();
  L_decpi:
    OperateByKey(TARGET(1), RA(2), RA(3), OpDecrement, nullptr, rb);
    STEP(VM_DECPI);
    NEXT();
  L_decp:
    OperateOnObject(TARGET(1), RA(2), OpDecrement, nullptr, rb);
    STEP(VM_DECP);
    NEXT();

    // Binary operators: plain (a op= b), then the member forms pd (r, a, d, b), pi (r, a, c, b), p (r, a, b).
#define LYN_BINARY(name, base, opcode, apply)                                \
  L_##name : {                                                               \
    tLYNVariant &a = RA(1);                                                  \
    const tLYNVariant &b = RA(2);                                            \
    apply;                                                                   \
    STEP(base + VMFormPlain);                                                \
  }                                                                          \
  NEXT();                                                                    \
  L_##name##pd : OperateByName(TARGET(1), RA(2), DA(3), opcode, &RA(4), rb); \
  STEP(base + VMFormPD);                                                     \
  NEXT();                                                                    \
  L_##name##pi : OperateByKey(TARGET(1), RA(2), RA(3), opcode, &RA(4), rb);  \
  STEP(base + VMFormPI);                                                     \
  NEXT();                                                                    \
  L_##name##p : OperateOnObject(TARGET(1), RA(2), opcode, &RA(3), rb);       \
  STEP(base + VMFormP);                                                      \
  NEXT();

    LYN_BINARY(lor, VM_LOR, OpLogicalOr, a.logicalorequal(b))
    LYN_BINARY(land, VM_LAND, OpLogicalAnd, a.logicalandequal(b))
    LYN_BINARY(bor, VM_BOR, OpBitOr, a |= b)
    LYN_BINARY(bxor, VM_BXOR, OpBitXor, a ^= b)
    LYN_BINARY(band, VM_BAND, OpBitAnd, a &= b)
    LYN_BINARY(sar, VM_SAR, OpShiftRight, a >>= b)
    LYN_BINARY(sal, VM_SAL, OpShiftLeft, a <<= b)
    LYN_BINARY(sr, VM_SR, OpShiftRightUnsigned, a.rbitshiftequal(b))
    LYN_BINARY(add, VM_ADD, OpAdd,
               BothIntegers(a, b) ? void(a.RawInteger() = WrapAdd(a.RawInteger(), b.RawInteger())) : void(a += b))
    LYN_BINARY(sub, VM_SUB, OpSubtract,
               BothIntegers(a, b) ? void(a.RawInteger() = WrapSub(a.RawInteger(), b.RawInteger())) : void(a -= b))
    LYN_BINARY(mod, VM_MOD, OpModulo, a %= b)
    LYN_BINARY(div, VM_DIV, OpDivide, a /= b)
    LYN_BINARY(idiv, VM_IDIV, OpIntDivide, a.idivequal(b))
    LYN_BINARY(mul, VM_MUL, OpMultiply, a *= b)
#undef LYN_BINARY

  L_bnot:
    RA(1).bitnot();
    STEP(VM_BNOT);
    NEXT();
  L_typeof:
    RA(1) = tLYNVariant(RA(1).TypeName());
    STEP(VM_TYPEOF);
    NEXT();
  L_typeofd:
    TypeOfMember(TARGET(1), RA(2), DA(3), false, rb);
    STEP(VM_TYPEOFD);
    NEXT();
  L_typeofi:
    TypeOfMember(TARGET(1), RA(2), RA(3), true, rb);
    STEP(VM_TYPEOFI);
    NEXT();
  L_eval:
    Evaluate(this, RA(1), ra, true);
    STEP(VM_EVAL);
    NEXT();
  L_eexp:
    Evaluate(this, RA(1), ra, false);
    STEP(VM_EEXP);
    NEXT();
  L_chkins:
    CheckInstance(RA(1), RA(2));
    STEP(VM_CHKINS);
    NEXT();
  L_asc : {
    const tLYNString s = RA(1).AsString();
    SetInteger(RA(1), s.IsEmpty() ? 0 : s[0]);
    STEP(VM_ASC);
  }
    NEXT();
  L_chr:
    CharacterOf(RA(1));
    STEP(VM_CHR);
    NEXT();
  L_num:
    if (!RA(1).IsNumber()) RA(1) = RA(1).AsNumber();
    STEP(VM_NUM);
    NEXT();
  L_chs:
    RA(1).changesign();
    STEP(VM_CHS);
    NEXT();
  L_inv:
    InvalidateObject(RA(1), rb);
    STEP(VM_INV);
    NEXT();
  L_chkinv:
    CheckValid(RA(1), rb);
    STEP(VM_CHKINV);
    NEXT();
  L_int : {
    const int64_t v = RA(1).AsInteger();
    SetInteger(RA(1), v);
    STEP(VM_INT);
  }
    NEXT();
  L_real : {
    const double v = RA(1).AsReal();
    if (RA(1).IsReal())
      RA(1).RawReal() = v;
    else
      RA(1) = tLYNVariant(v);
    STEP(VM_REAL);
  }
    NEXT();
  L_str:
    if (!RA(1).IsString()) RA(1) = tLYNVariant(RA(1).AsString());
    STEP(VM_STR);
    NEXT();
  L_octet:
    if (!RA(1).IsOctet()) ConvertToOctet(RA(1));
    STEP(VM_OCTET);
    NEXT();

  L_call:
    code += CallFunction(code, rb, args, numargs, unnamedbase);
    NEXT();
  L_calld:
    code += CallMethod(code, rb, db, args, numargs, unnamedbase, true);
    NEXT();
  L_calli:
    code += CallMethod(code, rb, db, args, numargs, unnamedbase, false);
    NEXT();
  L_new:
    code += CreateObject(code, rb, args, numargs, unnamedbase);
    NEXT();

  L_gpd:
    LYNNoteCallPosition(code);  // getters and setters run script code
    GetByName(TARGET(1), RA(2), DA(3), 0, rb);
    STEP(VM_GPD);
    NEXT();
  L_gpds:
    LYNNoteCallPosition(code);
    GetByName(TARGET(1), RA(2), DA(3), IgnoreProperty, rb);
    STEP(VM_GPDS);
    NEXT();
  L_spd:
    LYNNoteCallPosition(code);
    SetByName(RA(1), DA(2), RA(3), 0, rb);
    STEP(VM_SPD);
    NEXT();
  L_spde:
    LYNNoteCallPosition(code);
    SetByName(RA(1), DA(2), RA(3), MemberEnsure, rb);
    STEP(VM_SPDE);
    NEXT();
  L_spdeh:
    LYNNoteCallPosition(code);
    SetByName(RA(1), DA(2), RA(3), MemberEnsure | HiddenMember, rb);
    STEP(VM_SPDEH);
    NEXT();
  L_spds:
    LYNNoteCallPosition(code);
    SetByName(RA(1), DA(2), RA(3), MemberEnsure | IgnoreProperty, rb);
    STEP(VM_SPDS);
    NEXT();
  L_gpi:
    LYNNoteCallPosition(code);
    GetByKey(TARGET(1), RA(2), RA(3), 0, rb);
    STEP(VM_GPI);
    NEXT();
  L_gpis:
    LYNNoteCallPosition(code);
    GetByKey(TARGET(1), RA(2), RA(3), IgnoreProperty, rb);
    STEP(VM_GPIS);
    NEXT();
  L_spi:
    LYNNoteCallPosition(code);
    SetByKey(RA(1), RA(2), RA(3), 0, rb);
    STEP(VM_SPI);
    NEXT();
  L_spie:
    LYNNoteCallPosition(code);
    SetByKey(RA(1), RA(2), RA(3), MemberEnsure, rb);
    STEP(VM_SPIE);
    NEXT();
  L_spis:
    LYNNoteCallPosition(code);
    SetByKey(RA(1), RA(2), RA(3), MemberEnsure | IgnoreProperty, rb);
    STEP(VM_SPIS);
    NEXT();
  L_setp : {
    LYNNoteCallPosition(code);
    const tObjectTarget t = ObjectRegister(RA(1), rb);
    const tLYNError er = t.Object->PropertySet(0, nullptr, nullptr, &RA(2), t.This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, nullptr);
    STEP(VM_SETP);
  }
    NEXT();
  L_getp : {
    LYNNoteCallPosition(code);
    const tObjectTarget t = ObjectRegister(RA(2), rb);
    tLYNVariant value;
    const tLYNError er = t.Object->PropertyGet(0, nullptr, nullptr, &value, t.This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, nullptr);
    if (code[1]) RA(1) = std::move(value);
    STEP(VM_GETP);
  }
    NEXT();
  L_deld : {
    const tObjectTarget t = ObjectRegister(RA(2), rb);
    const tConstName n = ConstName(DA(3));
    const tLYNError er = t.Object->RemoveMember(0, n.Name, n.Hint, t.This);
    if (code[1]) SetInteger(RA(1), LYNSucceeded(er) ? 1 : 0);
    STEP(VM_DELD);
  }
    NEXT();
  L_deli : {
    const tObjectTarget t = ObjectRegister(RA(2), rb);
    const tLYNString name = RA(3).AsString();
    const tLYNError er = t.Object->RemoveMember(0, name.c_str(), KeyHint(name), t.This);
    if (code[1]) SetInteger(RA(1), LYNSucceeded(er) ? 1 : 0);
    STEP(VM_DELI);
  }
    NEXT();

  L_srv:
    if (result) *result = RA(1);
    STEP(VM_SRV);
    NEXT();
  L_ret:
  L_extry:
    return static_cast<int32_t>(code - codebase) + 1;
  L_entry:
    code = RunProtected(this, ra, code, codebase, args, numargs, result);
    NEXT();
  L_throw:
    ThrowValue(this, RA(1), static_cast<int32_t>(code - codebase));
  L_chgthis : {
    tLYNVariant &a = RA(1);
    const tLYNVariant &b = RA(2);
    if (!a.IsObject()) RaiseConversionError(a, nullptr);
    if (!b.IsObject()) RaiseConversionError(b, nullptr);
    a.ChangeClosureObjThis(b.RawObject());
    STEP(VM_CHGTHIS);
  }
    NEXT();
  L_global:
    LoadGlobal(this, RA(1));
    STEP(VM_GLOBAL);
    NEXT();
  L_addci : {
    iLYNDispatch2 *target = RA(1).AsObject();
    if (target) target->ClassInfo(1, 0, &RA(2));
    STEP(VM_ADDCI);
  }
    NEXT();
  L_regmember:
    if (iLYNDispatch2 *target = ra[VMRegThis].ObjectOrNull()) LYNVMRegisterMembers(this, target);
    STEP(VM_REGMEMBER);
    NEXT();
  L_debugger:
    // A break-in point for a native debugger; without one attached it does nothing.
    STEP(VM_DEBUGGER);
    NEXT();

  L_invalid:
    RaiseInvalidCode();
  } catch (eLYNSilent &) {
    throw;
  } catch (eLYNScriptError &e) {
    // Raised by an inner execution (or by `throw` here): this execution adds its position to the trace.
    e.AppendTrace(this, static_cast<int32_t>(code - codebase));
    throw;
  } catch (eLYN &e) {
    const int32_t pos = static_cast<int32_t>(code - codebase);
    DumpQuietly(this, ra, pos);
    RaiseScriptError(e.GetMessage(), this, pos);
  } catch (const std::exception &e) {
    const int32_t pos = static_cast<int32_t>(code - codebase);
    DumpQuietly(this, ra, pos);
    RaiseScriptError(LYNForeignErrorMessage(e), this, pos);
  } catch (const tLYNChar *s) {
    const int32_t pos = static_cast<int32_t>(code - codebase);
    DumpQuietly(this, ra, pos);
    RaiseScriptError(tLYNString(s), this, pos);
  } catch (const wchar_t *s) {
    const int32_t pos = static_cast<int32_t>(code - codebase);
    DumpQuietly(this, ra, pos);
    RaiseScriptError(WideText(s), this, pos);
  } catch (const char *s) {
    const int32_t pos = static_cast<int32_t>(code - codebase);
    DumpQuietly(this, ra, pos);
    RaiseScriptError(tLYNString::FromNarrow(s), this, pos);
  }

#undef NEXT
#undef JUMP
#undef TARGET
#undef STEP
}

#pragma GCC diagnostic pop
