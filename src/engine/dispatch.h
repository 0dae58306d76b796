// iLYNDispatch2: the object interface every script object implements (29 operations in slot order),
// iLYNNativeInstance: the native part of an instance, and tLYNDispatch: the reference-counting base.
#pragma once
#include "engine/lyn_types.h"

// Only pointers to these types appear below, so declarations are enough and this header does not
// need the variant headers.
class tLYNVariant;
struct tLYNVariantClosure;
struct tLYNVariantString;
class iLYNNativeInstance;

// Each by-name operation takes membername and hint, while its ByIndex partner takes num instead;
// tLYNDispatch forwards flag, result, param and objthis unchanged from an index form to its name
// form. The declaration order is the slot order, so inserting, removing or reordering a method
// shifts every later slot. The Reserved methods hold places and are answered with
// ErrorNotImplemented.
class iLYNDispatch2 {
 public:
  /* 0 */ virtual uint32_t AddRef() = 0;
  /* 1 */ virtual uint32_t Release() = 0;
  /* 2 */ virtual tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                                     int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) = 0;
  /* 3 */ virtual tLYNError FuncCallByIndex(uint32_t flag, int32_t num, tLYNVariant *result, int32_t numparams,
                                            tLYNVariant **param, iLYNDispatch2 *objthis) = 0;
  /* 4 */ virtual tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                                        iLYNDispatch2 *objthis) = 0;
  /* 5 */ virtual tLYNError PropertyGetByIndex(uint32_t flag, int32_t num, tLYNVariant *result, iLYNDispatch2 *objthis) = 0;
  /* 6 */ virtual tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                        const tLYNVariant *param, iLYNDispatch2 *objthis) = 0;
  /* 7 */ virtual tLYNError PropertySetByIndex(uint32_t flag, int32_t num, const tLYNVariant *param,
                                               iLYNDispatch2 *objthis) = 0;
  /* 8 */ virtual tLYNError MemberCount(int32_t *result, const tLYNChar *membername, uint32_t *hint,
                                        iLYNDispatch2 *objthis) = 0;
  /* 9 */ virtual tLYNError MemberCountByIndex(int32_t *result, int32_t num, iLYNDispatch2 *objthis) = 0;
  /* 10 */ virtual tLYNError PropertySetByString(uint32_t flag, tLYNVariantString *membername,
                                                 const tLYNVariant *param, iLYNDispatch2 *objthis) = 0;
  /* 11 */ virtual tLYNError EnumerateMembers(uint32_t flag, tLYNVariantClosure *callback, iLYNDispatch2 *objthis) = 0;
  /* 12 */ virtual tLYNError RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                          iLYNDispatch2 *objthis) = 0;
  /* 13 */ virtual tLYNError RemoveMemberByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) = 0;
  /* 14 */ virtual tLYNError Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                        iLYNDispatch2 *objthis) = 0;
  /* 15 */ virtual tLYNError InvalidateByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) = 0;
  /* 16 */ virtual tLYNError IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                     iLYNDispatch2 *objthis) = 0;
  /* 17 */ virtual tLYNError IsValidByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) = 0;
  /* 18 */ virtual tLYNError CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                            iLYNDispatch2 **result, int32_t numparams, tLYNVariant **param,
                                            iLYNDispatch2 *objthis) = 0;
  /* 19 */ virtual tLYNError CreateInstanceByIndex(uint32_t flag, int32_t num, iLYNDispatch2 **result,
                                                   int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) = 0;
  /* 20 */ virtual tLYNError Reserved1() = 0;
  /* 21 */ virtual tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                          const tLYNChar *classname, iLYNDispatch2 *objthis) = 0;
  /* 22 */ virtual tLYNError IsInstanceOfByIndex(uint32_t flag, int32_t num, const tLYNChar *classname,
                                                 iLYNDispatch2 *objthis) = 0;
  /* 23 */ virtual tLYNError ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint,
                                            tLYNVariant *result, const tLYNVariant *param, iLYNDispatch2 *objthis) = 0;
  /* 24 */ virtual tLYNError ApplyOperationByIndex(uint32_t flag, int32_t num, tLYNVariant *result,
                                                   const tLYNVariant *param, iLYNDispatch2 *objthis) = 0;
  /* 25 */ virtual tLYNError NativeInstanceAccess(int32_t command, int32_t classid, iLYNNativeInstance **pointer) = 0;
  /* 26 */ virtual tLYNError ClassInfo(int32_t command, int32_t num, tLYNVariant *value) = 0;
  /* 27 */ virtual tLYNError Reserved2() = 0;
  /* 28 */ virtual tLYNError Reserved3() = 0;

 protected:
  // Protected and non-virtual: code holding only an iLYNDispatch2 pointer cannot delete the object
  // and must call Release. The virtual destructor of tLYNDispatch is what DestroyOrDrop reaches
  // with delete this.
  ~iLYNDispatch2() = default;  // objects are destroyed through Release
};

