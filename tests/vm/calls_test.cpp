// Calls and frames: argument lists, parameters and rest arrays, the this-proxy, the recursion limit;
// exceptions: throw, catch, conversion of native errors, traces and the register dump; code contexts as
// objects: classes, super classes, properties, position descriptions and finalisation.
#include <cstdio>
#include <stdexcept>

#include "vm_test_support.h"
#include "vm/call_records.h"

using namespace vmtest;

namespace {

// Turns each value into the readable text that Text gives, such as "(int)1" or "(string)\"a\"", so
// a whole argument list can be checked with one EXPECT_EQ against a Strings list.
std::vector<std::string> Texts(const std::vector<tLYNVariant> &values) {
  std::vector<std::string> out;
  for (const tLYNVariant &v : values) out.push_back(Text(v));
  return out;
}
using Strings = std::vector<std::string>;

// Wraps the number as an int64_t variant, so the cases read as integers and Text shows them as
// "(int)N".
tLYNVariant Int(int64_t i) { return tLYNVariant(i); }

// Each test in this fixture has a native "keep" registered. Scripts call it to hand values out,
// and the test then reads keep->LastArgs and keep->LastThis, which hold only the most recent call.
struct CallsTest : VMFixture {
  NativeFunction *keep = AddNative(u"keep");

  // A TestArray holding the items, as an object value.
  tLYNVariant Array(std::initializer_list<tLYNVariant> items) {
    // The variant is built with the array as both object and context. The Release right after
    // balances the reference from new, so the returned variant is what keeps the array alive, as
    // with the other Release calls in these tests.
    auto *a = new TestArray();
    a->Items = items;
    tLYNVariant v(a, a);
    a->Release();
    return v;
  }
  // Emits `calld %0, %-2.*"keep"(regs...)`: hands values to the test through the this-proxy.
  static void Keep(Asm &a, std::initializer_list<int32_t> regs) {
    // Result goes to %0, the object is %-2 (the this-proxy), then the name's data index and the
    // argument count, followed by one word per register. For example, Keep(a, {-3, -4}) passes the
    // first two parameters, since %-3, %-4 and onward are the arguments.
    a.Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"keep")), N(static_cast<int32_t>(regs.size()))});
    for (int32_t r : regs) a.Word(LYNVMReg(r));
  }
  // f(n) { return n == 0 ? 0 : 1 + f(n - 1); } with `locals` unused local slots, stored as global "f".
  tLYNInterCodeContext *Recursive(int32_t locals) {
    // The code compares n (%-3) with 0 and returns 0 when they are equal. Otherwise it calls f(n -
    // 1) through the this-proxy and returns 1 plus that result. For example, f(2) gives 1 + (1 +
    // f(0)) = 2, so f(n) always returns n and the depth equals n.
    tLYNInterCodeContext *f = Program(
        [](Asm &a) {
          const int32_t deeper = a.NewLabel();
          // CEQ sets the flag that JNF tests, so the jump to `deeper` is taken whenever n is not
          // 0.
          a.Op(VM_CONST, {R(1), D(a.Data(Int(0)))}).Op(VM_CEQ, {R(-3), R(1)}).Op(VM_JNF, {J(deeper)});
          a.Op(VM_SRV, {R(1)}).Op(VM_RET);
          a.Bind(deeper);
          a.Op(VM_CP, {R(2), R(-3)}).Op(VM_DEC, {R(2)});
          // The callee is looked up by the name "f" on each call. That is why it must be stored as
          // a global, which the this-proxy falls back to.
          a.Op(VM_CALLD, {R(3), R(-2), D(a.Name(u"f")), N(1), R(2)});
          a.Op(VM_CONST, {R(4), D(a.Data(Int(1)))}).Op(VM_ADD, {R(4), R(3)}).Op(VM_SRV, {R(4)}).Op(VM_RET);
        },
        1, locals);
    // The call inside the code finds f only through this global. Replacing the global would
    // redirect the recursion.
    SetGlobal(u"f", tLYNVariant(f, nullptr));
    return f;
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Argument lists and frames

TEST_F(CallsTest, ArgumentListForms) {
  struct Case {
    const char *what;
    // Each case emits only the argument list that follows the calld written below it, starting
    // with the count word.
    std::function<void(Asm &)> list;  // emits the count word and what follows
    Strings expected;
  };
  const Case cases[] = {
      {"registers", [](Asm &a) { a.Word(2), a.Word(LYNVMReg(1)), a.Word(LYNVMReg(0)); }, {"(string)\"a\"", "(void)"}},
      {"the caller's arguments", [](Asm &a) { a.Word(-1); }, {"(object)", "(string)\"y\"", "(string)\"z\""}},
      {"expanded: register, spread, empty spread, rest from the unnamed base",
       [](Asm &a) {
         // Count -2 starts the expanded form: the number of items (4), then one kind/value pair
         // per item.
         a.Word(-2), a.Word(4);
         // Kind 0 passes a single register, here %1 = "a".
         a.Word(0), a.Word(LYNVMReg(1));
         // Kind 1 spreads an array: %-3 is the first argument [10, 20], which gives two arguments.
         a.Word(1), a.Word(LYNVMReg(-3));
         // %2 holds a new empty Array, so this spread adds nothing.
         a.Word(1), a.Word(LYNVMReg(2));
         // Kind 2 appends the caller's arguments from UnnamedArgumentBase on. With a base of 1
         // these are "y" and "z".
         a.Word(2), a.Word(0);
       },
       {"(string)\"a\"", "(int)10", "(int)20", "(string)\"y\"", "(string)\"z\""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tLYNInterCodeContext *f = Program(
        [&](Asm &a) {
          a.Op(VM_CONST, {R(1), D(a.Data(tLYNVariant(u"a")))});
          // Loads the global object, reads its "Array" member, and constructs it with no
          // arguments. The result is the empty array used by the empty-spread item.
          a.Op(VM_GLOBAL, {R(3)}).Op(VM_GPD, {R(3), R(3), D(a.Name(u"Array"))}).Op(VM_NEW, {R(2), R(3), N(0)});
          a.Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"keep"))});
          c.list(a);
          a.Op(VM_RET);
        },
        1);
    // Arguments from index 1 on count as unnamed, so the rest item skips the array at index 0.
    f->UnnamedArgumentBase = 1;
    Call(f, {Array({Int(10), Int(20)}), tLYNVariant(u"y"), tLYNVariant(u"z")});
    Strings seen = Texts(keep->LastArgs);
    // Object texts include addresses, so they are cut down to "(object)" and the expected lists do
    // not depend on where objects live.
    for (std::string &s : seen)
      if (s.rfind("(object)", 0) == 0) s = "(object)";
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(CallsTest, LongArgumentLists) {
  // 25 registers, and a spread of 25 items: more than the fixed buffer holds.
  tLYNInterCodeContext *f = Program(
      [](Asm &a) {
        // Passes %1 through %25 as 25 separate register words. The first native checks that every
        // one of them is void.
        a.Op(VM_CCL, {R(1), N(25)}).Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"keep")), N(25)});
        for (int32_t i = 1; i <= 25; ++i) a.Word(LYNVMReg(i));
        // The expanded form with a single item of kind 1: the 25-item array in %-3 is spread into
        // 25 arguments.
        a.Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"keep")), N(-2), N(1), N(1), R(-3)}).Op(VM_RET);
      },
      1, 0, 25);
  std::vector<tLYNVariant> items;
  for (int64_t i = 0; i < 25; ++i) items.push_back(Int(i * 2));
  auto *array = new TestArray();
  array->Items = items;
  // AddNative below replaces the global "keep", so the extra reference keeps the recording
  // function alive until the end of the test.
  NativeFunction *recorder = keep;
  recorder->AddRef();  // its global member is replaced meanwhile
  int firstcalls = 0;
  // This counting native answers the first calld. It then points the global back at `keep`, and
  // because calld resolves the name on every call, the second calld reaches the recorder.
  AddNative(u"keep", [&](tLYNVariant *, int32_t argc, tLYNVariant **args, iLYNDispatch2 *) {
    ++firstcalls;
    EXPECT_EQ(argc, 25);
    for (int32_t i = 0; i < argc; ++i) EXPECT_TRUE(args[i]->IsVoid());
    SetGlobal(u"keep", tLYNVariant(keep, nullptr));  // the second call goes to the recording function
    return ResultOk;
  });
  Call(f, {tLYNVariant(array, array)});
  array->Release();
  // Exactly one call reached the counting native, which shows the second calld went to the
  // restored global.
  EXPECT_EQ(firstcalls, 1);
  ASSERT_EQ(keep->LastArgs.size(), 25u);
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ(keep->LastArgs[i].AsInteger(), static_cast<int64_t>(i * 2));
  recorder->Release();
}

