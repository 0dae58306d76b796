// The property rule: how a place (a member, an item) whose value holds an object is read, written and
// operated on. The object is first asked as a property, through its PropertyGet or PropertySet with no
// name; when it answers that it is no property (ErrorInvalidObject, ErrorInvalidType or
// ErrorNotImplemented) the place's value itself is used. Also the class names a value that is no object
// belongs to, and how a member is stored by its name's string. Every object that stores values answers by
// these functions.
#pragma once
#include <string_view>

#include "engine/variant.h"

// The codes by which an object says that it is no property.
inline bool LYNIsNotAProperty(tLYNError er) {
  return er == ErrorInvalidObject || er == ErrorInvalidType || er == ErrorNotImplemented;
}

// The calls to the object (out of line: the plain value is the common case).
tLYNError LYNReadThroughProperty(uint32_t flag, const tLYNVariant &value, tLYNVariant *result, iLYNDispatch2 *objthis);
bool LYNSetThroughProperty(uint32_t flag, const tLYNVariant &value, const tLYNVariant *param, iLYNDispatch2 *objthis,
                           tLYNError &er);
bool LYNApplyThroughProperty(uint32_t op, const tLYNVariant &value, tLYNVariant *result, const tLYNVariant *param,
                             iLYNDispatch2 *objthis, tLYNError &er);

// Reads a place's value into `result`: the getter's answer when the value is a property object (unless
// `flag` has IgnoreProperty), else the value itself. A null result gives ErrorInvalidParameter.
inline tLYNError LYNReadByPropertyRule(uint32_t flag, const tLYNVariant &value, tLYNVariant *result,
                                       iLYNDispatch2 *objthis) {
  if (!(flag & IgnoreProperty) && value.IsObject() && value.RawObject())
    return LYNReadThroughProperty(flag, value, result, objthis);
  if (!result) return ErrorInvalidParameter;
  *result = value;
  return ResultOk;
}

// Writes `param` through a place's value when that value is a property object (unless `flag` has
// IgnoreProperty): true when the setter answered (its code in `er`), false when the caller stores into
// the place itself. The setter may change the place; the caller finds it again before storing.
inline bool LYNWriteThroughProperty(uint32_t flag, const tLYNVariant &value, const tLYNVariant *param,
                                    iLYNDispatch2 *objthis, tLYNError &er) {
  if ((flag & IgnoreProperty) || !value.IsObject() || !value.RawObject()) return false;
  return LYNSetThroughProperty(flag, value, param, objthis, er);
}

// Applies operation `op` through a place's value when that value holds an object: its getter, the
// operation, its setter, and the new value into `result` (when given). True when the object answered (the
// code in `er`), false when it is no property and the caller operates on the place itself.
inline bool LYNOperateThroughProperty(uint32_t op, const tLYNVariant &value, tLYNVariant *result,
                                      const tLYNVariant *param, iLYNDispatch2 *objthis, tLYNError &er) {
  if (!value.IsObject() || !value.RawObject()) return false;
  return LYNApplyThroughProperty(op, value, result, param, objthis, er);
}

// Stores `value` as a member of `target`: through PropertySetByString with the name's string body when
// there is one (a created member shares it), else, or when the object does not offer that, through
// PropertySet with the name's text and hint.
tLYNError LYNStoreMember(iLYNDispatch2 *target, uint32_t flags, tLYNVariantString *body, const tLYNChar *name,
                         uint32_t *hint, const tLYNVariant &value, iLYNDispatch2 *objthis);

// Whether a value that is no object is an instance of the class `classname`: a string of "String", an
// octet of "Octet", an integer or real of "Number"; nothing else.
bool LYNValueIsInstanceOf(const tLYNVariant &v, std::u16string_view classname);
