// Values: conversions, text forms, comparisons and arithmetic, driven from tables.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <string>

#include "engine/custom_object.h"
#include "engine/errors.h"
#include "engine/variant.h"

namespace {

// S parses UTF-8 through tLYNString::FromUtf8, and I, R and Oct wrap an integer, a real and a list
// of bytes, so each table row stays one short expression.
tLYNVariant S(const char *utf8) { return tLYNVariant(tLYNString::FromUtf8(utf8)); }
tLYNVariant I(int64_t v) { return tLYNVariant(v); }
tLYNVariant R(double v) { return tLYNVariant(v); }
tLYNVariant Oct(std::initializer_list<uint8_t> b) { return tLYNVariant(b.begin(), b.size()); }
// NaN never equals itself, so the tables check NaN results either with std::isnan or through its
// text "NaN".
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The kind and the readable text pin a value down exactly.
std::string Describe(const tLYNVariant &v) { return LYNVariantToReadableString(v).ToUtf8(); }

// Runs f and returns the message of any eLYNVariantError it throws, or "(no error)" when f returns
// normally; exceptions of other types leave ErrorText and reach the test.
std::string ErrorText(const std::function<void()> &f) {
  try {
    f();
  } catch (eLYNVariantError &e) {
    return e.GetMessage().ToUtf8();
  }
  return "(no error)";
}

// Each test gets two fresh objects, obj and other. The destructor calls Release once on each,
// after the test body's values have gone out of scope.
struct ObjectFixture : ::testing::Test {
  iLYNDispatch2 *obj = LYNCreateCustomObject();
  iLYNDispatch2 *other = LYNCreateCustomObject();
  ~ObjectFixture() override {
    obj->Release();
    other->Release();
  }
};

// In these cases whole numbers below 1e15 print in full and 1e15 switches to exponent form. Small
// numbers switch below 0.0001, so 0.00001 becomes "1e-005". Exponents have at least three digits,
// zeros keep their sign, and about fifteen significant digits are kept, so 1/3 ends after fifteen
// threes.
TEST(VariantText, RealText) {
  struct Case {
    double v;
    const char *text;
  } cases[] = {
      {0.0, "+0.0"},          {-0.0, "-0.0"},     {1.0 / 3.0, "0.333333333333333"},
      {1e20, "1e+020"},       {1e14, "100000000000000"}, {1e15, "1e+015"},
      {0.0001, "0.0001"},     {0.00001, "1e-005"}, {1e100, "1e+100"},
      {kInf, "+Infinity"},    {-kInf, "-Infinity"}, {kNaN, "NaN"},
      {-2.5, "-2.5"},         {123456789012345678.0, "1.23456789012346e+017"},
  };
  for (const Case &c : cases) EXPECT_EQ(LYNRealToString(c.v).ToUtf8(), c.text) << c.text;
}

TEST(VariantText, IntegerAndOtherForms) {
  EXPECT_EQ(LYNIntegerToString(INT64_MIN).ToUtf8(), "-9223372036854775808");
  EXPECT_EQ(LYNIntegerToString(-42).ToUtf8(), "-42");
  // 1.5 is 1 + 8/16, so the first of thirteen hexadecimal fraction digits is 8; the binary
  // exponent is written in decimal after p.
  EXPECT_EQ(LYNRealToHexString(1.5).ToUtf8(), "0x1.8000000000000p0");
  EXPECT_EQ(LYNRealToHexString(-0.75).ToUtf8(), "-0x1.8000000000000p-1");
  // Subnormal values have no leading one.
  EXPECT_EQ(LYNRealToHexString(0x1p-1074).ToUtf8(), "0x0.0000000000001p-1022");
  // -0x1.8p-1023 is below the smallest normal value, so it is written against exponent -1022:
  // halving 1.8 in hexadecimal gives 0.C.
  EXPECT_EQ(LYNRealToHexString(-0x1.8p-1023).ToUtf8(), "-0x0.C000000000000p-1022");
  EXPECT_EQ(LYNRealToHexString(0x1p-1022).ToUtf8(), "0x1.0000000000000p-1022");
  // The expression form carries the exact hexadecimal real with the readable value in a comment,
  // octets between <% and %>, and strings quoted with escapes.
  EXPECT_EQ(LYNVariantToExpressionString(R(1.5)).ToUtf8(), "0x1.8000000000000p0 /* 1.5 */");
  EXPECT_EQ(LYNVariantToExpressionString(Oct({1, 255})).ToUtf8(), "<% 01 FF %>");
  EXPECT_EQ(LYNVariantToExpressionString(tLYNVariant()).ToUtf8(), "void");
  EXPECT_EQ(LYNVariantToExpressionString(S("a\"b")).ToUtf8(), "\"a\\\"b\"");
  // Describe prefixes the kind in parentheses. The '1' after \x01 becomes \x31 so that it cannot
  // be read as part of that escape.
  EXPECT_EQ(Describe(S("tab\there\x01" "1")), "(string)\"tab\\there\\x01\\x31\"");
  EXPECT_EQ(Describe(Oct({0xAB})), "(octet)<% AB %>");
  EXPECT_EQ(Describe(tLYNVariant()), "(void)");
  // A 600-unit string is cut to 512 units in all, the last three being "...": units 509 to 511 of
  // the UTF-8 text, which is ASCII here.
  std::string many(600, 'x');
  tLYNString r = LYNVariantToReadableString(S(many.c_str()));
  EXPECT_EQ(r.Length(), 512u);
  EXPECT_EQ(r.ToUtf8().substr(509), "...");
  // With a limit of 4 only "(" of "(int)123456" survives before the three dots.
  EXPECT_EQ(LYNVariantToReadableString(I(123456), 4).ToUtf8(), "(...");
}

TEST_F(ObjectFixture, ObjectText) {
  // "(object 0xOBJECT:0xCONTEXT)": both identities in lower-case hexadecimal of at least eight digits, which
  // read back as the object and its context (0 without context).
  struct Case {
    tLYNVariant v;
    uintptr_t object, context;
  };
  const Case cases[] = {
      {tLYNVariant(obj, other), reinterpret_cast<uintptr_t>(obj), reinterpret_cast<uintptr_t>(other)},
      {tLYNVariant(obj, nullptr), reinterpret_cast<uintptr_t>(obj), 0},
  };
  // Only lower-case hexadecimal of at least eight digits matches. The two groups are read back in
  // base 16 and compared with the pointers, so a context of nullptr must print as zero.
  const std::regex form(R"(\(object 0x([0-9a-f]{8,}):0x([0-9a-f]{8,})\))");
  for (const Case &c : cases) {
    const std::string text = c.v.AsString().ToUtf8();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, form)) << text;
    EXPECT_EQ(std::stoull(m[1].str(), nullptr, 16), c.object) << text;
    EXPECT_EQ(std::stoull(m[2].str(), nullptr, 16), c.context) << text;
    // The readable form of an object is "(object)" followed by exactly the text AsString gives.
    EXPECT_EQ(Describe(c.v), "(object)" + text);
  }
}