TEST_F(CallsTest, ParametersAndRestArray) {
  // f(a, b, rest...): keep(a, b, rest).
  tLYNInterCodeContext *f = Program([](Asm &a) { Keep(a, {-3, -4, -5}), a.Op(VM_RET); }, 2, 3);
  // Arguments from index 2 on are collected into an array placed after the two named parameters,
  // in %-5.
  f->RestParameterBase = 2;
  struct Case {
    std::vector<tLYNVariant> args;
    Strings params;
    size_t rest;
  };
  const Case cases[] = {
      {{Int(1)}, {"(int)1", "(void)"}, 0},
      {{Int(1), Int(2), Int(3), Int(4)}, {"(int)1", "(int)2"}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.size());
    Call(f, c.args);
    ASSERT_EQ(keep->LastArgs.size(), 3u);
    EXPECT_EQ(Text(keep->LastArgs[0]), c.params[0]);
    EXPECT_EQ(Text(keep->LastArgs[1]), c.params[1]);
    // The rest value must be a TestArray. If it is not, the dynamic_cast yields null and the
    // ASSERT stops the case.
    auto *rest = dynamic_cast<TestArray *>(static_cast<tLYNDispatch *>(keep->LastArgs[2].AsObject()));
    ASSERT_NE(rest, nullptr);
    ASSERT_EQ(rest->Items.size(), c.rest);
    if (c.rest) {
      EXPECT_EQ(rest->Items[1].AsInteger(), 4);
    }
  }
}

TEST_F(CallsTest, ThisProxyFallsBackToGlobals) {
  // Reading a and b through the this-proxy, then storing b (exists only globally) without MemberEnsure.
  tLYNInterCodeContext *f = Program([](Asm &a) {
    // Reads a and b through the this-proxy. Members of `this` come first and globals are used when
    // `this` lacks them, then %3 = %-1, which is `this` itself.
    a.Op(VM_GPD, {R(1), R(-2), D(a.Name(u"a"))}).Op(VM_GPD, {R(2), R(-2), D(a.Name(u"b"))});
    a.Op(VM_CP, {R(3), R(-1)});
    Keep(a, {1, 2, 3});
    // Stores b through the proxy without MemberEnsure. Since `self` has no b, the value 30 lands
    // on the global b.
    a.Op(VM_CONST, {R(4), D(a.Data(Int(30)))}).Op(VM_SPD, {R(-2), D(a.Name(u"b")), R(4)}).Op(VM_RET);
  });
  SetGlobal(u"a", Int(2));
  SetGlobal(u"b", Int(3));
  iLYNDispatch2 *self = LYNCreateCustomObject();
  tLYNVariant one = Int(1);
  // MemberEnsure is needed to create "a" on the fresh object, so `self` ends up with a = 1 but no
  // b.
  self->PropertySet(MemberEnsure, u"a", nullptr, &one, self);

  Call(f, {}, self);
  EXPECT_EQ(Texts({keep->LastArgs[0], keep->LastArgs[1]}), (Strings{"(int)1", "(int)3"}));
  EXPECT_EQ(keep->LastArgs[2].RawObject(), self);
  EXPECT_EQ(Text(GetGlobal(u"b")), "(int)30");
  tLYNVariant b;
  // `self` still has no b, which confirms that the store went to the global.
  EXPECT_EQ(self->PropertyGet(0, u"b", nullptr, &b, self), ErrorMemberNotFound);

  // The second run sees the global a = 2 and the b = 30 written by the first run.
  Call(f);  // without `this`: register -2 is the global object, register -1 is null
  EXPECT_EQ(Texts({keep->LastArgs[0], keep->LastArgs[1]}), (Strings{"(int)2", "(int)30"}));
  EXPECT_EQ(keep->LastArgs[2].RawObject(), nullptr);
  keep->LastArgs.clear();
  self->Release();
}

