// The property rule and the class names of plain values.
#include "engine/property_rule.h"

// The getter is asked first; only a not-a-property code makes the place's own value the result,
// and any other failure is returned unchanged.
tLYNError LYNReadThroughProperty(uint32_t flag, const tLYNVariant &value, tLYNVariant *result,
                                 iLYNDispatch2 *objthis) {
  const tLYNVariant keep(value);  // the getter may remove the place that holds the property object
  const tLYNVariantClosure &c = keep.RawClosure();
  const tLYNError er = c.Object->PropertyGet(flag, nullptr, nullptr, result, c.SelectThis(objthis));
  if (LYNSucceeded(er) || !LYNIsNotAProperty(er)) return er;
  // A null result is rejected only after the getter has been asked, since the getter may take a
  // null result.
  if (!result) return ErrorInvalidParameter;
  *result = keep;
  return ResultOk;
}

// False only for a not-a-property code, which is left in er; the caller then stores into the place
// itself.
bool LYNSetThroughProperty(uint32_t flag, const tLYNVariant &value, const tLYNVariant *param, iLYNDispatch2 *objthis,
                           tLYNError &er) {
  const tLYNVariant keep(value);  // the setter may remove the place that holds the property object
  const tLYNVariantClosure &c = keep.RawClosure();
  er = c.Object->PropertySet(flag, nullptr, nullptr, param, c.SelectThis(objthis));
  return LYNSucceeded(er) || !LYNIsNotAProperty(er);
}

// Runs the getter, applies op to the copy it answered, then runs the setter. When the setter fails
// it still returns true with the setter's code and leaves result untouched.
bool LYNApplyThroughProperty(uint32_t op, const tLYNVariant &value, tLYNVariant *result, const tLYNVariant *param,
                             iLYNDispatch2 *objthis, tLYNError &er) {
  // A copy, as in the read and write above, keeps the object alive while its getter and setter
  // run.
  const tLYNVariant keep(value);
  const tLYNVariantClosure &c = keep.RawClosure();
  tLYNVariant current;
  er = c.Object->PropertyGet(0, nullptr, nullptr, &current, c.SelectThis(objthis));
  if (LYNSucceeded(er)) {
    LYNDoVariantOperation(op, current, param);
    er = c.Object->PropertySet(0, nullptr, nullptr, &current, c.SelectThis(objthis));
    if (LYNFailed(er)) return true;
    if (result) *result = std::move(current);
    er = ResultOk;
    return true;
  }
  return !LYNIsNotAProperty(er);
}

bool LYNValueIsInstanceOf(const tLYNVariant &v, std::u16string_view classname) {
  switch (v.Type()) {
    case vtString: return classname == u"String";
    case vtOctet: return classname == u"Octet";
    // Integers and reals both count as instances of "Number".
    case vtInteger:
    case vtReal: return classname == u"Number";
    default: return false;
  }
}

tLYNError LYNStoreMember(iLYNDispatch2 *target, uint32_t flags, tLYNVariantString *body, const tLYNChar *name,
                         uint32_t *hint, const tLYNVariant &value, iLYNDispatch2 *objthis) {
  if (body) {
    const tLYNError er = target->PropertySetByString(flags, body, &value, objthis);
    // Only ErrorNotImplemented falls back to the text name; a success or any other failure from
    // the string form is final.
    if (er != ErrorNotImplemented) return er;
  }
  return target->PropertySet(flags, name, hint, &value, objthis);
}
