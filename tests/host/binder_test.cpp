// SimpleBinder: function shapes with their argument-count and context checks, properties, constants,
// target paths, unlink mode, and native classes bound with ClassStore and InstanceWrapper.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../support/captured_console.h"
#include "engine/custom_object.h"
#include "engine/errors.h"
#include "engine/ref.h"
#include "host/module_registry.h"
#include "host/script_engine.h"
#include "host/simple_binder.h"

namespace {

// Text of what a callback received: its tag, the fixed arguments, then "|" with the remaining count and
// the remaining arguments ("null" when the array is null).
tLYNString Describe(const char *tag, std::initializer_list<tLYNVariant *> fixed, int32_t count = -1,
                    tLYNVariant **rest = nullptr) {
  // Describe builds the tag, then a space and the text of each fixed argument, then, only when
  // count is 0 or more, " |" with the count and the remaining arguments. For example,
  // Describe("m1v", {a}, 2, p) with a = 1 and p = {2, 3} gives "m1v 1 |2 2 3". The default count
  // of -1 leaves out the "|" part entirely.
  tLYNString s = tLYNString::FromUtf8(tag);
  for (tLYNVariant *a : fixed) s += tLYNString(u" ") + a->AsString();
  if (count >= 0) {
    s += tLYNString(u" |") + tLYNString::FromInteger(count);
    // A null rest array adds " null", and the loop below then adds nothing, so Probe.mv() yields
    // "mv |0 null".
    if (!rest) s += u" null";
    for (int32_t i = 0; rest && i < count; ++i) s += tLYNString(u" ") + rest[i]->AsString();
  }
  return s;
}

// The text is written only when there is a result slot, so a caller that passes a null result
// still gets ResultOk; the direct FuncCall check with a null result relies on this.
tLYNError Put(tLYNVariant *result, const tLYNString &text) {
  if (result) *result = tLYNVariant(text);
  return ResultOk;
}

// Plain callbacks.
tLYNError PlainVariadic(tLYNVariant *r, int32_t n, tLYNVariant **p) { return Put(r, Describe("pv", {}, n, p)); }
tLYNError PlainOne(tLYNVariant *r, tLYNVariant *a) { return Put(r, Describe("p1", {a})); }
tLYNError PlainTwo(tLYNVariant *r, tLYNVariant *a, tLYNVariant *b) { return Put(r, Describe("p2", {a, b})); }
tLYNError PlainOneVariadic(tLYNVariant *r, tLYNVariant *a, int32_t n, tLYNVariant **p) {
  return Put(r, Describe("p1v", {a}, n, p));
}
// This plain function takes the method form, so it can see the call's context; the Probe.pm(1)
// case expects "pm ctx |1 1".
tLYNError PlainMethodForm(tLYNVariant *r, int32_t n, tLYNVariant **p, iLYNDispatch2 *objthis) {
  return Put(r, Describe(objthis ? "pm ctx" : "pm", {}, n, p));
}
// Failing ignores its result slot and always answers ErrorInvalidParameter, which the cases expect
// to surface as "Invalid argument".
tLYNError Failing(tLYNVariant *) { return ErrorInvalidParameter; }

// The module whose member functions cover the shapes, typed conversions and properties.
class ProbeModule : public ScriptModule {
 public:
  // ensureObject runs first and the binds run only if it succeeded. unlink skips that step and
  // only runs the same chain in remove mode.
  bool link(iLYNDispatch2 *global) override { return ensureObject(u"Probe", global) && bindAll(global, true); }
  bool unlink(iLYNDispatch2 *global) override { return bindAll(global, false); }

