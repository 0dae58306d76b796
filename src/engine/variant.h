// tLYNVariant: the script value (void, object closure, string, octet, integer, real).
// A value owns one reference to what it holds; copying adds one, overwriting or destroying releases it.
#pragma once
#include <cstring>
#include <utility>

#include "engine/dispatch.h"
#include "engine/lyn_string.h"
#include "engine/octet_body.h"
#include "engine/ref.h"

enum tLYNVariantType : int32_t {
  vtVoid = 0,
  vtObject = 1,
  vtString = 2,
  vtOctet = 3,
  vtInteger = 4,
  vtReal = 5,
};

// An object with the context object (`this`) that calls through the value use; either may be null.
struct tLYNVariantClosure {
  iLYNDispatch2 *Object;
  iLYNDispatch2 *ObjThis;

  void AddRef() const {
    if (Object) Object->AddRef();
    if (ObjThis) ObjThis->AddRef();
  }
  void Release() const {
    if (Object) Object->Release();
    if (ObjThis) ObjThis->Release();
  }
  // The context a call through this closure uses: its own, else the given one.
  iLYNDispatch2 *SelectThis(iLYNDispatch2 *given) const { return ObjThis ? ObjThis : given; }
  friend bool operator==(const tLYNVariantClosure &a, const tLYNVariantClosure &b) {
    return a.Object == b.Object && a.ObjThis == b.ObjThis;
  }
};

class tLYNVariant {
 public:
  tLYNVariant() noexcept : Type_(vtVoid) { Payload_.Integer = 0; }
  tLYNVariant(bool b) noexcept : Type_(vtInteger) { Payload_.Integer = b ? 1 : 0; }  // NOLINT
  tLYNVariant(int32_t i) noexcept : Type_(vtInteger) { Payload_.Integer = i; }        // NOLINT
  tLYNVariant(int64_t i) noexcept : Type_(vtInteger) { Payload_.Integer = i; }        // NOLINT
  tLYNVariant(long long i) noexcept : Type_(vtInteger) { Payload_.Integer = i; }      // NOLINT
  tLYNVariant(uint32_t i) noexcept : Type_(vtInteger) { Payload_.Integer = i; }       // NOLINT
  tLYNVariant(double r) noexcept : Type_(vtReal) { Payload_.Real = r; }               // NOLINT
  tLYNVariant(const tLYNChar *s) : Type_(vtString) { Payload_.String = LYNCreateStringBody(s); }  // NOLINT
  tLYNVariant(const tLYNString &s) noexcept : Type_(vtString) {                                    // NOLINT
    Payload_.String = s.Body();
    if (Payload_.String) Payload_.String->AddRef();
  }
  tLYNVariant(tLYNString &&s) noexcept : Type_(vtString) { Payload_.String = s.Detach(); }  // NOLINT
  // Narrow text in the process code page.
  explicit tLYNVariant(const char *narrow);
  tLYNVariant(const uint8_t *bytes, size_t len) : Type_(vtOctet) { Payload_.Octet = LYNCreateOctet(bytes, len); }
  // Shares an octet block (adds a reference).
  explicit tLYNVariant(tLYNVariantOctet *octet) noexcept : Type_(vtOctet) {
    Payload_.Octet = octet;
    if (octet) octet->AddRef();
  }
  tLYNVariant(iLYNDispatch2 *object, iLYNDispatch2 *objthis = nullptr) noexcept : Type_(vtObject) {  // NOLINT
    Payload_.Closure = {object, objthis};
    Payload_.Closure.AddRef();
  }
  explicit tLYNVariant(const tLYNVariantClosure &c) noexcept : Type_(vtObject) {
    Payload_.Closure = c;
    c.AddRef();
  }
  tLYNVariant(const tLYNVariant &o) noexcept : Type_(o.Type_) {
    Payload_ = o.Payload_;
    AddRefPayload();
  }
  tLYNVariant(tLYNVariant &&o) noexcept : Type_(o.Type_) {
    Payload_ = o.Payload_;
    o.Type_ = vtVoid;
  }
  ~tLYNVariant() { ReleasePayload(); }
  // An object value (object, context) that takes over the caller's one reference to `object` (a new
  // object, or one answered "with one added reference") and adds a reference to `objthis`; so
  // tLYNVariant::Adopt(obj, obj) is the value of a new object that is its own context.
  [[nodiscard]] static tLYNVariant Adopt(iLYNDispatch2 *object, iLYNDispatch2 *objthis) noexcept {
    tLYNVariant v;
    v.Type_ = vtObject;
    v.Payload_.Closure = {object, objthis};
    if (objthis) objthis->AddRef();
    return v;
  }
  // Destroys data[0, n) from the last to the first, freeing the bodies of unshared strings together.
  static void DestroyRange(tLYNVariant *data, size_t n) noexcept;

