// The native class framework: class objects whose members are native callbacks, the per-instance native
// part, the delegating object tLYNExtendableObject and the engine-wide registry of native class ids.
//
// Building a native class (in the constructor of a class derived from tLYNNativeClass):
//   MyClass() : tLYNNativeClass(u"MyClass") {           // registers the name, stores the class id,
//                                                        // and registers the no-op "finalize" method
//     LYNNativeClassRegisterNCM(this, u"MyClass", LYNCreateNativeClassConstructor(Ctor), u"MyClass",
//                               nitMethod, 0);
//     LYNNativeClassRegisterNCM(this, u"get", LYNCreateNativeClassMethod(Get), u"MyClass", nitMethod, 0);
//   }
//   iLYNNativeInstance *MakeNativePart() override { return new MyPart(); }
// A constructor callback usually just answers LYNInitNativeInstance(classid, numparams, param, objthis);
// a method fetches its part with LYNGetNativeInstance<MyPart>(objthis, classid) and answers
// ErrorNativeClassCrash when that is null.
#pragma once
#include "engine/custom_object.h"

// Kind of a member registered with LYNNativeClassRegisterNCM.
enum tLYNNativeInstanceType : int32_t {
  nitMethod = 1,
  nitProperty = 2,
};

// ---------------------------------------------------------------------------------------------------
// tLYNExtendableObject: an ordinary object that hands every name operation it cannot answer
// (ErrorMemberNotFound) to its super object.

class tLYNExtendableObject : public tLYNCustomObject {
 public:
  explicit tLYNExtendableObject(int hashbits = 3);
  ~tLYNExtendableObject() override;

  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override;
  tLYNError MemberCount(int32_t *result, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 **result,
                           int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override;
  tLYNError ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                           const tLYNVariant *param, iLYNDispatch2 *objthis) override;
  tLYNError NativeInstanceAccess(int32_t command, int32_t classid, iLYNNativeInstance **pointer) override;
  tLYNError ClassInfo(int32_t command, int32_t num, tLYNVariant *value) override;

  // The super object (no reference added; may be null).
  iLYNDispatch2 *GetSuperObject() const { return Super_.Get(); }
  // Replaces the super object (adds a reference to the new one, releases the previous one).
  void SetSuperObject(iLYNDispatch2 *super);

 private:
  tLYNObjectRef Super_;
};

// ---------------------------------------------------------------------------------------------------
// The native part of an instance.

class tLYNNativeInstance : public iLYNNativeInstance {
 public:
  tLYNNativeInstance() = default;
  tLYNNativeInstance(const tLYNNativeInstance &) = delete;
  tLYNNativeInstance &operator=(const tLYNNativeInstance &) = delete;

  // Answers ResultOk.
  tLYNError InitInstance(int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override;
  // Does nothing.
  void InvalidateInstance() override;
  // Deletes the part.
  void DestroyInstance() override;

 protected:
  virtual ~tLYNNativeInstance() = default;
};

// ---------------------------------------------------------------------------------------------------
// The class object of a native class.

class tLYNNativeClass : public tLYNExtendableObject {
 public:
  // Builds the class object: the name is mapped through the global string map, the class id is obtained
  // with LYNRegisterNativeClass, call-finalize is off, and the no-op method "finalize" is registered.
  explicit tLYNNativeClass(const tLYNChar *classname);

  // Null name: gives the context object (an instance) the class name, the native part and copies of the
  // non-static members. With a name: tLYNExtendableObject's behaviour.
  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override;
  // Null name: makes a new instance (the script's `new`).
  tLYNError CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 **result,
                           int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override;
  // Null name: "Class" and the class name are true; otherwise tLYNExtendableObject's behaviour.
  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override;

  // The native part for a new instance (may be null; the base answers null). Ownership passes to the
  // instance, which calls InvalidateInstance at finalisation and DestroyInstance at destruction.
  virtual iLYNNativeInstance *MakeNativePart();
  // A new instance object with one reference: a tLYNExtendableObject when the class has a super object,
  // else a tLYNCustomObject (3 hash bits each).
  virtual iLYNDispatch2 *MakeInstanceObject();

  int32_t GetClassID() const { return ClassID_; }
  // True when `obj` holds this class object as its member named like the class.
  bool HoldsItself(iLYNDispatch2 *obj);
  void SetClassID(int32_t id) { ClassID_ = id; }
  const tLYNString &GetClassName() const { return ClassName_; }

 protected:
  // The steps of giving an instance what the class gives it (FuncCall with a null name): the class name
  // and the native part, then copies of the non-static members.
  tLYNError GiveClassNameAndPart(iLYNDispatch2 *objthis);
  tLYNError CopyMembersTo(iLYNDispatch2 *objthis);

  int32_t ClassID_;
  tLYNString ClassName_;
};

// A class whose native part comes from a creation function (plug-in and binder classes).
using tLYNCreateNativeInstance = iLYNNativeInstance *(*)();
// A new instance object with one reference (for classes whose instances answer more than an ordinary
// object does, such as byte buffers whose numeric member names address bytes).
using tLYNCreateInstanceObject = iLYNDispatch2 *(*)();

class tLYNNativeClassForPlugin : public tLYNNativeClass {
 public:
  tLYNNativeClassForPlugin(const tLYNChar *classname, tLYNCreateNativeInstance create)
      : tLYNNativeClass(classname), Create_(create) {}
  // Calls the creation function (null when there is none).
  iLYNNativeInstance *MakeNativePart() override;
  // The instance-object function's object when one is set and the class has no super object (whose
  // instances must delegate); otherwise the usual instance object.
  iLYNDispatch2 *MakeInstanceObject() override;
  void SetInstanceObjectFactory(tLYNCreateInstanceObject create) { CreateObject_ = create; }

