// The Array object through the object interface: the by-index table, item-index names, the property
// rule on items, invalidation, the self-closure rule (reference counts), the order of releases, and
// the helpers other built-ins use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/script_run.h"
#include "builtins/array_class.h"
#include "builtins/dictionary_class.h"
#include "builtins/struct_copy.h"
#include "engine/engine.h"
#include "engine/errors.h"

namespace {

// Reads the count through the concrete tLYNDispatch type, so it only works for objects derived
// from it; the reference-count tests compare it with a base value taken right after creation.
uint32_t Refs(iLYNDispatch2 *o) { return static_cast<tLYNDispatch *>(o)->RefCount(); }

// A plain native object that records its destruction and, optionally, the item count of an array at
// that moment.
class ArrayProbe final : public tLYNDispatch {
 public:
  // Log_ and Watch_ are kept as plain pointers without taking a reference, so the log must outlive
  // the probe and a watched array must still exist when the probe is destroyed.
  explicit ArrayProbe(std::vector<std::string> *log, std::string name, iLYNDispatch2 *watch = nullptr)
      : Log_(log), Name_(std::move(name)), Watch_(watch) {}
  ~ArrayProbe() override {
    std::string line = "gone " + Name_;
    // Reading the watched array's count inside the destructor shows whether the array had already
    // shrunk its item vector when it dropped this probe's last reference.
    if (Watch_) line += " count " + std::to_string(LYNGetArrayNI(Watch_)->Count());
    Log_->push_back(line);
  }

 private:
  std::vector<std::string> *Log_;
  std::string Name_;
  iLYNDispatch2 *Watch_;
};

// A property object over one value (getter and setter count their calls).
class ArrayTestProperty final : public tLYNDispatch {
 public:
  // Only a nameless get reads the property value, which is how the array asks an item object for
  // its value; any named member is reported missing. Gets lets a test check that one item read
  // made exactly one getter call.
  tLYNError PropertyGet(uint32_t, const tLYNChar *name, uint32_t *, tLYNVariant *result, iLYNDispatch2 *) override {
    if (name) return ErrorMemberNotFound;
    ++Gets;
    if (result) *result = Value;
    return ResultOk;
  }
  // The nameless set replaces Value with the incoming variant; param is dereferenced without a
  // check, so callers must pass one.
  tLYNError PropertySet(uint32_t, const tLYNChar *name, uint32_t *, const tLYNVariant *param,
                        iLYNDispatch2 *) override {
    if (name) return ErrorMemberNotFound;
    ++Sets;
    Value = *param;
    return ResultOk;
  }
  tLYNVariant Value;
  int Gets = 0, Sets = 0;
};

// A callable object answering the context it was called with and its first argument.
class ArrayTestFunction final : public tLYNDispatch {
 public:
  // Records objthis so a test can see which context the array passed, and answers the first
  // argument, or a void value when there are none.
  tLYNError FuncCall(uint32_t, const tLYNChar *name, uint32_t *, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override {
    if (name) return ErrorMemberNotFound;
    LastThis = objthis;
    if (result) *result = numparams > 0 ? *param[0] : tLYNVariant();
    return ResultOk;
  }
  iLYNDispatch2 *LastThis = nullptr;
};

// Each test gets its own engine; the destructor shuts it down before dropping the last reference
// to it.
struct ArrayObject : ::testing::Test {
  tLYN *engine = new tLYN();
  iLYNDispatch2 *global = nullptr;
  std::vector<std::string> log;

  ArrayObject() {
    global = engine->GlobalObject();
    global->Release();  // the engine keeps it
  }
  ~ArrayObject() override {
    engine->ShutDownEngine();
    engine->Release();
  }