// Commands of NativeInstanceAccess.
constexpr int32_t NativeInstanceRegister = 1;  // store (class id, *pointer) in a free slot
// tLYNDispatch answers NativeInstanceAccess and ClassInfo with ErrorNotImplemented for every
// command, so these commands mean something only to classes that override them.
constexpr int32_t NativeInstanceGet = 2;       // *pointer = the part registered under the class id

// Commands of ClassInfo.
constexpr int32_t ClassInfoGetClassName = 0;      // value = class name number `num`
constexpr int32_t ClassInfoAddClassName = 1;      // append the string value to the class-name list
constexpr int32_t ClassInfoSetFinalizeName = 2;   // finalize method name (empty: no finalize call)
constexpr int32_t ClassInfoSetMissingName = 3;    // missing method name (empty: no missing hook)
constexpr int32_t ClassInfoSetSuperObject = 4;    // tLYNExtendableObject: super object = object value
constexpr int32_t ClassInfoGetSuperObject = 5;    // tLYNExtendableObject: value = super object (ErrorFail: none)

// The native part of an instance of a native class.
class iLYNNativeInstance {
 public:
  // Only InitInstance reports an outcome as a tLYNError; InvalidateInstance and DestroyInstance
  // return nothing, so there is no result code to carry a failure out of them.
  virtual tLYNError InitInstance(int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) = 0;
  virtual void InvalidateInstance() = 0;
  virtual void DestroyInstance() = 0;

 protected:
  // Protected for the same reason as in iLYNDispatch2: the native part cannot be deleted through
  // this interface, and DestroyInstance is the only end it offers.
  ~iLYNNativeInstance() = default;
};

// Reference-counting base of all engine objects, with the default answers of every operation.
class tLYNDispatch : public iLYNDispatch2 {
 public:
  // A copy would carry over RefCount_ and BeforeDestroyCalled_, so two objects would each count
  // references that were taken on only one of them.
  tLYNDispatch() = default;
  tLYNDispatch(const tLYNDispatch &) = delete;
  tLYNDispatch &operator=(const tLYNDispatch &) = delete;

  // A plain increment of a non-atomic uint32_t counter; the value returned is the count after the
  // increment.
  uint32_t AddRef() override { return ++RefCount_; }
  // Any count other than 1 is decremented and returned. At 1 the work goes to ReleaseLast, which
  // destroys the object now, defers destruction when the native stack runs low (returning 0), or
  // returns what is left when OnBeforeDestroy took references. For example, a hook that calls
  // AddRef once raises the count from 1 to 2, DestroyOrDrop brings it back to 1, and Release
  // returns 1.
  uint32_t Release() override;

