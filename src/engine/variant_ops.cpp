// Comparison and arithmetic of values: the rules shared by the interpreter and ApplyOperation.
#include <cstring>

#include "engine/errors.h"
#include "engine/variant.h"

namespace {

// Two null bodies, or the same body, are equal. One null or different lengths are unequal.
// Otherwise Length code units are compared byte for byte: "ab" against "ab" compares 2 *
// sizeof(tLYNChar) bytes.
inline bool StringBodiesEqual(const tLYNVariantString *a, const tLYNVariantString *b) {
  if (a == b) return true;
  if (!a || !b || a->Length != b->Length) return false;
  return std::memcmp(a->Text(), b->Text(), static_cast<size_t>(a->Length) * sizeof(tLYNChar)) == 0;
}

// The arithmetic runs in uint64_t, where overflow wraps modulo 2^64, and the result is cast back.
// For example, INT64_MAX + 1 gives INT64_MIN instead of signed-overflow undefined behaviour.
inline int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// 0 minus the value wraps too, so negating INT64_MIN gives INT64_MIN.
inline int64_t WrapNeg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }

// Toggles only the top (sign) bit through memcpy, which avoids an aliasing cast. Zeros, infinities
// and NaNs keep all their other bits.
inline double FlipSign(double r) {
  uint64_t bits;
  std::memcpy(&bits, &r, sizeof bits);
  bits ^= 0x8000000000000000ull;
  std::memcpy(&r, &bits, sizeof bits);
  return r;
}

}  // namespace

// ---- Comparisons ----

bool tLYNVariant::DiscernCompare(const tLYNVariant &o) const {
  // Different kinds are never equal here, so integer 1 and real 1.0 differ.
  if (Type_ != o.Type_) return false;
  switch (Type_) {
    case vtVoid: return true;
    // The whole closure is compared, whereas NormalCompareSlow compares only its Object.
    case vtObject: return Payload_.Closure == o.Payload_.Closure;
    case vtString: return StringBodiesEqual(Payload_.String, o.Payload_.String);
    case vtOctet: return LYNOctetEquals(Payload_.Octet, o.Payload_.Octet);
    case vtInteger: return Payload_.Integer == o.Payload_.Integer;
    case vtReal: return Payload_.Real == o.Payload_.Real;  // NaN unequal; +0.0 equals -0.0
  }
  // Reached only for a kind outside the cases listed.
  return false;
}

// Reals are compared by their bytes: +0.0 and -0.0 differ, and a NaN equals a NaN with the same
// bits. Every other pair is handled by DiscernCompare.
bool tLYNVariant::DiscernCompareStrictReal(const tLYNVariant &o) const {
  if (Type_ == vtReal && o.Type_ == vtReal)
    return std::memcmp(&Payload_.Real, &o.Payload_.Real, sizeof(double)) == 0;
  return DiscernCompare(o);
}

// Same-kind pairs follow DiscernCompare, except that objects match by Object alone. Mixed kinds
// are converted: to text when either side is a string, to reals otherwise, and void matches only a
// numeric zero.
bool tLYNVariant::NormalCompareSlow(const tLYNVariant &o) const {
  if (Type_ == o.Type_) {
    switch (Type_) {
      case vtVoid: return true;
      case vtObject: return Payload_.Closure.Object == o.Payload_.Closure.Object;
      case vtString: return StringBodiesEqual(Payload_.String, o.Payload_.String);
      case vtOctet: return LYNOctetEquals(Payload_.Octet, o.Payload_.Octet);
      case vtInteger: return Payload_.Integer == o.Payload_.Integer;
      case vtReal: return Payload_.Real == o.Payload_.Real;
    }
  }
  // For example, integer 10 and "10" are both compared as the text "10" and are equal.
  if (Type_ == vtString || o.Type_ == vtString) {
    tLYNString a = AsString(), b = o.AsString();
    return a == b;
  }
  // For example, integer 1 and real 1.0 are equal as reals.
  if (Type_ != vtVoid && o.Type_ != vtVoid) return AsReal() == o.AsReal();
  // `other` is the non-void side; void against void was settled in the same-kind switch above.
  const tLYNVariant &other = Type_ == vtVoid ? o : *this;
  if (other.Type_ == vtInteger) return other.Payload_.Integer == 0;
  if (other.Type_ == vtReal) return other.Payload_.Real == 0.0;
  return false;
}