 private:
  // One chain serves both link and unlink, so every name added on link is the same name removed on
  // unlink; succeeded() reports whether the whole pass worked. Note that "guarded", "count" and
  // "readOnly" share the count getter, and "writeOnly" has no getter.
  bool bindAll(iLYNDispatch2 *global, bool link) {
    return BindUtil(this, global, u"Probe", link)
        .Function(u"m0", &ProbeModule::m0)
        .Function(u"m1", &ProbeModule::m1)
        .Function(u"m2", &ProbeModule::m2)
        .Function(u"m3", &ProbeModule::m3)
        .Function(u"mv", &ProbeModule::mv)
        .Function(u"m1v", &ProbeModule::m1v)
        .Function(u"m2v", &ProbeModule::m2v)
        .Function(u"c0", &ProbeModule::c0)
        .Function(u"c1", &ProbeModule::c1)
        .Function(u"c2", &ProbeModule::c2)
        .Function(u"c1v", &ProbeModule::c1v)
        .Function(u"pv", &PlainVariadic)
        .Function(u"p1", &PlainOne)
        .Function(u"p2", &PlainTwo)
        .Function(u"p1v", &PlainOneVariadic)
        .Function(u"pm", &PlainMethodForm)
        .Function(u"failing", &Failing)
        .Function(u"length", &ProbeModule::length)
        .Function(u"repeat", &ProbeModule::repeat)
        .Function(u"half", &ProbeModule::half)
        .Function(u"positive", &ProbeModule::positive)
        .Function(u"touch", &ProbeModule::touch)
        .Function(u"join", &ProbeModule::join)
        .Function(u"checked", &ProbeModule::checked)
        .Function(u"require", &ProbeModule::require)
        .Property(u"guarded", &ProbeModule::count, &ProbeModule::setGuarded)
        .Property(u"count", &ProbeModule::count, &ProbeModule::setCount)
        .Property(u"raw", &ProbeModule::rawGet, &ProbeModule::rawSet)
        .Property(u"readOnly", &ProbeModule::count)
        .Property(u"writeOnly", nullptr, &ProbeModule::setCount)
        .Constant(u"K", tLYNVariant(int64_t{42}))
        .Integer(u"I", -5)
        .Value(u"V", tLYNVariant(u"value"))
        .succeeded();
  }

  // The context-taking functions below add "self" to their text only when the call's context is
  // this module object itself.
  bool mine(iLYNDispatch2 *objthis) const { return objthis == static_cast<const iLYNDispatch2 *>(this); }

  // m0 takes no arguments, and extra ones are ignored: Probe.m0(9) is expected to give "m0".
  tLYNError m0(tLYNVariant *r) { return Put(r, Describe("m0", {})); }
  tLYNError m1(tLYNVariant *r, tLYNVariant *a) { return Put(r, Describe("m1", {a})); }
  tLYNError m2(tLYNVariant *r, tLYNVariant *a, tLYNVariant *b) { return Put(r, Describe("m2", {a, b})); }
  tLYNError m3(tLYNVariant *r, tLYNVariant *a, tLYNVariant *b, tLYNVariant *c) {
    return Put(r, Describe("m3", {a, b, c}));
  }
  // The variadic shapes receive the count and array of the arguments left after their fixed ones.
  // For example, m2v(1, 2, 3) sees n = 1 and p = {3}.
  tLYNError mv(tLYNVariant *r, int32_t n, tLYNVariant **p) { return Put(r, Describe("mv", {}, n, p)); }
  tLYNError m1v(tLYNVariant *r, tLYNVariant *a, int32_t n, tLYNVariant **p) {
    return Put(r, Describe("m1v", {a}, n, p));
  }
  tLYNError m2v(tLYNVariant *r, tLYNVariant *a, tLYNVariant *b, int32_t n, tLYNVariant **p) {
    return Put(r, Describe("m2v", {a, b}, n, p));
  }
  // The context-taking shapes receive the call's context before the result slot. Called through
  // Probe, the context is the module, so the text reads "c0 self".
  tLYNError c0(iLYNDispatch2 *ctx, tLYNVariant *r) { return Put(r, Describe(mine(ctx) ? "c0 self" : "c0", {})); }
  tLYNError c1(iLYNDispatch2 *ctx, tLYNVariant *r, tLYNVariant *a) {
    return Put(r, Describe(mine(ctx) ? "c1 self" : "c1", {a}));
  }
  tLYNError c2(iLYNDispatch2 *ctx, tLYNVariant *r, tLYNVariant *a, tLYNVariant *b) {
    return Put(r, Describe(mine(ctx) ? "c2 self" : "c2", {a, b}));
  }
  tLYNError c1v(iLYNDispatch2 *ctx, tLYNVariant *r, tLYNVariant *a, int32_t n, tLYNVariant **p) {
    return Put(r, Describe(mine(ctx) ? "c1v self" : "c1v", {a}, n, p));
  }

