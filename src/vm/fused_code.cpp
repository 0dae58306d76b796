// Forming the fused instructions of a context's code (see fused_code.h).
#include "vm/fused_code.h"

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

}  // namespace

std::vector<tLYNVMCode> LYNFuseCode(const std::vector<tLYNVMCode> &code) {
  std::vector<tLYNVMCode> out(code);
  std::vector<uint8_t> kinds;
  size_t stop = 0;
  if (!LYNClassifyCodeWords(code.data(), code.size(), kinds, &stop)) {
    // Code that does not classify is still run as it is, up to the instruction that breaks it: an
    // unknown opcode word there must stay unknown in the copy too, not turn into a fused one.
    if (code[stop] < 0 || code[stop] >= VM_OPCODE_COUNT) out[stop] = -1;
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