TEST_F(CallsTest, ContextOfObjectRegisters) {
  // call %0, %-3(): the closure's own context, else `this`, else the function itself.
  tLYNInterCodeContext *f = Program([](Asm &a) { a.Op(VM_CALL, {R(0), R(-3), N(0)}).Op(VM_RET); }, 1);
  iLYNDispatch2 *self = LYNCreateCustomObject();
  iLYNDispatch2 *bound = LYNCreateCustomObject();
  // A closure with its own context: the native gets `bound`, even though the caller has `self` as
  // `this`.
  Call(f, {tLYNVariant(keep, bound)}, self);
  EXPECT_EQ(keep->LastThis, bound);
  // A closure without a context uses the caller's `this`.
  Call(f, {tLYNVariant(keep, nullptr)}, self);
  EXPECT_EQ(keep->LastThis, self);
  // With neither a context nor a caller `this`, the native receives itself as `this`.
  Call(f, {tLYNVariant(keep, nullptr)});
  EXPECT_EQ(keep->LastThis, static_cast<iLYNDispatch2 *>(keep));
  bound->Release();
  self->Release();
}

TEST_F(CallsTest, CallFailures) {
  // Answers every call with ErrorBadParameterCount, which the VM reports as "Invalid argument
  // count".
  AddNative(u"failing", [](tLYNVariant *, int32_t, tLYNVariant **, iLYNDispatch2 *) { return ErrorBadParameterCount; });
  struct Case {
    const char *what;
    std::function<void(Asm &)> code;
    const char *error;
  };
  const Case cases[] = {
      {"call of a number",
       [](Asm &a) {
         a.Op(VM_CONST, {R(1), D(a.Data(Int(3)))}).Op(VM_CALL, {R(0), R(1), N(0)});
       },
       "Cannot convert the variable type ((int)3 to Object)"},
      {"call of a null object",
       [](Asm &a) {
         // The typed null makes the variant an object holding null, not a void, so the call fails
         // on access to a null object.
         a.Op(VM_CONST, {R(1), D(a.Data(tLYNVariant(static_cast<iLYNDispatch2 *>(nullptr))))});
         a.Op(VM_CALL, {R(0), R(1), N(0)});
       },
       "Accessing to null object"},
      {"call answering a failure",
       [](Asm &a) {
         a.Op(VM_CALLD, {R(1), R(-2), D(a.Name(u"failing")), N(0)});
       },
       "Invalid argument count"},
      {"method not found",
       [](Asm &a) {
         a.Op(VM_CALLD, {R(1), R(-2), D(a.Name(u"nothing")), N(0)});
       },
       "Member \"nothing\" does not exist"},
      {"method named by a register",
       [](Asm &a) {
         // CALLI takes the member name from a register. The integer 12 is shown as the name "12"
         // in the message.
         a.Op(VM_CONST, {R(2), D(a.Data(Int(12)))}).Op(VM_CALLI, {R(1), R(-2), R(2), N(0)});
       },
       "Member \"12\" does not exist"},
      {"method of a string",
       [](Asm &a) {
         a.Op(VM_CONST, {R(2), D(a.Data(tLYNVariant(u"text")))});
         // A calld on a string value looks the member up on the string and fails in the same way
         // as on an object.
         a.Op(VM_CALLD, {R(1), R(2), D(a.Name(u"nosuch")), N(0)});
       },
       "Member \"nosuch\" does not exist"},
      {"new of a plain object",
       [](Asm &a) {
         // The global object cannot be constructed, so new on it fails.
         a.Op(VM_GLOBAL, {R(2)}).Op(VM_NEW, {R(1), R(2), N(0)});
       },
       "Not a function or invalid method/property type"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tLYNInterCodeContext *f = Program([&](Asm &a) {
      c.code(a);
      a.Op(VM_RET);
    });
    // CallError runs the program and returns the message of what it raised. These messages are
    // exact, not prefixes.
    EXPECT_EQ(CallError(f), c.error);
  }
}

TEST_F(CallsTest, NewMakesAnObjectBoundToItself) {
  tLYNInterCodeContext *f = Program([](Asm &a) {
    // Loads the global Exception class and constructs it with the single argument "boom" into %3.
    a.Op(VM_GLOBAL, {R(1)}).Op(VM_GPD, {R(1), R(1), D(a.Name(u"Exception"))});
    a.Op(VM_CONST, {R(2), D(a.Data(tLYNVariant(u"boom")))}).Op(VM_NEW, {R(3), R(1), N(1), R(2)});
    a.Op(VM_GPD, {R(4), R(3), D(a.Name(u"message"))});
    Keep(a, {3, 4});
    a.Op(VM_RET);
  });
  Call(f);
  ASSERT_EQ(keep->LastArgs.size(), 2u);
  // The new object's closure has the object itself as its context.
  EXPECT_EQ(keep->LastArgs[0].RawObject(), keep->LastArgs[0].RawClosure().ObjThis);
  EXPECT_EQ(Text(keep->LastArgs[1]), "(string)\"boom\"");
}

TEST_F(CallsTest, RecursionAcrossChunksAndTheDepthLimit) {
  // 300 local slots a frame: ten levels need four chunks of the register stack.
  tLYNInterCodeContext *f = Recursive(300);
  EXPECT_EQ(Text(Call(f, {Int(10)})), "(int)10");
  tLYNRegisterStackStats s = LYNGetRegisterStackStats();
  EXPECT_GE(s.Chunks, 4u);
  // After the return, the register stack is back at its first chunk with nothing in use.
  EXPECT_EQ(s.CurrentChunk, 0u);
  EXPECT_EQ(s.UsedInCurrent, 0u);

  // Script calls continue in the loop: their depth is limited by a count of calls, not the native stack.
  tLYNInterCodeContext *g = Recursive(0);
  // A depth of 100000 succeeds, while 1000000 below raises. The limit lies between these two
  // depths.
  EXPECT_EQ(Text(Call(g, {Int(100000)})), "(int)100000");
  try {
    Call(g, {Int(1000000)});
    ADD_FAILURE() << "no error";
  } catch (eLYNScriptError &e) {
    EXPECT_EQ(Utf8(e.GetMessage()), "Too deep nesting of script calls (the native stack is exhausted)");
    // The trace stays below 1700 characters even after a million nested frames.
    EXPECT_LT(e.GetTrace().Length(), 1700u);  // the trace stops growing at its limit
  }
  s = LYNGetRegisterStackStats();
  EXPECT_EQ(s.UsedInCurrent, 0u);
  // Neither the register stack nor the call records keep anything from the failed run.
  EXPECT_EQ(s.OwnFrames, 0u);
  // The error unwound every call record it passed.
  EXPECT_EQ(gLYNCallRecords.Depth, 0u);
  EXPECT_EQ(gLYNCallRecords.Slots, 0u);
}

// ---------------------------------------------------------------------------------------------------------------
// Exceptions

struct ExceptionsTest : CallsTest {
  // try { <body> } catch (e) { keep(e); }  then return "after".
  tLYNInterCodeContext *TryCatch(const std::function<void(Asm &)> &body, int32_t params = 0) {
    // The try/catch wrapper sets up the following layout. %5 starts as "untouched" and is the
    // catch register named by ENTRY. When the body finishes, EXTRY and a jump skip the handler.
    // When the body throws, the handler passes %5 to keep. Both paths return "after", so only
    // keep->LastArgs shows whether and what was caught.
    return Program(
        [&](Asm &a) {
          const int32_t handler = a.NewLabel(), after = a.NewLabel();
          a.Op(VM_CONST, {R(5), D(a.Data(tLYNVariant(u"untouched")))});
          a.Op(VM_ENTRY, {J(handler), R(5)});
          body(a);
          a.Op(VM_EXTRY).Op(VM_JMP, {J(after)});
          a.Bind(handler);
          Keep(a, {5});
          a.Bind(after);
          a.Op(VM_CONST, {R(1), D(a.Data(tLYNVariant(u"after")))}).Op(VM_SRV, {R(1)}).Op(VM_RET);
        },
        params);
  }
  // Uses %1, so a body built with Throw must not rely on %1 keeping its earlier value.
  static void Throw(Asm &a, const tLYNVariant &v) { a.Op(VM_CONST, {R(1), D(a.Data(v))}).Op(VM_THROW, {R(1)}); }
  // A custom object with a string "message" member, wrapped without a context. The Release leaves
  // the variant holding it.
  tLYNVariant MessageObject(const char16_t *message) {
    iLYNDispatch2 *o = LYNCreateCustomObject();
    tLYNVariant m(message);
    o->PropertySet(MemberEnsure, u"message", nullptr, &m, o);
    tLYNVariant v(o, nullptr);
    o->Release();
    return v;
  }
  std::string Member(const tLYNVariant &object, const char16_t *name) {
    tLYNVariant v;
    // A negative answer from PropertyGet means the member is missing, and that is reported as
    // "<absent>".
    if (object.AsObject()->PropertyGet(0, name, nullptr, &v, object.AsObject()) < 0) return "<absent>";
    return Utf8(v.AsString());
  }
};

TEST_F(ExceptionsTest, ThrownValues) {
  struct Case {
    tLYNVariant value;
    const char *message;
  };
  const Case cases[] = {
      {Int(5), "script exception"},
      {MessageObject(u"hello"), "script exception : hello"},
      {tLYNVariant(LYNCreateCustomObject(), nullptr), "script exception"},  // no "message" member
  };
  // The variant added its own reference, so releasing the creation reference leaves the case with
  // the only one.
  cases[2].value.RawObject()->Release();  // the case holds the only reference
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // Caught: the catch register receives the value itself.
    EXPECT_EQ(Text(Call(TryCatch([&](Asm &a) { Throw(a, c.value); }))), "(string)\"after\"");
    ASSERT_EQ(keep->LastArgs.size(), 1u);
    // DiscernCompare requires that the same value arrives, not a converted copy or a wrapper.
    EXPECT_TRUE(keep->LastArgs[0].DiscernCompare(c.value));
    // Not caught: a script exception carrying the value.
    tLYNInterCodeContext *f = Program([&](Asm &a) { Throw(a, c.value); });
    try {
      Call(f);
      ADD_FAILURE() << "no exception";
    } catch (eLYNScriptException &e) {
      EXPECT_EQ(Utf8(e.GetMessage()), c.message);
      // An uncaught throw still carries the thrown value in the script exception.
      EXPECT_TRUE(e.GetValue().DiscernCompare(c.value));
    }
  }
}