  // A new Array made by the engine's global "Array" class (one reference).
  iLYNDispatch2 *NewArray() {
    // Fetches the class without IgnoreProperty and creates the instance with the class itself as
    // context; any non-negative result counts as success, as in the other EXPECT_GE checks.
    tLYNVariant cls;
    EXPECT_GE(global->PropertyGet(0, u"Array", nullptr, &cls, global), 0);
    iLYNDispatch2 *array = nullptr;
    EXPECT_GE(cls.RawObject()->CreateInstance(0, nullptr, nullptr, &array, 0, nullptr, cls.RawObject()), 0);
    return array;
  }
  // args is taken by value so the variants live in this frame until FuncCall returns; argv holds
  // their addresses, and the object is passed as its own context.
  static tLYNError Call(iLYNDispatch2 *o, const tLYNChar *name, std::vector<tLYNVariant> args,
                        tLYNVariant *result = nullptr) {
    std::vector<tLYNVariant *> argv;
    for (tLYNVariant &a : args) argv.push_back(&a);
    return o->FuncCall(0, name, nullptr, result, static_cast<int32_t>(argv.size()), argv.data(), o);
  }
  // flag is passed through, so a test can read an item with IgnoreProperty and get the stored
  // object instead of its property value.
  static tLYNVariant Get(iLYNDispatch2 *o, int32_t i, uint32_t flag = 0) {
    tLYNVariant v;
    EXPECT_GE(o->PropertyGetByIndex(flag, i, &v, o), 0);
    return v;
  }
  // Joins through the script-visible join method with a comma, so void items show as empty fields,
  // for example "1,,,,,five"; a failed call yields "error", so the comparison fails instead of
  // throwing.
  static std::string Text(iLYNDispatch2 *o) {
    tLYNVariant joined;
    tLYNVariant delimiter(u",");
    tLYNVariant *args[1] = {&delimiter};
    if (LYNFailed(o->FuncCall(0, u"join", nullptr, &joined, 1, args, o))) return "error";
    return joined.AsString().ToUtf8();
  }
};

TEST_F(ArrayObject, ByIndexReadsAndWrites) {
  iLYNDispatch2 *a = NewArray();
  tLYNVariant five(u"five");
  // Writing index 5 into an empty array grows it to six items, the first five of them void.
  ASSERT_EQ(a->PropertySetByIndex(0, 5, &five, a), ResultOk);
  EXPECT_EQ(LYNGetArrayNI(a)->Count(), 6u);
  EXPECT_TRUE(Get(a, 0).IsVoid());
  // A read past the end answers void and, as the repeated count check shows, does not grow the
  // array.
  EXPECT_TRUE(Get(a, 10).IsVoid());
  EXPECT_EQ(LYNGetArrayNI(a)->Count(), 6u);
  // Negative indexes count from the end: with six items, -1 is index 5 and -6 is index 0, while -7
  // lies before the start and reads as void.
  EXPECT_EQ(Get(a, -1).AsString(), u"five");
  EXPECT_TRUE(Get(a, -7).IsVoid());

  tLYNVariant v;
  // With MemberMustExist, out-of-range indexes on either side are reported missing instead of read
  // as void.
  EXPECT_EQ(a->PropertyGetByIndex(MemberMustExist, 6, &v, a), ErrorMemberNotFound);
  EXPECT_EQ(a->PropertyGetByIndex(MemberMustExist, -7, &v, a), ErrorMemberNotFound);
  EXPECT_EQ(a->PropertyGetByIndex(MemberMustExist, 5, &v, a), ResultOk);
  EXPECT_EQ(a->PropertyGetByIndex(0, 1, nullptr, a), ErrorInvalidParameter);

  tLYNVariant one(int64_t{1});
  EXPECT_EQ(a->PropertySetByIndex(MemberMustExist, 6, &one, a), ErrorMemberNotFound);
  // A negative index never grows the array: -7 is rejected even without MemberMustExist, while -6
  // writes index 0.
  EXPECT_EQ(a->PropertySetByIndex(0, -7, &one, a), ErrorMemberNotFound);
  EXPECT_EQ(a->PropertySetByIndex(0, -6, &one, a), ResultOk);
  EXPECT_EQ(a->PropertySetByIndex(0, 2, nullptr, a), ErrorInvalidParameter);
  EXPECT_EQ(Text(a), "1,,,,,five");
  EXPECT_EQ(LYNGetArrayNI(a)->Count(), 6u);

  // Removal follows the same index rules; removing index 1 and then index -1 turns [1, void, void,
  // void, void, "five"] into [1, void, void, void].
  EXPECT_EQ(a->RemoveMemberByIndex(0, 6, a), ErrorMemberNotFound);
  EXPECT_EQ(a->RemoveMemberByIndex(0, -7, a), ErrorMemberNotFound);
  EXPECT_EQ(a->RemoveMemberByIndex(0, 1, a), ResultOk);
  EXPECT_EQ(a->RemoveMemberByIndex(0, -1, a), ResultOk);
  EXPECT_EQ(Text(a), "1,,,");
  a->Release();
}

TEST_F(ArrayObject, ApplyOperationByIndex) {
  iLYNDispatch2 *a = NewArray();
  tLYNVariant two(int64_t{2}), r;
  EXPECT_EQ(a->ApplyOperationByIndex(OpAdd, 3, &r, &two, a), ResultOk);  // grows; void + 2
  EXPECT_EQ(r.AsInteger(), 2);
  EXPECT_EQ(LYNGetArrayNI(a)->Count(), 4u);
  // Increment needs no operand; -1 is index 3 here, so the 2 stored there becomes 3.
  EXPECT_EQ(a->ApplyOperationByIndex(OpIncrement, -1, &r, nullptr, a), ResultOk);
  EXPECT_EQ(r.AsInteger(), 3);
  // With four items, index 4 under MemberMustExist and index -5 are both outside the array, and
  // neither grows it.
  EXPECT_EQ(a->ApplyOperationByIndex(OpMultiply | MemberMustExist, 4, &r, &two, a), ErrorMemberNotFound);
  EXPECT_EQ(a->ApplyOperationByIndex(OpMultiply, -5, &r, &two, a), ErrorMemberNotFound);
  // An operation code of 0 or 17 is rejected, and OpAdd needs an operand, so a null param is
  // rejected too.
  EXPECT_EQ(a->ApplyOperationByIndex(0, 0, &r, &two, a), ErrorInvalidParameter);
  EXPECT_EQ(a->ApplyOperationByIndex(17, 0, &r, &two, a), ErrorInvalidParameter);
  EXPECT_EQ(a->ApplyOperationByIndex(OpAdd, 0, &r, nullptr, a), ErrorInvalidParameter);
  tLYNVariant text(u"ab");
  a->PropertySetByIndex(0, 0, &text, a);
  tLYNVariant cd(u"cd");
  // A null result pointer is allowed; "ab" plus "cd" concatenates in place, giving the first field
  // of "abcd,,,3".
  EXPECT_EQ(a->ApplyOperationByIndex(OpAdd, 0, nullptr, &cd, a), ResultOk);
  EXPECT_EQ(Text(a), "abcd,,,3");
  // A conversion failure leaves the item as it was.
  tLYNVariant obj(a, a);
  // obj wraps the array itself as an object value; subtracting it throws eLYNVariantError out of
  // the call instead of returning an error code.
  EXPECT_THROW(a->ApplyOperationByIndex(OpSubtract, 3, &r, &obj, a), eLYNVariantError);
  EXPECT_EQ(Get(a, 3).AsInteger(), 3);
  a->Release();
}

TEST_F(ArrayObject, ItemIndexNames) {
  iLYNDispatch2 *a = NewArray();
  // Items 10 to 14 sit at indexes 0 to 4, so the value read through an item name shows which index
  // the name resolved to.
  for (int i = 0; i < 5; ++i) {
    tLYNVariant v(int64_t{10 + i});
    a->PropertySetByIndex(0, i, &v, a);
  }
  // Reads with MemberMustExist, so a name not taken as an item index, or an index out of range,
  // shows as "missing" rather than void.
  auto read = [&](const tLYNChar *name) -> std::string {
    tLYNVariant v;
    const tLYNError er = a->PropertyGet(MemberMustExist, name, nullptr, &v, a);
    if (LYNFailed(er)) return "missing";
    return v.IsVoid() ? "void" : v.AsString().ToUtf8();
  };
  EXPECT_EQ(read(u"3"), "13");
  // Surrounding whitespace, a leading plus sign and anything after the first decimal point are
  // accepted, all resolving to index 3.
  EXPECT_EQ(read(u" 3 "), "13");
  EXPECT_EQ(read(u"+3"), "13");
  EXPECT_EQ(read(u"3.9"), "13");
  EXPECT_EQ(read(u"3.."), "13");
  EXPECT_EQ(read(u"\t\n3\r\v\f"), "13");
  // A minus sign followed by a space still counts from the end: "- 1" is index 4 (14), and "-5" is
  // index 0 (10).
  EXPECT_EQ(read(u"- 1"), "14");
  EXPECT_EQ(read(u"-5"), "10");
  // "-6" falls before the start, "007" has leading zeros and the long number is out of range, so
  // all three are missing.
  EXPECT_EQ(read(u"-6"), "missing");
  EXPECT_EQ(read(u"007"), "missing");
  EXPECT_EQ(read(u"99999999999999999999"), "missing");
  // Not item names: ordinary (absent) members.
  for (const tLYNChar *name : {u"x3", u"3x", u"3 4", u"", u" ", u"+", u"-", u".3", u"1e3", u"3\x3000", u"\x0663"})
    EXPECT_EQ(read(name), "missing") << tLYNString(name).ToUtf8();

  tLYNVariant named(u"named");
  // A name that is not an item index becomes an ordinary named member and leaves the item count at
  // five.
  EXPECT_EQ(a->PropertySet(MemberEnsure, u"x3", nullptr, &named, a), ResultOk);
  EXPECT_EQ(read(u"x3"), "named");
  EXPECT_EQ(LYNGetArrayNI(a)->Count(), 5u);

  tLYNVariant seven(int64_t{7});
  // Item names work for writes too: " 1 " and the string body "2" set indexes 1 and 2 to 7, "+4"
  // adds 7 to 14, and removing "0" drops the 10, leaving 7,7,13,21.
  EXPECT_EQ(a->PropertySet(0, u" 1 ", nullptr, &seven, a), ResultOk);
  tLYNString body(u"2");
  EXPECT_EQ(a->PropertySetByString(0, body.Body(), &seven, a), ResultOk);
  EXPECT_EQ(a->ApplyOperation(OpAdd, u"+4", nullptr, nullptr, &seven, a), ResultOk);
  EXPECT_EQ(a->RemoveMember(0, u"0", nullptr, a), ResultOk);
  EXPECT_EQ(a->RemoveMember(0, u"9", nullptr, a), ErrorMemberNotFound);
  EXPECT_EQ(Text(a), "7,7,13,21");
  EXPECT_EQ(a->IsInstanceOf(0, u"0", nullptr, u"Number", a), ResultTrue);
  EXPECT_EQ(a->IsInstanceOf(0, u"0", nullptr, u"String", a), ResultFalse);
  // An out-of-range item name gives ResultFalse here rather than an error.
  EXPECT_EQ(a->IsInstanceOf(0, u"10", nullptr, u"Object", a), ResultFalse);
  // IsValid on an item answers true and Invalidate answers false; calling or constructing from an
  // integer item gives ErrorInvalidType.
  EXPECT_EQ(a->IsValid(0, u"1", nullptr, a), ResultTrue);
  EXPECT_EQ(a->Invalidate(0, u"1", nullptr, a), ResultFalse);
  EXPECT_EQ(a->FuncCall(0, u"1", nullptr, nullptr, 0, nullptr, a), ErrorInvalidType);
  iLYNDispatch2 *made = nullptr;
  EXPECT_EQ(a->CreateInstance(0, u"1", nullptr, &made, 0, nullptr, a), ErrorInvalidType);
  // Only with MemberMustExist does an index past the end give ErrorMemberNotFound.
  EXPECT_EQ(a->CreateInstance(MemberMustExist, u"10", nullptr, &made, 0, nullptr, a), ErrorMemberNotFound);

  // Named members are counted by MemberCount; items are not. Enumeration is not offered.
  int32_t members = 0;
  EXPECT_EQ(a->MemberCount(&members, nullptr, nullptr, a), ResultOk);
  int32_t before = members;
  tLYNVariant extra(int64_t{1});
  // Adding the named member "extra" raises the count by exactly one, while the many item writes
  // above never moved it.
  a->PropertySet(MemberEnsure, u"extra", nullptr, &extra, a);
  a->MemberCount(&members, nullptr, nullptr, a);
  EXPECT_EQ(members, before + 1);
  ArrayTestFunction callback;
  tLYNVariantClosure closure{&callback, nullptr};
  EXPECT_EQ(a->EnumerateMembers(0, &closure, a), ErrorNotImplemented);
  a->Release();
}

TEST_F(ArrayObject, ItemsFollowThePropertyRule) {
  iLYNDispatch2 *a = NewArray();
  // prop is used after its own reference is released, so the test depends on pv, and later the
  // array, holding references to it.
  auto *prop = new ArrayTestProperty();
  prop->Value = tLYNVariant(int64_t{5});
  tLYNVariant pv(prop, nullptr);
  prop->Release();
  ASSERT_EQ(a->PropertySetByIndex(0, 0, &pv, a), ResultOk);
  // A plain read of an item holding a property object calls its getter once and returns the
  // property's value.
  EXPECT_EQ(Get(a, 0).AsInteger(), 5);
  EXPECT_EQ(prop->Gets, 1);
  // IgnoreProperty returns the stored object itself rather than its value.
  EXPECT_EQ(Get(a, 0, IgnoreProperty).RawObject(), prop);
  tLYNVariant nine(int64_t{9});
  // Writing a plain value over the item goes through the setter instead of replacing the object.
  ASSERT_EQ(a->PropertySetByIndex(0, 0, &nine, a), ResultOk);
  EXPECT_EQ(prop->Sets, 1);
  EXPECT_EQ(prop->Value.AsInteger(), 9);
  tLYNVariant r, one(int64_t{1});
  // An operation reads through the getter, adds and writes back through the setter: 9 + 1 gives 10
  // both in r and in the property.
  ASSERT_EQ(a->ApplyOperationByIndex(OpAdd, 0, &r, &one, a), ResultOk);
  EXPECT_EQ(r.AsInteger(), 10);
  EXPECT_EQ(prop->Value.AsInteger(), 10);
  // IgnoreProperty stores over the property object.
  ASSERT_EQ(a->PropertySetByIndex(IgnoreProperty, 0, &nine, a), ResultOk);
  // Once the property object is overwritten the item is a plain 9.
  EXPECT_EQ(Get(a, 0).AsInteger(), 9);

  // An item that is callable is called with its own context, or the given one.
  auto *fn = new ArrayTestFunction();
  // fv has a null context, so the call receives the array passed as objthis, which LastThis then
  // shows.
  tLYNVariant fv(fn, nullptr);
  fn->Release();
  a->PropertySetByIndex(0, 1, &fv, a);
  tLYNVariant arg(u"x"), result;
  tLYNVariant *args[1] = {&arg};
  EXPECT_EQ(a->FuncCallByIndex(0, 1, &result, 1, args, a), ResultOk);
  EXPECT_EQ(fn->LastThis, a);
  EXPECT_EQ(result.AsString(), u"x");
  // Index 7 lies past the two items: calling it gives ErrorInvalidType unless MemberMustExist asks
  // for ErrorMemberNotFound.
  EXPECT_EQ(a->FuncCallByIndex(0, 7, &result, 0, nullptr, a), ErrorInvalidType);
  EXPECT_EQ(a->FuncCallByIndex(MemberMustExist, 7, &result, 0, nullptr, a), ErrorMemberNotFound);
  EXPECT_EQ(a->IsInstanceOfByIndex(0, 1, u"Object", a), ResultTrue);
  // The queries on index 7 treat it as a void item: valid, not invalidated and not an Object.
  EXPECT_EQ(a->IsValidByIndex(0, 7, a), ResultTrue);
  EXPECT_EQ(a->InvalidateByIndex(0, 7, a), ResultFalse);
  EXPECT_EQ(a->IsInstanceOfByIndex(0, 7, u"Object", a), ResultFalse);
  a->Release();
}

TEST_F(ArrayObject, InvalidatedAndPartless) {
  iLYNDispatch2 *a = NewArray();
  tLYNVariant one(int64_t{1}), r;
  a->PropertySetByIndex(0, 0, &one, a);
  tLYNVariant f;
  // The method is taken before invalidation, with IgnoreProperty, so f holds a closure whose
  // context is the array.
  ASSERT_EQ(a->PropertyGet(IgnoreProperty, u"push", nullptr, &f, a), ResultOk);
  // ResultTrue reports that the array was invalidated; afterwards every by-index access,
  // IsValidByIndex included, answers ErrorInvalidObject, while IsValid on the object itself
  // answers ResultFalse.
  EXPECT_EQ(a->Invalidate(0, nullptr, nullptr, a), ResultTrue);
  EXPECT_EQ(a->PropertyGetByIndex(0, 0, &r, a), ErrorInvalidObject);
  EXPECT_EQ(a->PropertySetByIndex(0, 0, &one, a), ErrorInvalidObject);
  EXPECT_EQ(a->RemoveMemberByIndex(0, 0, a), ErrorInvalidObject);
  EXPECT_EQ(a->ApplyOperationByIndex(OpAdd, 0, &r, &one, a), ErrorInvalidObject);
  EXPECT_EQ(a->IsValidByIndex(0, 0, a), ErrorInvalidObject);
  EXPECT_EQ(a->IsValid(0, nullptr, nullptr, a), ResultFalse);
  EXPECT_EQ(LYNGetArrayNI(a)->Count(), 0u);  // the items went at finalisation
  // A method kept from before answers ErrorInvalidObject and adds nothing.
  tLYNVariant *args[1] = {&one};
  // The kept closure is called with its own stored context, the invalidated array.
  EXPECT_EQ(f.RawObject()->FuncCall(0, nullptr, nullptr, &r, 1, args, f.RawClosure().ObjThis), ErrorInvalidObject);
  EXPECT_EQ(LYNGetArrayNI(a)->Count(), 0u);
  a->Release();

  // An Array object without its native part.
  iLYNDispatch2 *cls = LYNCreateArrayClass();
  iLYNDispatch2 *bare = dynamic_cast<tLYNNativeClass *>(cls)->MakeInstanceObject();
  // Every item access, by index or by item name, answers ErrorNativeClassCrash, and LYNGetArrayNI
  // finds no native part.
  EXPECT_EQ(bare->PropertyGetByIndex(0, 0, &r, bare), ErrorNativeClassCrash);
  EXPECT_EQ(bare->PropertySetByIndex(0, 0, &one, bare), ErrorNativeClassCrash);
  EXPECT_EQ(bare->FuncCallByIndex(0, 0, &r, 0, nullptr, bare), ErrorNativeClassCrash);
  EXPECT_EQ(bare->PropertyGet(0, u"2", nullptr, &r, bare), ErrorNativeClassCrash);
  EXPECT_EQ(LYNGetArrayNI(bare), nullptr);
  bare->Release();
  cls->Release();
}

TEST_F(ArrayObject, ConstructorTakesNoArguments) {
  // LYNTestRun answers the script result as its kind and value, or "error: " and the message;
  // passing any argument to the constructor is an argument-count error.
  EXPECT_EQ(LYNTestRun(engine, "var a = new Array(); return a.count;"), "(int)0");
  EXPECT_EQ(LYNTestRun(engine, "var a = new Array(3);"), "error: Invalid argument count");
  // instanceof takes the class name as a string; an array literal is an Array, and the Array
  // global is a Class.
  EXPECT_EQ(LYNTestRun(engine, "return [1, 2] instanceof \"Array\";"), "(int)1");
  EXPECT_EQ(LYNTestRun(engine, "return Array instanceof \"Class\";"), "(int)1");
}

TEST_F(ArrayObject, SelfClosureReferenceCounts) {
  iLYNDispatch2 *a = NewArray();
  // base is the count while only the test holds the array.
  const uint32_t base = Refs(a);
  tLYNVariant push;
  // Fetching a method with IgnoreProperty gives a closure whose context is the array, and that
  // closure holds one reference to it.
  ASSERT_EQ(a->PropertyGet(IgnoreProperty, u"push", nullptr, &push, a), ResultOk);
  ASSERT_EQ(push.RawClosure().ObjThis, a);
  EXPECT_EQ(Refs(a), base + 1);
  tLYNArrayNI *ni = LYNGetArrayNI(a);
  // IsSelfClosure recognises a value whose closure context is this array, the case the array
  // stores without keeping a reference of its own.
  EXPECT_TRUE(ni->IsSelfClosure(push));

  // Every way in keeps the count; every way out gives the reference back.
  ni->Add(push);
  a->PropertySetByIndex(0, 1, &push, a);
  tLYNVariant *args[2] = {&push, &push};
  a->FuncCall(0, u"push", nullptr, nullptr, 2, args, a);
  a->FuncCall(0, u"unshift", nullptr, nullptr, 1, args, a);
  a->FuncCall(0, u"add", nullptr, nullptr, 1, args, a);
  tLYNVariant at(int64_t{2});
  tLYNVariant *insertArgs[2] = {&at, &push};
  a->FuncCall(0, u"insert", nullptr, nullptr, 2, insertArgs, a);
  // One Add, the write at index 1, two pushed arguments, unshift, add and insert make seven copies
  // of the closure, yet the count is still only the one held by push.
  EXPECT_EQ(ni->Count(), 7u);
  EXPECT_EQ(Refs(a), base + 1);

  tLYNVariant popped;
  a->FuncCall(0, u"pop", nullptr, &popped, 0, nullptr, a);
  EXPECT_EQ(Refs(a), base + 2);  // the popped value holds a real reference
  popped.Clear();
  EXPECT_EQ(Refs(a), base + 1);
  tLYNVariant zero(int64_t{0});
  a->PropertySetByIndex(0, 0, &zero, a);  // overwritten
  a->RemoveMemberByIndex(0, 1, a);        // removed by index
  tLYNVariant *removeArgs[1] = {&push};
  tLYNVariant removed;
  a->FuncCall(0, u"remove", nullptr, &removed, 1, removeArgs, a);
  // After pop, the overwrite and the removal at index 1, the array is [0] followed by four
  // closures; remove drops every equal item and answers how many, 4, leaving one.
  EXPECT_EQ(removed.AsInteger(), 4);
  EXPECT_EQ(ni->Count(), 1u);
  EXPECT_EQ(Refs(a), base + 1);

  // Sorting with a function and assigning keep the balance too.
  ni->Add(push);
  ni->Add(push);
  iLYNDispatch2 *b = NewArray();
  LYNGetArrayNI(b)->Add(push);  // not a self-closure in b: b holds a real reference to a
  EXPECT_EQ(Refs(a), base + 2);
  tLYNVariant bv(b, b);
  tLYNVariant *assignArgs[1] = {&bv};
  a->FuncCall(0, u"assign", nullptr, nullptr, 1, assignArgs, a);  // drops a's items, copies b's
  EXPECT_EQ(ni->Count(), 1u);
  EXPECT_EQ(Refs(a), base + 2);  // one held by b, none by the copy in a, one by `push`
  bv.Clear();
  b->Release();
  EXPECT_EQ(Refs(a), base + 1);
  // Growing with Resize, writing the closure at the end and shrinking again gives back no
  // reference the array never took.
  ni->Resize(3);
  ni->Set(2, push);
  ni->Resize(1);  // dropped from the end
  EXPECT_EQ(Refs(a), base + 1);
  a->FuncCall(0, u"clear", nullptr, nullptr, 0, nullptr, a);
  EXPECT_EQ(Refs(a), base + 1);
  push.Clear();
  // Only when the push variable is cleared does the count return to base.
  EXPECT_EQ(Refs(a), base);

  // An array whose only holder drops it goes, self-closures and all.
  ni->Add(tLYNVariant());
  tLYNVariant again;
  // join is fetched as a second self-closure and stored before its own variant is cleared, so only
  // the array's items refer to the array through it.
  a->PropertyGet(IgnoreProperty, u"join", nullptr, &again, a);
  ni->Add(again);
  again.Clear();
  // The probe's only reference ends up in the array, so its destructor shows that dropping the
  // array's last outside reference also released its items.
  auto *probe = new ArrayProbe(&log, "probe");
  ni->Add(tLYNVariant(probe, nullptr));
  probe->Release();
  a->Release();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "gone probe");
}

TEST_F(ArrayObject, ClearReleasesAfterEmptying) {
  iLYNDispatch2 *a = NewArray();
  tLYNArrayNI *ni = LYNGetArrayNI(a);
  for (int i = 0; i < 3; ++i) {
    // Each probe watches a and, once its own reference is released, is held only by the array, so
    // its destructor records the item count at the moment it goes.
    auto *probe = new ArrayProbe(&log, "p" + std::to_string(i), a);
    ni->Add(tLYNVariant(probe, nullptr));
    ni->Add(tLYNVariant(u"text"));
    probe->Release();
  }
  a->FuncCall(0, u"clear", nullptr, nullptr, 0, nullptr, a);
  // All three probes saw a count of 0: clear empties the item vector before releasing what it
  // held, so each destructor runs against an empty array.
  EXPECT_EQ(log, (std::vector<std::string>{"gone p0 count 0", "gone p1 count 0", "gone p2 count 0"}));
  log.clear();

  // remove and erase release once the vector is whole again.
  for (int i = 0; i < 3; ++i) {
    auto *probe = new ArrayProbe(&log, "r" + std::to_string(i), a);
    ni->Add(tLYNVariant(probe, nullptr));
    ni->Add(tLYNVariant(int64_t{i}));
    probe->Release();
  }
  tLYNVariant one(int64_t{1});
  tLYNVariant *args[1] = {&one};
  // The array is [r0, 0, r1, 1, r2, 2]; remove with 1 drops the integer 1, leaving five items
  // without releasing a probe.
  a->FuncCall(0, u"remove", nullptr, nullptr, 1, args, a);
  EXPECT_EQ(ni->Count(), 5u);
  tLYNVariant zero(int64_t{0});
  args[0] = &zero;
  // Erasing index 0 drops r0, whose destructor already sees the four items left.
  a->FuncCall(0, u"erase", nullptr, nullptr, 1, args, a);
  EXPECT_EQ(log, (std::vector<std::string>{"gone r0 count 4"}));
  // Resizing [0, r1, r2, 2] to one item releases r1 and r2 only after the vector holds that one
  // item.
  ni->Resize(1);
  EXPECT_EQ(log, (std::vector<std::string>{"gone r0 count 4", "gone r1 count 1", "gone r2 count 1"}));
  a->Release();
}

TEST_F(ArrayObject, NativeHelpers) {
  // LYNCreateArrayObject makes an array without the engine's global class, and its native part
  // reports that object as its owner.
  iLYNDispatch2 *a = LYNCreateArrayObject();
  ASSERT_NE(a, nullptr);
  tLYNArrayNI *ni = LYNGetArrayNI(a);
  ASSERT_NE(ni, nullptr);
  EXPECT_EQ(ni->GetOwner(), a);
  // LYNGetArrayItems answers the address of the very vector Items returns.
  EXPECT_EQ(LYNGetArrayItems(a), &ni->Items());
  ni->Reserve(4);
  // The length argument takes only the first two units, "ab".
  ni->AddString(u"abc", 2);
  ni->AddString(tLYNString(u"x"));
  ni->AddInteger(42);
  ni->Add(tLYNVariant(1.5));
  EXPECT_EQ(Text(a), "ab,x,42,1.5");
  tLYNVariant count;
  EXPECT_EQ(a->PropertyGet(0, u"count", nullptr, &count, a), ResultOk);
  EXPECT_EQ(count.AsInteger(), 4);
  EXPECT_EQ(a->PropertyGet(0, u"length", nullptr, &count, a), ResultOk);
  EXPECT_EQ(count.AsInteger(), 4);
  // Take returns the item at index 1 and removes it, so the insert at index 1 lands right after
  // "ab".
  EXPECT_EQ(ni->Take(1).AsString(), u"x");
  const tLYNVariant *vals[2] = {nullptr, nullptr};
  tLYNVariant p(u"p"), q(u"q");
  vals[0] = &p;
  vals[1] = &q;
  ni->Insert(1, vals, 2);
  EXPECT_EQ(Text(a), "ab,p,q,42,1.5");
  ni->Reverse();
  EXPECT_EQ(Text(a), "1.5,42,q,p,ab");
  // Removing "q" answers 1, the number removed; Erase(0, 2) then drops "1.5" and "42".
  EXPECT_EQ(ni->Remove(tLYNVariant(u"q"), true), 1u);
  ni->Erase(0, 2);
  EXPECT_EQ(Text(a), "p,ab");

  // Non-array objects and null both give null from the lookups, while LYNRequireArrayNI raises an
  // eLYN error instead.
  iLYNDispatch2 *plain = LYNCreateCustomObject();
  EXPECT_EQ(LYNGetArrayNI(plain), nullptr);
  EXPECT_EQ(LYNGetArrayItems(plain), nullptr);
  EXPECT_EQ(LYNGetArrayNI(nullptr), nullptr);
  try {
    LYNRequireArrayNI(plain);
    ADD_FAILURE() << "no error";
  } catch (eLYN &e) {
    EXPECT_EQ(e.GetMessage(), u"Specify an Array object");
  }
  EXPECT_EQ(LYNRequireArrayNI(a), ni);
  plain->Release();

  // The plug-in forms: the class out, the count and the item copy.
  iLYNDispatch2 *cls = nullptr;
  // The optional out parameter receives the Array class, which the test later releases and which
  // can make further arrays.
  iLYNDispatch2 *b = LYNCreateArrayObject(&cls);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->IsInstanceOf(0, nullptr, nullptr, u"Array", cls), ResultTrue);
  iLYNDispatch2 *made = nullptr;
  ASSERT_EQ(cls->CreateInstance(0, nullptr, nullptr, &made, 0, nullptr, cls), ResultOk);
  EXPECT_NE(LYNGetArrayNI(made), nullptr);
  made->Release();
  cls->Release();
  EXPECT_EQ(LYNGetArrayElementCount(a), 2);
  EXPECT_EQ(LYNGetArrayElementCount(b), 0);
  tLYNVariant dest[3] = {tLYNVariant(int64_t{-1}), tLYNVariant(int64_t{-1}), tLYNVariant(int64_t{-1})};
  // LYNCopyArrayElementTo copies from a start index; a count of -1 means up to the end, so two
  // items reach dest and dest[2] keeps its -1.
  EXPECT_EQ(LYNCopyArrayElementTo(a, dest, 0, -1), 2);
  EXPECT_EQ(dest[0].AsString(), u"p");
  EXPECT_EQ(dest[1].AsString(), u"ab");
  EXPECT_EQ(dest[2].AsInteger(), -1);
  // A count past the end is cut to what is left: from index 1 only "ab" is copied.
  EXPECT_EQ(LYNCopyArrayElementTo(a, dest + 2, 1, 5), 1);
  EXPECT_EQ(dest[2].AsString(), u"ab");
  // A zero count, a start equal to the size and a start beyond it all copy nothing.
  EXPECT_EQ(LYNCopyArrayElementTo(a, dest, 1, 0), 0);
  EXPECT_EQ(LYNCopyArrayElementTo(a, dest, 2, -1), 0);
  EXPECT_EQ(LYNCopyArrayElementTo(a, dest, 7, 1), 0);
  b->Release();
  iLYNDispatch2 *notArray = LYNCreateCustomObject();
  // Each case must raise before ADD_FAILURE; the count and copy helpers reject non-arrays and null
  // with the same message as LYNRequireArrayNI.
  for (int k = 0; k < 3; ++k) {
    try {
      if (k == 0) LYNGetArrayElementCount(notArray);
      if (k == 1) LYNCopyArrayElementTo(notArray, dest, 0, -1);
      if (k == 2) LYNGetArrayElementCount(nullptr);
      ADD_FAILURE() << "no error " << k;
    } catch (eLYN &e) {
      EXPECT_EQ(e.GetMessage(), u"Specify an Array object");
    }
  }
  notArray->Release();