 private:
  tLYNCreateNativeInstance Create_;
  tLYNCreateInstanceObject CreateObject_ = nullptr;
};

// A new plug-in class object with one reference.
tLYNNativeClassForPlugin *LYNCreateNativeClassForPlugin(const tLYNString &classname, tLYNCreateNativeInstance create);

// ---------------------------------------------------------------------------------------------------
// Callback objects wrapping native functions.

// (result (may be null), argument count, arguments, context object) -> code.
using tLYNNativeClassMethodCallback = tLYNError (*)(tLYNVariant *result, int32_t numparams, tLYNVariant **param,
                                                    iLYNDispatch2 *objthis);
// (result, context object) -> code.
using tLYNNativeClassPropertyGetCallback = tLYNError (*)(tLYNVariant *result, iLYNDispatch2 *objthis);
// (value to store, context object) -> code.
using tLYNNativeClassPropertySetCallback = tLYNError (*)(const tLYNVariant *param, iLYNDispatch2 *objthis);

// A method: FuncCall with a null name and a context clears the result and calls the function; a null
// context answers ErrorNativeClassCrash. IsInstanceOf (null name): "Function" true, others ErrorNotImplemented.
class tLYNNativeClassMethod : public tLYNDispatch {
 public:
  explicit tLYNNativeClassMethod(tLYNNativeClassMethodCallback callback) : Callback_(callback) {}

  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override;

 protected:
  tLYNError Invoke(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis);

 private:
  tLYNNativeClassMethodCallback Callback_;
};

// A constructor: as the method, but a null context is passed on to the function.
class tLYNNativeClassConstructor : public tLYNNativeClassMethod {
 public:
  using tLYNNativeClassMethod::tLYNNativeClassMethod;
  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override;
};

// A property: PropertyGet/PropertySet with a null name call the getter or setter (a missing one answers
// ErrorAccessDenied). A null context answers ErrorNativeClassCrash, a null result or value ErrorFail.
// IsInstanceOf (null name): "Property" true, others ErrorNotImplemented.
class tLYNNativeClassProperty : public tLYNDispatch {
 public:
  tLYNNativeClassProperty(tLYNNativeClassPropertyGetCallback get, tLYNNativeClassPropertySetCallback set)
      : Get_(get), Set_(set) {}

  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override;
  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override;

 private:
  tLYNNativeClassPropertyGetCallback Get_;
  tLYNNativeClassPropertySetCallback Set_;
};

// Factories; each answers a new object with one reference.
tLYNNativeClassMethod *LYNCreateNativeClassMethod(tLYNNativeClassMethodCallback callback);
tLYNNativeClassMethod *LYNCreateNativeClassConstructor(tLYNNativeClassMethodCallback callback);
tLYNNativeClassProperty *LYNCreateNativeClassProperty(tLYNNativeClassPropertyGetCallback get,
                                                      tLYNNativeClassPropertySetCallback set);

// ---------------------------------------------------------------------------------------------------
// Class members and ids.

// Stores a callback object as member `name` of a class object (flags: 0 or StaticMember; MemberEnsure
// and IgnoreProperty are added), as an object value without context. Takes over the caller's reference
// to `dsp` (the class then holds the only one). `classname` is informational. Store failures raise.
void LYNNativeClassRegisterNCM(tLYNNativeClass *cls, const tLYNChar *name, iLYNDispatch2 *dsp,
                               const tLYNChar *classname, tLYNNativeInstanceType type, uint32_t flags);
void LYNNativeClassSetClassID(tLYNNativeClass *cls, int32_t classid);

// The engine-wide list of native class names: the index of the name, appended when absent.
int32_t LYNRegisterNativeClass(const tLYNChar *name);
// The index of the name, or -1.
int32_t LYNFindNativeClassID(const tLYNChar *name);
// The name of a class id, or null when out of range (valid for the life of the process).
const tLYNChar *LYNFindNativeClassName(int32_t classid);

// ---------------------------------------------------------------------------------------------------
// Helpers for native member callbacks.

// The native part registered in `objthis` under `classid`, or null (no context, no such part).
// Callers answer ErrorNativeClassCrash on null.
template <class T>
T *LYNGetNativeInstance(iLYNDispatch2 *objthis, int32_t classid) {
  if (!objthis) return nullptr;
  iLYNNativeInstance *part = nullptr;
  if (LYNFailed(objthis->NativeInstanceAccess(NativeInstanceGet, classid, &part)) || !part) return nullptr;
  return static_cast<T *>(part);
}

// The usual body of a constructor callback: fetches the native part of `objthis` under `classid`
// (ErrorNativeClassCrash when absent) and answers its InitInstance with the arguments.
tLYNError LYNInitNativeInstance(int32_t classid, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis);