TEST_F(ExceptionsTest, NativeFailuresBecomeExceptionObjects) {
  struct Case {
    const char *what;
    std::function<void()> raise;
    const char *caught;  // message of the Exception object, or "(void)"
  };
  const Case cases[] = {
      {"engine error", [] { RaiseError(tLYNString(u"engine failure")); }, "engine failure"},
      {"standard exception", [] { throw std::runtime_error("std failure"); }, "std failure"},
      {"wide text", [] { throw u"wide failure"; }, "wide failure"},
      {"narrow text", [] { throw "narrow failure"; }, "narrow failure"},
      {"wchar_t text", [] { throw L"wchar failure"; }, "wchar failure"},
      {"anything else", [] { throw 42; }, "(void)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Re-registers "fail" for each case. The lambda captures the case by reference, which stays
    // valid while the loop runs.
    AddNative(u"fail", [&](tLYNVariant *, int32_t, tLYNVariant **, iLYNDispatch2 *) -> tLYNError {
      c.raise();
      return ResultOk;
    });
    Call(TryCatch([](Asm &a) { a.Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"fail")), N(0)}); }));
    ASSERT_EQ(keep->LastArgs.size(), 1u);
    const tLYNVariant &e = keep->LastArgs[0];
    // A thrown value of an unknown type is caught as void, so there is no Exception object to
    // inspect and the uncaught check is skipped.
    if (std::string(c.caught) == "(void)") {
      EXPECT_TRUE(e.IsVoid());
      continue;
    }
    EXPECT_EQ(Member(e, u"message"), c.caught);
    // Each recognised native failure is caught as an instance of the global Exception class.
    EXPECT_EQ(e.AsObject()->IsInstanceOf(0, nullptr, nullptr, u"Exception", nullptr), ResultTrue);
    // Not caught: an error with the same message at the call site.
    tLYNInterCodeContext *f = Program([](Asm &a) { a.Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"fail")), N(0)}); });
    EXPECT_EQ(CallError(f), c.caught);
  }
}

