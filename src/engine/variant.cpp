// tLYNVariant: construction, conversions between kinds and the text forms of values.
#include "engine/variant.h"

#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "engine/errors.h"
#include "engine/number_text.h"

// FromNarrow builds the string and Detach hands its one reference to the payload, so the temporary
// has nothing left to release.
tLYNVariant::tLYNVariant(const char *narrow) : Type_(vtString) {
  Payload_.String = tLYNString::FromNarrow(narrow).Detach();
}

// Reached only through ReleasePayload, after HoldsReference has ruled out void and numbers. An
// object value drops one reference on each of Object and ObjThis, and a null string or octet
// pointer is skipped.
void tLYNVariant::ReleaseReference() noexcept {
  switch (Type_) {
    case vtObject: Payload_.Closure.Release(); break;
    case vtString: if (Payload_.String) Payload_.String->Release(); break;
    case vtOctet: if (Payload_.Octet) Payload_.Octet->Release(); break;
    default: break;
  }
}

// A string body whose RefCount is 0 is freed here without a release call, so 0 counts as this
// value being its only holder. Such bodies are gathered on the stack and freed in groups rather
// than one at a time.
void tLYNVariant::DestroyRange(tLYNVariant *data, size_t n) noexcept {
  constexpr size_t kGroup = 256;
  tLYNVariantString *unheld[kGroup];
  size_t k = 0;
  for (size_t i = n; i-- > 0;) {
    tLYNVariant &v = data[i];
    if (v.Type_ == vtString && v.Payload_.String && v.Payload_.String->RefCount == 0) {
      unheld[k++] = v.Payload_.String;
      // Clearing the pointer makes the destructor below skip the release of a body that is already
      // queued to be freed.
      v.Payload_.String = nullptr;
      // A full group is freed and the array reused. For example, 600 unshared strings are freed as
      // 256 at i's 256th find, 256 more, then the last 88 after the loop.
      if (k == kGroup) {
        LYNFreeStringBodies(unheld, k);
        k = 0;
      }
    }
    v.~tLYNVariant();
  }
  // Frees what is left of the last group; this call also happens when k is 0.
  LYNFreeStringBodies(unheld, k);
}

// The current context is kept only when the value already holds an object; any other kind gives a
// null context.
void tLYNVariant::SetObject(iLYNDispatch2 *object) {
  iLYNDispatch2 *objthis = Type_ == vtObject ? Payload_.Closure.ObjThis : nullptr;
  SetObject(object, objthis);
}

void tLYNVariant::SetObject(iLYNDispatch2 *object, iLYNDispatch2 *objthis) {
  // The new references are taken before Swap. The old payload is released when v goes out of
  // scope, so passing an object that only the old value held stays valid.
  tLYNVariant v(object, objthis);
  Swap(v);
}

void tLYNVariant::ChangeClosureObjThis(iLYNDispatch2 *objthis) {
  if (Type_ != vtObject) RaiseConversionError(*this, nullptr);
  // AddRef comes before Release, so giving the current context again never drops its count to zero
  // in between.
  if (objthis) objthis->AddRef();
  if (Payload_.Closure.ObjThis) Payload_.Closure.ObjThis->Release();
  Payload_.Closure.ObjThis = objthis;
}

namespace {

// A null body stands for the empty string and leaves n as default-constructed.
inline tLYNParsedNumber ParseString(const tLYNVariantString *s) {
  tLYNParsedNumber n;
  if (s) LYNScanStringNumber(s->Text(), s->Text() + s->Length, n);
  return n;
}

inline int64_t RealToInteger(double r) {
  // NaN and values outside the signed 64-bit range give the minimum integer.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(r);
}

}  // namespace

int64_t tLYNVariant::AsIntegerSlow() const {
  switch (Type_) {
    case vtVoid: return 0;
    case vtInteger: return Payload_.Integer;
    case vtReal: return RealToInteger(Payload_.Real);
    case vtString: {
      tLYNParsedNumber n = ParseString(Payload_.String);
      // A string that parses as a real is truncated like a real value, so text read as 2.9 gives
      // 2.
      return n.isReal ? RealToInteger(n.real) : n.integer;
    }
    default: RaiseConversionError(*this, u"int");
  }
}

double tLYNVariant::AsRealSlow() const {
  switch (Type_) {
    case vtVoid: return 0.0;
    case vtInteger: return static_cast<double>(Payload_.Integer);
    case vtReal: return Payload_.Real;
    case vtString: {
      tLYNParsedNumber n = ParseString(Payload_.String);
      return n.isReal ? n.real : static_cast<double>(n.integer);
    }
    default: RaiseConversionError(*this, u"real");
  }
}

