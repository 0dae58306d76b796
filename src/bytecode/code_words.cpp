/*
 * Walks VM code one instruction at a time and marks every word as opcode, register, data, jump,
 * count or raw, using each opcode's operand letters in LYNVMOpTable. Argument lists ('A') go to
 * ClassifyArguments, which answers where the list ends. Conversion to plain numbers classifies
 * first and then divides each operand by its scale. Conversion back needs a classification made
 * beforehand from the plain words, which works because structure words are the same in both forms.
 */
#include "bytecode/code_words.h"

namespace {

// Classifies an argument list starting at `at`; answers the position after it, or 0 when malformed.
size_t ClassifyArguments(const tLYNVMCode *code, size_t size, size_t at, std::vector<uint8_t> &kinds) {
  if (at >= size) return 0;
  const int32_t count = code[at];
  kinds[at++] = cwCount;
  if (count == VMArgsForward) return at;
  if (count >= 0) {
    // Compared against the words left rather than added to `at`, so a huge count cannot overflow;
    // each register takes one word.
    if (static_cast<size_t>(count) > size - at) return 0;
    for (int32_t i = 0; i < count; ++i) kinds[at++] = cwRegister;
    return at;
  }
  if (count != VMArgsExpanded || at >= size) return 0;
  const int32_t entries = code[at];
  kinds[at++] = cwCount;
  // Every entry takes two words, a kind and a register, so with 5 words left at most 2 entries
  // fit.
  if (entries < 0 || static_cast<size_t>(entries) > (size - at) / 2) return 0;
  for (int32_t i = 0; i < entries; ++i) {
    const int32_t kind = code[at];
    if (kind != VMArgValue && kind != VMArgSpread && kind != VMArgUnnamed) return 0;
    kinds[at++] = cwCount;
    kinds[at++] = kind == VMArgUnnamed ? cwRaw : cwRegister;
  }
  return at;
}

}  // namespace

bool LYNClassifyCodeWords(const tLYNVMCode *code, size_t size, std::vector<uint8_t> &kinds, size_t *stop) {
  kinds.assign(size, cwNone);
  size_t p = 0;
  while (p < size) {
    // Updated at every instruction start, so after a failure it names the instruction being read.
    if (stop) *stop = p;
    const int32_t op = code[p];
    if (op < 0 || op >= VM_OPCODE_COUNT) return false;
    kinds[p] = cwOpcode;
    size_t at = p + 1;
    for (const char *k = LYNVMOpTable[op].Operands; *k; ++k) {
      if (*k == 'A') {
        at = ClassifyArguments(code, size, at, kinds);
        if (at == 0) return false;
        continue;
      }
      if (at >= size) return false;
      switch (*k) {
        case 'r':
          kinds[at] = cwRegister;
          break;
        case 'd':
          kinds[at] = cwData;
          break;
        case 'j':
          kinds[at] = cwJump;
          break;
        default:
          kinds[at] = cwCount;
          break;
      }
      ++at;
    }
    p = at;
  }
  return true;
}

bool LYNCodeToPlain(const std::vector<tLYNVMCode> &code, std::vector<int32_t> &plain) {
  std::vector<uint8_t> kinds;
  if (!LYNClassifyCodeWords(code.data(), code.size(), kinds)) return false;
  plain.resize(code.size());
  for (size_t i = 0; i < code.size(); ++i) {
    const int32_t w = code[i];
    int32_t scale = 1;
    if (kinds[i] == cwRegister || kinds[i] == cwData)
      scale = LYNVMSlotSize;
    else if (kinds[i] == cwJump)
      scale = LYNVMCodeSize;
    if (w % scale != 0) return false;
    plain[i] = w / scale;
  }
  return true;
}

void LYNCodeToMemoryForm(std::vector<tLYNVMCode> &code, const std::vector<uint8_t> &kinds) {
  for (size_t i = 0; i < code.size(); ++i) {
    if (kinds[i] == cwRegister || kinds[i] == cwData)
      code[i] = LYNVMReg(code[i]);
    else if (kinds[i] == cwJump)
      code[i] *= LYNVMCodeSize;
  }
}
