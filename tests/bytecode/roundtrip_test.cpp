// Compiled blocks written as bytecode and read back: the loaded block writes the same bytes again (so
// code, data, counts, names, links, members and call sites all survive), loaded scripts behave like
// their text, every opcode and operand class converts both ways, the pools keep their boundaries and
// bit patterns, and the file's chunk and record sizes add up.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "bytecode/bytecode_writer.h"
#include "compiler/script_compiler.h"
#include "bytecode_fixture.h"
#include "engine/custom_object.h"

namespace {

using RoundTrip = ByteCodeFixture;

// Scripts covering the statement and expression forms the compiler has (only compiled, not run).
const char *const kCompiledScripts[] = {
    // control flow, with nested protected blocks and jumps leaving them
    "var s = 0; for (var i = 0; i < 10; i++) { if (i == 3) continue; if (i > 8) break; s += i; }"
    "while (s > 100) s -= 7; do s++; while (s % 3);"
    "switch (s) { case 1: s = 2; case 2: s = 3; break; default: s = 0; }"
    "with (global) { .s = .s + 1; }"
    "for (;;) { try { try { if (s) break; } catch (e) { continue; } } catch { throw s; } }"
    "function f() { try { try { return 1; } catch (e) { return 2; } } catch { } while (true) { try { break; } catch {} "
    "} }"
    "return s;",
    // calls: defaults, rest parameters, passing arguments on, spreading, nested functions
    "function g(a, b = 2, r*) { function inner(x) { return x; } return inner(a) + b + r; }"
    "function h(a, *) { return g(*) + g(...) + g(a*, 1, *) + g(a, , 3); }"
    "var fe = function(x) { return x * 2; }; var o = new g(1); fe(1) incontextof o; return h(1, 2, 3);",
    // member forms and operators
    "var o = %[], k = \"x\"; o.x = 1; o[k] += 2; o.x -= 1; o[k] *= 3; ++o.x; o[k]--; delete o.x; delete o[k];"
    "&o.y = 1; &o[k] = 2; var p = &o.y; var q = &o[k]; *p = 3; *p += 1; (*p)++; var t = typeof o.z; t = typeof o[k];"
    "var u = isvalid o; invalidate o; var v = o instanceof \"Object\"; var w = \"1+2\"!; \"w\"!;"
    "var n = -1.5; n = int n + real \"2\" + (string)3 + #\"A\" + $65 + ~1 + !n + +\"4\";"
    "var a = 1, b = 2; a <-> b; a = b ? a : b; a = a || b && !a; a |= 1; a ^= 2; a &= 3; a >>= 1; a <<= 1; a >>>= 1;"
    "a %= 5; a /= 2; a \\= 1; a = a == b || a != b || a === b || a !== b || a < b || a > b || a <= b || a >= b;"
    "var re = /ab+c/gi; var oc = <% 00 01 ff %>; debugger; return [1, , 3];",
    // classes, super classes, properties, nested classes
    "class A { var a = 1; function m() { return 1; } }"
    "class B extends A { function B() { super.m(); } property p { getter { return 1; } setter(v) { } } }"
    "class C extends A, B { class Inner { } function C() { } property q { getter { return 2; } } }"
    "property top { getter { return 3; } setter(v) { } } var c = new C(); return c.q;",
};

// Each script is compiled with and without debug information, loaded into a block, and written
// again with the same flag. Equal bytes mean nothing the writer emits is lost, reordered or
// altered by the reader.
TEST_F(RoundTrip, ALoadedBlockWritesTheSameFileAgain) {
  for (const char *text : kCompiledScripts) {
    for (bool debuginfo : {false, true}) {
      const std::string bytes = Compile(text, debuginfo);
      LoadedBlock loaded(engine, bytes);
      // The rebuild starts from the loaded block, not the compiled one, so every field has to pass
      // through the reader before it is written again.
      const std::vector<uint8_t> again = LYNBuildByteCode(loaded.Get(), debuginfo);
      // The failure message names the script and whether positions were included, so the failing
      // one of the eight combinations can be told apart.
      EXPECT_EQ(std::string(again.begin(), again.end()), bytes) << text << (debuginfo ? " (with positions)" : "");
    }
  }
}

// Both directions are checked: without debug information every loaded context has empty
// SourcePositions, and with it every context, including the nested f, has some.
TEST_F(RoundTrip, SourcePositionsOnlyWithDebugInformation) {
  const char *text = "var a = 1;\nfunction f() {\n  return a;\n}\nreturn f();";
  for (bool debuginfo : {false, true}) {
    LoadedBlock loaded(engine, Compile(text, debuginfo));
    // The context name is added to each failure so a single context missing its positions can be
    // found.
    for (tLYNInterCodeContext *c : loaded.Contexts())
      EXPECT_EQ(c->SourcePositions.empty(), !debuginfo) << c->GetName().ToUtf8();
  }
}

struct Behaviour {
  const char *text;
  const char *result;
};

// Each case runs twice, once from its text on a fresh engine and once from its compiled bytes
// through RunBytes. Both results must equal the expected readable string, and errors are compared
// as "error: " followed by the message.
TEST_F(RoundTrip, LoadedScriptsBehaveLikeTheirText) {
  const Behaviour cases[] = {
      {"var s = 0; for (var i = 0; i < 10; i++) { if (i == 3) continue; s += i; } return s;", "(int)42"},
      {"var t = \"\"; switch (2) { case 1: t += \"a\"; case 2: t += \"b\"; case 3: t += \"c\"; break; default: t += "
       "\"d\"; }"
       "return t;",
       "(string)\"bc\""},
      {"function f(a, b = 10) { return a + b; } return f(1) + f(1, 2);", "(int)14"},
      {"function g(a, b, c) { return a + b + c; } function f() { return g(...); } return f(1, 2, 3);", "(int)6"},
      {"function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } return fib(15);", "(int)610"},
      {"function outer() { function inner(x) { return x * 2; } return inner(21) + outer.inner(1); } return outer();",
       "(int)44"},
      {"var f = function(x) { return x + 1; }; return f(1);", "(int)2"},
      {"class A { var a = 1; function who() { return \"A\"; } } class B extends A { var b = 2; } var o = new B();"
       "return o.who() + o.a + o.b;",
       "(string)\"A12\""},
      {"class P { var _v = 0; property v { getter { return _v * 2; } setter(x) { _v = x; } } }"
       "var p = new P(); p.v = 21; return p.v;",
       "(int)42"},
      {"var r = 0; try { try { throw 1; } catch (e) { r = e; throw 2; } } catch (e2) { r = r * 10 + e2; } return r;",
       "(int)12"},
      {"function f() { try { return 1; } catch { return 2; } } return f();", "(int)1"},
      {"return <% 01 ff %>[1] + 0.5 + -0.0;", "(real)255.5"},
      {"undefinedName;", "error: Member \"undefinedName\" does not exist"},
      {"throw 5;", "error: script exception"},
  };
  for (const Behaviour &c : cases) {
    // Each run on its own engine: top-level variables become members of the global object.
    tLYN *text_engine = new tLYN();
    // Receives the script's result; it is formatted only when the run did not throw.
    tLYNVariant expected;
    std::string from_text;
    try {
      // A script error is thrown as eLYN and is caught below into the same "error: " form that
      // RunBytes is compared against.
      text_engine->RunScriptText(tLYNString::FromUtf8(c.text), &expected, nullptr, nullptr, 0);
      from_text = LYNVariantToReadableString(expected).ToUtf8();
    } catch (eLYN &e) {
      from_text = "error: " + e.GetMessage().ToUtf8();
    }
    // Control reaches here after both a normal run and a caught exception, so the engine is always
    // shut down before its reference is released.
    text_engine->ShutDownEngine();
    text_engine->Release();
    EXPECT_EQ(from_text, c.result) << c.text;
    // The same case is compiled with the fixture's engine and run from bytes, so both paths must
    // agree on the result and the error text.
    EXPECT_EQ(RunBytes(Compile(c.text)), c.result) << c.text;
  }
}

TEST_F(RoundTrip, ExpressionsCompileWithTheirValue) {
  // With the last flag set, the bare expression 6 * 7 is compiled so that running the bytes yields
  // 42 without any return statement.
  const std::string bytes = Compile("6 * 7", false, true);
  EXPECT_EQ(RunBytes(bytes), "(int)42");
}

// A block with one hand-made top-level context; the caller fills in its fields.
struct HandMadeBlock {
  // Created here with one reference, which the destructor releases.
  tLYNScriptBlock *Block;
  // Not owned by the struct: Adopt hands the context to the block as its top level, and
  // DropTopLevel later gives it up.
  tLYNInterCodeContext *Top;
  explicit HandMadeBlock(tLYN *engine) : Block(new tLYNScriptBlock(engine)) {
    Top = new tLYNInterCodeContext(tLYNString(u"global"), Block, ctTopLevel);
    Block->SetTopLevel(tLYNRef<tLYNInterCodeContext>::Adopt(Top));
  }
  // The top level is dropped before the block's reference is released, the same order the other
  // tests use for blocks they compile themselves.
  ~HandMadeBlock() {
    Block->DropTopLevel();
    Block->Release();
  }
};

// Every opcode 0..127 with operands of every class: registers across the whole frame, data, jumps to
// the next instruction, counts, and the three argument-list forms; `entry` protects an `extry`.
std::vector<tLYNVMCode> EveryOpcode(bool odd) {
  // Register -2 (the this-proxy) is only valid as the object of member operations; scripts cover it there.
  const int32_t regs[] = {-4, -3, -1, 0, 1, 2, 3};
  // This index is shared by every register operand of every opcode, so successive registers walk
  // through regs in turn and wrap around; the eighth register operand takes -4 again.
  size_t next_reg = 0;
  std::vector<tLYNVMCode> code;
  // Each opcode value below VM_OPCODE_COUNT appears once, in ascending order, followed by its
  // operands.
  for (int32_t op = 0; op < VM_OPCODE_COUNT; ++op) {
    code.push_back(op);
    if (op == VM_ENTRY) {
      // The opcode, the catch offset and the exception register take three words. An offset of
      // four code words therefore reaches past the one-word instruction that follows, in the same
      // way that two words in the 'j' case reach the next instruction.
      code.insert(code.end(), {4 * LYNVMCodeSize, LYNVMReg(4)});  // the catch code follows the extry
      // Skips the operand table for VM_ENTRY, because its operands were written by hand just
      // above.
      continue;
    }
    // Operands holds one letter per operand and ends at its terminating zero, so an opcode with an
    // empty string gets no operand words.
    for (const char *k = LYNVMOpTable[op].Operands; *k; ++k) {
      switch (*k) {
        case 'r':
          code.push_back(LYNVMReg(regs[next_reg++ % std::size(regs)]));
          break;
        case 'd':
          code.push_back(LYNVMData(1));
          break;
        case 'j':
          // Two code words is the length of a jump instruction with its single operand, so every
          // such jump lands on the instruction that follows it.
          code.push_back(2 * LYNVMCodeSize);
          break;
        case 'n':
          code.push_back(2);
          break;
        default:
          // Any other operand letter is taken as an argument list. The three call opcodes each get
          // one of the three list encodings, and any other opcode with such an operand gets a
          // single zero word.
          if (op == VM_CALL)
            code.insert(code.end(), {2, LYNVMReg(-3), LYNVMReg(4)});
          else if (op == VM_CALLD)
            code.push_back(-1);
          else if (op == VM_CALLI)
            code.insert(code.end(), {-2, 3, 0, LYNVMReg(-4), 1, LYNVMReg(2), 2, 0});
          else
            code.push_back(0);
          break;
      }
    }
  }
  // Worked example for an odd result: with 300 words built, 300 % 2 is 0, which differs from 1, so
  // no nop is added and ret makes 301 words. With 301 words, a nop makes 302 and ret makes 303.
  if (code.size() % 2 == (odd ? 1u : 0u)) code.push_back(VM_NOP);  // the final ret sets the parity
  code.push_back(VM_RET);
  return code;
}

TEST_F(RoundTrip, EveryOpcodeAndOperandClassConvertsBothWays) {
  // Both parities are built, so the two padding bytes after an odd word count are checked, and so
  // is their absence after an even count.
  for (bool odd : {false, true}) {
    HandMadeBlock block(engine);
    block.Top->Code = EveryOpcode(odd);
    block.Top->LocalSlotCount = 2;
    block.Top->TempRegisterCount = 4;
    // Every 'd' operand names index 1, so the table needs at least two entries; the string and the
    // integer also land in two different pools.
    block.Top->Data = {tLYNVariant(tLYNString(u"name")), tLYNVariant(int64_t{5})};
    const std::vector<uint8_t> built = LYNBuildByteCode(block.Block, false);
    const std::string bytes(built.begin(), built.end());
    const size_t words = block.Top->Code.size();
    ASSERT_EQ(words % 2, odd ? 1u : 0u);

    // The only record: W code words, two zero bytes after an odd count, then the data table.
    const FileView view(bytes);
    // The first record starts after the 12-byte file header, the data chunk and 16 more bytes.
    // ChunkAndRecordSizesAddUp walks the records from the same offset.
    const size_t record = 12 + static_cast<size_t>(view.DataSize) + 16;
    int32_t size_field;
    // Each record begins with a four-byte tag, and its size follows at offset 4; memcpy reads the
    // int32 without any alignment requirement.
    std::memcpy(&size_field, bytes.data() + record + 4, 4);
    const size_t padding = odd ? 2 : 0;
    // Only the code and its padding vary. For example, five code words (odd) would give 48 + 4 + 4
    // + 10 + 2 + 4 + 8 + 4 + 4 = 88.
    EXPECT_EQ(size_field, static_cast<int32_t>(48 + 4 + 4 + 2 * words + padding + 4 + 4 * 2 + 4 + 4));
    // The eight bytes are the tag and the size field; the 56 fixed bytes from the size sum come
    // next, then two bytes for each code word.
    const size_t code_end = record + 8 + 48 + 4 + 4 + 2 * words;
    EXPECT_EQ(bytes.substr(code_end, padding), std::string(padding, '\0'));
    int32_t data_count;
    // The data count follows the padding directly, so a missing or extra pad would make this read
    // fall on the wrong bytes.
    std::memcpy(&data_count, bytes.data() + code_end + padding, 4);
    EXPECT_EQ(data_count, 2);

    LoadedBlock loaded(engine, bytes);
    ASSERT_EQ(loaded.Contexts().size(), 1u);
    // The code is compared word for word, so every operand class must decode back to exactly the
    // value it was built from.
    EXPECT_EQ(loaded.Contexts()[0]->Code, block.Top->Code) << (odd ? "odd" : "even");
  }
}

// A custom object and a null object pointer are put into the data table. After writing and
// loading, both must come back as object variants whose raw object is null.
TEST_F(RoundTrip, ObjectsOtherThanContextsReadAsNullObjects) {
  HandMadeBlock block(engine);
  block.Top->Code = {VM_RET};
  iLYNDispatch2 *foreign = LYNCreateCustomObject();
  block.Top->Data = {tLYNVariant(foreign, foreign), tLYNVariant(static_cast<iLYNDispatch2 *>(nullptr))};
  foreign->Release();
  const std::vector<uint8_t> built = LYNBuildByteCode(block.Block, false);
  LoadedBlock loaded(engine, std::string(built.begin(), built.end()));
  for (const tLYNVariant &v : loaded.Contexts()[0]->Data) {
    // The kind survives the round trip even though the object itself does not.
    EXPECT_TRUE(v.IsObject());
    EXPECT_EQ(v.RawObject(), nullptr);
  }
}

TEST_F(RoundTrip, IntegersGoToTheSmallestPoolAndRealsKeepTheirBits) {
  const std::string bytes = Compile(
      "var a = [-128, 127, 128, -129, 32767, -32768, 32768, 40000, -32769, 2147483647, -2147483648, 2147483648,"
      "-2147483649, 0x7fffffffffffffff, 0.0, -0.0, 0.0 / 0.0, 1.5, 1.5, -0.0];");
  const FileView view(bytes);
  // The array's index register starts from the constant 0, which the byte pool holds too.
  EXPECT_EQ(view.Pools.Bytes, (std::vector<int64_t>{0, -128, 127}));
  EXPECT_EQ(view.Pools.Shorts, (std::vector<int64_t>{128, -129, 32767, -32768}));
  EXPECT_EQ(view.Pools.Ints, (std::vector<int64_t>{32768, 40000, -32769, 2147483647, -2147483648LL}));
  EXPECT_EQ(view.Pools.Longs, (std::vector<int64_t>{2147483648LL, -2147483649LL, std::numeric_limits<int64_t>::max()}));
  ASSERT_EQ(view.Pools.Reals.size(), 4u);  // 0.0, -0.0, NaN, 1.5: each once
  // The first real must be the positive zero; signbit tells it from -0.0, because the two compare
  // equal with ==.
  EXPECT_FALSE(std::signbit(view.Pools.Reals[0]));
  EXPECT_TRUE(std::signbit(view.Pools.Reals[1]) && view.Pools.Reals[1] == 0.0);
  // NaN never equals itself, so isnan is the only way to check it.
  EXPECT_TRUE(std::isnan(view.Pools.Reals[2]));
  EXPECT_EQ(view.Pools.Reals[3], 1.5);

  // Every constant reads back with its kind and bit pattern.
  tLYNScriptBlock *compiled = new tLYNScriptBlock(engine);
  // This second block holds values whose bits matter: -0.0, a NaN, a negated NaN and the infinity
  // from 1e308 * 10, plus an integer in the long pool and one in the short pool.
  LYNCompileScript(compiled, tLYNString::FromUtf8("var a = [-0.0, 0.0 / 0.0, -(0.0 / 0.0), 1e308 * 10, 2147483648, -129];"),
                   false, false);
  const std::vector<uint8_t> written = LYNBuildByteCode(compiled, false);
  LoadedBlock loaded(engine, std::string(written.begin(), written.end()));
  // The compiled block's top-level data is compared with the loaded one entry by entry, so order
  // and length must match as well as the values.
  const std::vector<tLYNVariant> &before = compiled->GetContexts()[0]->Data;
  const std::vector<tLYNVariant> &after = loaded.Contexts()[0]->Data;
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(after[i].Type(), before[i].Type()) << i;
    // Reals are compared as 64-bit patterns, because == would fail on NaN and would accept 0.0 in
    // place of -0.0. Every other kind uses DiscernCompare.
    if (before[i].IsReal())
      EXPECT_EQ(std::bit_cast<uint64_t>(after[i].RawReal()), std::bit_cast<uint64_t>(before[i].RawReal())) << i;
    else
      EXPECT_TRUE(after[i].DiscernCompare(before[i])) << i;
  }
  // No fixture owns this block, so its top level is dropped and its reference released here, in
  // the same order HandMadeBlock uses.
  compiled->DropTopLevel();
  compiled->Release();
}