  tLYNVariant &operator=(const tLYNVariant &o) {
    if (!HoldsReference(Type_) && !HoldsReference(o.Type_)) {  // numbers and void: a plain copy
      Payload_ = o.Payload_;
      Type_ = o.Type_;
      return *this;
    }
    if (this == &o) return *this;
    tLYNVariant copy(o);  // the new reference first: assigning a value held by what we release stays safe
    Swap(copy);
    return *this;
  }
  tLYNVariant &operator=(tLYNVariant &&o) noexcept {
    if (this != &o) {
      tLYNVariant old(std::move(*this));
      Payload_ = o.Payload_;
      Type_ = o.Type_;
      o.Type_ = vtVoid;
    }
    return *this;
  }
  void Swap(tLYNVariant &o) noexcept {
    std::swap(Payload_, o.Payload_);
    std::swap(Type_, o.Type_);
  }
  // Becomes void, releasing what was held.
  void Clear() {
    tLYNVariant old(std::move(*this));
  }
  // A frame slot's value that holds its objects without references, for objects that outlive the frame:
  // it is only read, never assigned over, and Forget makes it void without releasing anything.
  void SetBorrowed(iLYNDispatch2 *object, iLYNDispatch2 *objthis) {
    Clear();
    Type_ = vtObject;
    Payload_.Closure = {object, objthis};
  }
  void Forget() noexcept { Type_ = vtVoid; }

  // Setting parts of an object value.
  void SetObject(iLYNDispatch2 *object);                      // keeps the context of an object value
  void SetObject(iLYNDispatch2 *object, iLYNDispatch2 *objthis);
  void ChangeClosureObjThis(iLYNDispatch2 *objthis);          // raises the conversion error on a non-object

  tLYNVariantType Type() const noexcept { return Type_; }
  bool IsVoid() const noexcept { return Type_ == vtVoid; }
  bool IsObject() const noexcept { return Type_ == vtObject; }
  bool IsString() const noexcept { return Type_ == vtString; }
  bool IsOctet() const noexcept { return Type_ == vtOctet; }
  bool IsInteger() const noexcept { return Type_ == vtInteger; }
  bool IsReal() const noexcept { return Type_ == vtReal; }
  bool IsNumber() const noexcept { return Type_ == vtInteger || Type_ == vtReal; }

  // Direct payload access; the kind must match.
  int64_t &RawInteger() noexcept { return Payload_.Integer; }
  int64_t RawInteger() const noexcept { return Payload_.Integer; }
  double &RawReal() noexcept { return Payload_.Real; }
  double RawReal() const noexcept { return Payload_.Real; }
  tLYNVariantString *RawString() const noexcept { return Payload_.String; }
  tLYNVariantOctet *RawOctet() const noexcept { return Payload_.Octet; }
  const tLYNVariantClosure &RawClosure() const noexcept { return Payload_.Closure; }
  iLYNDispatch2 *RawObject() const noexcept { return Payload_.Closure.Object; }
  // Object pointer of an object value, null for every other kind.
  iLYNDispatch2 *ObjectOrNull() const noexcept { return Type_ == vtObject ? Payload_.Closure.Object : nullptr; }

  // Conversions (the source is never changed; a kind that cannot convert raises eLYNVariantError).
  int64_t AsInteger() const {
    if (Type_ == vtInteger) return Payload_.Integer;
    return AsIntegerSlow();
  }
  double AsReal() const {
    if (Type_ == vtReal) return Payload_.Real;
    return AsRealSlow();
  }
  tLYNString AsString() const;
  tLYNVariantOctet *AsOctet() const;          // new reference (null for the empty octet)
  tLYNVariantClosure AsObjectClosure() const;  // no reference added
  iLYNDispatch2 *AsObject() const { return AsObjectClosure().Object; }  // no reference added
  tLYNVariant AsNumber() const;                // integer or real
  explicit operator bool() const {
    switch (Type_) {
      case vtInteger: return Payload_.Integer != 0;
      case vtVoid: return false;
      default: return AsBoolSlow();
    }
  }
  // Replaces a string by its number; other kinds convert with AsNumber.
  void ToNumber();