  // The string parameter does not accept a number: Probe.length(5) is expected to fail with a
  // conversion error naming (int)5.
  int64_t length(const tLYNString &s) { return static_cast<int64_t>(s.Length()); }
  // An absent or void second argument leaves times empty, so the default of 2 applies; "3"
  // converts to 3. For example, repeat("ab") gives "abab", and repeat("ab", "3") gives "ababab".
  tLYNString repeat(tLYNString s, std::optional<int64_t> times) {
    tLYNString out;
    for (int64_t i = 0; i < times.value_or(2); ++i) out += s;
    return out;
  }
  // A double result reaches the script as a real: half(3) gives (real)1.5.
  double half(double x) const { return x / 2; }
  // A bool result reaches the script as an int, so positive(-2) gives (int)0.
  bool positive(int32_t x) { return x > 0; }
  // touch takes no parameters, yet touch(1) is still accepted. Two touches from 0 leave count at
  // 2.
  void touch() { ++Count_; }
  // The arguments are converted from the first onward, so join(1, 2) reports (int)1 rather than
  // (int)2.
  tLYNString join(tLYNString a, tLYNString b) { return a + b; }
  // Typed functions that answer a failure code instead of a result.
  tLYNResult<int64_t> checked(int64_t x) {
    // A negative input answers ErrorInvalidParameter and zero answers ErrorFail, which the cases
    // show as "Unknown failure : FFFFFFFF". Anything else is doubled, so checked(4) gives 8.
    if (x < 0) return tLYNFailure{ErrorInvalidParameter};
    if (x == 0) return tLYNFailure{ErrorFail};
    return x * 2;
  }
  tLYNResult<void> require(bool ok) {
    // A false argument answers ErrorAccessDenied, which the cases expect to read as the
    // read-only/write-only message. Count_ is only raised on success.
    if (!ok) return tLYNFailure{ErrorAccessDenied};
    ++Count_;
    return {};
  }
  tLYNResult<void> setGuarded(int64_t v) {
    // A negative value is refused with ErrorInvalidParameter and leaves Count_ unchanged; guarded
    // = 6 is then read back through count.
    if (v < 0) return tLYNFailure{ErrorInvalidParameter};
    Count_ = v;
    return {};
  }

  // This getter is shared by count, guarded and readOnly, so all three show the same Count_.
  int64_t count() const { return Count_; }
  void setCount(int64_t v) { Count_ = v; }
  // The raw pair works on variants directly, with no conversion: after raw = 5, reading gives "raw
  // 5".
  tLYNError rawGet(tLYNVariant *r) { return Put(r, tLYNString(u"raw ") + Raw_.AsString()); }
  tLYNError rawSet(const tLYNVariant *v) {
    Raw_ = *v;
    return ResultOk;
  }

  // Count_ is the state shared by count, guarded, writeOnly, touch and require. Raw_ belongs only
  // to raw.
  int64_t Count_ = 0;
  tLYNVariant Raw_;
};

// A native type bound as the class Gadget.
struct Gadget {
  // live counts Gadgets constructed minus those destroyed. The fixture destructor expects it back
  // at 0, and scripts read it through gadgetsAlive.
  static inline int live = 0;
  int64_t value;
  explicit Gadget(int64_t v) : value(v) { ++live; }
  ~Gadget() { --live; }

  // A negative first argument is refused with ErrorInvalidParameter, and no object is made. The
  // class is bound with 1 as its argument count, and new Gadget() is expected to fail on that
  // count.
  static tLYNError create(Gadget **out, int32_t, tLYNVariant **param) {
    if (param[0]->AsInteger() < 0) return ErrorInvalidParameter;
    *out = new Gadget(param[0]->AsInteger());
    return ResultOk;
  }
  int64_t get() const { return value; }
  void set(int64_t v) { value = v; }
  // Changes the object and gives the script object back.
  tLYNError add(iLYNDispatch2 *self, tLYNVariant *r, tLYNVariant *a) {
    value += a->AsInteger();
    if (r) *r = tLYNVariant(self, self);
    return ResultOk;
  }
};

// Exposes Gadget::live to scripts as the global function gadgetsAlive.
int64_t GadgetsAlive() { return Gadget::live; }

class GadgetModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override { return bindAll(global, true); }
  bool unlink(iLYNDispatch2 *global) override { return bindAll(global, false); }

