// Argument checks shared by the functions of the host modules: string, octet, object and optional
// arguments as the binder hands them over (pointers into the caller's values, which stay the caller's).
#pragma once
#include <cstdint>

#include "engine/errors.h"
#include "engine/variant.h"

// A storage name or other text argument: a string value, never converted (the conversion error otherwise).
inline tLYNString LYNStringArgument(const tLYNVariant *value) {
  static const tLYNVariant none;
  const tLYNVariant &v = value ? *value : none;
  if (!v.IsString()) RaiseConversionError(v, u"string");
  return tLYNString(v.RawString());
}

// An octet argument: a non-empty octet value. Void and the empty octet answer ErrorInvalidParameter,
// other kinds raise the conversion error. `octet` is borrowed from the value.
inline tLYNError LYNOctetArgument(const tLYNVariant *value, const tLYNVariantOctet *&octet) {
  octet = nullptr;
  if (!value || value->IsVoid()) return ErrorInvalidParameter;
  if (!value->IsOctet()) RaiseConversionError(*value, u"octet");
  octet = value->RawOctet();
  return octet && octet->Length ? ResultOk : ErrorInvalidParameter;
}

// An object argument: an object value (the conversion error otherwise); its object, which may be null.
inline iLYNDispatch2 *LYNObjectArgument(const tLYNVariant *value) {
  static const tLYNVariant none;
  const tLYNVariant &v = value ? *value : none;
  if (!v.IsObject()) RaiseConversionError(v, nullptr);
  return v.RawObject();
}

// Optional argument `i` of `count`: null when missing or void (it then takes its default).
inline const tLYNVariant *LYNOptionalArgument(int32_t count, tLYNVariant **args, int32_t i) {
  if (i >= count || !args || !args[i] || args[i]->IsVoid()) return nullptr;
  return args[i];
}