  // Type name of the typeof operator.
  const tLYNChar *TypeName() const noexcept;

  // Comparisons.
  bool DiscernCompare(const tLYNVariant &o) const;            // ===
  bool DiscernCompareStrictReal(const tLYNVariant &o) const;  // === with reals compared by bit pattern
  bool NormalCompare(const tLYNVariant &o) const {             // ==
    if (Type_ == vtInteger && o.Type_ == vtInteger) return Payload_.Integer == o.Payload_.Integer;
    return NormalCompareSlow(o);
  }
  bool LittlerThan(const tLYNVariant &o) const {  // <
    if (Type_ == vtInteger && o.Type_ == vtInteger) return Payload_.Integer < o.Payload_.Integer;
    if (Type_ == vtReal && o.Type_ == vtReal) return Payload_.Real < o.Payload_.Real;
    return LittlerThanSlow(o);
  }
  bool GreaterThan(const tLYNVariant &o) const {  // >
    if (Type_ == vtInteger && o.Type_ == vtInteger) return Payload_.Integer > o.Payload_.Integer;
    if (Type_ == vtReal && o.Type_ == vtReal) return Payload_.Real > o.Payload_.Real;
    return GreaterThanSlow(o);
  }

  // Arithmetic into this value: integer (and real) operands take the inline paths.
  tLYNVariant &operator+=(const tLYNVariant &o) {
    if (Type_ == vtInteger && o.Type_ == vtInteger)
      Payload_.Integer = static_cast<int64_t>(static_cast<uint64_t>(Payload_.Integer) + static_cast<uint64_t>(o.Payload_.Integer));
    else if (Type_ == vtReal && o.IsNumber())
      Payload_.Real += o.Type_ == vtReal ? o.Payload_.Real : static_cast<double>(o.Payload_.Integer);
    else
      AddSlow(o);
    return *this;
  }
  tLYNVariant &operator-=(const tLYNVariant &o) {
    if (Type_ == vtInteger && o.Type_ == vtInteger)
      Payload_.Integer = static_cast<int64_t>(static_cast<uint64_t>(Payload_.Integer) - static_cast<uint64_t>(o.Payload_.Integer));
    else if (Type_ == vtReal && o.IsNumber())
      Payload_.Real -= o.Type_ == vtReal ? o.Payload_.Real : static_cast<double>(o.Payload_.Integer);
    else
      SubSlow(o);
    return *this;
  }
  tLYNVariant &operator*=(const tLYNVariant &o) {
    if (Type_ == vtInteger && o.Type_ == vtInteger)
      Payload_.Integer = static_cast<int64_t>(static_cast<uint64_t>(Payload_.Integer) * static_cast<uint64_t>(o.Payload_.Integer));
    else if (Type_ == vtReal && o.IsNumber())
      Payload_.Real *= o.Type_ == vtReal ? o.Payload_.Real : static_cast<double>(o.Payload_.Integer);
    else
      MulSlow(o);
    return *this;
  }
  tLYNVariant &operator/=(const tLYNVariant &o) {
    if (IsNumber() && o.IsNumber()) {
      double l = Type_ == vtReal ? Payload_.Real : static_cast<double>(Payload_.Integer);
      double r = o.Type_ == vtReal ? o.Payload_.Real : static_cast<double>(o.Payload_.Integer);
      Type_ = vtReal;
      Payload_.Real = l / r;
    } else {
      DivSlow(o);
    }
    return *this;
  }
  tLYNVariant &operator%=(const tLYNVariant &o);
  tLYNVariant &operator&=(const tLYNVariant &o) {
    if (Type_ == vtInteger && o.Type_ == vtInteger) Payload_.Integer &= o.Payload_.Integer;
    else SetIntegerValue(AsInteger() & o.AsInteger());
    return *this;
  }
  tLYNVariant &operator|=(const tLYNVariant &o) {
    if (Type_ == vtInteger && o.Type_ == vtInteger) Payload_.Integer |= o.Payload_.Integer;
    else SetIntegerValue(AsInteger() | o.AsInteger());
    return *this;
  }
  tLYNVariant &operator^=(const tLYNVariant &o) {
    if (Type_ == vtInteger && o.Type_ == vtInteger) Payload_.Integer ^= o.Payload_.Integer;
    else SetIntegerValue(AsInteger() ^ o.AsInteger());
    return *this;
  }
  tLYNVariant &operator<<=(const tLYNVariant &o);
  tLYNVariant &operator>>=(const tLYNVariant &o);
  void idivequal(const tLYNVariant &o);
  void rbitshiftequal(const tLYNVariant &o);
  // Stores an integer (or real), releasing what was held.
  void SetIntegerValue(int64_t v) {
    if (Type_ == vtInteger || Type_ == vtReal || Type_ == vtVoid) {
      Type_ = vtInteger;
      Payload_.Integer = v;
    } else {
      tLYNVariant n(v);
      Swap(n);
    }
  }
  void SetRealValue(double v) {
    if (Type_ == vtInteger || Type_ == vtReal || Type_ == vtVoid) {
      Type_ = vtReal;
      Payload_.Real = v;
    } else {
      tLYNVariant n(v);
      Swap(n);
    }
  }
  void logicalandequal(const tLYNVariant &o);
  void logicalorequal(const tLYNVariant &o);
  void changesign();
  void tonumber();
  void bitnot();
  void logicalnot();
  void increment();
  void decrement();