  // The name forms FuncCall, PropertyGet, PropertySet, RemoveMember, Invalidate, IsValid,
  // CreateInstance and IsInstanceOf answer ErrorMemberNotFound when membername is given and
  // ErrorNotImplemented when it is null, without touching result.
  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override;
  // Every ByIndex form writes num as zero-terminated decimal text into a 24-character buffer (12
  // becomes "12") and calls its name form with a null hint. A subclass that overrides only the
  // name form therefore also serves index access.
  tLYNError FuncCallByIndex(uint32_t flag, int32_t num, tLYNVariant *result, int32_t numparams, tLYNVariant **param,
                            iLYNDispatch2 *objthis) override;
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertyGetByIndex(uint32_t flag, int32_t num, tLYNVariant *result, iLYNDispatch2 *objthis) override;
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySetByIndex(uint32_t flag, int32_t num, const tLYNVariant *param, iLYNDispatch2 *objthis) override;
  // MemberCount, PropertySetByString and EnumerateMembers return ErrorNotImplemented whatever the
  // name; MemberCountByIndex still forwards, so it fails the same way unless MemberCount is
  // overridden.
  tLYNError MemberCount(int32_t *result, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError MemberCountByIndex(int32_t *result, int32_t num, iLYNDispatch2 *objthis) override;
  tLYNError PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                iLYNDispatch2 *objthis) override;
  tLYNError EnumerateMembers(uint32_t flag, tLYNVariantClosure *callback, iLYNDispatch2 *objthis) override;
  tLYNError RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError RemoveMemberByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) override;
  tLYNError Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError InvalidateByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) override;
  tLYNError IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError IsValidByIndex(uint32_t flag, int32_t num, iLYNDispatch2 *objthis) override;
  tLYNError CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 **result,
                           int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError CreateInstanceByIndex(uint32_t flag, int32_t num, iLYNDispatch2 **result, int32_t numparams,
                                  tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError Reserved1() override { return ErrorNotImplemented; }
  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override;
  tLYNError IsInstanceOfByIndex(uint32_t flag, int32_t num, const tLYNChar *classname,
                                iLYNDispatch2 *objthis) override;
  // The default reads the member with PropertyGet, applies the operation to the value in place,
  // writes it back with PropertySet and only then moves the new value into result, so result is
  // untouched when any step fails. Both inner calls get flag 0, so bits outside OperationMask
  // never reach them. A class that overrides neither PropertyGet nor PropertySet already fails at
  // the read.
  tLYNError ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                           const tLYNVariant *param, iLYNDispatch2 *objthis) override;
  tLYNError ApplyOperationByIndex(uint32_t flag, int32_t num, tLYNVariant *result, const tLYNVariant *param,
                                  iLYNDispatch2 *objthis) override;
  // Neither native parts nor class information exist at this level; a class that supports the
  // NativeInstance or ClassInfo commands overrides these.
  tLYNError NativeInstanceAccess(int32_t command, int32_t classid, iLYNNativeInstance **pointer) override {
    return ErrorNotImplemented;
  }
  tLYNError ClassInfo(int32_t command, int32_t num, tLYNVariant *value) override { return ErrorNotImplemented; }
  tLYNError Reserved2() override { return ErrorNotImplemented; }
  tLYNError Reserved3() override { return ErrorNotImplemented; }

  // Called once, when the last reference is about to go; may keep the object alive by adding references.
  virtual void OnBeforeDestroy() {}
  // Virtual because DestroyOrDrop ends an object with delete this through the base type, and the
  // derived part must be destroyed too.
  virtual ~tLYNDispatch() = default;

  // The count includes the last reference that a deferred destruction still holds until the object
  // is destroyed.
  uint32_t RefCount() const { return RefCount_; }

 private:
  // The last reference goes, now or (nested too deeply) later.
  __attribute__((noinline)) uint32_t ReleaseLast();
  // The hook, then destruction unless the hook kept the object alive.
  uint32_t DestroyOrDrop();
  // Destroys the objects whose destruction was put off because it nested too deeply.
  static void DestroyDeferred();

  // Set before OnBeforeDestroy runs, so the hook runs at most once per object. If the hook kept
  // the object alive and the count later falls to 1 again, the next Release deletes the object
  // without calling the hook.
  bool BeforeDestroyCalled_ = false;
  // Starts at 1 for the creator, so a new object needs no AddRef; tLYN passes a freshly made
  // tLYNCustomObject straight to tLYNObjectRef::Adopt.
  uint32_t RefCount_ = 1;
};

// Checks of the ApplyOperation arguments shared by every implementation.
inline tLYNError LYNCheckOperationArgs(uint32_t flag, const tLYNVariant *param) {
  // Only operation codes from OpBitAnd through OpDecrement pass. Increment and decrement may come
  // without param, every other operation needs one, and each rejection is ErrorInvalidParameter.
  // Bits of flag outside OperationMask are ignored here.
  uint32_t op = flag & OperationMask;
  if (op < OpBitAnd || op > OpDecrement) return ErrorInvalidParameter;
  if (!param && op != OpIncrement && op != OpDecrement) return ErrorInvalidParameter;
  return ResultOk;
}