  // The value form, and an Array made natively reads like any other in scripts.
  tLYNVariant v = LYNCreateArrayValue();
  // LYNCreateArrayValue gives an object value whose closure context is the array itself.
  EXPECT_EQ(v.RawObject(), v.RawClosure().ObjThis);
  LYNGetArrayNI(v.RawObject())->AddString(tLYNString(u"native"));
  ASSERT_GE(global->PropertySet(MemberEnsure, u"nativeArray", nullptr, &v, global), 0);
  // The script reads the item "native" and the count 1, joined into one string.
  EXPECT_EQ(LYNTestRun(engine, "return nativeArray[0] + nativeArray.count;"), "(string)\"native1\"");
  EXPECT_EQ(LYNGetArrayClassID(), LYNFindNativeClassID(u"Array"));
  a->Release();
}

TEST_F(ArrayObject, VMRestSpreadAndLiterals) {
  // A trailing starred parameter collects the remaining arguments into an array: f(1, 2, 3) gives
  // r = [2, 3].
  EXPECT_EQ(LYNTestRun(engine, "function f(a, r*) { return r.join(\"+\") + \":\" + r.count; } return f(1, 2, 3);"),
            "(string)\"2+3:2\"");
  // A starred argument spreads the array into separate parameters, so the sum is 1 + 2 + 3.
  EXPECT_EQ(LYNTestRun(engine, "function f(a, b, c) { return a + b + c; } var x = [1, 2, 3]; return f(x*);"),
            "(int)6");
  // Constant literals, nested ones too, read like other arrays: 3 plus "a" makes text, to which
  // the 2 is appended.
  EXPECT_EQ(LYNTestRun(engine, "var c = (const) [1, \"a\", (const) [2]]; return c.count + c[1] + c[2][0];"),
            "(string)\"3a2\"");
  // An empty slot between commas is a void item that still counts; a literal holding only spaces
  // has no items.
  EXPECT_EQ(LYNTestRun(engine, "var c = [1, , 3]; return c.count + \":\" + typeof c[1];"), "(string)\"3:void\"");
  EXPECT_EQ(LYNTestRun(engine, "var c = [ ]; return c.count;"), "(int)0");
}