 private:
  static constexpr bool HoldsReference(tLYNVariantType t) {
    return static_cast<uint32_t>(t) - 1u < 3u;  // object, string or octet
  }
  int64_t AsIntegerSlow() const;
  bool NormalCompareSlow(const tLYNVariant &o) const;
  bool LittlerThanSlow(const tLYNVariant &o) const;
  bool GreaterThanSlow(const tLYNVariant &o) const;
  void AddSlow(const tLYNVariant &o);
  void SubSlow(const tLYNVariant &o);
  void MulSlow(const tLYNVariant &o);
  void DivSlow(const tLYNVariant &o);
  double AsRealSlow() const;
  bool AsBoolSlow() const;
  void AddRefPayload() const noexcept {
    switch (Type_) {
      case vtObject: Payload_.Closure.AddRef(); break;
      case vtString: if (Payload_.String) Payload_.String->AddRef(); break;
      case vtOctet: if (Payload_.Octet) Payload_.Octet->AddRef(); break;
      default: break;
    }
  }
  void ReleasePayload() noexcept {
    if (HoldsReference(Type_)) ReleaseReference();  // numbers and void release nothing
  }
  void ReleaseReference() noexcept;  // out of line: keeps the number paths small

  union Payload {
    tLYNVariantClosure Closure;
    tLYNVariantString *String;
    tLYNVariantOctet *Octet;
    int64_t Integer;
    double Real;
  } Payload_{};  // zeroed first, so no path reads an unset pointer half
  tLYNVariantType Type_;
};

// Applies an operation code (OpBitAnd .. OpDecrement) to a value with the value arithmetic.
void LYNDoVariantOperation(uint32_t op, tLYNVariant &target, const tLYNVariant *param);

// Text forms.
tLYNString LYNIntegerToString(int64_t v);
tLYNString LYNRealToString(double v);
tLYNString LYNRealToHexString(double v);
tLYNString LYNObjectToString(const tLYNVariantClosure &c);
tLYNString LYNOctetToListString(const tLYNVariantOctet *o);
tLYNString LYNVariantToReadableString(const tLYNVariant &v, size_t maxlen = 512);
tLYNString LYNVariantToExpressionString(const tLYNVariant &v);
const tLYNChar *LYNVariantTypeToTypeString(tLYNVariantType t) noexcept;

// Classification of a double: NaN, infinity, zero or normal, with the sign.
enum tLYNFPClass : int32_t {
  FPClassNormal = 0,
  FPClassZero = 1,
  FPClassInfinity = 2,
  FPClassNaN = 3,
};
struct tLYNFPInfo {
  tLYNFPClass Class;
  bool Negative;
};
tLYNFPInfo LYNGetFPClass(double v) noexcept;

// A number from a string by the lexer's number syntax (no number: integer 0).
tLYNVariant LYNStringToNumber(const tLYNChar *s, size_t len);

// Masks every floating-point exception so real arithmetic never traps.
void LYNSetFPUMask();