// Reals truncate toward zero (2.9 to 2, -2.9 to -2), and NaN and 1e30, which do not fit, give
// INT64_MIN. Strings use their leading number: "12abc" gives 12, "0x10" gives 16 and "abc" gives
// 0. In these rows a string's truth follows its integer, so "0.5" is false.
TEST(VariantConvert, ToIntegerRealAndBool) {
  struct Case {
    tLYNVariant v;
    int64_t asInt;
    double asReal;
    bool asBool;
  } cases[] = {
      {tLYNVariant(), 0, 0.0, false},
      {I(-7), -7, -7.0, true},
      {R(2.9), 2, 2.9, true},
      {R(-2.9), -2, -2.9, true},
      {R(kNaN), INT64_MIN, kNaN, true},
      {R(1e30), INT64_MIN, 1e30, true},
      {R(0.0), 0, 0.0, false},
      {S("abc"), 0, 0.0, false},
      {S("1"), 1, 1.0, true},
      {S("0x10"), 16, 16.0, true},
      {S("0.5"), 0, 0.5, false},
      {S("12abc"), 12, 12.0, true},
      {S("-3.5"), -3, -3.5, true},
      {S("true"), 1, 1.0, true},
      {S(""), 0, 0.0, false},
      {Oct({1}), 0, 0.0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Describe(c.v));
    EXPECT_EQ(static_cast<bool>(c.v), c.asBool);
    // Octets are true but have no integer or real form (those conversions throw), so the number
    // checks are skipped for them.
    if (c.v.IsOctet()) continue;
    EXPECT_EQ(c.v.AsInteger(), c.asInt);
    if (std::isnan(c.asReal))
      EXPECT_TRUE(std::isnan(c.v.AsReal()));
    else
      EXPECT_EQ(c.v.AsReal(), c.asReal);
  }
}