 private:
  bool bindAll(iLYNDispatch2 *global, bool link) {
    // The empty path binds at the global object. In the cases, the Function and Property entries
    // after Class are used as Gadget's instance members: g.get(), g.add() and g.value.
    return BindUtil(this, global, u"", link)
        .Function(u"gadgetsAlive", &GadgetsAlive)
        .Class(u"Gadget", new ClassEntryCallback<Gadget>(&Gadget::create, 1))
        .Function(u"get", &Gadget::get)
        .Function(u"add", &Gadget::add)
        .Property(u"value", &Gadget::get, &Gadget::set)
        .succeeded();
  }
};

void RegisterBinderModules() {
  // The static local makes registration run once per process, although every fixture construction
  // calls this function.
  static const bool once = [] {
    LYNRegisterModule<ProbeModule>(u"TestProbe");
    LYNRegisterModule<GadgetModule>(u"TestGadget");
    return true;
  }();
  (void)once;
}

struct BinderFixture : ::testing::Test {
  CapturedConsole console;
  // The fixture owns this engine reference and gives it up in the destructor.
  ScriptEngine *engine = new ScriptEngine();
  BinderFixture() {
    RegisterBinderModules();
    engine->SetOutput(&console);
  }
  ~BinderFixture() override {
    // The engine is shut down and released before live is checked, so every Gadget a test made
    // must have been destroyed by then.
    engine->ShutDownEngine();
    engine->Release();
    EXPECT_EQ(Gadget::live, 0);
  }
  // Returns the readable result, or "error: " followed by the message of an eLYN thrown by
  // RunScriptText.
  std::string Run(const std::string &text) {
    tLYNVariant result;
    try {
      tLYNString name(u"test.lyn");
      engine->RunScriptText(tLYNString::FromUtf8(text), &result, nullptr, &name, 0);
    } catch (eLYN &e) {
      return "error: " + e.GetMessage().ToUtf8();
    }
    return LYNVariantToReadableString(result).ToUtf8();
  }
  iLYNDispatch2 *Global() {
    // Callers of Global() must not release the pointer it returns.
    iLYNDispatch2 *g = engine->GlobalObject();
    g->Release();  // the engine keeps it alive
    return g;
  }
};

struct Case {
  const char *text;
  const char *result;
};

// ---------------------------------------------------------------------------------------------------
// Functions