bool tLYNVariant::AsBoolSlow() const {
  switch (Type_) {
    // Strings are true by their integer value, so text parsing as the real 0.5 truncates to 0 and
    // is false. For reals, !(x == 0.0) makes NaN true and -0.0 false.
    case vtObject: return Payload_.Closure.Object != nullptr;
    case vtString: return AsIntegerSlow() != 0;
    case vtOctet: return Payload_.Octet != nullptr;
    case vtInteger: return Payload_.Integer != 0;
    case vtReal: return !(Payload_.Real == 0.0);
    default: return false;
  }
}

tLYNString tLYNVariant::AsString() const {
  switch (Type_) {
    case vtVoid: return tLYNString();
    case vtObject: return LYNObjectToString(Payload_.Closure);
    case vtString: return tLYNString(Payload_.String);
    case vtInteger: return LYNIntegerToString(Payload_.Integer);
    case vtReal: return LYNRealToString(Payload_.Real);
    default: RaiseConversionError(*this, u"string");
  }
}

tLYNVariantOctet *tLYNVariant::AsOctet() const {
  switch (Type_) {
    case vtVoid: return nullptr;
    case vtOctet:
      // The caller receives its own reference and must release it.
      if (Payload_.Octet) Payload_.Octet->AddRef();
      return Payload_.Octet;
    default: RaiseConversionError(*this, u"octet");
  }
}

tLYNVariantClosure tLYNVariant::AsObjectClosure() const {
  if (Type_ != vtObject) RaiseConversionError(*this, nullptr);
  // The closure is returned without added references, so it is valid only while this value holds
  // them.
  return Payload_.Closure;
}

tLYNVariant tLYNVariant::AsNumber() const {
  switch (Type_) {
    // void becomes integer 0. A null string body is parsed as empty text of length 0.
    case vtVoid: return tLYNVariant(int64_t{0});
    case vtInteger: return *this;
    case vtReal: return *this;
    case vtString: return LYNStringToNumber(Payload_.String ? Payload_.String->Text() : u"",
                                            Payload_.String ? static_cast<size_t>(Payload_.String->Length) : 0);
    default: RaiseConversionError(*this, u"int/real");
  }
}

void tLYNVariant::ToNumber() {
  // Numbers need no copy. Any other kind swaps in its converted form, and the old payload is
  // released when n leaves scope.
  if (Type_ == vtInteger || Type_ == vtReal) return;
  tLYNVariant n = AsNumber();
  Swap(n);
}

const tLYNChar *tLYNVariant::TypeName() const noexcept {
  switch (Type_) {
    case vtVoid: return u"void";
    case vtObject: return u"Object";
    case vtString: return u"String";
    case vtOctet: return u"Octet";
    case vtInteger: return u"Integer";
    case vtReal: return u"Real";
  }
  // Reached only for a Type_ outside the enum.
  return u"void";
}

const tLYNChar *LYNVariantTypeToTypeString(tLYNVariantType t) noexcept {
  switch (t) {
    case vtVoid: return u"void";
    case vtObject: return u"object";
    case vtString: return u"string";
    case vtOctet: return u"octet";
    case vtInteger: return u"int";
    case vtReal: return u"real";
  }
  return u"unknown";
}

tLYNVariant LYNStringToNumber(const tLYNChar *s, size_t len) {
  tLYNParsedNumber n;
  LYNScanStringNumber(s, s + len, n);
  return n.isReal ? tLYNVariant(n.real) : tLYNVariant(n.integer);
}

// Turns off trapping for every floating-point exception, so for example 1.0 / 0.0 yields infinity
// rather than a signal.
void LYNSetFPUMask() { fedisableexcept(FE_ALL_EXCEPT); }

tLYNFPInfo LYNGetFPClass(double v) noexcept {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bool neg = (bits >> 63) != 0;
  uint64_t exp = (bits >> 52) & 0x7FF;
  uint64_t mant = bits & 0xFFFFFFFFFFFFFull;
  // All exponent bits set means NaN when any mantissa bit is set, else infinity. A subnormal
  // (exponent 0, mantissa nonzero) is reported as normal.
  if (exp == 0x7FF) return {mant ? FPClassNaN : FPClassInfinity, neg};
  if (exp == 0 && mant == 0) return {FPClassZero, neg};
  return {FPClassNormal, neg};
}

// ---- Text forms ----

namespace {
// Output is silently cut at 128 units. Each byte is widened as unsigned, so bytes above 0x7F
// become U+0080 to U+00FF.
tLYNString FromAscii(const char *s, size_t n) {
  tLYNChar buf[128];
  if (n > sizeof buf / sizeof buf[0]) n = sizeof buf / sizeof buf[0];
  for (size_t i = 0; i < n; ++i) buf[i] = static_cast<unsigned char>(s[i]);
  return tLYNString(buf, n);
}
tLYNString FromAscii(const std::string &s) { return FromAscii(s.data(), s.size()); }
}  // namespace