// Each message holds the value's readable form and the target kind. AsNumber names "int/real", and
// object conversions name "Object".
TEST(VariantConvert, ConversionErrorsNameTheValueAndTarget) {
  tLYNVariant octet = Oct({1, 2});
  EXPECT_EQ(ErrorText([&] { (void)octet.AsInteger(); }), "Cannot convert the variable type ((octet)<% 01 02 %> to int)");
  EXPECT_EQ(ErrorText([&] { (void)octet.AsReal(); }), "Cannot convert the variable type ((octet)<% 01 02 %> to real)");
  EXPECT_EQ(ErrorText([&] { (void)octet.AsString(); }), "Cannot convert the variable type ((octet)<% 01 02 %> to string)");
  EXPECT_EQ(ErrorText([&] { (void)octet.AsNumber(); }), "Cannot convert the variable type ((octet)<% 01 02 %> to int/real)");
  EXPECT_EQ(ErrorText([&] { (void)I(5).AsOctet(); }), "Cannot convert the variable type ((int)5 to octet)");
  EXPECT_EQ(ErrorText([&] { (void)I(5).AsObjectClosure(); }), "Cannot convert the variable type ((int)5 to Object)");
  tLYNVariant s = S("x");
  EXPECT_EQ(ErrorText([&] { s.ChangeClosureObjThis(nullptr); }), "Cannot convert the variable type ((string)\"x\" to Object)");
  // A failed conversion leaves the value as it was.
  tLYNVariant v = Oct({9});
  // The octet cannot become a number, and the assertion below shows v is left holding its single
  // byte.
  EXPECT_THROW(v += I(1), eLYNVariantError);
  EXPECT_EQ(Describe(v), "(octet)<% 09 %>");
}

// AsNumber picks the kind from the text, a real for "1.5" and an int for "7", and a bool is stored
// as the int 1.
TEST(VariantConvert, AsStringAndNumberKinds) {
  EXPECT_TRUE(tLYNVariant().AsString().IsEmpty());
  EXPECT_EQ(I(42).AsString().ToUtf8(), "42");
  EXPECT_EQ(R(0.5).AsString().ToUtf8(), "0.5");
  EXPECT_EQ(Describe(tLYNVariant().AsNumber()), "(int)0");
  EXPECT_EQ(Describe(S("1.5").AsNumber()), "(real)1.5");
  EXPECT_EQ(Describe(S("7").AsNumber()), "(int)7");
  EXPECT_EQ(Describe(tLYNVariant(true)), "(int)1");
  EXPECT_STREQ(reinterpret_cast<const char *>(u"Integer"), reinterpret_cast<const char *>(I(1).TypeName()));
  EXPECT_EQ(tLYNString(LYNVariantTypeToTypeString(vtOctet)).ToUtf8(), "octet");
  EXPECT_EQ(tLYNString(tLYNVariant().TypeName()).ToUtf8(), "void");
}