TEST_F(BinderFixture, FunctionShapesGetTheirArgumentsByPosition) {
  // Every case below calls Probe, so the test stops if the module cannot be linked.
  ASSERT_TRUE(engine->linkModule(tLYNString(u"TestProbe"), 0));
  const Case cases[] = {
      {"Probe.m0(9)", "(string)\"m0\""},
      {"Probe.m1(1, 2)", "(string)\"m1 1\""},
      {"Probe.m2(1, 2)", "(string)\"m2 1 2\""},
      {"Probe.m3(1, 2, 3)", "(string)\"m3 1 2 3\""},
      {"Probe.mv()", "(string)\"mv |0 null\""},
      {"Probe.mv(1, 2)", "(string)\"mv |2 1 2\""},
      {"Probe.m1v(1)", "(string)\"m1v 1 |0 null\""},
      {"Probe.m1v(1, 2, 3)", "(string)\"m1v 1 |2 2 3\""},
      {"Probe.m2v(1, 2)", "(string)\"m2v 1 2 |0 null\""},
      {"Probe.m2v(1, 2, 3)", "(string)\"m2v 1 2 |1 3\""},
      {"Probe.c0()", "(string)\"c0 self\""},
      {"Probe.c1(1)", "(string)\"c1 self 1\""},
      {"Probe.c2(1, 2)", "(string)\"c2 self 1 2\""},
      {"Probe.c1v(1, 2)", "(string)\"c1v self 1 |1 2\""},
      {"Probe.pv(1)", "(string)\"pv |1 1\""},
      {"Probe.p1(1)", "(string)\"p1 1\""},
      {"Probe.p2(1, 2)", "(string)\"p2 1 2\""},
      {"Probe.p1v(1)", "(string)\"p1v 1 |0 null\""},
      {"Probe.pm(1)", "(string)\"pm ctx |1 1\""},
      {"Probe.failing()", "error: Invalid argument"},
      // Too few arguments.
      {"Probe.m1()", "error: Invalid argument count"},
      {"Probe.m3(1, 2)", "error: Invalid argument count"},
      {"Probe.m2v(1)", "error: Invalid argument count"},
      {"Probe.c1v()", "error: Invalid argument count"},
      {"Probe.p2(1)", "error: Invalid argument count"},
      {"Probe.p1v()", "error: Invalid argument count"},
      // Typed shapes.
      {"Probe.length(\"abcd\")", "(int)4"},
      {"Probe.length(5)", "error: Cannot convert the variable type ((int)5 to string)"},
      {"Probe.length()", "error: Invalid argument count"},
      {"Probe.repeat(\"ab\")", "(string)\"abab\""},
      {"Probe.repeat(\"ab\", void)", "(string)\"abab\""},
      {"Probe.repeat(\"ab\", \"3\")", "(string)\"ababab\""},
      {"Probe.half(3)", "(real)1.5"},
      {"Probe.positive(-2)", "(int)0"},
      {"Probe.touch(); Probe.touch(1); return Probe.count;", "(int)2"},
      // Arguments convert from the first: the first one that does not is reported.
      {"Probe.join(\"a\", \"b\")", "(string)\"ab\""},
      {"Probe.join(1, 2)", "error: Cannot convert the variable type ((int)1 to string)"},
      {"Probe.join(\"a\", 2)", "error: Cannot convert the variable type ((int)2 to string)"},
      // Typed results: a value, or the failure code the function chose.
      {"Probe.checked(4)", "(int)8"},
      {"Probe.checked(-1)", "error: Invalid argument"},
      {"Probe.checked(0)", "error: Unknown failure : FFFFFFFF"},
      {"Probe.count = 0; Probe.require(true); return Probe.count;", "(int)1"},
      {"Probe.require(false)", "error: Invalid operation for Read-only or Write-only property"},
      {"Probe.guarded = 6; return Probe.count;", "(int)6"},
      {"Probe.guarded = -6;", "error: Invalid argument"},
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    // Cases without "return" are wrapped so that their value reaches Run. For example,
    // "Probe.m0(9)" becomes "return Probe.m0(9);", while the touch and count cases run as written.
    if (text.find("return") == std::string::npos) text = "return " + text + ";";
    EXPECT_EQ(Run(text), c.result) << c.text;
  }
}