// The members of a dictionary as "name=value" texts in enumeration order.
std::string Members(iLYNDispatch2 *dictionary) {
  // items is a fresh array; assigning the dictionary into it fills it with names and values in
  // turn, which the loop pairs up.
  tLYNVariant items = LYNCreateArrayValue();
  tLYNVariant source(dictionary, dictionary);
  tLYNVariant *args[1] = {&source};
  // The result of assign is discarded; if nothing is assigned the function answers an empty
  // string.
  static_cast<void>(items.RawObject()->FuncCall(0, u"assign", nullptr, nullptr, 1, args, items.RawObject()));
  std::string text;
  const tLYNArrayNI::tItems &pairs = LYNGetArrayNI(items.RawObject())->Items();
  // The bound i + 1 < size stops before a trailing unpaired item.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2)
    text += (i ? "," : "") + pairs[i].AsString().ToUtf8() + "=" + pairs[i + 1].AsString().ToUtf8();
  return text;
}

TEST_F(ArrayObject, AssignStructureWithDictionaries) {
  tLYNVariant dictionaryValue = LYNCreateDictionaryValue();
  // dictionaryValue holds the dictionary for the whole test; dictionary is a plain pointer to the
  // same object.
  iLYNDispatch2 *dictionary = dictionaryValue.RawObject();
  const tLYNVariant one(int64_t{1});
  ASSERT_EQ(dictionary->PropertySet(MemberEnsure, u"a", nullptr, &one, dictionary), ResultOk);
  iLYNDispatch2 *inner = NewArray();
  LYNGetArrayNI(inner)->Add(tLYNVariant(dictionary, dictionary));
  iLYNDispatch2 *source = NewArray();
  // The dictionary appears twice: directly in source with a null context, and inside inner with
  // itself as context.
  LYNGetArrayNI(source)->Add(tLYNVariant(dictionary, nullptr));
  LYNGetArrayNI(source)->Add(tLYNVariant(inner, inner));

  // Nested dictionaries and arrays become new containers with the same content.
  iLYNDispatch2 *target = NewArray();
  tLYNStructCopyStack stack;
  // The stack lists the containers being copied; it is empty before and after a complete copy, so
  // the function pops what it pushes.
  LYNArrayAssignStructure(LYNGetArrayNI(target), source, stack);
  EXPECT_TRUE(stack.empty());
  const tLYNArrayNI::tItems &items = LYNGetArrayNI(target)->Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_NE(items[0].RawObject(), dictionary);
  EXPECT_NE(LYNGetDictionaryNI(items[0].RawObject()), nullptr);
  EXPECT_EQ(Members(items[0].RawObject()), "a=1");
  // inner is copied as a new array, and the dictionary inside it is copied as well.
  EXPECT_NE(items[1].RawObject(), inner);
  const tLYNVariant &innerCopy = LYNGetArrayNI(items[1].RawObject())->Items()[0];
  EXPECT_NE(innerCopy.RawObject(), dictionary);
  EXPECT_EQ(Members(innerCopy.RawObject()), "a=1");

  // A dictionary that is being copied (on the stack) becomes a null object value.
  stack.push_back(dictionary);
  // Copying again into the same target replaces its items; items still refers to the target's
  // vector and so shows the new result.
  LYNArrayAssignStructure(LYNGetArrayNI(target), source, stack);
  EXPECT_EQ(stack.size(), 1u);
  EXPECT_TRUE(items[0].IsObject());
  // The dictionary found on the stack becomes an object value with a null object instead of a
  // copy, and the caller's entry stays on the stack.
  EXPECT_EQ(items[0].RawObject(), nullptr);
  stack.clear();

  try {
    // The dictionary given as the source raises this error, and the stack is still empty
    // afterwards.
    LYNArrayAssignStructure(LYNGetArrayNI(target), dictionary, stack);
    ADD_FAILURE() << "no error";
  } catch (eLYN &e) {
    EXPECT_EQ(e.GetMessage(), u"Specify a Dictionary object or an Array object");
  }
  EXPECT_TRUE(stack.empty());
  target->Release();
  source->Release();
  inner->Release();
}

