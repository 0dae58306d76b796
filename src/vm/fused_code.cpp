// Forming the fused instructions of a context's code (see fused_code.h).
#include "vm/fused_code.h"

#include <string>

#include "bytecode/code_words.h"

namespace {

struct tFusedForm {
  int32_t Fused;
  int32_t First, Second, Third;  // Third is -1 for a pair
};

constexpr tFusedForm kTriples[] = {
#define LYN_FUSED_TRIPLE_FORM(a, A, b, B, c, C) {VMF_##a##_##b##_##c, VM_##A, VM_##B, VM_##C},
    LYN_VM_FUSED_TRIPLES(LYN_FUSED_TRIPLE_FORM)
#undef LYN_FUSED_TRIPLE_FORM
};
constexpr tFusedForm kPairs[] = {
#define LYN_FUSED_PAIR_FORM(a, A, b, B) {VMF_##a##_##b, VM_##A, VM_##B, -1},
    LYN_VM_FUSED_PAIRS(LYN_FUSED_PAIR_FORM)
#undef LYN_FUSED_PAIR_FORM
};

// Code that does not classify is still run as it is, up to the word that breaks it: an unknown opcode
// word on the way there must stay unknown in the copy too, not turn into a fused one.
void KeepUnknownOpcodesUnknown(const std::vector<tLYNVMCode> &code, std::vector<tLYNVMCode> &out) {
  size_t p = 0;
  while (p < code.size()) {
    const int32_t op = code[p];
    if (op < 0 || op >= VM_OPCODE_COUNT) {
      out[p] = -1;
      return;
    }
    size_t next = p + static_cast<size_t>(LYNVMFixedLength(op));
    const char *kinds = LYNVMOpTable[op].Operands;
    if (*kinds && kinds[std::char_traits<char>::length(kinds) - 1] == 'A') {
      if (next >= code.size()) return;
      const int32_t count = code[next];
      if (count >= 0) {
        next += 1 + static_cast<size_t>(count);
      } else if (count == VMArgsForward) {
        next += 1;
      } else if (count == VMArgsExpanded && next + 1 < code.size() && code[next + 1] >= 0) {
        next += 2 + 2 * static_cast<size_t>(code[next + 1]);
      } else {
        return;
      }
    }
    p = next;
  }
}

}  // namespace

std::vector<tLYNVMCode> LYNFuseCode(const std::vector<tLYNVMCode> &code) {
  std::vector<tLYNVMCode> out(code);
  std::vector<uint8_t> kinds;
  if (!LYNClassifyCodeWords(code.data(), code.size(), kinds)) {
    KeepUnknownOpcodesUnknown(code, out);
    return out;
  }
  std::vector<size_t> starts;
  for (size_t p = 0; p < kinds.size(); ++p)
    if (kinds[p] == cwOpcode) starts.push_back(p);
  const size_t n = starts.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const int32_t first = code[starts[i]], second = code[starts[i + 1]];
    const int32_t third = i + 2 < n ? code[starts[i + 2]] : -1;
    int32_t fused = 0;
    for (const tFusedForm &f : kTriples)
      if (f.First == first && f.Second == second && f.Third == third) fused = f.Fused;
    if (!fused)
      for (const tFusedForm &f : kPairs)
        if (f.First == first && f.Second == second) fused = f.Fused;
    if (fused) out[starts[i]] = fused;
  }
  return out;
}