TEST_F(BinderFixture, MemberFunctionsNeedTheirModuleAsContext) {
  ASSERT_TRUE(engine->linkModule(tLYNString(u"TestProbe"), 0));
  // o is an instance of a script class, used below as a context that is not the module.
  const char *setup = "class C {} var o = new C(); ";
  const Case cases[] = {
      {"return (Probe.m1 incontextof o)(1);", "error: Invalid object context"},
      {"return (Probe.length incontextof o)(\"x\");", "error: Invalid object context"},
      // The argument count is checked first.
      {"return (Probe.m1 incontextof o)();", "error: Invalid argument count"},
      // Plain functions run in any context.
      {"return (Probe.p1 incontextof o)(1);", "(string)\"p1 1\""},
  };
  for (const Case &c : cases) EXPECT_EQ(Run(std::string(setup) + c.text), c.result) << c.text;

  // Calls straight on the stores: no context, another object as context, and a null result.
  tLYNVariant probe, function, property, other;
  // IgnoreProperty makes m0 and count come back as their store objects, not as a call or a read.
  // The stores are then driven by hand with chosen contexts.
  ASSERT_EQ(Global()->PropertyGet(0, u"Probe", nullptr, &probe, nullptr), ResultOk);
  ASSERT_EQ(probe.AsObject()->PropertyGet(IgnoreProperty, u"m0", nullptr, &function, nullptr), ResultOk);
  ASSERT_EQ(probe.AsObject()->PropertyGet(IgnoreProperty, u"count", nullptr, &property, nullptr), ResultOk);
  ASSERT_EQ(Global()->PropertyGet(0, u"o", nullptr, &other, nullptr), ResultOk);
  // The closure's ObjThis is the module, which serves as the matching context for the direct
  // calls.
  iLYNDispatch2 *module = function.RawClosure().ObjThis;
  tLYNVariant result, value(int64_t{1});
  // A call with no context is expected to answer ErrorNativeClassCrash. With the module as context
  // and a null result slot, it succeeds.
  EXPECT_EQ(function.RawObject()->FuncCall(0, nullptr, nullptr, &result, 0, nullptr, nullptr), ErrorNativeClassCrash);
  EXPECT_EQ(function.RawObject()->FuncCall(0, nullptr, nullptr, nullptr, 0, nullptr, module), ResultOk);
  // A get with a foreign object, or a set with no context, answers ErrorNativeClassCrash. A set
  // with the module succeeds, a null value is refused, and a get with no result slot still
  // succeeds.
  EXPECT_EQ(property.RawObject()->PropertyGet(0, nullptr, nullptr, &result, other.AsObject()), ErrorNativeClassCrash);
  EXPECT_EQ(property.RawObject()->PropertySet(0, nullptr, nullptr, &value, nullptr), ErrorNativeClassCrash);
  EXPECT_EQ(property.RawObject()->PropertySet(0, nullptr, nullptr, &value, module), ResultOk);
  EXPECT_EQ(property.RawObject()->PropertySet(0, nullptr, nullptr, nullptr, module), ErrorInvalidParameter);
  EXPECT_EQ(property.RawObject()->PropertyGet(0, nullptr, nullptr, nullptr, module), ResultOk);
}

// A type that finds its object itself (FromContext) is found before the arguments are counted: a call on
// another object answers the type's code whatever the arguments; a call on its object is counted.
struct tSelfFinding {
  static tSelfFinding FromContext(iLYNDispatch2 *objthis, tLYNError &er) {
    // Only the current Owner is accepted. Any other context, null included, sets er to
    // ErrorInvalidObject and gives an empty value whose bool is false.
    if (objthis && objthis == Owner) return tSelfFinding{objthis};
    er = ErrorInvalidObject;
    return tSelfFinding{nullptr};
  }
  explicit operator bool() const { return Self != nullptr; }
  int64_t Twice(int64_t v) { return v * 2; }

  // Owner is process-wide test state. It is set at the start of the test and put back to nullptr
  // at the end.
  static inline iLYNDispatch2 *Owner = nullptr;
  iLYNDispatch2 *Self;
};

