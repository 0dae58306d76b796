// The instruction set: values, arithmetic, the flag and jumps, member access on objects, strings and
// octets, the operators that ask objects, and the unknown-opcode error. Code is hand-assembled.
#include "vm_test_support.h"

using namespace vmtest;

namespace {

// Fixture helpers that hand-assemble a short program and run it. VM_CONST loads a value that
// a.Data placed in the program's data area, and VM_SRV sets the value that Call answers.
struct InterpreterTest : VMFixture {
  // Loads `value` into %1, applies the one-register instruction and answers %1.
  tLYNVariant Unary(int32_t opcode, const tLYNVariant &value) {
    tLYNInterCodeContext *c = Program([&](Asm &a) {
      a.Op(VM_CONST, {R(1), D(a.Data(value))}).Op(opcode, {R(1)}).Op(VM_SRV, {R(1)}).Op(VM_RET);
    });
    return Call(c);
  }
  // Loads the operands into %1 and %2, applies the two-register instruction and answers %1.
  tLYNInterCodeContext *BinaryProgram(int32_t opcode, const tLYNVariant &l, const tLYNVariant &r) {
    return Program([&](Asm &a) {
      a.Op(VM_CONST, {R(1), D(a.Data(l))}).Op(VM_CONST, {R(2), D(a.Data(r))});
      // The instruction writes its result into its first register, so returning %1 returns the
      // result of the operation.
      a.Op(opcode, {R(1), R(2)}).Op(VM_SRV, {R(1)}).Op(VM_RET);
    });
  }
  // Loads the operands into %1 and %2 and answers the flag after the comparison (as setf gives it).
  tLYNVariant Compare(int32_t opcode, const tLYNVariant &l, const tLYNVariant &r) {
    tLYNInterCodeContext *c = Program([&](Asm &a) {
      a.Op(VM_CONST, {R(1), D(a.Data(l))}).Op(VM_CONST, {R(2), D(a.Data(r))});
      // The comparison sets the flag rather than a register, so setf copies the flag into %3 where
      // VM_SRV can return it.
      a.Op(opcode, {R(1), R(2)}).Op(VM_SETF, {R(3)}).Op(VM_SRV, {R(3)}).Op(VM_RET);
    });
    return Call(c);
  }
};

// Builds an octet value from a list of bytes; the vector gives the constructor a contiguous buffer
// and its length.
tLYNVariant Octet(std::initializer_list<uint8_t> bytes) {
  std::vector<uint8_t> b(bytes);
  return tLYNVariant(b.data(), b.size());
}

TEST_F(InterpreterTest, OneRegisterInstructions) {
  struct Case {
    int32_t opcode;
    tLYNVariant value;
    const char *expected;
  };
  // Worked rows: bnot of 5 gives -6, the two's-complement ~5. lnot of "abc" gives 1, so
  // non-numeric text counts as false. inc of void gives 1 and inc of "5" gives 6, so text is
  // converted first. inv and chkinv on the integer 7 give 0 and 1 without failing.
  const Case cases[] = {
      {VM_CL, tLYNVariant(int64_t{5}), "(void)"},
      {VM_LNOT, tLYNVariant(int64_t{0}), "(int)1"},
      {VM_LNOT, tLYNVariant(u"abc"), "(int)1"},
      {VM_BNOT, tLYNVariant(int64_t{5}), "(int)-6"},
      {VM_TYPEOF, tLYNVariant(1.5), "(string)\"Real\""},
      {VM_TYPEOF, tLYNVariant(), "(string)\"void\""},
      {VM_ASC, tLYNVariant(u"AB"), "(int)65"},
      {VM_ASC, tLYNVariant(u""), "(int)0"},
      {VM_CHR, tLYNVariant(int64_t{0x10041}), "(string)\"A\""},
      {VM_CHR, tLYNVariant(int64_t{0}), "(string)\"\""},
      {VM_NUM, tLYNVariant(u"12"), "(int)12"},
      {VM_NUM, tLYNVariant(u"1.5"), "(real)1.5"},
      {VM_CHS, tLYNVariant(int64_t{3}), "(int)-3"},
      {VM_INT, tLYNVariant(u"3.7"), "(int)3"},
      {VM_REAL, tLYNVariant(int64_t{2}), "(real)2"},
      {VM_STR, tLYNVariant(), "(string)\"\""},
      {VM_STR, tLYNVariant(int64_t{12}), "(string)\"12\""},
      {VM_OCTET, tLYNVariant(), "(octet)<%  %>"},
      {VM_INC, tLYNVariant(), "(int)1"},
      {VM_INC, tLYNVariant(u"5"), "(int)6"},
      {VM_DEC, tLYNVariant(int64_t{1}), "(int)0"},
      {VM_INV, tLYNVariant(int64_t{7}), "(int)0"},
      {VM_CHKINV, tLYNVariant(int64_t{7}), "(int)1"},
  };
  for (const Case &c : cases) {
    // The trace names the mnemonic and the operand, so a failing row can be told apart inside the
    // loop.
    SCOPED_TRACE(std::string(LYNVMOpTable[c.opcode].Mnemonic) + " " + Text(c.value));
    EXPECT_EQ(Text(Unary(c.opcode, c.value)), c.expected);
  }
}

TEST_F(InterpreterTest, ConversionFailuresLeaveTheRegister) {
  // The failing instruction writes nothing: the catch register and %1 show what they held.
  tLYNInterCodeContext *c = Program(
      [](Asm &a) {
        const int32_t caught = a.NewLabel();
        a.Op(VM_CONST, {R(1), D(a.Data(tLYNVariant(int64_t{5})))});
        // entry opens a guarded region whose failures jump to `caught` with the exception in %2,
        // and extry closes it. octet of the integer 5 is the step expected to fail.
        a.Op(VM_ENTRY, {J(caught), R(2)}).Op(VM_OCTET, {R(1)}).Op(VM_EXTRY);
        a.Bind(caught);
        // Reads the message member of the caught exception into %3.
        a.Op(VM_GPD, {R(3), R(2), D(a.Name(u"message"))});
        // Calls the first argument (R(-3)) with %1 and %3 so the test can inspect both; N(2) is
        // the number of register arguments that follow.
        a.Op(VM_CALL, {R(0), R(-3), N(2), R(1), R(3)}).Op(VM_RET);
      },
      1);
  // keep exposes the arguments of its last call in LastArgs, and the test releases it by hand once
  // those are checked.
  NativeFunction *keep = new NativeFunction(nullptr);
  Call(c, {tLYNVariant(keep, nullptr)});
  ASSERT_EQ(keep->LastArgs.size(), 2u);
  // %1 still reading (int)5 shows that the failed octet wrote nothing into it.
  EXPECT_EQ(Text(keep->LastArgs[0]), "(int)5");
  EXPECT_EQ(Utf8(keep->LastArgs[1].AsString()), "Cannot convert the variable type ((int)5 to octet)");
  keep->Release();
}

TEST_F(InterpreterTest, BinaryOperators) {
  struct Case {
    int32_t opcode;
    tLYNVariant l, r;
    const char *expected;
  };
  // Worked rows: bor 5|2 = 7, bxor 6^3 = 5, band 6&3 = 2. sar of -8 by 1 keeps the sign and gives
  // -4. sr of -1 by 60 shifts in zeros, leaving the low 4 bits, 15. add of 1 and "2" joins them as
  // text, while sub converts "2" to a number. mod of -7 by 2 gives -1, which keeps the sign of the
  // left operand. div gives a real result; idiv truncates to 3.
  const Case cases[] = {
      {VM_LOR, tLYNVariant(int64_t{0}), tLYNVariant(u"x"), "(int)0"},
      {VM_LOR, tLYNVariant(int64_t{0}), tLYNVariant(int64_t{3}), "(int)1"},
      {VM_LAND, tLYNVariant(int64_t{1}), tLYNVariant(int64_t{2}), "(int)1"},
      {VM_BOR, tLYNVariant(int64_t{5}), tLYNVariant(int64_t{2}), "(int)7"},
      {VM_BXOR, tLYNVariant(int64_t{6}), tLYNVariant(int64_t{3}), "(int)5"},
      {VM_BAND, tLYNVariant(int64_t{6}), tLYNVariant(int64_t{3}), "(int)2"},
      {VM_SAR, tLYNVariant(int64_t{-8}), tLYNVariant(int64_t{1}), "(int)-4"},
      {VM_SAL, tLYNVariant(int64_t{1}), tLYNVariant(int64_t{4}), "(int)16"},
      {VM_SR, tLYNVariant(int64_t{-1}), tLYNVariant(int64_t{60}), "(int)15"},
      {VM_ADD, tLYNVariant(int64_t{1}), tLYNVariant(u"2"), "(string)\"12\""},
      {VM_SUB, tLYNVariant(u"2"), tLYNVariant(int64_t{1}), "(int)1"},
      {VM_MOD, tLYNVariant(int64_t{-7}), tLYNVariant(int64_t{2}), "(int)-1"},
      {VM_DIV, tLYNVariant(int64_t{7}), tLYNVariant(int64_t{2}), "(real)3.5"},
      {VM_IDIV, tLYNVariant(int64_t{7}), tLYNVariant(int64_t{2}), "(int)3"},
      {VM_MUL, tLYNVariant(u"1.5"), tLYNVariant(int64_t{2}), "(real)3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(LYNVMOpTable[c.opcode].Mnemonic);
    // Each row assembles a fresh program, so no register state carries over between rows.
    EXPECT_EQ(Text(Call(BinaryProgram(c.opcode, c.l, c.r))), c.expected);
  }
  // Integer division by zero raises an error instead of producing a value; CallError answers that
  // error's message.
  EXPECT_EQ(CallError(BinaryProgram(VM_IDIV, tLYNVariant(int64_t{1}), tLYNVariant(int64_t{0}))), "Division by zero");
}

TEST_F(InterpreterTest, ComparisonsSetTheFlag) {
  struct Case {
    int32_t opcode;
    tLYNVariant l, r;
    int64_t flag;
  };
  // ceq treats 1 and "1" as equal, while cdeq also requires the same type and answers 0. clt of 2
  // and 2 is 0 because the comparison is strict.
  const Case cases[] = {
      {VM_CEQ, tLYNVariant(int64_t{1}), tLYNVariant(u"1"), 1},
      {VM_CDEQ, tLYNVariant(int64_t{1}), tLYNVariant(u"1"), 0},
      {VM_CLT, tLYNVariant(u"a"), tLYNVariant(u"b"), 1},
      {VM_CLT, tLYNVariant(int64_t{2}), tLYNVariant(int64_t{2}), 0},
      {VM_CGT, tLYNVariant(int64_t{2}), tLYNVariant(1.5), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(LYNVMOpTable[c.opcode].Mnemonic);
    EXPECT_EQ(Compare(c.opcode, c.l, c.r).AsInteger(), c.flag);
  }
}

TEST_F(InterpreterTest, FlagSurvivesOtherInstructionsAndDrivesJumps) {
  // ceq sets the flag; cp and const leave it; jf takes the jump; nf and jnf invert and jump again;
  // tt and tf read a register's truth; setnf stores the inverse.
  tLYNInterCodeContext *c = Program([](Asm &a) {
    const int32_t first = a.NewLabel(), second = a.NewLabel(), bad = a.NewLabel();
    const int32_t one = a.Data(tLYNVariant(int64_t{1}));
    // Comparing %1 with itself sets the flag to 1.
    a.Op(VM_CONST, {R(1), D(one)}).Op(VM_CEQ, {R(1), R(1)});
    a.Op(VM_CP, {R(2), R(1)}).Op(VM_CONST, {R(3), D(a.Data(tLYNVariant(u"x")))});
    // Reaching `bad` would return the string "x", so any wrong branch yields a different text than
    // (int)1.
    a.Op(VM_JF, {J(first)}).Op(VM_JMP, {J(bad)});
    a.Bind(first);
    // nf turns the flag from 1 to 0, which makes jnf take the jump to `second`.
    a.Op(VM_NF).Op(VM_JNF, {J(second)}).Op(VM_JMP, {J(bad)});
    a.Bind(second);
    a.Op(VM_TF, {R(3)}).Op(VM_SETNF, {R(4)});  // "x" is false: tf sets the flag, setnf stores 0
    a.Op(VM_TT, {R(1)}).Op(VM_SETF, {R(5)});   // 1 is true
    // 0 from setnf plus 1 from setf leaves 1 in %4.
    a.Op(VM_ADD, {R(4), R(5)}).Op(VM_SRV, {R(4)}).Op(VM_RET);
    a.Bind(bad);
    a.Op(VM_SRV, {R(3)}).Op(VM_RET);
  });
  EXPECT_EQ(Text(Call(c)), "(int)1");
}

TEST_F(InterpreterTest, BackwardJumpsLoop) {
  // sum = 0; for (i = 0; i < n; i++) sum += i;  with n the parameter.
  tLYNInterCodeContext *c = Program(
      [](Asm &a) {
        const int32_t top = a.NewLabel(), done = a.NewLabel();
        const int32_t zero = a.Data(tLYNVariant(int64_t{0}));
        // %1 holds the sum and %2 holds i, and both start at 0. ccl is applied to %3 with a count
        // of 2.
        a.Op(VM_CONST, {R(1), D(zero)}).Op(VM_CONST, {R(2), D(zero)}).Op(VM_CCL, {R(3), N(2)});
        a.Bind(top);
        // clt sets the flag while i < n, where n is the first argument in R(-3); jnf leaves the
        // loop once the flag is clear.
        a.Op(VM_CLT, {R(2), R(-3)}).Op(VM_JNF, {J(done)});
        // The backward jump to `top` repeats the comparison with the incremented i.
        a.Op(VM_ADD, {R(1), R(2)}).Op(VM_INC, {R(2)}).Op(VM_JMP, {J(top)});
        a.Bind(done);
        a.Op(VM_SRV, {R(1)}).Op(VM_RET);
      },
      1);
  // With n = 10 the loop adds 0 through 9, giving 45.
  EXPECT_EQ(Text(Call(c, {tLYNVariant(int64_t{10})})), "(int)45");
}

TEST_F(InterpreterTest, MemberInstructionsOnObjects) {
  // o (parameter 1) gets members by constant name and by register; the values seen go to keep(...).
  tLYNInterCodeContext *c = Program(
      [](Asm &a) {
        const int32_t x = a.Name(u"x");
        a.Op(VM_CONST, {R(1), D(a.Data(tLYNVariant(int64_t{5})))});
        // Unlike spd, which a later test shows refusing an absent member, spde creates x.
        a.Op(VM_SPDE, {R(-3), D(x), R(1)});                  // o.x = 5
        a.Op(VM_GPD, {R(2), R(-3), D(x)});                   // 5
        // incpd stores 6 both in o.x and in %3.
        a.Op(VM_INCPD, {R(3), R(-3), D(x)});                 // o.x = 6
        // Adding VMFormPD turns add into its member-by-name form: o.x += %1 gives 6 + 5 = 11, and
        // %4 receives 11.
        a.Op(VM_ADD + VMFormPD, {R(4), R(-3), D(x), R(1)});  // o.x = 11
        a.Op(VM_CONST, {R(5), D(a.Data(tLYNVariant(int64_t{2})))});
        a.Op(VM_SPIE, {R(-3), R(5), R(1)});                  // o[2] = 5 (by index)
        // o[2] *= %1 gives 5 * 5 = 25.
        a.Op(VM_MUL + VMFormPI, {R(6), R(-3), R(5), R(1)});  // o[2] = 25
        // typeofd of a member that o lacks answers "undefined" rather than failing.
        a.Op(VM_TYPEOFD, {R(7), R(-3), D(a.Name(u"nothing"))});
        a.Op(VM_SPDS, {R(-3), D(a.Name(u"v")), R(0)});  // o.v = void
        a.Op(VM_TYPEOFD, {R(8), R(-3), D(a.Name(u"v"))});
        // The first deld answers 1 and removes x; the second finds nothing and answers 0.
        a.Op(VM_DELD, {R(9), R(-3), D(x)});
        a.Op(VM_DELD, {R(10), R(-3), D(x)});
        // R(-4) is the second argument, keep. Passing %1 last shows that none of the member
        // instructions changed it from 5.
        a.Op(VM_CALL, {R(0), R(-4), N(9), R(2), R(3), R(4), R(6), R(7), R(8), R(9), R(10), R(1)});
        a.Op(VM_GPI, {R(11), R(-3), R(5)});
        a.Op(VM_SRV, {R(11)}).Op(VM_RET);
      },
      2);
  iLYNDispatch2 *o = LYNCreateCustomObject();
  NativeFunction *keep = new NativeFunction(nullptr);
  EXPECT_EQ(Text(Call(c, {tLYNVariant(o, nullptr), tLYNVariant(keep, nullptr)})), "(int)25");
  std::vector<std::string> seen;
  for (const tLYNVariant &v : keep->LastArgs) seen.push_back(Text(v));
  EXPECT_EQ(seen, (std::vector<std::string>{"(int)5", "(int)6", "(int)11", "(int)25", "(string)\"undefined\"",
                                            "(string)\"void\"", "(int)1", "(int)0", "(int)5"}));
  tLYNVariant v;
  EXPECT_EQ(o->PropertyGet(0, u"2", nullptr, &v, o), ResultOk);
  // x is absent after deld, while the member written by index is still there.
  EXPECT_EQ(o->PropertyGet(0, u"x", nullptr, &v, o), ErrorMemberNotFound);
  keep->Release();
  o->Release();
}

TEST_F(InterpreterTest, MemberFailuresNameTheMember) {
  struct Case {
    const char *what;
    std::function<void(Asm &)> code;
    const char *error;
  };
  // std::function lets each row carry a different code lambda under a single Case type.
  const Case cases[] = {
      {"spd without MemberEnsure",
       [](Asm &a) {
         a.Op(VM_SPD, {R(-3), D(a.Name(u"absent")), R(0)});
       },
       "Member \"absent\" does not exist"},
      {"gpd of an absent member",
       [](Asm &a) {
         a.Op(VM_GPD, {R(1), R(-3), D(a.Name(u"absent"))});
       },
       "Member \"absent\" does not exist"},
      {"gpi by integer index",
       [](Asm &a) {
         // An integer key is turned into the member name "7" for the error message.
         a.Op(VM_CONST, {R(2), D(a.Data(tLYNVariant(int64_t{7})))}).Op(VM_GPI, {R(1), R(-3), R(2)});
       },
       "Member \"7\" does not exist"},
      {"incpi by text",
       [](Asm &a) {
         a.Op(VM_CONST, {R(2), D(a.Data(tLYNVariant(u"k")))}).Op(VM_INCPI, {R(1), R(-3), R(2)});
       },
       "Member \"k\" does not exist"},
      {"member of a number",
       [](Asm &a) {
         // A number has no members; the error names the failed conversion to Object.
         a.Op(VM_CONST, {R(2), D(a.Data(tLYNVariant(int64_t{3})))}).Op(VM_GPD, {R(1), R(2), D(a.Name(u"k"))});
       },
       "Cannot convert the variable type ((int)3 to Object)"},
      {"member of a null object",
       [](Asm &a) {
         a.Op(VM_CONST, {R(2), D(a.Data(tLYNVariant(static_cast<iLYNDispatch2 *>(nullptr))))});
         a.Op(VM_GPD, {R(1), R(2), D(a.Name(u"k"))});
       },
       "Accessing to null object"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each row's code runs with a fresh object as the single argument and ends with ret.
    tLYNInterCodeContext *f = Program(
        [&](Asm &a) {
          c.code(a);
          a.Op(VM_RET);
        },
        1);
    iLYNDispatch2 *o = LYNCreateCustomObject();
    EXPECT_EQ(CallError(f, {tLYNVariant(o, nullptr)}), c.error);
    o->Release();
  }
}

TEST_F(InterpreterTest, StringAndOctetMembers) {
  struct Case {
    tLYNVariant base, key;
    const char *expected;  // readable value, or the error message
  };
  // Index 3 equals the length of "abc" and yields "", while 4 and -1 are out of range. The key 1.9
  // reads as index 1, and "1x" also reads as index 1. For octets an index equal to the length (2)
  // is already out of range, and an element reads as an integer.
  const Case cases[] = {
      {tLYNVariant(u"abc"), tLYNVariant(int64_t{1}), "(string)\"b\""},
      {tLYNVariant(u"abc"), tLYNVariant(int64_t{3}), "(string)\"\""},
      {tLYNVariant(u"abc"), tLYNVariant(int64_t{4}), "The value is out of the range"},
      {tLYNVariant(u"abc"), tLYNVariant(int64_t{-1}), "The value is out of the range"},
      {tLYNVariant(u"abc"), tLYNVariant(1.9), "(string)\"b\""},
      {tLYNVariant(u"abc"), tLYNVariant(u"length"), "(int)3"},
      {tLYNVariant(u"abc"), tLYNVariant(u"1x"), "(string)\"b\""},
      {tLYNVariant(u"abc"), tLYNVariant(u"foo"), "Member \"foo\" does not exist"},
      {tLYNVariant(u"abc"), tLYNVariant(u""), "Member \"\" does not exist"},
      {tLYNVariant(u"abc"), tLYNVariant(), "Cannot convert the variable type ((void) to string)"},
      {Octet({1, 2}), tLYNVariant(int64_t{1}), "(int)2"},
      {Octet({1, 2}), tLYNVariant(int64_t{2}), "The value is out of the range"},
      {Octet({1, 2}), tLYNVariant(u"length"), "(int)2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Text(c.base) + "[" + Text(c.key) + "]");
    tLYNInterCodeContext *f = Program([&](Asm &a) {
      a.Op(VM_CONST, {R(1), D(a.Data(c.base))}).Op(VM_CONST, {R(2), D(a.Data(c.key))});
      a.Op(VM_GPI, {R(3), R(1), R(2)}).Op(VM_SRV, {R(3)}).Op(VM_RET);
    });
    // Failing rows throw eLYN out of Call, so the expected text doubles as the error message.
    try {
      EXPECT_EQ(Text(Call(f)), c.expected);
    } catch (eLYN &e) {
      EXPECT_EQ(Utf8(e.GetMessage()), c.expected);
    }
  }
  // By constant name, and typeof of a member.
  tLYNInterCodeContext *f = Program([](Asm &a) {
    a.Op(VM_CONST, {R(1), D(a.Data(tLYNVariant(u"abcd")))});
    a.Op(VM_GPD, {R(2), R(1), D(a.Name(u"length"))});
    // typeofd of member "2" of a string gives "String", and add appends the length 4, giving
    // "String4".
    a.Op(VM_TYPEOFD, {R(3), R(1), D(a.Name(u"2"))}).Op(VM_ADD, {R(3), R(2)});
    a.Op(VM_SRV, {R(3)}).Op(VM_RET);
  });
  EXPECT_EQ(Text(Call(f)), "(string)\"String4\"");
}

TEST_F(InterpreterTest, WritingMembersOfStringsAndOctetsFails) {
  struct Case {
    tLYNVariant base, key;
    const char *error;
  };
  // Writes through length, a numeric index or numeric text all give this error; an unknown name
  // instead reports a missing member.
  const char *denied = "Invalid operation for Read-only or Write-only property";
  const Case cases[] = {
      {tLYNVariant(u"abc"), tLYNVariant(u"length"), denied},
      {tLYNVariant(u"abc"), tLYNVariant(int64_t{0}), denied},
      {tLYNVariant(u"abc"), tLYNVariant(u"2"), denied},
      {tLYNVariant(u"abc"), tLYNVariant(u"name"), "Member \"name\" does not exist"},
      {Octet({1}), tLYNVariant(int64_t{0}), denied},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Text(c.base) + "[" + Text(c.key) + "]");
    tLYNInterCodeContext *f = Program([&](Asm &a) {
      a.Op(VM_CONST, {R(1), D(a.Data(c.base))}).Op(VM_CONST, {R(2), D(a.Data(c.key))});
      // The key register also serves as the value written, since only the failure matters.
      a.Op(VM_SPIE, {R(1), R(2), R(2)}).Op(VM_RET);
    });
    EXPECT_EQ(CallError(f), c.error);
  }
}

// A property object over a value, counting its reads and writes.
class CountingProperty : public tLYNDispatch {
 public:
  // The getter answers only requests without a name, which are accesses to the property object
  // itself; any named lookup fails with ErrorMemberNotFound.
  tLYNError PropertyGet(uint32_t, const tLYNChar *name, uint32_t *, tLYNVariant *result, iLYNDispatch2 *) override {
    if (name) return ErrorMemberNotFound;
    ++Reads;
    *result = Value;
    return ResultOk;
  }
  tLYNError PropertySet(uint32_t, const tLYNChar *name, uint32_t *, const tLYNVariant *v, iLYNDispatch2 *) override {
    if (name) return ErrorMemberNotFound;
    ++Writes;
    Value = *v;
    return ResultOk;
  }
  // Value is what the getter returns and the setter replaces; Reads and Writes count successful
  // calls.
  tLYNVariant Value;
  int Reads = 0, Writes = 0;
};

TEST_F(InterpreterTest, PropertyFlagsAndPropertyObjects) {
  // gpd/spd go through the property object; gpds/spds treat it as a plain value; getp/setp/incp/addp act
  // on a property object itself.
  auto *prop = new CountingProperty();
  prop->Value = tLYNVariant(int64_t{10});
  tLYNInterCodeContext *c = Program(
      [](Asm &a) {
        const int32_t p = a.Name(u"p");
        // gpd goes through the getter: 1 read, giving 10.
        a.Op(VM_GPD, {R(1), R(-3), D(p)});  // getter: 10
        a.Op(VM_CONST, {R(2), D(a.Data(tLYNVariant(int64_t{3})))});
        // spd goes through the setter: 1 write, so Value becomes 3.
        a.Op(VM_SPD, {R(-3), D(p), R(2)});           // setter: 3
        // gpds returns the stored property object without calling the getter.
        a.Op(VM_GPDS, {R(3), R(-3), D(p)});          // the property object
        // incp reads 3 and writes 4, and %4 gets 4; the counts are now 2 reads and 2 writes.
        a.Op(VM_INCP, {R(4), R(3)});                 // 4
        // Adding VMFormP turns sub into the property form: it reads 4, writes 4 - 3 = 1, and %5
        // gets 1; the counts are now 3 and 3.
        a.Op(VM_SUB + VMFormP, {R(5), R(3), R(2)});  // 1
        a.Op(VM_SETP, {R(3), R(2)});                 // 3
        // setp brings writes to 4, and getp brings reads to 4 and answers 3.
        a.Op(VM_GETP, {R(6), R(3)});                 // 3
        a.Op(VM_TYPEOF, {R(3)});
        a.Op(VM_CALL, {R(0), R(-4), N(5), R(1), R(4), R(5), R(6), R(3)});
        // Writes stays 4 afterwards, so spds does not pass through the setter.
        a.Op(VM_SPDS, {R(-3), D(p), R(2)});  // replaces the property object itself
        a.Op(VM_RET);
      },
      2);
  iLYNDispatch2 *o = LYNCreateCustomObject();
  tLYNVariant pv(prop, nullptr);
  // IgnoreProperty stores prop itself as the value of p instead of calling a setter, and
  // MemberEnsure creates p.
  o->PropertySet(MemberEnsure | IgnoreProperty, u"p", nullptr, &pv, o);
  NativeFunction *keep = new NativeFunction(nullptr);
  Call(c, {tLYNVariant(o, nullptr), tLYNVariant(keep, nullptr)});
  std::vector<std::string> seen;
  for (const tLYNVariant &v : keep->LastArgs) seen.push_back(Text(v));
  EXPECT_EQ(seen, (std::vector<std::string>{"(int)10", "(int)4", "(int)1", "(int)3", "(string)\"Object\""}));
  EXPECT_EQ(prop->Reads, 4);
  EXPECT_EQ(prop->Writes, 4);
  tLYNVariant now;
  o->PropertyGet(IgnoreProperty, u"p", nullptr, &now, o);
  // A plain (int)3 here, rather than an object, shows that spds replaced the property object.
  EXPECT_EQ(Text(now), "(int)3");
  keep->Release();
  o->Release();
  prop->Release();
}

TEST_F(InterpreterTest, InstanceCheck) {
  iLYNDispatch2 *plain = LYNCreateCustomObject();
  tLYNVariant exception;
  {
    // The block limits cls, msg and args to the construction of the Exception instance.
    tLYNVariant cls = GetGlobal(u"Exception");
    iLYNDispatch2 *e = nullptr;
    tLYNVariant msg(u"m");
    tLYNVariant *args[1] = {&msg};
    // CreateInstance builds the instance with "m" as its one argument and answers it in e.
    ASSERT_EQ(cls.RawObject()->CreateInstance(0, nullptr, nullptr, &e, 1, args, nullptr), ResultOk);
    exception = tLYNVariant(e, e);
    e->Release();
  }
  struct Case {
    tLYNVariant value;
    const char16_t *cls;
    int64_t expected;
  };
  // An integer counts as an instance of Object, while void, a null object and an empty class name
  // all answer 0. A plain object is not an Exception.
  const Case cases[] = {
      {tLYNVariant(int64_t{5}), u"Number", 1},
      {tLYNVariant(2.5), u"Number", 1},
      {tLYNVariant(u"s"), u"String", 1},
      {Octet({1}), u"Octet", 1},
      {tLYNVariant(int64_t{5}), u"Object", 1},
      {tLYNVariant(), u"Object", 0},
      {tLYNVariant(plain, nullptr), u"Object", 1},
      {tLYNVariant(plain, nullptr), u"", 0},
      {tLYNVariant(plain, nullptr), u"Exception", 0},
      {exception, u"Exception", 1},
      {tLYNVariant(static_cast<iLYNDispatch2 *>(nullptr)), u"Object", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Text(c.value) + " instanceof " + tLYNString(c.cls).ToUtf8());
    tLYNInterCodeContext *f = Program([&](Asm &a) {
      a.Op(VM_CONST, {R(1), D(a.Data(c.value))}).Op(VM_CONST, {R(2), D(a.Data(tLYNVariant(c.cls)))});
      // chkins writes 1 or 0 into %1.
      a.Op(VM_CHKINS, {R(1), R(2)}).Op(VM_SRV, {R(1)}).Op(VM_RET);
    });
    EXPECT_EQ(Call(f).AsInteger(), c.expected);
  }
  plain->Release();
}

TEST_F(InterpreterTest, ObjectLifetimeInstructions) {
  // inv invalidates (1), chkinv then answers 0; a fresh object answers 1.
  tLYNInterCodeContext *c = Program(
      [](Asm &a) {
        // %1, %2 and %3 are copies of the same object.
        a.Op(VM_CP, {R(1), R(-3)}).Op(VM_CP, {R(2), R(-3)}).Op(VM_CP, {R(3), R(-3)});
        // The order matters: %1 is checked before inv runs and %3 after it, so a 0 for %3 shows
        // that invalidation reaches every copy.
        a.Op(VM_CHKINV, {R(1)}).Op(VM_INV, {R(2)}).Op(VM_CHKINV, {R(3)});
        a.Op(VM_CALL, {R(0), R(-4), N(3), R(1), R(2), R(3)}).Op(VM_RET);
      },
      2);
  iLYNDispatch2 *o = LYNCreateCustomObject();
  NativeFunction *keep = new NativeFunction(nullptr);
  Call(c, {tLYNVariant(o, nullptr), tLYNVariant(keep, nullptr)});
  ASSERT_EQ(keep->LastArgs.size(), 3u);
  EXPECT_EQ(keep->LastArgs[0].AsInteger(), 1);
  EXPECT_EQ(keep->LastArgs[1].AsInteger(), 1);
  EXPECT_EQ(keep->LastArgs[2].AsInteger(), 0);
  keep->Release();
  o->Release();
}

TEST_F(InterpreterTest, ContextInstructions) {
  // global, chgthis (the context of a closure), addci (class names of `this`).
  tLYNInterCodeContext *c = Program(
      [](Asm &a) {
        a.Op(VM_GLOBAL, {R(1)});
        // R(-1) holds the `this` passed as Call's third argument; chgthis makes it the context of
        // the copy of keep in %2.
        a.Op(VM_CP, {R(2), R(-3)}).Op(VM_CHGTHIS, {R(2), R(-1)});
        a.Op(VM_CONST, {R(3), D(a.Data(tLYNVariant(u"Tagged")))}).Op(VM_ADDCI, {R(-1), R(3)});
        a.Op(VM_CALL, {R(0), R(-3), N(2), R(1), R(2)}).Op(VM_RET);
      },
      1);
  iLYNDispatch2 *self = LYNCreateCustomObject();
  NativeFunction *keep = new NativeFunction(nullptr);
  Call(c, {tLYNVariant(keep, nullptr)}, self);
  ASSERT_EQ(keep->LastArgs.size(), 2u);
  EXPECT_EQ(keep->LastArgs[0].RawObject(), Global());
  EXPECT_EQ(keep->LastArgs[0].RawClosure().ObjThis, nullptr);
  EXPECT_EQ(keep->LastArgs[1].RawObject(), static_cast<iLYNDispatch2 *>(keep));
  EXPECT_EQ(keep->LastArgs[1].RawClosure().ObjThis, self);
  EXPECT_EQ(self->IsInstanceOf(0, nullptr, nullptr, u"Tagged", nullptr), ResultTrue);
  keep->LastArgs.clear();  // one of them is bound to keep itself
  keep->Release();
  self->Release();
}

TEST_F(InterpreterTest, PostfixEvaluation) {
  // eval replaces the register by the value of the expression text; eexp leaves it; empty text gives void.
  tLYNInterCodeContext *c = Program(
      [](Asm &a) {
        // "6 * 7" evaluates to 42.
        a.Op(VM_CONST, {R(1), D(a.Data(tLYNVariant(u"6 * 7")))}).Op(VM_EVAL, {R(1)});
        a.Op(VM_CONST, {R(2), D(a.Data(tLYNVariant(u"1 + 1")))}).Op(VM_EEXP, {R(2)});
        a.Op(VM_CONST, {R(3), D(a.Data(tLYNVariant(u"")))}).Op(VM_EVAL, {R(3)});
        a.Op(VM_CALL, {R(0), R(-3), N(3), R(1), R(2), R(3)}).Op(VM_RET);
      },
      1);
  NativeFunction *keep = new NativeFunction(nullptr);
  Call(c, {tLYNVariant(keep, nullptr)});
  ASSERT_EQ(keep->LastArgs.size(), 3u);
  EXPECT_EQ(Text(keep->LastArgs[0]), "(int)42");
  EXPECT_EQ(Text(keep->LastArgs[1]), "(string)\"1 + 1\"");
  EXPECT_EQ(Text(keep->LastArgs[2]), "(void)");
  keep->Release();
}

TEST_F(InterpreterTest, UnknownOpcodesAreInvalidCode) {
  for (int32_t opcode : {128, 1000, -1}) {
    SCOPED_TRACE(opcode);
    // Word emits the raw value after two valid instructions, so execution reaches it only after
    // nop and debugger run. Each of the three values is expected to be rejected as invalid code.
    tLYNInterCodeContext *c = Program([&](Asm &a) { a.Op(VM_NOP).Op(VM_DEBUGGER).Word(opcode); });
    EXPECT_EQ(CallError(c), "Invalid VM code");
  }
}

}  // namespace

// A member read that the hint would find at once still leaves a pending rehash to the full read, which fits
// the table to the content first; both object operands (a register, and `this` through register -2) count.
TEST_F(InterpreterTest, MemberReadsHonourARehashRequest) {
  // -3 is the register of the first argument, and VMRegProxy reaches `this`.
  const int32_t operands[] = {-3, VMRegProxy};
  for (int32_t operand : operands) {
    SCOPED_TRACE(operand);
    auto *o = static_cast<tLYNCustomObject *>(LYNCreateCustomObject());
    const tLYNVariant five(int64_t{5});
    ASSERT_EQ(o->PropertySet(MemberEnsure, u"x", nullptr, &five, o), ResultOk);
    std::vector<std::u16string> names;
    // The names are m0 to m63.
    for (int i = 0; i < 64; ++i) names.push_back(u"m" + std::u16string(tLYNString::FromInteger(i).View()));
    for (const std::u16string &n : names) ASSERT_EQ(o->PropertySet(MemberEnsure, n.c_str(), nullptr, &five, o), ResultOk);
    // Removing all 64 names leaves only x, while the table keeps the size it grew to.
    for (const std::u16string &n : names) ASSERT_EQ(o->RemoveMember(0, n.c_str(), nullptr, o), ResultOk);
    const uint32_t large = o->TableSize();
    tLYNInterCodeContext *c = Program(
        [operand](Asm &a) { a.Op(VM_GPD, {R(1), R(operand), D(a.Name(u"x"))}).Op(VM_SRV, {R(1)}).Op(VM_RET); }, 1);
    std::vector<tLYNVariant> args{tLYNVariant(o, o)};
    // For the proxy operand o is also passed as `this`; otherwise no `this` is given.
    iLYNDispatch2 *self = operand == VMRegProxy ? o : nullptr;
    EXPECT_EQ(Text(Call(c, args, self)), "(int)5");  // leaves the hint in the name
    // The first read is expected to leave the table at its large size.
    EXPECT_EQ(o->TableSize(), large);
    // After LYNDoRehash the next read of x is expected to shrink the table, even though the hint
    // would find x at once.
    LYNDoRehash();
    EXPECT_EQ(Text(Call(c, args, self)), "(int)5");
    EXPECT_LT(o->TableSize(), large);
    o->Release();
  }
}
