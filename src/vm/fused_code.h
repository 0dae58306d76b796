// Fused instructions: the interpreter runs a copy of each context's code in which the opcode word of the
// first instruction of a common pair (or triple) is replaced by a fused opcode. Its handler performs the
// first instruction (and the second of a triple) exactly as the plain handlers do and goes straight on to
// the plain handler of the last one, without dispatching in between; every operand and every other word
// stays as it is, so a jump to the second instruction runs it alone, and a code position in the copy is
// the same position in the context's code. Errors, positions, traces and register dumps therefore cannot
// tell the two apart, and the disassembly and bytecode files only ever see the context's own code.
// Built once per context by LYNFuseCode (fused_code.cpp); the handlers are in interpreter.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "vm/opcodes.h"

// The fused pairs: P(first, FIRST, next, NEXT) with the mnemonic and the opcode suffix of each
// instruction. The first instruction is one the loop can perform in line (see interpreter.cpp); the next
// one may be any.
#define LYN_VM_FUSED_PAIRS(P)                                                                                 \
  P(const, CONST, add, ADD) P(const, CONST, sub, SUB) P(const, CONST, mul, MUL) P(const, CONST, div, DIV)     \
  P(const, CONST, band, BAND) P(const, CONST, bor, BOR) P(const, CONST, bxor, BXOR)                          \
  P(const, CONST, mod, MOD) P(const, CONST, idiv, IDIV) P(const, CONST, clt, CLT) P(const, CONST, cgt, CGT) \
  P(const, CONST, ceq, CEQ) P(const, CONST, cdeq, CDEQ) P(const, CONST, cp, CP) P(const, CONST, const, CONST) \
  P(const, CONST, calld, CALLD) P(const, CONST, spd, SPD)                                                    \
  P(cp, CP, cp, CP) P(cp, CP, const, CONST) P(cp, CP, add, ADD) P(cp, CP, sub, SUB) P(cp, CP, mul, MUL)      \
  P(cp, CP, div, DIV) P(cp, CP, clt, CLT) P(cp, CP, cgt, CGT) P(cp, CP, ceq, CEQ) P(cp, CP, calld, CALLD)   \
  P(cp, CP, srv, SRV) P(cp, CP, inc, INC) P(cp, CP, jmp, JMP) P(cp, CP, spd, SPD) P(cp, CP, gpd, GPD)        \
  P(clt, CLT, jnf, JNF) P(clt, CLT, jf, JF) P(cgt, CGT, jnf, JNF) P(cgt, CGT, jf, JF)                        \
  P(ceq, CEQ, jnf, JNF) P(ceq, CEQ, jf, JF) P(cdeq, CDEQ, jnf, JNF) P(cdeq, CDEQ, jf, JF)                    \
  P(tt, TT, jnf, JNF) P(tt, TT, jf, JF) P(tf, TF, jnf, JNF) P(tf, TF, jf, JF)                                \
  P(inc, INC, jmp, JMP) P(dec, DEC, jmp, JMP)                                                                \
  P(add, ADD, cp, CP) P(sub, SUB, cp, CP) P(mul, MUL, cp, CP) P(div, DIV, cp, CP) P(band, BAND, cp, CP)     \
  P(bor, BOR, cp, CP) P(bxor, BXOR, cp, CP) P(mod, MOD, cp, CP) P(idiv, IDIV, cp, CP)                        \
  P(add, ADD, add, ADD) P(mul, MUL, add, ADD) P(mul, MUL, sub, SUB) P(sub, SUB, add, ADD)                    \
  P(add, ADD, const, CONST) P(sub, SUB, const, CONST) P(mul, MUL, const, CONST) P(div, DIV, const, CONST)   \
  P(add, ADD, calld, CALLD) P(sub, SUB, calld, CALLD) P(srv, SRV, ret, RET)

// The fused triples: T(first, FIRST, second, SECOND, last, LAST); the first two are performed in line.
#define LYN_VM_FUSED_TRIPLES(T)                                                                       \
  T(const, CONST, clt, CLT, jnf, JNF) T(const, CONST, clt, CLT, jf, JF) T(const, CONST, cgt, CGT, jnf, JNF) \
  T(const, CONST, cgt, CGT, jf, JF) T(const, CONST, ceq, CEQ, jnf, JNF) T(const, CONST, ceq, CEQ, jf, JF)   \
  T(const, CONST, cdeq, CDEQ, jnf, JNF) T(const, CONST, cdeq, CDEQ, jf, JF)                                 \
  T(cp, CP, clt, CLT, jnf, JNF) T(cp, CP, cgt, CGT, jnf, JNF)

// Fused opcodes follow the plain ones.
enum tLYNVMFusedOpcode : int32_t {
  VMF_FIRST = VM_OPCODE_COUNT - 1,
#define LYN_FUSED_PAIR_ID(a, A, b, B) VMF_##a##_##b,
#define LYN_FUSED_TRIPLE_ID(a, A, b, B, c, C) VMF_##a##_##b##_##c,
  LYN_VM_FUSED_PAIRS(LYN_FUSED_PAIR_ID) LYN_VM_FUSED_TRIPLES(LYN_FUSED_TRIPLE_ID)
#undef LYN_FUSED_PAIR_ID
#undef LYN_FUSED_TRIPLE_ID
  VMF_END,
};
constexpr int32_t LYNVMFusedOpcodeCount = static_cast<int32_t>(VMF_END) - static_cast<int32_t>(VM_OPCODE_COUNT);

// The code the loop runs for `code`: a copy with the first opcode word of each fused pair and triple
// replaced. Code that does not classify instruction by instruction is not fused (an unknown opcode on
// its way stays unknown).
std::vector<tLYNVMCode> LYNFuseCode(const std::vector<tLYNVMCode> &code);