// Three levels of equality. NormalCompare converts, so "" and 0 equal void but "0" does not, and 1
// equals "1". DiscernCompare also needs the same kind, so o1 and o2, alike but for context,
// differ. DiscernCompareStrictReal compares reals by their bits: NaN matches NaN, and 0.0 differs
// from -0.0.
TEST_F(ObjectFixture, CompareTable) {
  tLYNVariant o1(obj, nullptr), o2(obj, other), nullObj(static_cast<iLYNDispatch2 *>(nullptr));
  struct Case {
    tLYNVariant a, b;
    bool normal, discern, strict;
  } cases[] = {
      {S(""), tLYNVariant(), true, false, false},
      {S("0"), tLYNVariant(), false, false, false},
      {I(0), tLYNVariant(), true, false, false},
      {R(0.0), tLYNVariant(), true, false, false},
      {tLYNVariant(), tLYNVariant(), true, true, true},
      {nullObj, tLYNVariant(), false, false, false},
      {Oct({1}), tLYNVariant(), false, false, false},
      {I(1), S("1"), true, false, false},
      {I(1), R(1.0), true, false, false},
      {S("abc"), S("abc"), true, true, true},
      {S("abc"), S("abd"), false, false, false},
      {Oct({1, 2}), Oct({1, 2}), true, true, true},
      {R(kNaN), R(kNaN), false, false, true},  // the same bit pattern
      {R(kInf), R(kInf), true, true, true},
      {R(kInf), R(-kInf), false, false, false},
      {R(0.0), R(-0.0), true, true, false},
      {o1, o2, true, false, false},
      {o2, o2, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Describe(c.a) + " vs " + Describe(c.b));
    EXPECT_EQ(c.a.NormalCompare(c.b), c.normal);
    // Swapping the sides must give the same normal answer, so each row checks the relation in both
    // orders.
    EXPECT_EQ(c.b.NormalCompare(c.a), c.normal);
    EXPECT_EQ(c.a.DiscernCompare(c.b), c.discern);
    EXPECT_EQ(c.a.DiscernCompareStrictReal(c.b), c.strict);
  }
  // Step 3 converts both sides with AsReal: an object against a number fails.
  EXPECT_EQ(ErrorText([&] { (void)nullObj.NormalCompare(I(1)); }).substr(0, 31), "Cannot convert the variable typ");
  // Only the start and the target of the message are checked; the middle is the null object's
  // readable form.
  EXPECT_NE(ErrorText([&] { (void)nullObj.NormalCompare(I(1)); }).find("to real)"), std::string::npos);
}

// Strings order by code units, so "b" comes after "ab". A string against an int orders by number,
// so "2" is below 10. NaN is neither less nor greater than 1.
TEST(VariantCompare, Ordering) {
  struct Case {
    tLYNVariant a, b;
    bool less, greater;
  } cases[] = {
      {S("a"), S("b"), true, false},     {S(""), S("a"), true, false},  {S("b"), S("ab"), false, true},
      {I(2), I(10), true, false},        {S("2"), I(10), true, false}, {R(kNaN), I(1), false, false},
      {I(INT64_MIN), I(INT64_MAX), true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Describe(c.a) + " vs " + Describe(c.b));
    EXPECT_EQ(c.a.LittlerThan(c.b), c.less);
    EXPECT_EQ(c.a.GreaterThan(c.b), c.greater);
  }
}