// An object with a "split" member that fills the array it is given.
class FakeSplitter final : public tLYNDispatch {
 public:
  // Only "split" is answered; the arguments arrive as the text, the second split argument, the
  // purge value and the target array, and the fake fills the target itself.
  tLYNError FuncCall(uint32_t, const tLYNChar *name, uint32_t *, tLYNVariant *, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *) override {
    if (!name || tLYNString(name) != u"split") return ErrorMemberNotFound;
    // With Fail set the call answers ErrorInvalidType without touching the target.
    if (Fail) return ErrorInvalidType;
    Args = numparams;
    Purge = param[2]->AsInteger();
    Reserved = param[1]->IsVoid();
    tLYNArrayNI *ni = LYNGetArrayNI(param[3]->AsObject());
    // 15 units is the whole of "from splitter: ".
    ni->AddString(u"from splitter: ", 15);
    ni->Add(*param[0]);
    return ResultOk;
  }
  bool Fail = false;
  int32_t Args = 0;
  int64_t Purge = -1;
  bool Reserved = false;
};

TEST_F(ArrayObject, SplitThroughAnObject) {
  iLYNDispatch2 *a = NewArray();
  // splitter lives on the stack, and sv wraps it with a null context.
  FakeSplitter splitter;
  splitter.AddRef();  // lives on the stack: never reaches zero
  tLYNVariant sv(&splitter, nullptr), text(u"a;b"), reserved, purge(int64_t{1}), result;
  // Arguments after the splitter object are passed through, and split answers the array itself.
  ASSERT_EQ(Call(a, u"split", {sv, text, reserved, purge}, &result), ResultOk);
  EXPECT_EQ(result.RawObject(), a);
  EXPECT_EQ(splitter.Args, 4);
  EXPECT_EQ(splitter.Purge, 1);
  EXPECT_TRUE(splitter.Reserved);
  EXPECT_EQ(Text(a), "from splitter: ,a;b");
  // With only the splitter and the text, the purge argument arrives as 0.
  ASSERT_EQ(Call(a, u"split", {sv, text}), ResultOk);
  EXPECT_EQ(splitter.Purge, 0);
  // A failing call: the string form of the object is the delimiter set.
  splitter.Fail = true;
  ASSERT_EQ(Call(a, u"split", {sv, tLYNVariant(u"q;y")}), ResultOk);
  // After the failed call the array holds one item.
  EXPECT_EQ(LYNGetArrayNI(a)->Count(), 1u);
  a->Release();
}

}  // namespace