// Two strings compare code unit by code unit, and two integers compare exactly. Any other pair
// compares as reals, so a string against a number is compared numerically.
bool tLYNVariant::LittlerThanSlow(const tLYNVariant &o) const {
  if (Type_ == vtString && o.Type_ == vtString)
    return tLYNString(Payload_.String).View() < tLYNString(o.Payload_.String).View();
  if (Type_ == vtInteger && o.Type_ == vtInteger) return Payload_.Integer < o.Payload_.Integer;
  return AsReal() < o.AsReal();
}

// Mirrors LittlerThanSlow with the comparisons reversed.
bool tLYNVariant::GreaterThanSlow(const tLYNVariant &o) const {
  if (Type_ == vtString && o.Type_ == vtString)
    return tLYNString(Payload_.String).View() > tLYNString(o.Payload_.String).View();
  if (Type_ == vtInteger && o.Type_ == vtInteger) return Payload_.Integer > o.Payload_.Integer;
  return AsReal() > o.AsReal();
}

// ---- Arithmetic ----

namespace {
// The string body `l` followed by the text: `l` itself grown in place when no one else holds it, else a
// new body (the reference to `l` is given up).
tLYNVariantString *AppendText(tLYNVariantString *l, const tLYNChar *text, size_t len) {
  // A null body counts as empty, so a fresh body holding only the text is made.
  if (!l) return LYNCreateStringBody(text, len);
  if (!l->IsShared()) {
    l->Append(text, len);
    return l;
  }
  // Others still hold `l`, so its text and the new text are copied into a new body and this
  // reference is dropped.
  tLYNVariantString *nb = LYNCreateConcatBody(l->Text(), static_cast<size_t>(l->Length), text, len);
  l->Release();
  return nb;
}
}  // namespace

// The cases are tried in order: two integers add with wrapping; any string side concatenates; two
// octets concatenate; void plus a number gives the number; a number plus void is unchanged;
// anything else is summed as reals.
void tLYNVariant::AddSlow(const tLYNVariant &o) {
  if (Type_ == vtInteger && o.Type_ == vtInteger) {
    Payload_.Integer = WrapAdd(Payload_.Integer, o.Payload_.Integer);
    return;
  }
  if (Type_ == vtString || o.Type_ == vtString) {
    if (Type_ == vtString && o.Type_ == vtString) {
      tLYNVariantString *r = o.Payload_.String;
      // A null right body adds nothing.
      if (!r) return;
      tLYNVariantString *l = Payload_.String;
      // An empty left side just shares the right body by taking a reference.
      if (!l) {
        r->AddRef();
        Payload_.String = r;
      } else if (l->IsShared() || l == r) {
        tLYNVariantString *nb = LYNCreateConcatBody(l->Text(), static_cast<size_t>(l->Length), r->Text(),
                                                    static_cast<size_t>(r->Length));
        l->Release();
        Payload_.String = nb;
      } else {
        l->Append(r->Text(), static_cast<size_t>(r->Length));
      }
      return;
    }
    if (Type_ == vtString && o.Type_ == vtInteger) {  // the digits go straight into the result
      // There is room for the longest int64 text, the 20 characters of -9223372036854775808. The
      // converter's return value is the length used.
      tLYNChar digits[24];
      Payload_.String = AppendText(Payload_.String, digits, LYNIntegerToText(o.Payload_.Integer, digits));
      return;
    }
    if (Type_ == vtString) {  // a string grows in place by the other value's text
      // The other value is turned into a string and fed back through the string-plus-string
      // branch, so a sole-held body grows in place.
      const tLYNVariant text(o.AsString());
      AddSlow(text);
      return;
    }
    // The left side is not a string here, so both sides become text and the result replaces this
    // value: 1 + "a" gives "1a".
    tLYNString a = AsString();
    tLYNString b = o.AsString();
    tLYNVariant v(a + b);
    Swap(v);
    return;
  }
  if (Type_ == o.Type_ && Type_ == vtOctet) {
    // The joined octet replaces the old one, whose reference is released after the join has read
    // it.
    tLYNVariantOctet *c = LYNConcatOctets(Payload_.Octet, o.Payload_.Octet);
    if (Payload_.Octet) Payload_.Octet->Release();
    Payload_.Octet = c;
    return;
  }
  if (Type_ == vtVoid && o.IsNumber()) {
    *this = o;
    return;
  }
  // A number plus void leaves the number unchanged.
  if (IsNumber() && o.Type_ == vtVoid) return;
  // For example, integer 1 + real 0.5 gives 1.5.
  double r = AsReal() + o.AsReal();
  tLYNVariant v(r);
  Swap(v);
}