TEST(VariantArithmetic, BinaryOperatorTable) {
  using Op = std::function<void(tLYNVariant &, const tLYNVariant &)>;
  Op add = [](tLYNVariant &a, const tLYNVariant &b) { a += b; };
  Op sub = [](tLYNVariant &a, const tLYNVariant &b) { a -= b; };
  Op mul = [](tLYNVariant &a, const tLYNVariant &b) { a *= b; };
  Op div = [](tLYNVariant &a, const tLYNVariant &b) { a /= b; };
  Op idiv = [](tLYNVariant &a, const tLYNVariant &b) { a.idivequal(b); };
  Op mod = [](tLYNVariant &a, const tLYNVariant &b) { a %= b; };
  Op shl = [](tLYNVariant &a, const tLYNVariant &b) { a <<= b; };
  Op shr = [](tLYNVariant &a, const tLYNVariant &b) { a >>= b; };
  Op ushr = [](tLYNVariant &a, const tLYNVariant &b) { a.rbitshiftequal(b); };
  Op band = [](tLYNVariant &a, const tLYNVariant &b) { a &= b; };
  Op bor = [](tLYNVariant &a, const tLYNVariant &b) { a |= b; };
  Op bxor = [](tLYNVariant &a, const tLYNVariant &b) { a ^= b; };
  Op land = [](tLYNVariant &a, const tLYNVariant &b) { a.logicalandequal(b); };
  Op lor = [](tLYNVariant &a, const tLYNVariant &b) { a.logicalorequal(b); };
  struct Case {
    const char *name;
    Op op;
    tLYNVariant a, b;
    const char *result;
  } cases[] = {
      {"int + string", add, I(1), S("2"), "(string)\"12\""},
      {"string + string", add, S("ab"), S("cd"), "(string)\"abcd\""},
      {"string + real", add, S("x"), R(0.5), "(string)\"x0.5\""},
      {"void + int", add, tLYNVariant(), I(5), "(int)5"},
      {"int + void", add, I(5), tLYNVariant(), "(int)5"},
      {"void + void", add, tLYNVariant(), tLYNVariant(), "(real)+0.0"},
      {"int + real", add, I(1), R(0.5), "(real)1.5"},
      {"int wraps", add, I(INT64_MAX), I(1), "(int)-9223372036854775808"},
      {"octet + octet", add, Oct({1}), Oct({2, 3}), "(octet)<% 01 02 03 %>"},
      {"octet + empty", add, Oct({1}), tLYNVariant(static_cast<tLYNVariantOctet *>(nullptr)), "(octet)<% 01 %>"},
      {"string - int", sub, S("2"), I(1), "(int)1"},
      {"string * int", mul, S("1.5"), I(2), "(real)3"},
      {"int * int wraps", mul, I(INT64_MIN), I(-1), "(int)-9223372036854775808"},
      {"void - void", sub, tLYNVariant(), tLYNVariant(), "(int)0"},
      {"7 / 2", div, I(7), I(2), "(real)3.5"},
      {"1 / 0", div, I(1), I(0), "(real)+Infinity"},
      {"0 / 0", div, I(0), I(0), "(real)NaN"},
      {"7 \\ 2", idiv, I(7), I(2), "(int)3"},
      {"-7 \\ 2", idiv, I(-7), I(2), "(int)-3"},
      {"min \\ -1", idiv, I(INT64_MIN), I(-1), "(int)-9223372036854775808"},
      {"-7 % 2", mod, I(-7), I(2), "(int)-1"},
      {"min % -1", mod, I(INT64_MIN), I(-1), "(int)0"},
      {"7.9 % 2", mod, R(7.9), I(2), "(int)1"},
      {"1 << 3", shl, I(1), I(3), "(int)8"},
      {"1 << 64", shl, I(1), I(64), "(int)0"},
      {"1 << 257 (low 8 bits)", shl, I(1), I(257), "(int)2"},
      {"-8 >> 1", shr, I(-8), I(1), "(int)-4"},
      {"-8 >> 70", shr, I(-8), I(70), "(int)-1"},
      {"-8 >>> 60", ushr, I(-8), I(60), "(int)15"},
      {"and", band, I(12), S("10"), "(int)8"},
      {"or", bor, I(12), I(3), "(int)15"},
      {"xor", bxor, I(12), I(10), "(int)6"},
      {"&& true", land, S("1"), I(2), "(int)1"},
      {"&& false", land, S("abc"), I(2), "(int)0"},
      {"|| ", lor, tLYNVariant(), R(kNaN), "(int)1"},
  };
  for (const Case &c : cases) {
    // Each case works on a copy, so the row's own value is never changed.
    tLYNVariant v = c.a;
    c.op(v, c.b);
    EXPECT_EQ(Describe(v), c.result) << c.name;
  }
}

TEST(VariantArithmetic, DivisionByZeroRaises) {
  tLYNVariant a = I(5);
  EXPECT_EQ(ErrorText([&] { a.idivequal(I(0)); }), "Division by zero");
  EXPECT_EQ(ErrorText([&] { a %= S("0"); }), "Division by zero");
  EXPECT_EQ(Describe(a), "(int)5");
}