// Strings of 0 to 3 UTF-16 units, including one with U+3042 and a surrogate pair, and octets of 0,
// 1, 3, 4 and 5 bytes exercise the writer's padding after bodies of several lengths.
TEST_F(RoundTrip, StringsAndOctetsOfEveryPaddingLength) {
  const std::string bytes = Compile(
      "var s = [\"\", \"a\", \"ab\", \"abc\", \"\\x3042\\xD83D\\xDE00\"];"
      "var o = [<% %>, <% 01 %>, <% 01 02 03 %>, <% 01 02 03 04 %>, <% 01 02 03 04 05 %>];");
  const FileView view(bytes);
  std::vector<std::u16string> strings;
  // The string pool also holds names, in the writer's order, so each expected string is searched
  // for rather than indexed.
  for (const tLYNString &s : view.Pools.Strings) strings.emplace_back(s.View());
  for (const char16_t *want : {u"", u"a", u"ab", u"abc", u"\u3042\xD83D\xDE00"})
    EXPECT_NE(std::find(strings.begin(), strings.end(), want), strings.end()) << tLYNString(want).ToUtf8();
  // Five octet entries are expected, one per literal and in source order, which the length table
  // below relies on.
  ASSERT_EQ(view.Pools.Octets.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const tLYNVariantOctet *o = view.Pools.Octets[i].RawOctet();
    // A null octet pointer is taken as length 0, which matches the expected length of the empty
    // literal.
    const size_t len = o ? o->Length : 0;
    EXPECT_EQ(len, std::vector<size_t>({0, 1, 3, 4, 5})[i]);
    if (len) {
      // Each non-empty literal ends with a byte equal to its length; for example <% 01 02 03 %>
      // ends with 3. A truncated or shifted body therefore fails here.
      EXPECT_EQ(o->Data[len - 1], len);
    }
  }
}