TEST_F(ExceptionsTest, ErrorsFromCalledFunctionsCarryTheTrace) {
  // g fails converting a value at line 3; f calls g inside a try at line 2.
  tLYNInterCodeContext *g = Program([](Asm &a) {
    a.Op(VM_CONST, {R(1), D(a.Data(Int(5)))});
    a.At(18);
    a.Op(VM_OCTET, {R(1)}).Op(VM_RET);
  });
  SetGlobal(u"g", tLYNVariant(g, nullptr));
  tLYNInterCodeContext *f = TryCatch([](Asm &a) {
    a.At(9);
    a.Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"g")), N(0)});
  });
  Call(f);
  ASSERT_EQ(keep->LastArgs.size(), 1u);
  EXPECT_EQ(Member(keep->LastArgs[0], u"message"), "Cannot convert the variable type ((int)5 to octet)");
  EXPECT_EQ(Member(keep->LastArgs[0], u"trace"), "test.lyn(2)[(function) f]");
}

TEST_F(ExceptionsTest, TracesListPositionsOutward) {
  // g throws at line 3; f calls g at line 2; top calls f at line 1.
  tLYNInterCodeContext *g = Program(
      [](Asm &a) {
        a.At(18);
        Throw(a, Int(1));
      },
      0, 0, 12, u"g");
  SetGlobal(u"g", tLYNVariant(g, nullptr));
  tLYNInterCodeContext *f = Program([](Asm &a) {
    a.At(9);
    a.Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"g")), N(0)}).Op(VM_RET);
  });
  SetGlobal(u"f", tLYNVariant(f, nullptr));
  // A top-level context named "global", so the outermost trace entry reads "(top level script)
  // global".
  tLYNInterCodeContext *top = Context(ctTopLevel, 2, 0, u"global");
  {
    Asm a(top);
    a.At(0);
    a.Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"f")), N(0)}).Op(VM_RET);
  }
  try {
    Call(top);
    ADD_FAILURE() << "no exception";
  } catch (eLYNScriptException &e) {
    EXPECT_EQ(Utf8(e.GetTrace()),
              "test.lyn(3)[(function) g] <-- test.lyn(2)[(function) f] <-- test.lyn(1)[(top level script) global]");
    EXPECT_EQ(e.GetBlock(), block);
    // The position is where the error arose: g's throw at offset 18, not the outer call sites.
    EXPECT_EQ(e.GetPosition(), 18);
  }
}

TEST_F(ExceptionsTest, SilentStopsPassEveryHandler) {
  // eLYNSilent is not converted into an Exception object.
  AddNative(u"stop", [](tLYNVariant *, int32_t, tLYNVariant **, iLYNDispatch2 *) -> tLYNError { throw eLYNSilent(); });
  tLYNInterCodeContext *f = TryCatch([](Asm &a) { a.Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"stop")), N(0)}); });
  EXPECT_THROW(Call(f), eLYNSilent);
  EXPECT_TRUE(keep->LastArgs.empty());
  // The silent stop also writes nothing to the console.
  EXPECT_TRUE(console.lines.empty());  // no register dump either
}

TEST_F(ExceptionsTest, CatchWithoutExceptionClass) {
  // Without the global Exception class, the native error cannot become a catchable object. The run
  // then fails with the message checked below, instead of reaching the handler.
  Global()->RemoveMember(0, u"Exception", nullptr, Global());
  tLYNInterCodeContext *f = TryCatch([](Asm &a) { a.Op(VM_CONST, {R(1), D(a.Data(Int(5)))}).Op(VM_OCTET, {R(1)}); });
  EXPECT_EQ(CallError(f), "Cannot convert exception because \"Exception\" does not exist");
}

TEST_F(ExceptionsTest, ReturnFromInsideAProtectedBlock) {
  // try { return 7; } catch (e) {} return 8;
  tLYNInterCodeContext *f = Program([](Asm &a) {
    const int32_t handler = a.NewLabel();
    a.Op(VM_ENTRY, {J(handler), R(5)});
    // EXTRY closes the protected block before RET, so the return of 7 leaves normally and the
    // handler with 8 never runs.
    a.Op(VM_CONST, {R(1), D(a.Data(Int(7)))}).Op(VM_SRV, {R(1)}).Op(VM_EXTRY).Op(VM_RET);
    a.Bind(handler);
    a.Op(VM_CONST, {R(1), D(a.Data(Int(8)))}).Op(VM_SRV, {R(1)}).Op(VM_RET);
  });
  EXPECT_EQ(Text(Call(f)), "(int)7");
}