// Negating INT64_MIN and incrementing INT64_MAX wrap. Negating +0.0 gives -0.0. A string operand
// becomes an int or a real by its text, so ++"1.5" gives the real 2.5.
TEST(VariantArithmetic, UnaryOperatorTable) {
  using Op = std::function<void(tLYNVariant &)>;
  Op neg = [](tLYNVariant &v) { v.changesign(); };
  Op plus = [](tLYNVariant &v) { v.tonumber(); };
  Op bnot = [](tLYNVariant &v) { v.bitnot(); };
  Op lnot = [](tLYNVariant &v) { v.logicalnot(); };
  Op inc = [](tLYNVariant &v) { v.increment(); };
  Op dec = [](tLYNVariant &v) { v.decrement(); };
  struct Case {
    const char *name;
    Op op;
    tLYNVariant v;
    const char *result;
  } cases[] = {
      {"-min", neg, I(INT64_MIN), "(int)-9223372036854775808"},
      {"-0.0", neg, R(0.0), "(real)-0.0"},
      {"-\"5\"", neg, S("5"), "(int)-5"},
      {"-void", neg, tLYNVariant(), "(int)0"},
      {"+void", plus, tLYNVariant(), "(int)0"},
      {"+\"0x1F\"", plus, S("0x1F"), "(int)31"},
      {"~0", bnot, I(0), "(int)-1"},
      {"!\"abc\"", lnot, S("abc"), "(int)1"},
      {"!1.5", lnot, R(1.5), "(int)0"},
      {"++void", inc, tLYNVariant(), "(int)1"},
      {"--void", dec, tLYNVariant(), "(int)-1"},
      {"++\"1.5\"", inc, S("1.5"), "(real)2.5"},
      {"++max", inc, I(INT64_MAX), "(int)-9223372036854775808"},
      {"--0.5", dec, R(0.5), "(real)-0.5"},
  };
  for (const Case &c : cases) {
    tLYNVariant v = c.v;
    c.op(v);
    EXPECT_EQ(Describe(v), c.result) << c.name;
  }
  tLYNVariant octet = Oct({1});
  EXPECT_EQ(ErrorText([&] { octet.increment(); }), "Cannot convert the variable type ((octet)<% 01 %> to int/real)");
}

TEST(VariantArithmetic, OperationCodes) {
  tLYNVariant v = I(10);
  tLYNVariant three = I(3);
  LYNDoVariantOperation(OpSubtract, v, &three);
  EXPECT_EQ(Describe(v), "(int)7");
  LYNDoVariantOperation(OpIncrement, v, nullptr);
  EXPECT_EQ(Describe(v), "(int)8");
  LYNDoVariantOperation(OpIntDivide, v, &three);
  EXPECT_EQ(Describe(v), "(int)2");
  EXPECT_THROW(LYNDoVariantOperation(OpAdd, v, nullptr), eLYNError);
  EXPECT_THROW(LYNDoVariantOperation(17, v, &three), eLYNError);
}

// Appending to a shared body gives the target a body of its own and leaves b unchanged.
// Self-append doubles "ab": 2 units, then 4, then five more doublings give 4 × 32 = 128.
TEST(VariantStrings, AppendCopiesOnWriteAndSelfAppend) {
  tLYNVariant a = S("shared");
  tLYNVariant b = a;  // the body now has two holders
  a += S("!");
  EXPECT_EQ(Describe(a), "(string)\"shared!\"");
  EXPECT_EQ(Describe(b), "(string)\"shared\"");
  tLYNVariant c = S("ab");
  c += c;
  EXPECT_EQ(Describe(c), "(string)\"abab\"");
  for (int i = 0; i < 5; ++i) c += c;  // grows past the inline buffer
  EXPECT_EQ(c.AsString().Length(), 128u);
}

// Each value holding obj adds one reference, so v and w give +2. Assigning an int to v drops one,
// and w = w leaves the count as it was. Once both values leave scope the count returns to its
// starting value; only obj's count is checked here.
TEST_F(ObjectFixture, CopyingObjectValuesCountsReferences) {
  uint32_t before = static_cast<tLYNDispatch *>(obj)->RefCount();
  {
    tLYNVariant v(obj, other);
    tLYNVariant w = v;
    EXPECT_EQ(static_cast<tLYNDispatch *>(obj)->RefCount(), before + 2);
    w = w;  // self-assignment keeps the references
    v = I(1);
    EXPECT_EQ(static_cast<tLYNDispatch *>(obj)->RefCount(), before + 1);
    w.ChangeClosureObjThis(nullptr);
    EXPECT_EQ(w.RawClosure().ObjThis, nullptr);
  }
  EXPECT_EQ(static_cast<tLYNDispatch *>(obj)->RefCount(), before);
}

}  // namespace
