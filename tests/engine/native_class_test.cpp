// The native class framework: class objects, instantiation, inheritance from scripts, native parts,
// callback objects, tLYNExtendableObject delegation and the class-id registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/script_run.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/native_class.h"

namespace {

// Records events from the native parts and from Counter.note in the order they happen. The fixture
// clears it, so each test sees only its own events.
std::vector<std::string> gLog;

// ---------------------------------------------------------------------------------------------------
// Test classes. Counter: a constructor, a method, a property, static members and a native part that
// logs its end. Bare: no constructor, a native part that logs, one method.

int32_t gCounterID = -1;

// Holds the native data of one Counter instance. InitInstance takes an optional first argument as
// the start value and rejects a negative one, which is why `new Counter(-1)` fails with "Invalid
// argument".
class CounterPart final : public tLYNNativeInstance {
 public:
  tLYNError InitInstance(int32_t numparams, tLYNVariant **param, iLYNDispatch2 *) override {
    if (numparams > 0) Value = param[0]->AsInteger();
    return Value < 0 ? ErrorInvalidParameter : ResultOk;
  }
  void InvalidateInstance() override { gLog.push_back("invalidate Counter"); }
  ~CounterPart() override { gLog.push_back("destroy Counter"); }
  int64_t Value = 0;
};

// The constructor member hands its arguments to LYNInitNativeInstance under Counter's id, which
// reaches the part's InitInstance, and passes the resulting error code back unchanged.
tLYNError CounterConstruct(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  return LYNInitNativeInstance(gCounterID, numparams, param, objthis);
}

// Looks up the Counter part on objthis by class id. The class object itself, a plain object or a
// Bare instance has no such part and gets ErrorNativeClassCrash, which scripts see as "Invalid
// object context". The argument count is checked only after the part is found.
tLYNError CounterAdd(tLYNVariant *result, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) {
  CounterPart *part = LYNGetNativeInstance<CounterPart>(objthis, gCounterID);
  if (!part) return ErrorNativeClassCrash;
  if (numparams < 1) return ErrorBadParameterCount;
  part->Value += param[0]->AsInteger();
  // The result slot may be null when the caller discards the value; the new total is still stored
  // in the part.
  if (result) *result = tLYNVariant(part->Value);
  return ResultOk;
}

// The getter writes to result without a null check, while the setter overwrites the stored value
// with the argument read as an integer.
tLYNError CounterGetValue(tLYNVariant *result, iLYNDispatch2 *objthis) {
  CounterPart *part = LYNGetNativeInstance<CounterPart>(objthis, gCounterID);
  if (!part) return ErrorNativeClassCrash;
  *result = tLYNVariant(part->Value);
  return ResultOk;
}

tLYNError CounterSetValue(const tLYNVariant *param, iLYNDispatch2 *objthis) {
  CounterPart *part = LYNGetNativeInstance<CounterPart>(objthis, gCounterID);
  if (!part) return ErrorNativeClassCrash;
  part->Value = param->AsInteger();
  return ResultOk;
}

// Static: it ignores objthis, so calling it on the class object works without any native part.
tLYNError CounterDescribe(tLYNVariant *result, int32_t, tLYNVariant **, iLYNDispatch2 *) {
  if (result) *result = tLYNVariant(u"Counter class");
  return ResultOk;
}

// Static: appends its argument to the log (lets scripts record the order of events).
tLYNError CounterNote(tLYNVariant *, int32_t numparams, tLYNVariant **param, iLYNDispatch2 *) {
  if (numparams < 1) return ErrorBadParameterCount;
  gLog.push_back(param[0]->AsString().ToUtf8());
  return ResultOk;
}

// Registers every member in its constructor and sets gCounterID there, so the id is known before
// any Counter instance or method runs.
class CounterClass final : public tLYNNativeClass {
 public:
  CounterClass() : tLYNNativeClass(u"Counter") {
    gCounterID = GetClassID();
    // The member with the class's own name is the constructor, and derived script classes call it
    // as Counter(x) to set up the part with a start value.
    LYNNativeClassRegisterNCM(this, u"Counter", LYNCreateNativeClassConstructor(CounterConstruct), u"Counter",
                              nitMethod, 0);
    LYNNativeClassRegisterNCM(this, u"add", LYNCreateNativeClassMethod(CounterAdd), u"Counter", nitMethod, 0);
    LYNNativeClassRegisterNCM(this, u"value", LYNCreateNativeClassProperty(CounterGetValue, CounterSetValue),
                              u"Counter", nitProperty, 0);
    // The StaticMember flag keeps describe and note on the class object only, so `c.describe()` on
    // an instance reports the member as missing.
    LYNNativeClassRegisterNCM(this, u"describe", LYNCreateNativeClassMethod(CounterDescribe), u"Counter", nitMethod,
                              StaticMember);
    LYNNativeClassRegisterNCM(this, u"note", LYNCreateNativeClassMethod(CounterNote), u"Counter", nitMethod,
                              StaticMember);
  }
  // Gives each instance a fresh part; this is why two Counter instances keep separate values
  // ("11,2").
  iLYNNativeInstance *MakeNativePart() override { return new CounterPart(); }
};

int32_t gBareID = -1;

// Has no InitInstance override, so `new Bare(1, 2)` accepts any arguments.
class BarePart final : public tLYNNativeInstance {
 public:
  void InvalidateInstance() override { gLog.push_back("invalidate Bare"); }
  ~BarePart() override { gLog.push_back("destroy Bare"); }
};

// Checks only that objthis carries a Bare part, so it fails with "Invalid object context" on
// objects without one.
tLYNError BareHello(tLYNVariant *result, int32_t, tLYNVariant **, iLYNDispatch2 *objthis) {
  if (!LYNGetNativeInstance<BarePart>(objthis, gBareID)) return ErrorNativeClassCrash;
  if (result) *result = tLYNVariant(u"hello");
  return ResultOk;
}

iLYNNativeInstance *MakeBarePart() { return new BarePart(); }

// Bare is made the way the binder makes plug-in classes.
iLYNDispatch2 *CreateBareClass() {
  // The plug-in form takes a factory function for parts instead of an override. The id is read
  // from the new class object before members are registered.
  tLYNNativeClassForPlugin *cls = LYNCreateNativeClassForPlugin(tLYNString(u"Bare"), MakeBarePart);
  gBareID = cls->GetClassID();
  LYNNativeClassRegisterNCM(cls, u"hello", LYNCreateNativeClassMethod(BareHello), u"Bare", nitMethod, 0);
  return cls;
}

// ---------------------------------------------------------------------------------------------------

struct NativeClassFixture : ::testing::Test {
  // The engine is created per test, and the two class objects are published into its global object
  // by the constructor.
  tLYN *engine = new tLYN();
  iLYNDispatch2 *counter = nullptr;
  iLYNDispatch2 *bare = nullptr;

