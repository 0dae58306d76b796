// The operand class of every word of a context's VM code, and the conversion of code between its
// in-memory form (register and data operands scaled by the value-slot size, jumps by the code-word
// size) and the plain numbers a bytecode file stores. The structure of an instruction (its opcode,
// counts and argument kinds) is plain in both forms, so one classification serves both directions.
// Plain functions over vectors their callers own.
#pragma once
#include <cstdint>
#include <vector>

#include "vm/opcodes.h"

enum tLYNCodeWord : uint8_t {
  cwNone = 0,  // not classified (only before classification)
  cwOpcode,    // the first word of an instruction
  cwRegister,
  cwData,
  cwJump,   // relative to the first word of its instruction
  cwCount,  // counts, argument counts and argument kinds
  cwRaw,    // the register word of a rest-arguments entry: no register, never converted
};

// Classifies the words of `code` instruction by instruction. False when an opcode is unknown, an
// argument list is malformed (a count below -2, a negative entry count, an entry kind other than
// 0, 1 or 2) or the last instruction does not end exactly at the end of the code; then `stop`, when
// given, is the position of the instruction that does not classify.
bool LYNClassifyCodeWords(const tLYNVMCode *code, size_t size, std::vector<uint8_t> &kinds,
                          size_t *stop = nullptr);

// In-memory code to plain numbers. False when the code does not classify or an operand is not a
// multiple of its scale.
bool LYNCodeToPlain(const std::vector<tLYNVMCode> &code, std::vector<int32_t> &plain);

// Plain numbers to the in-memory form, in place, using a classification made before.
void LYNCodeToMemoryForm(std::vector<tLYNVMCode> &code, const std::vector<uint8_t> &kinds);
