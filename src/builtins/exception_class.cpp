/*
 * Defines the native Exception class, whose constructor stores its first two arguments in the new
 * object as "message" and "trace", each falling back to the empty string.
 */
#include "builtins/exception_class.h"

#include "engine/native_class.h"

namespace {

// Sets member `name` of `obj` to the argument when it is given and not void, else to the empty string.
tLYNError SetFromArgument(iLYNDispatch2 *obj, const tLYNChar *name, int32_t index, int32_t numparams,
                          tLYNVariant **param) {
  // A missing argument, a null slot and a void value all count as not given.
  const bool given = index < numparams && param[index] && !param[index]->IsVoid();
  const tLYNVariant value = given ? *param[index] : tLYNVariant(tLYNString());
  return obj->PropertySet(MemberEnsure, name, nullptr, &value, obj);
}

tLYNError Construct(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  // Without an object to fill, the constructor answers the crash code and sets nothing.
  if (!objthis) return ErrorNativeClassCrash;
  tLYNError er = SetFromArgument(objthis, u"message", 0, numparams, param);
  if (LYNFailed(er)) return er;
  return SetFromArgument(objthis, u"trace", 1, numparams, param);
}

class tLYNNC_Exception final : public tLYNNativeClass {
 public:
  tLYNNC_Exception() : tLYNNativeClass(u"Exception") {
    LYNNativeClassRegisterNCM(this, u"Exception", LYNCreateNativeClassConstructor(Construct), u"Exception", nitMethod,
                              0);
  }
};

}  // namespace

iLYNDispatch2 *LYNCreateExceptionClass() { return new tLYNNC_Exception(); }