namespace {
enum class Arith { Sub, Mul };

// Two integers combine with wrapping. Otherwise both sides go through AsNumber; if both come out
// as integers they still wrap, else they are combined as reals.
void IntegerOrReal(tLYNVariant &l, const tLYNVariant &o, Arith op) {
  if (l.IsInteger() && o.IsInteger()) {
    l.RawInteger() = op == Arith::Sub ? WrapSub(l.RawInteger(), o.RawInteger()) : WrapMul(l.RawInteger(), o.RawInteger());
    return;
  }
  tLYNVariant a = l.AsNumber();
  tLYNVariant b = o.AsNumber();
  if (a.IsInteger() && b.IsInteger()) {
    l.SetIntegerValue(op == Arith::Sub ? WrapSub(a.RawInteger(), b.RawInteger()) : WrapMul(a.RawInteger(), b.RawInteger()));
    return;
  }
  double x = a.AsReal(), y = b.AsReal();
  l.SetRealValue(op == Arith::Sub ? x - y : x * y);
}
}  // namespace

void tLYNVariant::SubSlow(const tLYNVariant &o) { IntegerOrReal(*this, o, Arith::Sub); }

void tLYNVariant::MulSlow(const tLYNVariant &o) { IntegerOrReal(*this, o, Arith::Mul); }

// Division is always done in reals, so 7 / 2 gives 3.5, and a zero divisor follows IEEE rules
// rather than raising.
void tLYNVariant::DivSlow(const tLYNVariant &o) {
  double r = AsReal() / o.AsReal();
  SetRealValue(r);
}

void tLYNVariant::idivequal(const tLYNVariant &o) {
  int64_t r = o.AsInteger();
  if (r == 0) LYNThrowDivideByZero();
  int64_t l = AsInteger();
  SetIntegerValue((r == -1) ? WrapNeg(l) : l / r);
}

// A zero divisor raises. Any value % -1 is 0, which also avoids the INT64_MIN % -1 overflow. The
// sign of a remainder follows the left side: -7 % 2 gives -1.
tLYNVariant &tLYNVariant::operator%=(const tLYNVariant &o) {
  int64_t r = o.AsInteger();
  if (r == 0) LYNThrowDivideByZero();
  int64_t l = AsInteger();
  SetIntegerValue((r == -1) ? int64_t{0} : l % r);
  return *this;
}

// Only the low 8 bits of the count are used (0..255). The shift happens in unsigned arithmetic,
// and counts of 64 or more give 0. For example, a count of 256 becomes 0 and leaves the value
// unchanged, while 65 gives 0.
tLYNVariant &tLYNVariant::operator<<=(const tLYNVariant &o) {
  int64_t l = AsInteger();
  unsigned n = static_cast<unsigned>(o.AsInteger() & 0xFF);
  SetIntegerValue(n >= 64 ? int64_t{0} : static_cast<int64_t>(static_cast<uint64_t>(l) << n));
  return *this;
}

// The shift fills with the sign bit, and counts of 64 or more leave only that fill: -1 for a
// negative value, 0 otherwise.
tLYNVariant &tLYNVariant::operator>>=(const tLYNVariant &o) {
  int64_t l = AsInteger();
  unsigned n = static_cast<unsigned>(o.AsInteger() & 0xFF);
  SetIntegerValue(n >= 64 ? (l < 0 ? int64_t{-1} : int64_t{0}) : (l >> n));
  return *this;
}

