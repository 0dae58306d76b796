// The Dictionary object through the object interface: the three operations that answer differently for a
// missing member, the sized table of the constructor and of assign, hidden members left out by every copy
// and save, and the enumeration callbacks' argument check.
#include <string>

#include "builtins/member_callback.h"
#include "struct_support.h"

namespace {

using DictionaryObject = StructForms;

// A property object whose getter answers a fixed code.
class FailingProperty final : public tLYNDispatch {
 public:
  // With a name, the getter answers ErrorMemberNotFound. Without one (a read of the object's own
  // value) it answers Code_, which the dictionary passes on when reading "prop".
  explicit FailingProperty(tLYNError code) : Code_(code) {}
  tLYNError PropertyGet(uint32_t, const tLYNChar *name, uint32_t *, tLYNVariant *, iLYNDispatch2 *) override {
    return name ? ErrorMemberNotFound : Code_;
  }

 private:
  tLYNError Code_;
};

TEST_F(DictionaryObject, MissingMembers) {
  tLYNVariant value = LYNCreateDictionaryValue();
  iLYNDispatch2 *d = value.RawObject();
  tLYNVariant r(int64_t{5});
  // Without MemberMustExist, reading a missing member succeeds and overwrites the 5 with void.
  EXPECT_EQ(d->PropertyGet(0, u"none", nullptr, &r, d), ResultOk);
  EXPECT_TRUE(r.IsVoid());
  EXPECT_EQ(d->PropertyGet(MemberMustExist, u"none", nullptr, &r, d), ErrorMemberNotFound);
  // A null result pointer is refused even for a read that would otherwise succeed.
  EXPECT_EQ(d->PropertyGet(0, u"none", nullptr, nullptr, d), ErrorInvalidParameter);
  iLYNDispatch2 *made = nullptr;
  EXPECT_EQ(d->CreateInstance(0, u"none", nullptr, &made, 0, nullptr, d), ErrorInvalidType);
  EXPECT_EQ(d->CreateInstance(MemberMustExist, u"none", nullptr, &made, 0, nullptr, d), ErrorMemberNotFound);

  // An operation creates the member first (void), unless it must exist or the operation is refused.
  const tLYNVariant two(int64_t{2});
  // "sum" is created void and void + 2 gives 2. The refused operations below create nothing, so
  // only "count" and "sum" are listed.
  EXPECT_EQ(d->ApplyOperation(OpAdd, u"sum", nullptr, &r, &two, d), ResultOk);
  EXPECT_EQ(DescribeTree(r), "2");
  EXPECT_EQ(d->ApplyOperation(OpIncrement, u"count", nullptr, nullptr, nullptr, d), ResultOk);
  EXPECT_EQ(d->ApplyOperation(OpIncrement | MemberMustExist, u"absent", nullptr, &r, nullptr, d), ErrorMemberNotFound);
  EXPECT_EQ(d->ApplyOperation(0, u"zero", nullptr, &r, &two, d), ErrorInvalidParameter);
  EXPECT_EQ(d->ApplyOperation(OpAdd, u"noparam", nullptr, &r, nullptr, d), ErrorInvalidParameter);
  EXPECT_EQ(DescribeTree(value, true), "{count:1,sum:2}");

  // A member that exists keeps the answers of what it holds.
  iLYNDispatch2 *property = new FailingProperty(ErrorMemberNotFound);
  const tLYNVariant holder(property, nullptr);
  property->Release();
  // IgnoreProperty stores the property object itself rather than calling its setter.
  ASSERT_EQ(d->PropertySet(MemberEnsure | IgnoreProperty, u"prop", nullptr, &holder, d), ResultOk);
  EXPECT_EQ(d->PropertyGet(0, u"prop", nullptr, &r, d), ErrorMemberNotFound);
  EXPECT_EQ(d->ApplyOperation(OpIncrement, u"prop", nullptr, &r, nullptr, d), ErrorMemberNotFound);
  LYNClearDictionary(d);
}

// The cast assumes a tLYNCustomObject; anything else gives a null pointer here.
int64_t TableSize(const tLYNVariant &v) { return dynamic_cast<tLYNCustomObject *>(v.RawObject())->TableSize(); }

TEST_F(DictionaryObject, SizedTables) {
  // new Dictionary(n): floor(log2 n) + 2 hash bits for an integer above 7, else the default 3 bits.
  const struct {
    const char *expression;
    int64_t buckets;
  } cases[] = {
      {"new Dictionary()", 8},     {"%[]", 8},           {"new Dictionary(7)", 8},      {"new Dictionary(8)", 32},
      {"new Dictionary(15)", 32},  {"new Dictionary(16)", 64}, {"new Dictionary(100)", 256}, {"new Dictionary(-5)", 8},
      {"new Dictionary(\"100\")", 8}, {"new Dictionary(100.5)", 8},
  };
  // The rule is floor(log2 n) + 2 bits. For example, 100 gives 6 + 2 = 8 bits = 256 buckets, and 8
  // gives 3 + 2 = 5 bits = 32. A text, a fraction or a negative gets the default.
  for (const auto &c : cases) EXPECT_EQ(TableSize(Eval(c.expression)), c.buckets) << c.expression;
  EXPECT_EQ(TableSize(LYNCreateDictionaryValue(1000)), 2048);

  // assign grows the table for the entries there are and those that come.
  EXPECT_EQ(TableSize(Eval("(function() { var d = %[\"x\" => 1]; var a = []; for (var i = 0; i < 80; i++) a.add(i);"
                           " (Dictionary.assign incontextof d)(a, false); return d; })()")),
            128);
  EXPECT_EQ(TableSize(Eval("(function() { var d = %[]; (Dictionary.assignStruct incontextof d)(new Dictionary(100));"
                           " return d; })()")),
            8);  // for the visible members: none
}

TEST_F(DictionaryObject, HiddenMembersAreLeftOut) {
  tLYNVariant source = Eval("%[\"shown\" => 1]");
  const tLYNVariant secret(u"secret");
  ASSERT_EQ(source.RawObject()->PropertySet(MemberEnsure | HiddenMember, u"hidden", nullptr, &secret,
                                            source.RawObject()),
            ResultOk);
  tLYNVariant copy = LYNCreateDictionaryValue();
  tLYNVariant *args[1] = {&source};
  tLYNVariant dictionaryClass = Eval("Dictionary");
  // Each method is fetched from the class and called with `copy` as its `this`.
  for (const tLYNChar *method : {u"assign", u"assignStruct"}) {
    tLYNVariant function;
    ASSERT_EQ(dictionaryClass.RawObject()->PropertyGet(0, method, nullptr, &function, nullptr), ResultOk);
    ASSERT_EQ(function.RawObject()->FuncCall(0, nullptr, nullptr, nullptr, 1, args, copy.RawObject()), ResultOk);
    EXPECT_EQ(DescribeTree(copy), "{shown:1}") << tLYNString(method);
  }
  EXPECT_EQ(Text(source), "(const) %[\n \"shown\" => 1\n]");
  EXPECT_EQ(Hex(Binary(source)), "81 A5 73 00 68 00 6F 00 77 00 6E 00 01");
}

TEST_F(DictionaryObject, CallbacksWantNameFlagsAndValue) {
  class Counting final : public tLYNMemberCallback {
   public:
    int Seen = 0;

   protected:
    void Member(const tLYNVariant &, uint32_t, const tLYNVariant &) override { ++Seen; }
  } callback;
  // The member arguments are name, flags and value. The flags carry HiddenMember only in the
  // `hidden` set.
  tLYNVariant name(u"a"), flags(int64_t{0}), value(int64_t{1}), hiddenFlags(int64_t{HiddenMember});
  tLYNVariant *two[2] = {&name, &flags};
  tLYNVariant *three[3] = {&name, &flags, &value};
  tLYNVariant *hidden[3] = {&name, &hiddenFlags, &value};
  tLYNVariant answer;
  // Two arguments are refused. A hidden member is accepted without reaching Member, so Seen stays
  // 0.
  EXPECT_EQ(callback.FuncCall(0, nullptr, nullptr, &answer, 2, two, nullptr), ErrorBadParameterCount);
  EXPECT_EQ(callback.FuncCall(0, nullptr, nullptr, &answer, 3, hidden, nullptr), ResultOk);
  EXPECT_EQ(callback.Seen, 0);
  EXPECT_EQ(callback.FuncCall(0, nullptr, nullptr, &answer, 3, three, nullptr), ResultOk);
  EXPECT_EQ(callback.Seen, 1);
  EXPECT_EQ(DescribeTree(answer), "1");  // go on
}

TEST_F(DictionaryObject, FinalisedDictionaryIsNoContainerAndNativeCodeMakesDictionaries) {
  tLYNVariant list = Eval("(function() { var d = %[\"a\" => 1]; var l = [d]; invalidate d; return l; })()");
  // The dictionary stays in the array after `invalidate`, but it no longer gives a callback for
  // saving structured data.
  const tLYNVariant &d = (*LYNGetArrayNI(list.RawObject()))[0];
  EXPECT_EQ(LYNGetSaveStructuredDataCallback(d.RawObject()), nullptr);
  EXPECT_EQ(Hex(Binary(list)), "91 C0");
  iLYNDispatch2 *cls = nullptr;
  // The class is returned through the out parameter, and the caller releases both it and the
  // object.
  iLYNDispatch2 *made = LYNCreateDictionaryObject(&cls);
  EXPECT_EQ(LYNGetDictionaryNI(made)->GetOwner(), made);
  EXPECT_EQ(cls->IsInstanceOf(0, nullptr, nullptr, u"Dictionary", cls), ResultTrue);
  EXPECT_EQ(made->IsInstanceOf(0, nullptr, nullptr, u"Dictionary", made), ResultTrue);
  made->Release();
  cls->Release();
}

}  // namespace
