// The disassembler: instruction texts and comments, interleaved source lines, ranges and block dumps.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "compiler/disassembler.h"
#include "compiler/script_compiler.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "vm/code_context.h"
#include "vm/script_block.h"

namespace {

using Lines = std::vector<std::string>;

// Owns an engine and at most one compiled block per test. The sink appends each line the
// disassembler emits to out as UTF-8, so a test can compare a whole listing at once.
struct DisassemblerFixture : ::testing::Test {
  tLYN *engine = new tLYN();
  tLYNScriptBlock *block = nullptr;
  Lines out;
  tLYNLineCallback sink = [this](const tLYNString &line) { out.push_back(line.ToUtf8()); };

  // The block drops its top-level context and is released before the engine it was created with is
  // shut down and released.
  ~DisassemblerFixture() override {
    if (block) {
      block->DropTopLevel();
      block->Release();
    }
    engine->ShutDownEngine();
    engine->Release();
  }
  // The two false flags compile the text as a plain script, not in expression mode and without a
  // result.
  void Compile(const std::string &text) {
    block = new tLYNScriptBlock(engine);
    LYNCompileScript(block, tLYNString::FromUtf8(text), false, false);
  }
  // Identities differ from run to run.
  static Lines Normalised(const Lines &lines) {
    // Matches a space, "0x" and exactly eight upper-case hex digits at the end of a line. A header
    // such as "(function) f 0x0000ABCD" therefore becomes "(function) f ID".
    static const std::regex id(R"( 0x[0-9A-F]{8}$)");
    // Collapses any "(object ...)" with no ')' inside to "(object)". A constant comment such as
    // "*2 = (object)(object ...)" then reads "(object)(object)".
    static const std::regex object(R"(\(object [^)]*\))");
    Lines l;
    // The identity pattern is replaced first, then the object pattern is applied to that result.
    for (const std::string &s : lines) l.push_back(std::regex_replace(std::regex_replace(s, id, " ID"), object, "(object)"));
    return l;
  }
};

// Each context starts with an empty line and a "(kind) name ID" header, then its instructions
// interleaved with "#(n)" source lines. Offsets count code words: const takes 3 (0 to 3) and spds
// takes 4 (6 to 10). The property context has no instructions, and its getter follows as a context
// of its own.
TEST_F(DisassemblerFixture, BlockDumpListsEveryContextWithItsSourceLines) {
  Compile("x = 1;\nfunction f(a) {\n  return a.b(...);\n}\nproperty p { getter { return 1; } }\n");
  LYNDumpScriptBlock(block, sink);
  EXPECT_EQ(Normalised(out), (Lines{
                                 "",
                                 "(top level script) global ID",
                                 "#(1) x = 1;",
                                 "00000000 const %1, *2\t// *2 = (object)(object)",
                                 "00000003 chgthis %1, %-1",
                                 "00000006 spds %-1.*3, %1\t// *3 = (string)\"f\"",
                                 "00000010 const %1, *4\t// *4 = (object)(object)",
                                 "00000013 chgthis %1, %-1",
                                 "00000016 spds %-1.*5, %1\t// *5 = (string)\"p\"",
                                 "00000020 cl %1",
                                 "00000022 const %1, *0\t// *0 = (int)1",
                                 "00000025 spd %-2.*1, %1\t// *1 = (string)\"x\"",
                                 "#(4) }",
                                 "#(5) property p { getter { return 1; } }",
                                 "#(6) ",
                                 "00000029 srv %0",
                                 "00000031 ret",
                                 "",
                                 "(function) f ID",
                                 "#(3)   return a.b(...);",
                                 "00000000 calld %1, %-3.*0(...)\t// *0 = (string)\"b\"",
                                 "00000005 srv %1",
                                 "00000007 ret",
                                 "#(4) }",
                                 "00000008 srv %0",
                                 "00000010 ret",
                                 "",
                                 "(property) p ID",
                                 "",
                                 "(property getter) (getter) ID",
                                 "#(5) property p { getter { return 1; } }",
                                 "00000000 const %1, *0\t// *0 = (int)1",
                                 "00000003 srv %1",
                                 "00000005 ret",
                                 "00000006 srv %0",
                                 "00000008 ret",
                             }));
}

// The disassembler prints at most the three source lines just before an instruction's line. It
// prints a line again when the code moves back to an earlier line.
TEST_F(DisassemblerFixture, SourceLinesAreSkippedPastThreeAndRepeatedWhenCodeGoesBack) {
  Compile("for (var i = 0;\n     i < 2;\n     i++) {\n  a();\n}\n// one\n// two\n// three\nx = 1;\n");
  LYNDisassemble(block->GetContexts()[0], sink);
  // Jump targets are printed with nine digits, while instruction offsets use eight.
  EXPECT_EQ(out, (Lines{
                     "#(1) for (var i = 0;",
                     "00000000 const %1, *0\t// *0 = (int)0",
                     "00000003 cp %-3, %1",
                     "#(2)      i < 2;",
                     "00000006 const %1, *1\t// *1 = (int)2",
                     "00000009 clt %-3, %1",
                     "00000012 jnf 000000023",
                     "#(3)      i++) {",
                     "#(4)   a();",
                     "00000014 calld %0, %-2.*2()\t// *2 = (string)\"a\"",
                     "#(3)      i++) {",  // the step is compiled after the body
                     "00000019 inc %-3",
                     "#(4)   a();",
                     "#(5) }",
                     "00000021 jmp 000000006",
                     "#(7) // two",
                     "#(8) // three",
                     "#(9) x = 1;",
                     "00000023 const %1, *3\t// *3 = (int)1",
                     "00000026 spd %-2.*4, %1\t// *4 = (string)\"x\"",
                     "#(10) ",
                     "00000030 srv %0",
                     "00000032 ret",
                 }));

  // A range: from the jump up to (excluding) the const; the first instruction prints its line.
  out.clear();
  LYNDisassemble(block->GetContexts()[0], sink, 12, 23);
  EXPECT_EQ(out.front(), "#(2)      i < 2;");
  EXPECT_EQ(out[1], "00000012 jnf 000000023");
  EXPECT_EQ(out.back(), "00000021 jmp 000000006");
}

// Each case replaces the whole code of one hand-built context and expects exactly one instruction
// line.
TEST_F(DisassemblerFixture, InstructionTexts) {
  // Code written by hand into a context of a block without text (as loaded from bytecode).
  block = new tLYNScriptBlock(engine);
  // The context has no source text, so its only source line reads "#(1) Bytecode.".
  auto *ctx = new tLYNInterCodeContext(tLYNString(u"global"), block, ctTopLevel);
  // R encodes a register number with LYNVMReg. J turns a displacement of j code words into its
  // encoded form, and the listing divides it back, so J(66) at offset 0 prints 66.
  auto R = [](int32_t r) { return LYNVMReg(r); };
  auto J = [](int32_t j) { return j * LYNVMCodeSize; };
  // Data slot 0 holds the integer 5 and slot 1 the string "m". An operand built with LYNVMData(n)
  // prints as "*n", followed by a comment giving the slot's type and value.
  ctx->Data = {tLYNVariant(int64_t{5}), tLYNVariant(u"m")};
  struct {
    std::vector<int32_t> words;
    const char *text;
  } cases[] = {
      {{VM_NOP}, "nop"},
      {{VM_REGMEMBER}, "regmember"},
      {{VM_CL, R(-3)}, "cl %-3"},
      {{VM_CONST, R(1), LYNVMData(0)}, "const %1, *0\t// *0 = (int)5"},
      {{VM_CP, R(2), R(-1)}, "cp %2, %-1"},
      {{VM_CCL, R(3), 4}, "ccl %3-%6"},
      {{VM_JNF, J(66)}, "jnf 000000066"},
      {{VM_ENTRY, J(10), R(4)}, "entry 000000010, %4"},
      {{VM_GPD, R(1), R(-2), LYNVMData(1)}, "gpd %1, %-2.*1\t// *1 = (string)\"m\""},
      {{VM_SPDEH, R(1), LYNVMData(1), R(2)}, "spdeh %1.*1, %2\t// *1 = (string)\"m\""},
      {{VM_INCPD, R(0), R(1), LYNVMData(1)}, "incpd %0, %1.*1\t// *1 = (string)\"m\""},
      {{VM_ADD + VMFormPD, R(3), R(1), LYNVMData(1), R(2)}, "addpd %3, %1.*1, %2\t// *1 = (string)\"m\""},
      {{VM_GPI, R(1), R(2), R(3)}, "gpi %1, %2.%3"},
      {{VM_SPIE, R(1), R(2), R(3)}, "spie %1.%2, %3"},
      {{VM_MUL + VMFormPI, R(4), R(1), R(2), R(3)}, "mulpi %4, %1.%2, %3"},
      {{VM_SUB + VMFormP, R(4), R(1), R(2)}, "subp %4, %1, %2"},
      {{VM_SETP, R(1), R(2)}, "setp %1, %2"},
      {{VM_INCP, R(0), R(1)}, "incp %0, %1"},
      {{VM_CALL, R(1), R(2), 2, R(3), R(0)}, "call %1, %2(%3, %0)"},
      {{VM_NEW, R(1), R(2), 0}, "new %1, %2()"},
      {{VM_CALLD, R(0), R(-2), LYNVMData(1), -1}, "calld %0, %-2.*1(...)\t// *1 = (string)\"m\""},
      {{VM_CALLI, R(0), R(1), R(2), -2, 3, 0, R(3), 1, R(4), 2, 0}, "calli %0, %1.%2(%3, %4*, *)"},
      {{999}, "unknown instruction 999"},
  };
  for (const auto &c : cases) {
    ctx->Code = c.words;
    out.clear();
    LYNDisassemble(ctx, sink);
    ASSERT_EQ(out.size(), 2u) << c.text;
    EXPECT_EQ(out[0], "#(1) Bytecode.") << c.text;
    EXPECT_EQ(out[1], std::string("00000000 ") + c.text);
  }
  // Jump targets are absolute: a jump at 61 with displacement 66 reaches 127.
  ctx->Code.assign(61, VM_NOP);
  ctx->Code.push_back(VM_JNF);
  ctx->Code.push_back(J(66));
  out.clear();
  // An end of 0 does not cut the listing before the jump at 61.
  LYNDisassemble(ctx, sink, 61, 0);
  EXPECT_EQ(out, (Lines{"#(1) Bytecode.", "00000061 jnf 000000127"}));
  // A truncated instruction is not read past the end of the code.
  ctx->Code = {VM_CALL, R(1), R(2), 3, R(3)};
  out.clear();
  LYNDisassemble(ctx, sink);
  // Checking the size first keeps out[1] in range if fewer lines come back.
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[1], "00000000 unknown instruction 99");
  // The test releases the hand-built context; the fixture releases the block.
  ctx->Release();
}

}  // namespace