// The shift fills with zeros through uint64_t: -1 shifted by 60 gives 15.
void tLYNVariant::rbitshiftequal(const tLYNVariant &o) {
  int64_t l = AsInteger();
  unsigned n = static_cast<unsigned>(o.AsInteger() & 0xFF);
  SetIntegerValue(n >= 64 ? int64_t{0} : static_cast<int64_t>(static_cast<uint64_t>(l) >> n));
}

// Both sides are always evaluated for truth, and the result is the integer 0 or 1.
void tLYNVariant::logicalandequal(const tLYNVariant &o) {
  bool a = static_cast<bool>(*this), b = static_cast<bool>(o);
  SetIntegerValue(int64_t{a && b});
}

void tLYNVariant::logicalorequal(const tLYNVariant &o) {
  bool a = static_cast<bool>(*this), b = static_cast<bool>(o);
  SetIntegerValue(int64_t{a || b});
}

// Integers wrap and reals flip their sign bit. Any other kind is converted with AsNumber, negated,
// and then swapped in, so the string "5" becomes -5 if it converts to the integer 5.
void tLYNVariant::changesign() {
  if (Type_ == vtInteger) {
    Payload_.Integer = WrapNeg(Payload_.Integer);
    return;
  }
  if (Type_ == vtReal) {
    Payload_.Real = FlipSign(Payload_.Real);
    return;
  }
  tLYNVariant n = AsNumber();
  n.changesign();
  Swap(n);
}

void tLYNVariant::tonumber() { ToNumber(); }

// The value is first taken as an integer, then all its bits are inverted: 0 gives -1.
void tLYNVariant::bitnot() { SetIntegerValue(~AsInteger()); }

void tLYNVariant::logicalnot() { SetIntegerValue(int64_t{!static_cast<bool>(*this)}); }

namespace {
// Integers step with wrapping and reals add the step. Void becomes the step itself, so void
// incremented gives 1. A string is converted to a number first. Any other kind raises the
// conversion error.
void Step(tLYNVariant &v, int delta) {
  switch (v.Type()) {
    case vtInteger: v.RawInteger() = WrapAdd(v.RawInteger(), delta); return;
    case vtReal: v.RawReal() += delta; return;
    case vtVoid: v = tLYNVariant(int64_t{delta}); return;
    case vtString: {
      tLYNVariant n = v.AsNumber();
      Step(n, delta);
      v = std::move(n);
      return;
    }
    default: RaiseConversionError(v, u"int/real");
  }
}
}  // namespace

void tLYNVariant::increment() { Step(*this, 1); }
void tLYNVariant::decrement() { Step(*this, -1); }

void LYNDoVariantOperation(uint32_t op, tLYNVariant &target, const tLYNVariant *param) {
  // Only increment and decrement may come without a parameter; every other operation with a null
  // parameter raises before it is dispatched.
  if (op != OpIncrement && op != OpDecrement && !param) RaiseFromResultCode(ErrorInvalidParameter);
  switch (op) {
    case OpBitAnd: target &= *param; break;
    case OpBitOr: target |= *param; break;
    case OpBitXor: target ^= *param; break;
    case OpSubtract: target -= *param; break;
    case OpAdd: target += *param; break;
    case OpModulo: target %= *param; break;
    case OpDivide: target /= *param; break;
    case OpIntDivide: target.idivequal(*param); break;
    case OpMultiply: target *= *param; break;
    case OpLogicalOr: target.logicalorequal(*param); break;
    case OpLogicalAnd: target.logicalandequal(*param); break;
    case OpShiftRight: target >>= *param; break;
    case OpShiftLeft: target <<= *param; break;
    case OpShiftRightUnsigned: target.rbitshiftequal(*param); break;
    case OpIncrement: target.increment(); break;
    case OpDecrement: target.decrement(); break;
    // An unknown operation code raises the same invalid-parameter error.
    default: RaiseFromResultCode(ErrorInvalidParameter);
  }
}