tLYNString LYNIntegerToString(int64_t v) { return tLYNString::FromInteger(v); }

tLYNString LYNRealToString(double v) { return FromAscii(LYNRealToText(v)); }

tLYNString LYNRealToHexString(double v) {
  tLYNFPInfo fp = LYNGetFPClass(v);
  // Zero, infinity and NaN have no hex form here and use the decimal text.
  if (fp.Class != FPClassNormal) return LYNRealToString(v);
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  // A subnormal value has no leading one: 0x0.<fraction>p-1022, so that the text reads back as the value.
  const char *lead = biased == 0 ? "0x0." : "0x1.";
  const int exp = biased == 0 ? -1022 : biased - 1023;
  char buf[64];
  // Thirteen hex digits carry the 52 fraction bits. For example, 1.0 has biased exponent 1023 and
  // prints 0x1.0000000000000p0.
  int n = std::snprintf(buf, sizeof buf, "%s%s%013llXp%d", fp.Negative ? "-" : "", lead,
                        static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFFull), exp);
  return FromAscii(buf, static_cast<size_t>(n));
}

tLYNString LYNObjectToString(const tLYNVariantClosure &c) {
  char buf[96];
  // Both pointers print in hex with at least eight digits; a null context prints as 0x00000000.
  int n = std::snprintf(buf, sizeof buf, "(object 0x%08llx:0x%08llx)",
                        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(c.Object)),
                        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(c.ObjThis)));
  return FromAscii(buf, static_cast<size_t>(n));
}

tLYNString LYNOctetToListString(const tLYNVariantOctet *o) {
  if (!o) return tLYNString();
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  out.reserve(o->Length * 3);
  for (uint32_t i = 0; i < o->Length; ++i) {
    if (i) out += u' ';
    // Each byte becomes two uppercase hex digits with single spaces between, so bytes 0x0A, 0xFF
    // give "0A FF".
    out += static_cast<tLYNChar>(kHex[o->Data[i] >> 4]);
    out += static_cast<tLYNChar>(kHex[o->Data[i] & 0xF]);
  }
  return tLYNString(std::u16string_view(out));
}

tLYNString LYNVariantToReadableString(const tLYNVariant &v, size_t maxlen) {
  std::u16string out;
  switch (v.Type()) {
    case vtVoid: out = u"(void)"; break;
    case vtObject:
      out = u"(object)";
      // Any exception from formatting the object is swallowed, so the readable form still yields
      // at least "(object)".
      try {
        out += LYNObjectToString(v.RawClosure()).View();
      } catch (...) {
      }
      break;
    case vtString: {
      out = u"(string)\"";
      tLYNString s(v.RawString());
      LYNEscapeCText(s.View(), out);
      out += u'"';
      break;
    }
    case vtOctet:
      out = u"(octet)<% ";
      out += LYNOctetToListString(v.RawOctet()).View();
      out += u" %>";
      break;
    case vtInteger:
      out = u"(int)";
      out += LYNIntegerToString(v.RawInteger()).View();
      break;
    case vtReal:
      out = u"(real)";
      out += LYNRealToString(v.RawReal()).View();
      break;
  }
  // Overlong output keeps maxlen units, with the last three replaced by "...". For example, maxlen
  // 10 keeps 7 units plus the dots; a maxlen of 2 or less is cut with no dots.
  if (out.size() > maxlen) {
    out.resize(maxlen);
    if (maxlen > 2) out.replace(maxlen - 3, 3, u"...");
  }
  return tLYNString(std::u16string_view(out));
}

tLYNString LYNVariantToExpressionString(const tLYNVariant &v) {
  switch (v.Type()) {
    case vtVoid: return tLYNString(u"void");
    // Objects have no expression form and give a null string.
    case vtObject: return tLYNString();
    case vtString: {
      std::u16string out = u"\"";
      LYNEscapeCText(tLYNString(v.RawString()).View(), out);
      out += u'"';
      return tLYNString(std::u16string_view(out));
    }
    case vtOctet: return u"<% " + LYNOctetToListString(v.RawOctet()) + u" %>";
    case vtInteger: return LYNIntegerToString(v.RawInteger());
    // The hex form reads back bit-exact, and the decimal text follows inside a comment for the
    // reader.
    case vtReal: return LYNRealToHexString(v.RawReal()) + u" /* " + LYNRealToString(v.RawReal()) + u" */";
  }
  return tLYNString();
}