  // The log is cleared before the classes are built, and each class's id global is refreshed as it
  // is built.
  NativeClassFixture() {
    gLog.clear();
    counter = Publish(u"Counter", new CounterClass());
    bare = Publish(u"Bare", CreateBareClass());
  }
  ~NativeClassFixture() override {
    engine->ShutDownEngine();
    engine->Release();
  }
  // Stores a class object in the global object (which keeps the only reference).
  iLYNDispatch2 *Publish(const tLYNChar *name, iLYNDispatch2 *cls) {
    // GlobalObject hands out a reference, which is given back once the member is stored.
    iLYNDispatch2 *global = engine->GlobalObject();
    const tLYNVariant value(cls, nullptr);
    // `value` holds its own reference, so dropping the creating one leaves the class alive. Once
    // stored, the global member holds it, and the returned pointer is valid only as long as the
    // global object keeps that member.
    cls->Release();
    EXPECT_EQ(global->PropertySet(MemberEnsure, name, nullptr, &value, global), ResultOk);
    global->Release();
    return cls;
  }
  // Returns the script's result as "(type)value", or "error: " followed by the message when the
  // script fails.
  std::string Run(const std::string &text) { return LYNTestRun(engine, text); }
};

struct Case {
  const char *text;
  const char *result;
};

TEST_F(NativeClassFixture, InstancesThroughScripts) {
  const Case cases[] = {
      // constructor, method, property
      {"var c = new Counter(5); c.add(2); return c.value;", "(int)7"},
      {"var c = new Counter(); c.value = 40; return c.add(2);", "(int)42"},
      // a class without constructor member
      {"var b = new Bare(); return b.hello();", "(string)\"hello\""},
      {"var b = new Bare(1, 2); return b instanceof \"Bare\";", "(int)1"},
      // every instance has its own copies, bound to itself
      {"var a = new Counter(1), b = new Counter(2); a.add(10); return a.value + \",\" + b.value;",
       "(string)\"11,2\""},
      {"var a = new Counter(), b = new Counter(); a.add = 1; return typeof b.add;", "(string)\"Object\""},
      {"var a = new Counter(3); var f = a.add; return f(1);", "(int)4"},
      // static members stay on the class
      {"return Counter.describe();", "(string)\"Counter class\""},
      {"var c = new Counter(); return c.describe();", "error: Member \"describe\" does not exist"},
      // class names
      {"return Counter instanceof \"Class\";", "(int)1"},
      {"return Counter instanceof \"Counter\";", "(int)1"},
      {"return Counter instanceof \"Bare\";", "(int)0"},
      {"var c = new Counter(); return (c instanceof \"Counter\") + (c instanceof \"Class\");", "(int)1"},
      // a constructor failure reaches the script
      {"var c = new Counter(-1);", "error: Invalid argument"},
      // methods and properties on objects without the native part
      {"return Counter.add(1);", "error: Invalid object context"},
      {"return Counter.value;", "error: Invalid object context"},
      {"class P {} var p = new P(); return (Counter.add incontextof p)(1);", "error: Invalid object context"},
      {"var c = new Counter(), b = new Bare(); return (c.add incontextof b)(1);", "error: Invalid object context"},
  };
  // The script text is streamed so a failure names its case.
  for (const Case &c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

// In the first case, B's constructor calls Counter(6), so the value starts at 6, add(1) makes it
// 7, and twice returns 14. A class without a constructor still gets a part with value 0, and D
// gets both parts, so "hello" + 2 reads "hello2".
TEST_F(NativeClassFixture, ScriptClassesExtendNativeClasses) {
  const Case cases[] = {
      {"class B extends Counter { function B(x) { Counter(x * 2); } function twice() { return value * 2; } }"
       "var b = new B(3); b.add(1); return b.twice();",
       "(int)14"},
      {"class B extends Counter {} var b = new B(); return b.add(4);", "(int)4"},
      {"class B extends Counter {} var b = new B(); return (b instanceof \"Counter\") + \",\" + "
       "(b instanceof \"B\");",
       "(string)\"1,1\""},
      {"class B extends Counter { function add(x) { return \"own\"; } } var b = new B(); return b.add(1);",
       "(string)\"own\""},
      {"class B extends Counter {} class C extends B { function C() { Counter(7); } }"
       "var c = new C(); return c.value;",
       "(int)7"},
      {"class D extends Counter, Bare { function D() { Counter(2); } } var d = new D(); return d.hello() + d.value;",
       "(string)\"hello2\""},
  };
  for (const Case &c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

// Invalidating d runs the script's finalize first. Then the parts are invalidated, and only later
// destroyed, newest registered first: Bare before Counter.
TEST_F(NativeClassFixture, NativePartsEndAfterTheFinalizeMethod) {
  EXPECT_EQ(Run("class D extends Counter, Bare { function finalize() { global.Counter.note(\"finalize\"); } }"
                "var d = new D(); invalidate d; global.Counter.note(\"invalidated\");"),
            "(void)");
  // Once shutdown returns, both parts have been destroyed, which happens after the script logged
  // "invalidated".
  engine->ShutDownEngine();
  // Parts are invalidated and destroyed from the last registered to the first.
  const std::vector<std::string> expected = {"finalize",    "invalidate Bare", "invalidate Counter",
                                             "invalidated", "destroy Bare",    "destroy Counter"};
  EXPECT_EQ(gLog, expected);
}

// The part rejects -1, so the half-made instance is invalidated and destroyed, and the error code
// comes back from CreateInstance.
TEST_F(NativeClassFixture, FailedConstructionReleasesTheInstance) {
  tLYNVariant arg(int64_t{-1});
  tLYNVariant *args[] = {&arg};
  // A sentinel value made from `this` that is never dereferenced; comparing it afterwards shows
  // CreateInstance left the out-parameter alone on failure.
  iLYNDispatch2 *made = reinterpret_cast<iLYNDispatch2 *>(this);
  EXPECT_EQ(counter->CreateInstance(0, nullptr, nullptr, &made, 1, args, counter), ErrorInvalidParameter);
  EXPECT_EQ(made, reinterpret_cast<iLYNDispatch2 *>(this));  // untouched
  const std::vector<std::string> expected = {"invalidate Counter", "destroy Counter"};
  EXPECT_EQ(gLog, expected);
}

// With Bare set as Counter's super object, every new Counter instance also builds a Bare instance,
// so c.hello() works. Reading the super object back returns the same class object.
TEST_F(NativeClassFixture, ClassWithSuperObjectBuildsASuperInstance) {
  tLYNVariant value(bare, nullptr);
  ASSERT_EQ(counter->ClassInfo(ClassInfoSetSuperObject, 0, &value), ResultOk);
  tLYNVariant read;
  ASSERT_EQ(counter->ClassInfo(ClassInfoGetSuperObject, 0, &read), ResultOk);
  EXPECT_EQ(read.RawObject(), bare);

  EXPECT_EQ(Run("var c = new Counter(2); return c.hello() + c.value;"), "(string)\"hello2\"");
  // The super instance ends with its instance.
  EXPECT_EQ(Run("var c = new Counter(); invalidate c; c = void; return 0;"), "(int)0");
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "invalidate Bare"), gLog.end());
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "destroy Bare"), gLog.end());
}

TEST_F(NativeClassFixture, ClassObjectAsFunction) {
  // Without context object there is no instance to set up.
  EXPECT_EQ(counter->FuncCall(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr), ErrorNativeClassCrash);

  // A plain object becomes an instance: class name, native part, bound non-static members.
  iLYNDispatch2 *obj = LYNCreateCustomObject();
  // Calling the class object with obj as context turns obj into a Counter: it gets the class name,
  // a native part and the non-static members.
  EXPECT_EQ(counter->FuncCall(0, nullptr, nullptr, nullptr, 0, nullptr, obj), ResultOk);
  EXPECT_EQ(obj->IsInstanceOf(0, nullptr, nullptr, u"Counter", obj), ResultTrue);
  EXPECT_NE(LYNGetNativeInstance<CounterPart>(obj, gCounterID), nullptr);
  tLYNVariant member;
  EXPECT_EQ(obj->PropertyGet(IgnoreProperty, u"add", nullptr, &member, obj), ResultOk);
  // The copied member is bound to obj, so calling it later acts on obj's part.
  EXPECT_EQ(member.RawClosure().ObjThis, obj);
  EXPECT_EQ(obj->PropertyGet(0, u"describe", nullptr, &member, obj), ErrorMemberNotFound);
  // The closure held in member refers to obj, so it is cleared before obj's last reference goes.
  member.Clear();
  obj->Release();
}

// ---------------------------------------------------------------------------------------------------
// Callback objects

tLYNError Answer7(tLYNVariant *result, int32_t, tLYNVariant **, iLYNDispatch2 *) {
  if (result) *result = tLYNVariant(int64_t{7});
  return ResultOk;
}
tLYNError Get7(tLYNVariant *result, iLYNDispatch2 *) {
  *result = tLYNVariant(int64_t{7});
  return ResultOk;
}

// A method needs a context object and accepts no member name. A constructor runs without a
// context. A property getter needs both a result slot and a context, and a property without a
// setter refuses writes with ErrorAccessDenied.
TEST(NativeCallbacks, AnswersOfTheCallbackObjects) {
  tLYNNativeClassMethod *method = LYNCreateNativeClassMethod(Answer7);
  tLYNNativeClassMethod *ctor = LYNCreateNativeClassConstructor(Answer7);
  tLYNNativeClassProperty *prop = LYNCreateNativeClassProperty(Get7, nullptr);
  iLYNDispatch2 *ctx = LYNCreateCustomObject();

  // The result starts as a string, so the check shows the call replaced it with the integer 7.
  tLYNVariant result(u"stale");
  EXPECT_EQ(method->FuncCall(0, nullptr, nullptr, &result, 0, nullptr, ctx), ResultOk);
  EXPECT_EQ(result.AsInteger(), 7);
  EXPECT_EQ(method->FuncCall(0, nullptr, nullptr, &result, 0, nullptr, nullptr), ErrorNativeClassCrash);
  EXPECT_EQ(method->FuncCall(0, u"x", nullptr, &result, 0, nullptr, ctx), ErrorMemberNotFound);
  result.Clear();
  EXPECT_EQ(ctor->FuncCall(0, nullptr, nullptr, &result, 0, nullptr, nullptr), ResultOk);
  EXPECT_EQ(result.AsInteger(), 7);

  EXPECT_EQ(prop->PropertyGet(0, nullptr, nullptr, &result, ctx), ResultOk);
  // Without a result slot the getter cannot deliver its value and the call fails with ErrorFail.
  EXPECT_EQ(prop->PropertyGet(0, nullptr, nullptr, nullptr, ctx), ErrorFail);
  EXPECT_EQ(prop->PropertyGet(0, nullptr, nullptr, &result, nullptr), ErrorNativeClassCrash);
  EXPECT_EQ(prop->PropertyGet(0, u"x", nullptr, &result, ctx), ErrorMemberNotFound);
  EXPECT_EQ(prop->PropertySet(0, nullptr, nullptr, &result, ctx), ErrorAccessDenied);  // no setter
  // A null value fails with ErrorFail rather than ErrorAccessDenied.
  EXPECT_EQ(prop->PropertySet(0, nullptr, nullptr, nullptr, ctx), ErrorFail);

  // Callback objects answer IsInstanceOf only for their own kind: "Function" for methods and
  // constructors, "Property" for properties. Any other class name gives ErrorNotImplemented rather
  // than ResultFalse, and a member name gives ErrorMemberNotFound.
  struct InstanceCase {
    iLYNDispatch2 *object;
    const tLYNChar *member;
    const tLYNChar *classname;
    tLYNError expected;
  };
  const InstanceCase cases[] = {
      {method, nullptr, u"Function", ResultTrue},   {method, nullptr, u"Object", ErrorNotImplemented},
      {method, u"x", u"Function", ErrorMemberNotFound}, {ctor, nullptr, u"Function", ResultTrue},
      {prop, nullptr, u"Property", ResultTrue},     {prop, nullptr, u"Function", ErrorNotImplemented},
  };
  for (const InstanceCase &c : cases)
    EXPECT_EQ(c.object->IsInstanceOf(0, c.member, nullptr, c.classname, ctx), c.expected)
        << tLYNString(c.classname);

  // Each object created in this test is released here, one Release for each creation.
  ctx->Release();
  prop->Release();
  ctor->Release();
  method->Release();
}

// ---------------------------------------------------------------------------------------------------
// tLYNExtendableObject

class ProbePart final : public tLYNNativeInstance {};

// Without a super object, reading the super object fails and members of the super are not found.
// Once one is set, member access and native parts not found on obj are looked up on the super.
TEST(ExtendableObject, DelegatesToTheSuperObject) {
  auto *super = new tLYNExtendableObject();
  auto *obj = new tLYNExtendableObject();
  const tLYNVariant one(int64_t{1});
  ASSERT_EQ(super->PropertySet(MemberEnsure, u"x", nullptr, &one, super), ResultOk);
  auto *part = new ProbePart();
  iLYNNativeInstance *p = part;
  // The part is registered on the super under id 77. Through delegation obj finds it, but nothing
  // under 78.
  ASSERT_EQ(super->NativeInstanceAccess(NativeInstanceRegister, 77, &p), ResultOk);

  tLYNVariant v;
  EXPECT_EQ(obj->ClassInfo(ClassInfoGetSuperObject, 0, &v), ErrorFail);
  EXPECT_EQ(obj->PropertyGet(0, u"x", nullptr, &v, obj), ErrorMemberNotFound);
  // The variant holds a reference to the super while it is handed over, and it is cleared right
  // after the call.
  v = tLYNVariant(super, nullptr);
  ASSERT_EQ(obj->ClassInfo(ClassInfoSetSuperObject, 0, &v), ResultOk);
  v.Clear();

  EXPECT_EQ(obj->PropertyGet(0, u"x", nullptr, &v, obj), ResultOk);
  EXPECT_EQ(v.AsInteger(), 1);
  // IsInstanceOf with a member name checks that member on the super: x holds an integer, which
  // counts as "Number".
  EXPECT_EQ(obj->IsInstanceOf(0, u"x", nullptr, u"Number", obj), ResultTrue);
  // An existing member of the super is written there; MemberEnsure on a new name creates it locally.
  const tLYNVariant two(int64_t{2});
  // The write goes to the super's existing x, so the increment that follows takes it from 2 to 3
  // there.
  EXPECT_EQ(obj->PropertySet(0, u"x", nullptr, &two, obj), ResultOk);
  EXPECT_EQ(obj->ApplyOperation(OpIncrement, u"x", nullptr, nullptr, nullptr, obj), ResultOk);
  EXPECT_EQ(super->PropertyGet(0, u"x", nullptr, &v, super), ResultOk);
  EXPECT_EQ(v.AsInteger(), 3);
  // A name that does not exist anywhere is created on obj itself under MemberEnsure, so the super
  // never sees y.
  EXPECT_EQ(obj->PropertySet(MemberEnsure, u"y", nullptr, &two, obj), ResultOk);
  EXPECT_EQ(super->PropertyGet(0, u"y", nullptr, &v, super), ErrorMemberNotFound);

  EXPECT_EQ(LYNGetNativeInstance<ProbePart>(obj, 77), part);
  EXPECT_EQ(LYNGetNativeInstance<ProbePart>(obj, 78), nullptr);

  // Removal also goes to the super, where x was stored, so x stops being valid there.
  EXPECT_EQ(obj->RemoveMember(0, u"x", nullptr, obj), ResultOk);
  EXPECT_EQ(super->IsValid(0, u"x", nullptr, super), ErrorMemberNotFound);

  // Invalidating the object invalidates its super; the super lives while the object holds it.
  EXPECT_EQ(obj->Invalidate(0, nullptr, nullptr, obj), ResultTrue);
  EXPECT_EQ(super->IsValid(0, nullptr, nullptr, super), ResultFalse);
  // Both releases return 0: obj's last reference is gone, and obj gave up its hold on the super,
  // so the test's own reference was the super's last one.
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(super->Release(), 0u);
}

// ---------------------------------------------------------------------------------------------------
// Registry

TEST(NativeClassRegistry, NamesAndIds) {
  // An unknown name has id -1. Registering two names gives two different ids, and registering a
  // name again returns its first id. Names are looked up by id, and -1 or an id far past the
  // registered ones gives null.
  EXPECT_EQ(LYNFindNativeClassID(u"RegistryProbeA"), -1);
  const int32_t a = LYNRegisterNativeClass(u"RegistryProbeA");
  const int32_t b = LYNRegisterNativeClass(u"RegistryProbeB");
  EXPECT_NE(a, b);
  EXPECT_EQ(LYNRegisterNativeClass(u"RegistryProbeA"), a);
  EXPECT_EQ(LYNFindNativeClassID(u"RegistryProbeB"), b);
  EXPECT_EQ(tLYNString(LYNFindNativeClassName(a)), u"RegistryProbeA");
  EXPECT_EQ(LYNFindNativeClassName(-1), nullptr);
  EXPECT_EQ(LYNFindNativeClassName(b + 1000), nullptr);

  // A class object takes the id of its name; a class built twice keeps it.
  auto *first = new tLYNNativeClass(u"RegistryProbeC");
  // A second class object with the same name gets the same id. LYNNativeClassSetClassID then
  // replaces that id with another one.
  auto *second = new tLYNNativeClass(u"RegistryProbeC");
  EXPECT_EQ(first->GetClassID(), LYNFindNativeClassID(u"RegistryProbeC"));
  EXPECT_EQ(second->GetClassID(), first->GetClassID());
  LYNNativeClassSetClassID(second, a);
  EXPECT_EQ(second->GetClassID(), a);
  second->Release();
  first->Release();
}

}  // namespace
