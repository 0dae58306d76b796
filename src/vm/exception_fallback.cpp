/*
 * Implements the fallback Exception class as a custom object. Constructing it without a member
 * name builds a fresh three-slot custom object, tags it with the class name Exception and stores
 * the message in it. Instance checks accept Class and Exception before deferring to the base
 * class.
 */
#include "vm/exception_fallback.h"

#include "engine/custom_object.h"

namespace {

class tFallbackExceptionClass final : public tLYNCustomObject {
 public:
  tFallbackExceptionClass() { SetCallFinalize(false); }

  tLYNError CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 **result,
                           int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override {
    // A named member goes to the base class; only a bare construction builds an instance.
    if (membername) return tLYNCustomObject::CreateInstance(flag, membername, hint, result, numparams, param, objthis);
    if (IsInvalidated()) return ErrorInvalidObject;
    if (!result) return ErrorInvalidParameter;
    // A missing or null first argument gives an empty message.
    tLYNVariant message = numparams > 0 && param[0] ? tLYNVariant(param[0]->AsString()) : tLYNVariant(tLYNString());
    auto *obj = new tLYNCustomObject(3);
    try {
      tLYNVariant classname(u"Exception");
      obj->ClassInfo(1, 0, &classname);
      obj->PropertySet(MemberEnsure, u"message", nullptr, &message, obj);
    } catch (...) {
      // If tagging or setting the message throws, the new object's reference is dropped before
      // rethrowing.
      obj->Release();
      throw;
    }
    *result = obj;
    return ResultOk;
  }

  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override {
    if (!membername && !IsInvalidated() && classname) {
      const std::u16string_view name(classname);
      if (name == u"Class" || name == u"Exception") return ResultTrue;
    }
    return tLYNCustomObject::IsInstanceOf(flag, membername, hint, classname, objthis);
  }
};

}  // namespace

iLYNDispatch2 *LYNCreateFallbackExceptionClass() { return new tFallbackExceptionClass(); }
