// How instruction operands reach values, shared by the interpreter loop (interpreter.cpp), the member slow
// paths (member_access.cpp) and the call instructions (calls.cpp): the operand macros, the object-register
// rule, constant member names, and the shortcuts for plain script objects with the general operation each
// must agree with. Everything here is internal to the virtual machine (namespace lynvm).
#pragma once
#include <cstdint>
#include <typeinfo>

#include "engine/custom_object.h"
#include "engine/errors.h"
#include "vm/object_proxy.h"
#include "vm/opcodes.h"

// Operand access inside instruction code: `rb` is the frame's register 0, `db` the data area, both as
// byte addresses, and `code` the instruction's first word.
#define RA(n) (*reinterpret_cast<tLYNVariant *>(rb + code[n]))
#define DA(n) (*reinterpret_cast<const tLYNVariant *>(db + code[n]))

// The slow paths the loop calls stay out of its body.
#define LYN_NOINLINE __attribute__((noinline))

namespace lynvm {

// Decimal text of an index, as the member name of a failure.
struct tIndexText {
  explicit tIndexText(int64_t i) { Text[LYNIntegerToText(i, Text)] = 0; }
  tLYNChar Text[24];
};

[[noreturn]] LYN_NOINLINE void RaiseInvalidCode();
[[noreturn]] LYN_NOINLINE void RaiseRange();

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

// The object operand of a member instruction (its slow paths). Register -2 stands for "this, then global":
// it holds the global object, borrowed for the frame; with a `this` in register -1 the operation goes to a
// proxy over both objects, made here for the one instruction, else to the global object alone. Any other
// register follows the object register rule.
class tMemberObject {
 public:
  tMemberObject(const tLYNVariant &v, char *rb) {
    const tLYNVariant *regs = reinterpret_cast<const tLYNVariant *>(rb);
    if (&v == regs + VMRegProxy) {
      if (iLYNDispatch2 *self = regs[VMRegThis].ObjectOrNull()) {
        iLYNDispatch2 *global = v.ObjectOrNull();
        Proxy_.SetObjects(self, global ? global : self);
        Target = {&Proxy_, self};
        return;
      }
    }
    Target = ObjectRegister(v, rb);
  }
  tMemberObject(const tMemberObject &) = delete;
  tMemberObject &operator=(const tMemberObject &) = delete;

  tObjectTarget Target;

 private:
  tLYNObjectProxy Proxy_;
};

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

// The inline member paths of the loop: the plain script object a member instruction's object operand
// reaches first (for register -2, `this` when there is one, else the global object), and the member entry
// of a constant name whose hint leads to it; null whenever the slow path must decide.
__attribute__((always_inline)) inline tLYNCustomObject *InlineObject(tLYNVMCode operand, char *rb) {
  const tLYNVariant &v = *reinterpret_cast<const tLYNVariant *>(rb + operand);
  if (!v.IsObject()) return nullptr;
  iLYNDispatch2 *object = v.RawObject();
  if (operand == LYNVMReg(VMRegProxy)) {
    if (iLYNDispatch2 *self = reinterpret_cast<const tLYNVariant *>(rb)[VMRegThis].ObjectOrNull()) object = self;
  }
  return object && IsExactly<tLYNCustomObject>(object) ? static_cast<tLYNCustomObject *>(object) : nullptr;
}

__attribute__((always_inline)) inline tLYNMemberEntry *InlineEntry(tLYNVMCode operand, char *rb, const tLYNVariant &name) {
  if (!name.IsString() || !name.RawString()) return nullptr;
  tLYNCustomObject *object = InlineObject(operand, rb);
  return object ? object->HintedEntry(name.RawString()) : nullptr;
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

}  // namespace lynvm