TEST_F(ExceptionsTest, RegisterDump) {
  tLYNInterCodeContext *f = Program(
      [](Asm &a) {
        a.Op(VM_CONST, {R(1), D(a.Data(Int(5)))});
        a.At(9);
        a.Op(VM_OCTET, {R(1)}).Op(VM_RET);
      },
      0, 1, 2);
  // The uncaught error also writes a register dump to the fixture's console.
  EXPECT_EQ(CallError(f), "Cannot convert the variable type ((int)5 to octet)");
  const Strings &out = console.lines;
  ASSERT_GE(out.size(), 5u);
  // The CONST instruction takes three words (opcode, register, data index), so the octet
  // instruction starts at word 3.
  EXPECT_EQ(out[0], "==== An exception occured at test.lyn(2)[(function) f], VM ip = 3 ====");
  EXPECT_EQ(out[1], "-- Disassembled VM code --");
  // The listing runs from the first instruction of the failing source line to the failing one.
  const size_t dump = static_cast<size_t>(std::find(out.begin(), out.end(), "-- Register dump --") - out.begin());
  ASSERT_LT(dump, out.size());
  EXPECT_EQ(out[dump - 1], "00000003 octet %1");
  // The dump ends with a row of dashes as wide as the header line.
  EXPECT_EQ(out.back(), std::string(out[0].size(), '-'));
  std::string registers;
  for (size_t i = dump + 1; i + 1 < out.size(); ++i) {
    EXPECT_LE(out[i].size(), out[0].size());
    // Register lines are joined with two spaces, so the checks below do not depend on where the
    // lines wrap.
    registers += (registers.empty() ? "" : "  ") + out[i];
  }
  // The listing begins with %-3, the lowest register the dump shows.
  EXPECT_EQ(registers.rfind("%-3=", 0), 0u);
  // %-1 shows a null `this` as an object with zero addresses. %0 is still void when the error is
  // raised.
  EXPECT_NE(registers.find("  %-1=(object)(object 0x00000000:0x00000000)  %0=(void)  %1=(int)5  %2="),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------------------------------
// Code contexts as objects

TEST_F(CallsTest, CallingContextsByKind) {
  struct Case {
    int kind;
    tLYNError answer;
  };
  const Case cases[] = {
      {ctTopLevel, ResultOk},         {ctFunction, ResultOk},         {ctClass, ResultOk},
      {ctProperty, ErrorInvalidType}, {ctSuperClassGetter, ResultOk},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    tLYNInterCodeContext *ctx = Context(c.kind, 2);
    {
      Asm a(ctx);
      Keep(a, {-1});
      a.Op(VM_RET);
    }
    keep->LastArgs.clear();
    tLYNVariant arg = Int(1);
    tLYNVariant *args[1] = {&arg};
    // Calls the context directly as a function with the single argument 1.
    EXPECT_EQ(ctx->FuncCall(0, nullptr, nullptr, nullptr, 1, args, nullptr), c.answer);
    const bool ran = c.kind == ctTopLevel || c.kind == ctFunction || c.kind == ctClass;
    ASSERT_EQ(keep->LastArgs.size(), ran ? 1u : 0u);
    // The top level runs with the global object as `this`; the others without one.
    if (ran) {
      // Only the top level gets the global object as `this`.
      EXPECT_EQ(keep->LastArgs[0].RawObject(), c.kind == ctTopLevel ? Global() : nullptr);
    }
  }
}

TEST_F(CallsTest, ContextsAreInstancesOfTheirKind) {
  struct Case {
    int kind;
    const char16_t *cls;
    tLYNError answer;
  };
  const Case cases[] = {
      {ctFunction, u"Function", ResultTrue},  {ctExprFunction, u"Function", ResultTrue},
      {ctProperty, u"Property", ResultTrue},  {ctClass, u"Class", ResultTrue},
      {ctFunction, u"Object", ResultTrue},    {ctFunction, u"Class", ResultFalse},
      {ctTopLevel, u"Function", ResultFalse},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(tLYNString(c.cls).ToUtf8());
    EXPECT_EQ(Context(c.kind)->IsInstanceOf(0, nullptr, nullptr, c.cls, nullptr), c.answer);
  }
}

struct ClassTest : CallsTest {
  NativeFunction *finalized = AddNative(u"finalized");

  // A class context: the prologue, regmember, then `this.field = 1`. Members: its constructor (when
  // `ctor` is given), method m returning this.arg, finalize (calls the global finalized()), and a static.
  tLYNInterCodeContext *Class(const char16_t *name, const std::function<void(Asm &)> &ctor) {
    // The class body emits the prologue and regmember, then sets this.field = 1 and returns %0.
    tLYNInterCodeContext *c = Context(ctClass, 2, 0, name);
    {
      Asm a(c);
      a.Op(VM_CONST, {R(1), D(a.Data(tLYNVariant(name)))}).Op(VM_ADDCI, {R(-1), R(1)}).Op(VM_CL, {R(1)});
      a.Op(VM_REGMEMBER);
      a.Op(VM_CONST, {R(1), D(a.Data(Int(1)))}).Op(VM_SPDS, {R(-1), D(a.Name(u"field")), R(1)});
      a.Op(VM_SRV, {R(0)}).Op(VM_RET);
    }
    // The constructor is a member named after the class. Without one, instances are still made, as
    // the Bare class shows.
    if (ctor) Member(c, name, Program(ctor, 1));
    Member(c, u"m", Program([](Asm &a) {
             a.Op(VM_GPD, {R(1), R(-1), D(a.Name(u"arg"))}).Op(VM_SRV, {R(1)}).Op(VM_RET);
           }));
    Member(c, u"finalize", Program([](Asm &a) {
             a.Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"finalized")), N(0)}).Op(VM_RET);
           }));
    tLYNVariant s = Int(9);
    // StaticMember keeps s on the class, so instances do not show it.
    c->PropertySet(MemberEnsure | IgnoreProperty | StaticMember, u"s", nullptr, &s, c);
    return c;
  }
  static void Member(tLYNInterCodeContext *owner, const char16_t *name, tLYNInterCodeContext *value) {
    tLYNVariant v(static_cast<iLYNDispatch2 *>(static_cast<tLYNCustomObject *>(value)), nullptr);
    owner->PropertySet(MemberEnsure | IgnoreProperty, name, nullptr, &v, owner);
  }
  iLYNDispatch2 *New(tLYNInterCodeContext *cls, tLYNVariant arg) {
    tLYNVariant *args[1] = {&arg};
    iLYNDispatch2 *o = nullptr;
    // EXPECT_EQ flags a failed creation, and o stays null in that case.
    EXPECT_EQ(cls->CreateInstance(0, nullptr, nullptr, &o, 1, args, nullptr), ResultOk);
    return o;
  }
  static std::string Get(iLYNDispatch2 *o, const char16_t *name) {
    tLYNVariant v;
    // A negative answer means the member is missing, reported as "<absent>". Any other value is
    // shown with Text.
    if (o->PropertyGet(0, name, nullptr, &v, o) < 0) return "<absent>";
    return Text(v);
  }
};