TEST_F(RoundTrip, ChunkAndRecordSizesAddUp) {
  const std::string bytes = Compile("function f() {} class C { function m() {} } return 1;");
  const FileView view(bytes);
  // The header's total size must equal the file length, and the 12-byte header plus the data and
  // object chunks must add up to it.
  EXPECT_EQ(view.TotalSize, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(12 + view.DataSize + view.ObjectsSize, view.TotalSize);
  EXPECT_EQ(view.Top, 0);
  EXPECT_EQ(view.Records, 4);
  // The file length is a multiple of four bytes.
  EXPECT_EQ(bytes.size() % 4, 0u);
  // The records follow one another by their size fields up to the end of the file.
  size_t at = 12 + static_cast<size_t>(view.DataSize) + 16;
  for (int i = 0; i < view.Records; ++i) {
    EXPECT_EQ(bytes.substr(at, 4), "LYN2") << i;
    int32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    // The step skips the eight bytes of tag and size field plus the record body. After the last
    // record the offset must land exactly on the end of the file.
    at += 8 + static_cast<size_t>(size);
  }
  EXPECT_EQ(at, bytes.size());
}

// The values 1000 to 40999 plus the final 0 make 40001 distinct constants, more than a 16-bit
// operand can index, so the write must throw.
TEST_F(RoundTrip, ValuesBeyondSixteenBitsAreRefused) {
  // 40000 distinct constants: data indices (and short-pool indices) past 32767.
  std::string text = "var a = [";
  for (int i = 0; i < 40000; ++i) text += std::to_string(1000 + i) + ",";
  text += "0];";
  BinaryMemoryStream out;
  try {
    // The error is expected to come from the writer after compilation, and its message names the
    // context, "global".
    engine->CompileToBytecode(tLYNString::FromUtf8(text), &out, true, false, false, nullptr, 0);
    FAIL() << "written";
  } catch (eLYNError &e) {
    EXPECT_EQ(e.GetMessage().ToUtf8(), "Bytecode write error: code operand out of the 16-bit range: global");
  }
  // Nothing may reach the stream when the write fails.
  EXPECT_EQ(out.Contents(), "");
}

// The writer decodes each instruction through its operand table. Here VM_CONST has its register
// but no data word, so decoding runs past the end of the code and the build throws.
TEST_F(RoundTrip, CodeThatDoesNotDecodeToItsEndIsAnInternalError) {
  HandMadeBlock block(engine);
  block.Top->Code = {VM_CONST, LYNVMReg(1)};  // the data operand is missing
  try {
    LYNBuildByteCode(block.Block, false);
    FAIL() << "written";
  } catch (eLYNError &e) {
    EXPECT_EQ(e.GetMessage().ToUtf8(), "Internal error");
  }
}

}  // namespace