TEST(BinderSelfFinding, FoundBeforeTheArgumentsAreCounted) {
  // Adopt keeps the reference that LYNCreateCustomObject returned, without adding another.
  const tLYNObjectRef owner = tLYNObjectRef::Adopt(LYNCreateCustomObject());
  const tLYNObjectRef other = tLYNObjectRef::Adopt(LYNCreateCustomObject());
  tSelfFinding::Owner = owner.Get();
  struct Case {
    iLYNDispatch2 *context;
    int32_t count;
    tLYNError code;
    int64_t result;
  };
  // With the owner and one argument, Twice(21) gives 42. With the owner and none, the count check
  // fails. Any other context fails with ErrorInvalidObject whatever the count, leaving the result
  // void, so AsInteger reads 0.
  const Case cases[] = {
      {owner.Get(), 1, ResultOk, 42},
      {owner.Get(), 0, ErrorBadParameterCount, 0},
      {other.Get(), 0, ErrorInvalidObject, 0},
      {other.Get(), 1, ErrorInvalidObject, 0},
      {nullptr, 1, ErrorInvalidObject, 0},
  };
  for (const Case &c : cases) {
    tLYNVariant arg(int64_t{21}), result;
    tLYNVariant *args[1] = {&arg};
    // The method entry is called directly, with the case's count and context, without going
    // through a script.
    EXPECT_EQ(LYNBind::NativeMethod<&tSelfFinding::Twice>(&result, c.count, args, c.context), c.code) << c.count;
    EXPECT_EQ(result.AsInteger(), c.result) << c.count;
  }
  tSelfFinding::Owner = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Properties, constants and values

TEST_F(BinderFixture, PropertiesConstantsAndValues) {
  ASSERT_TRUE(engine->linkModule(tLYNString(u"TestProbe"), 0));
  // count = "7" converts through setCount's int64_t parameter. V is a plain value that accepts a
  // new value of any type, while K, bound with Constant, refuses writes.
  const Case cases[] = {
      {"Probe.count = \"7\"; return Probe.count;", "(int)7"},
      {"Probe.raw = 5; return Probe.raw;", "(string)\"raw 5\""},
      {"Probe.count = 3; return Probe.readOnly;", "(int)3"},
      {"Probe.readOnly = 1;", "error: Invalid operation for Read-only or Write-only property"},
      {"Probe.writeOnly = 4; return Probe.count;", "(int)4"},
      {"return Probe.writeOnly;", "error: Invalid operation for Read-only or Write-only property"},
      {"return Probe.K;", "(int)42"},
      {"Probe.K = 1;", "error: Invalid operation for Read-only or Write-only property"},
      {"return Probe.I;", "(int)-5"},
      {"Probe.V = 2; return Probe.V;", "(int)2"},
      {"return Probe.m0 instanceof \"Function\";", "(int)1"},
  };
  for (const Case &c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

TEST(BinderStoreTest, StoresAnswerIsInstanceOfWithTheirKinds) {
  // Each store is created directly with one reference, which the second loop releases.
  auto *function = new FunctionStore(std::make_unique<FunctionCallback<decltype(&Failing)>>(&Failing));
  auto *property = new PropertyStore(nullptr, nullptr);
  auto *constant = new ConstantStore(tLYNVariant(int64_t{1}));
  auto *cls = new ClassStore(0);
  struct Case {
    iLYNDispatch2 *store;
    const tLYNChar *classname;
    tLYNError answer;
  } cases[] = {
      {function, u"Object", ResultTrue},   {function, u"Function", ResultTrue}, {function, u"Property", ResultFalse},
      {property, u"Property", ResultTrue}, {property, u"Constant", ResultFalse}, {constant, u"Property", ResultTrue},
      {constant, u"Constant", ResultTrue}, {constant, u"Function", ResultFalse}, {cls, u"Object", ResultTrue},
      {cls, u"Class", ResultFalse},        {cls, nullptr, ResultFalse},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.store->IsInstanceOf(0, nullptr, nullptr, c.classname, nullptr), c.answer)
        << tLYNString(c.classname ? c.classname : u"(null)");
  for (iLYNDispatch2 *store : {static_cast<iLYNDispatch2 *>(function), static_cast<iLYNDispatch2 *>(property),
                               static_cast<iLYNDispatch2 *>(constant), static_cast<iLYNDispatch2 *>(cls)}) {
    // A non-null member name asks about a member that none of these stores have, so every store
    // answers ErrorMemberNotFound.
    EXPECT_EQ(store->IsInstanceOf(0, u"x", nullptr, u"Object", nullptr), ErrorMemberNotFound);
    store->Release();
  }
}

// ---------------------------------------------------------------------------------------------------
// Target paths and unlink mode

TEST_F(BinderFixture, TargetPathsAndUnlinkMode) {
  // Builds the objects Outer and Outer.inner for the path binds; Outer.n is a number, used below.
  ASSERT_EQ(Run("class C { var inner; var n = 5; } global.Outer = new C(); Outer.inner = new C(); return 0;"),
            "(int)0");
  iLYNDispatch2 *global = Global();

  // A nested path, and an empty path selecting the start object itself.
  EXPECT_TRUE(BindUtil(global, u"Outer.inner").Function(u"p1", &PlainOne).succeeded());
  EXPECT_TRUE(BindUtil(global, u"").Integer(u"topLevel", 3).succeeded());
  EXPECT_EQ(Run("return Outer.inner.p1(topLevel);"), "(string)\"p1 3\"");

  // A path that does not exist skips every bind and still succeeds.
  BindUtil missing(global, u"Outer.nothing.deeper");
  // With no target, each bind in the chain is skipped and the pass still counts as succeeded.
  EXPECT_EQ(missing.target(), nullptr);
  EXPECT_TRUE(missing.Function(u"p1", &PlainOne).Constant(u"K", tLYNVariant(1)).Class(u"G", new ClassEntryCallback<Gadget>(&Gadget::create, 1)).succeeded());

  // A path through a value that is not an object raises the conversion error.
  EXPECT_THROW(BindUtil(global, u"Outer.n"), eLYNVariantError);

  // Unlink mode removes the names; removing one that is not there fails the pass.
  BindUtil remove(global, u"Outer.inner", false);
  // The first removal finds p1. The second finds nothing, so that pass reports failure.
  EXPECT_TRUE(remove.Function(u"p1", &PlainOne).succeeded());
  EXPECT_FALSE(remove.Function(u"p1", &PlainOne).succeeded());
  EXPECT_EQ(Run("return typeof Outer.inner.p1;"), "(string)\"undefined\"");
}

// ---------------------------------------------------------------------------------------------------
// Classes

TEST_F(BinderFixture, BoundClassMakesInstancesWithNativeObjects) {
  ASSERT_TRUE(engine->linkModule(tLYNString(u"TestGadget"), 0));
  // In the last case, during - before is 1 and, after invalidate, gadgetsAlive() - before is 0, so
  // 1 * 10 + 0 gives 10. The a/b case gives 1 * 10 + 2 = 12, showing that each instance has its
  // own native object.
  const Case cases[] = {
      {"var g = new Gadget(3); return g.add(4).add(1).get();", "(int)8"},
      {"var g = new Gadget(3); g.value = 10; return g.value;", "(int)10"},
      {"var g = new Gadget(3); return g instanceof \"Gadget\";", "(int)1"},
      {"return Gadget instanceof \"Class\";", "(int)1"},
      {"var a = new Gadget(1), b = new Gadget(2); return a.get() * 10 + b.get();", "(int)12"},
      {"new Gadget();", "error: Invalid argument count"},
      {"new Gadget(-1);", "error: Invalid argument"},
      // Methods need an instance with the native object.
      {"return Gadget.get();", "error: Invalid object context"},
      {"class C {} var o = new C(), g = new Gadget(1); return (g.get incontextof o)();",
       "error: Invalid object context"},
      {"var g = new Gadget(1); return g.add instanceof \"Function\";", "(int)1"},
      // Invalidating an instance destroys its native object at once.
      {"var before = gadgetsAlive(), fresh = new Gadget(1), during = gadgetsAlive(); invalidate fresh;"
       "return (during - before) * 10 + gadgetsAlive() - before;",
       "(int)10"},
  };
  for (const Case &c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

TEST_F(BinderFixture, ClassIsCreatedAgainOnlyAfterTheOldClassObjectIsGone) {
  const tLYNString name(u"TestGadget");
  ASSERT_TRUE(engine->linkModule(name, 0));
  // keep holds the class object and old holds an instance, both beyond this script.
  ASSERT_EQ(Run("global.keep = Gadget; global.old = new Gadget(5); return 0;"), "(int)0");

  // Unlinked twice: the second finds nothing.
  EXPECT_TRUE(engine->unlinkModule(name));
  // The first unlink removes the module, so the second finds nothing linked under the name.
  EXPECT_FALSE(engine->unlinkModule(name));
  EXPECT_EQ(Run("return typeof global.Gadget + typeof global.gadgetsAlive;"), "(string)\"undefinedundefined\"");

  // A script still refers to the old class object.
  EXPECT_FALSE(engine->linkModule(name, 0));
  EXPECT_EQ(console.lines, std::vector<std::string>{"E:Class already created: Gadget"});
  EXPECT_EQ(engine->findLinkedModule(name), nullptr);

  // Once it is gone the class can be made again; old instances keep working.
  EXPECT_EQ(Global()->RemoveMember(0, u"keep", nullptr, nullptr), ResultOk);
  console.lines.clear();
  EXPECT_TRUE(engine->linkModule(name, 0));
  EXPECT_TRUE(console.lines.empty());
  EXPECT_EQ(Run("var n = new Gadget(2); return n.get() + old.get();"), "(int)7");
}

}  // namespace