TEST_F(ClassTest, InstancesGetClassNamesMembersAndConstructor) {
  // The constructor stores its first argument as this.arg, which m returns later.
  tLYNInterCodeContext *c = Class(u"C", [](Asm &a) { a.Op(VM_SPDE, {R(-1), D(a.Name(u"arg")), R(-3)}).Op(VM_RET); });
  iLYNDispatch2 *o = New(c, tLYNVariant(u"given"));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->IsInstanceOf(0, nullptr, nullptr, u"C", nullptr), ResultTrue);
  EXPECT_EQ(Get(o, u"arg"), "(string)\"given\"");
  EXPECT_EQ(Get(o, u"field"), "(int)1");
  EXPECT_EQ(Get(o, u"s"), "<absent>");  // static members stay on the class
  tLYNVariant r;
  EXPECT_EQ(o->FuncCall(0, u"m", nullptr, &r, 0, nullptr, nullptr), ResultOk);  // bound to the instance
  EXPECT_EQ(Text(r), "(string)\"given\"");
  // A null pointer for the new instance is refused with ErrorInvalidParameter.
  EXPECT_EQ(c->CreateInstance(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr), ErrorInvalidParameter);
  // Only class contexts create instances. A function answers ErrorInvalidType.
  EXPECT_EQ(Context(ctFunction)->CreateInstance(0, nullptr, nullptr, &o, 0, nullptr, nullptr), ErrorInvalidType);
  // The methods bound to it do not keep it alive; the frames that ran with it as `this` hold it until
  // their slots are reused or the register stack is compacted.
  o->Release();
  // Compacting frees the frames that still hold the instance as `this`. Its finalize then runs
  // exactly once, through the global finalized().
  LYNCompactRegisterStack();
  EXPECT_EQ(finalized->Calls, 1);
}

TEST_F(ClassTest, ConstructorIsOptionalAndAFailingOneReleasesTheInstance) {
  iLYNDispatch2 *o = New(Class(u"Bare", nullptr), tLYNVariant());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Get(o, u"field"), "(int)1");
  o->Release();
  LYNCompactRegisterStack();
  EXPECT_EQ(finalized->Calls, 1);

  tLYNInterCodeContext *failing = Class(u"Failing", [](Asm &a) {
    a.Op(VM_CONST, {R(1), D(a.Data(Int(3)))}).Op(VM_THROW, {R(1)});
  });
  tLYNVariant arg;
  tLYNVariant *args[1] = {&arg};
  iLYNDispatch2 *none = nullptr;
  // The throwing constructor raises a script exception and the out pointer stays null.
  EXPECT_THROW(failing->CreateInstance(0, nullptr, nullptr, &none, 1, args, nullptr), eLYNScriptException);
  EXPECT_EQ(none, nullptr);
  LYNCompactRegisterStack();
  // The instance from the failing constructor is still finalized once its frames are compacted,
  // which gives a second call.
  EXPECT_EQ(finalized->Calls, 2);
}

TEST_F(ClassTest, SuperClassLookup) {
  // B's super-class getter has one entry per super class: A1 then A2 (globals).
  iLYNDispatch2 *a1 = LYNCreateCustomObject();
  iLYNDispatch2 *a2 = LYNCreateCustomObject();
  tLYNVariant one = Int(1), two = Int(2);
  a1->PropertySet(MemberEnsure, u"fromA1", nullptr, &one, a1);
  a1->PropertySet(MemberEnsure, u"both", nullptr, &one, a1);
  a2->PropertySet(MemberEnsure, u"both", nullptr, &two, a2);
  SetGlobal(u"A1", tLYNVariant(a1, nullptr));
  SetGlobal(u"A2", tLYNVariant(a2, nullptr));

  tLYNInterCodeContext *b = Context(ctClass, 2, 0, u"B");
  tLYNInterCodeContext *getter = Context(ctSuperClassGetter, 1, 0, u"B");
  std::vector<int32_t> entries;
  {
    Asm a(getter);
    for (const char16_t *name : {u"A1", u"A2"}) {
      // Records the code offset where each super class's entry starts. SuperClassGetterPointer
      // below gets these offsets.
      entries.push_back(a.Here());
      // Each entry loads one super class from the globals, returns it, and is followed by a zero
      // word.
      a.Op(VM_GLOBAL, {R(1)}).Op(VM_GPD, {R(1), R(1), D(a.Name(name))}).Op(VM_SRV, {R(1)}).Op(VM_RET);
      a.Word(0);
    }
  }
  b->SuperClassGetter = tLYNRef<tLYNInterCodeContext>(getter);
  b->SuperClassGetterPointer = entries;

  EXPECT_EQ(ClassTest::Get(b, u"fromA1"), "(int)1");
  // A2, the last super class, is asked first, so its "both" = 2 shadows A1's.
  EXPECT_EQ(ClassTest::Get(b, u"both"), "(int)2");  // the last super class is asked first
  EXPECT_EQ(ClassTest::Get(b, u"none"), "<absent>");
  // Storing: a member a super class has is written there; a new one is made on the class itself.
  tLYNVariant five = Int(5);
  EXPECT_EQ(b->PropertySet(MemberEnsure, u"fromA1", nullptr, &five, b), ResultOk);
  EXPECT_EQ(ClassTest::Get(a1, u"fromA1"), "(int)5");
  // The store went to A1 and the class itself gained no member.
  EXPECT_EQ(b->Count(), 0);
  EXPECT_EQ(b->PropertySet(MemberEnsure, u"fresh", nullptr, &five, b), ResultOk);
  // A name no super class has becomes a member of the class itself, and A2 stays without it.
  EXPECT_EQ(b->Count(), 1);
  EXPECT_EQ(ClassTest::Get(a2, u"fresh"), "<absent>");
  a1->Release();
  a2->Release();
}

TEST_F(CallsTest, PropertyContextsForwardToGetterAndSetter) {
  // o.p is a property whose getter reads this.store and whose setter writes it.
  tLYNInterCodeContext *p = Context(ctProperty, 0, 0, u"p");
  tLYNInterCodeContext *getter = Context(ctPropertyGetter, 2, 0, u"(getter)", p);
  tLYNInterCodeContext *setter = Context(ctPropertySetter, 2, 1, u"(setter)", p);
  // The setter takes one argument, the stored value, which it reads from %-3.
  setter->ArgumentCount = 1;
  {
    Asm a(getter);
    a.Op(VM_GPD, {R(1), R(-1), D(a.Name(u"store"))}).Op(VM_SRV, {R(1)}).Op(VM_RET);
  }
  {
    Asm a(setter);
    a.Op(VM_SPDE, {R(-1), D(a.Name(u"store")), R(-3)}).Op(VM_RET);
  }
  p->PropGetter = tLYNRef<tLYNInterCodeContext>(getter);

  iLYNDispatch2 *o = LYNCreateCustomObject();
  tLYNVariant pv(static_cast<iLYNDispatch2 *>(static_cast<tLYNCustomObject *>(p)), nullptr);
  o->PropertySet(MemberEnsure | IgnoreProperty, u"p", nullptr, &pv, o);
  tLYNInterCodeContext *f = Program(
      [](Asm &a) {
        // Stores 4 into p of the first argument (%-3). For a property member the store goes
        // through the property's setter.
        a.Op(VM_CONST, {R(1), D(a.Data(Int(4)))}).Op(VM_SPD, {R(-3), D(a.Name(u"p")), R(1)}).Op(VM_RET);
      },
      1);
  // Without a setter the store is refused.
  EXPECT_EQ(CallError(f, {tLYNVariant(o, nullptr)}), "Invalid operation for Read-only or Write-only property");
  p->PropSetter = tLYNRef<tLYNInterCodeContext>(setter);
  Call(f, {tLYNVariant(o, nullptr)});
  EXPECT_EQ(ClassTest::Get(o, u"store"), "(int)4");
  tLYNVariant r;
  // Increment reads through the getter and writes through the setter: 4 becomes 5.
  EXPECT_EQ(o->ApplyOperation(OpIncrement, u"p", nullptr, &r, nullptr, o), ResultOk);
  EXPECT_EQ(ClassTest::Get(o, u"p"), "(int)5");
  // A property context cannot be called as a function.
  EXPECT_EQ(p->FuncCall(0, nullptr, nullptr, nullptr, 0, nullptr, o), ErrorInvalidType);
  o->Release();
}

TEST_F(CallsTest, PositionDescriptions) {
  tLYNInterCodeContext *p = Context(ctProperty, 0, 0, u"prop");
  struct Case {
    tLYNInterCodeContext *context;
    int64_t srcpos;
    const char *expected;
  };
  const Case cases[] = {
      {Context(ctFunction, 0, 0, u"f"), 9, "test.lyn(2)[(function) f]"},
      {Context(ctTopLevel, 0, 0, u"global"), 0, "test.lyn(1)[(top level script) global]"},
      {Context(ctExprFunction, 0, 0, u""), 18, "test.lyn(3)[(function expression)]"},
      {Context(ctPropertySetter, 0, 0, u"(setter)", p), 0, "test.lyn(1)[(property setter) prop]"},
      {Context(ctSuperClassGetter, 0, 0, u"K"), 0, "test.lyn(1)[(super class getter proxy) K]"},
      {Context(42, 0, 0, u"odd"), 0, "test.lyn(1)[(unknown) odd]"},
  };
  for (const Case &c : cases) {
    // Code position 0 maps to source offset 0, and code position 4 maps to srcpos. Position 5
    // falls in the second range and position 3 in the first.
    c.context->SourcePositions = {{0, 0}, {4, c.srcpos}};
    EXPECT_EQ(Utf8(c.context->GetPositionDescriptionString(5)), c.expected);
    EXPECT_EQ(c.context->CodePosToSrcPos(3), 0);
  }
  // A named block with a line offset; a block without name shows its address.
  block->SetName(tLYNString(u"named.lyn"), 10);
  EXPECT_EQ(Utf8(cases[0].context->GetPositionDescriptionString(4)), "named.lyn(12)[(function) f]");
  auto *anonymous = new tLYNScriptBlock(engine);
  auto *c = new tLYNInterCodeContext(tLYNString(u"g"), anonymous, ctFunction);
  char expected[64];
  // A block without a name is shown by its address, printed with at least eight hex digits.
  std::snprintf(expected, sizeof expected, "anonymous@0x%08llx(1)[(function) g]",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(anonymous)));
  EXPECT_EQ(Utf8(c->GetPositionDescriptionString(0)), expected);
  c->Release();
  anonymous->Release();
}

TEST_F(CallsTest, FinalisingARunningFunction) {
  // f invalidates itself through a native call, then goes on running its (retired) code.
  tLYNInterCodeContext *f = Program([](Asm &a) {
    a.Op(VM_CALLD, {R(0), R(-2), D(a.Name(u"kill")), N(0)});
    a.Op(VM_CONST, {R(1), D(a.Data(Int(7)))}).Op(VM_SRV, {R(1)}).Op(VM_RET);
  });
  // Captures the context pointer, so the native invalidates the same f that is running when kill
  // is called.
  AddNative(u"kill", [f](tLYNVariant *, int32_t, tLYNVariant **, iLYNDispatch2 *) {
    return f->Invalidate(0, nullptr, nullptr, nullptr);
  });
  // f keeps running after it is invalidated and still returns 7.
  EXPECT_EQ(Text(Call(f)), "(int)7");
  EXPECT_TRUE(f->Code.empty());
  // After invalidation, f's code is empty and any new call is refused with ErrorInvalidObject.
  EXPECT_EQ(f->FuncCall(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr), ErrorInvalidObject);
}

}  // namespace
