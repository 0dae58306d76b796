// The VM instruction set: opcode numbers, mnemonics and operand layouts, shared by the code generator,
// the interpreter, the disassembler and the bytecode files.
//
// In memory, register and data operands are pre-multiplied by the size of one value slot and jump
// operands by the size of one code word, so every operand is a byte offset; counts stay plain.
#pragma once
#include <cstdint>

#include "engine/variant.h"

using tLYNVMCode = int32_t;  // one code word

constexpr int32_t LYNVMSlotSize = static_cast<int32_t>(sizeof(tLYNVariant));
constexpr int32_t LYNVMCodeSize = static_cast<int32_t>(sizeof(tLYNVMCode));

// Register and data operands in their in-memory form.
constexpr tLYNVMCode LYNVMReg(int32_t r) { return r * LYNVMSlotSize; }
constexpr tLYNVMCode LYNVMData(int32_t d) { return d * LYNVMSlotSize; }
constexpr int32_t LYNVMPlain(tLYNVMCode scaled) { return scaled / LYNVMSlotSize; }

enum tLYNVMOpcode : int32_t {
  VM_NOP = 0, VM_CONST = 1, VM_CP = 2, VM_CL = 3, VM_CCL = 4, VM_TT = 5, VM_TF = 6, VM_CEQ = 7, VM_CDEQ = 8,
  VM_CLT = 9, VM_CGT = 10, VM_SETF = 11, VM_SETNF = 12, VM_LNOT = 13, VM_NF = 14, VM_JF = 15, VM_JNF = 16,
  VM_JMP = 17,
  VM_INC = 18, VM_INCPD = 19, VM_INCPI = 20, VM_INCP = 21,
  VM_DEC = 22, VM_DECPD = 23, VM_DECPI = 24, VM_DECP = 25,
  // Binary operators: base (plain a,b), base+1 (pd r,a,d,b), base+2 (pi r,a,c,b), base+3 (p r,a,b).
  VM_LOR = 26, VM_LAND = 30, VM_BOR = 34, VM_BXOR = 38, VM_BAND = 42, VM_SAR = 46, VM_SAL = 50, VM_SR = 54,
  VM_ADD = 58, VM_SUB = 62, VM_MOD = 66, VM_DIV = 70, VM_IDIV = 74, VM_MUL = 78,
  VM_BNOT = 82, VM_TYPEOF = 83, VM_TYPEOFD = 84, VM_TYPEOFI = 85, VM_EVAL = 86, VM_EEXP = 87, VM_CHKINS = 88,
  VM_ASC = 89, VM_CHR = 90, VM_NUM = 91, VM_CHS = 92, VM_INV = 93, VM_CHKINV = 94, VM_INT = 95, VM_REAL = 96,
  VM_STR = 97, VM_OCTET = 98,
  VM_CALL = 99, VM_CALLD = 100, VM_CALLI = 101, VM_NEW = 102,
  VM_GPD = 103, VM_SPD = 104, VM_SPDE = 105, VM_SPDEH = 106, VM_GPI = 107, VM_SPI = 108, VM_SPIE = 109,
  VM_GPDS = 110, VM_SPDS = 111, VM_GPIS = 112, VM_SPIS = 113, VM_SETP = 114, VM_GETP = 115, VM_DELD = 116,
  VM_DELI = 117, VM_SRV = 118, VM_RET = 119, VM_ENTRY = 120, VM_EXTRY = 121, VM_THROW = 122, VM_CHGTHIS = 123,
  VM_GLOBAL = 124, VM_ADDCI = 125, VM_REGMEMBER = 126, VM_DEBUGGER = 127,
  VM_OPCODE_COUNT = 128,
};

// Offsets of the four forms of a binary operator from its base opcode.
constexpr int32_t VMFormPlain = 0, VMFormPD = 1, VMFormPI = 2, VMFormP = 3;

// Operand kinds of an instruction, in order: 'r' register, 'd' data, 'j' jump, 'n' count,
// 'A' an argument list (count word and what follows; always last).
struct tLYNVMOpInfo {
  const char *Mnemonic;
  const char *Operands;
};

#define LYN_VM_BINOP(name) {name, "rr"}, {name "pd", "rrdr"}, {name "pi", "rrrr"}, {name "p", "rrr"}

// Table of the 128 opcodes.
inline constexpr tLYNVMOpInfo LYNVMOpTable[VM_OPCODE_COUNT] = {
    {"nop", ""},       {"const", "rd"},    {"cp", "rr"},      {"cl", "r"},        {"ccl", "rn"},
    {"tt", "r"},       {"tf", "r"},        {"ceq", "rr"},     {"cdeq", "rr"},     {"clt", "rr"},
    {"cgt", "rr"},     {"setf", "r"},      {"setnf", "r"},    {"lnot", "r"},      {"nf", ""},
    {"jf", "j"},       {"jnf", "j"},       {"jmp", "j"},      {"inc", "r"},       {"incpd", "rrd"},
    {"incpi", "rrr"},  {"incp", "rr"},     {"dec", "r"},      {"decpd", "rrd"},   {"decpi", "rrr"},
    {"decp", "rr"},    LYN_VM_BINOP("lor"), LYN_VM_BINOP("land"), LYN_VM_BINOP("bor"), LYN_VM_BINOP("bxor"),
    LYN_VM_BINOP("band"), LYN_VM_BINOP("sar"), LYN_VM_BINOP("sal"), LYN_VM_BINOP("sr"), LYN_VM_BINOP("add"),
    LYN_VM_BINOP("sub"), LYN_VM_BINOP("mod"), LYN_VM_BINOP("div"), LYN_VM_BINOP("idiv"), LYN_VM_BINOP("mul"),
    {"bnot", "r"},     {"typeof", "r"},    {"typeofd", "rrd"}, {"typeofi", "rrr"}, {"eval", "r"},
    {"eexp", "r"},     {"chkins", "rr"},   {"asc", "r"},      {"chr", "r"},       {"num", "r"},
    {"chs", "r"},      {"inv", "r"},       {"chkinv", "r"},   {"int", "r"},       {"real", "r"},
    {"str", "r"},      {"octet", "r"},     {"call", "rrA"},   {"calld", "rrdA"},  {"calli", "rrrA"},
    {"new", "rrA"},    {"gpd", "rrd"},     {"spd", "rdr"},    {"spde", "rdr"},    {"spdeh", "rdr"},
    {"gpi", "rrr"},    {"spi", "rrr"},     {"spie", "rrr"},   {"gpds", "rrd"},    {"spds", "rdr"},
    {"gpis", "rrr"},   {"spis", "rrr"},    {"setp", "rr"},    {"getp", "rr"},     {"deld", "rrd"},
    {"deli", "rrr"},   {"srv", "r"},       {"ret", ""},       {"entry", "jr"},    {"extry", ""},
    {"throw", "r"},    {"chgthis", "rr"},  {"global", "r"},   {"addci", "rr"},    {"regmember", ""},
    {"debugger", ""},
};

#undef LYN_VM_BINOP

// Words of an instruction of `op` up to its argument list, if it has one: the opcode and one word per
// fixed operand. Handlers step over their instruction by this length.
constexpr int32_t LYNVMFixedLength(int32_t op) {
  int32_t len = 1;
  for (const char *k = LYNVMOpTable[op].Operands; *k && *k != 'A'; ++k) ++len;
  return len;
}

// ---- the frame below register 0 ----
// Register -1 holds `this`, register -2 the this-proxy through which free names resolve, and the local
// slots (the named arguments first) go downward from register -3.
constexpr int32_t VMRegThis = -1;
constexpr int32_t VMRegProxy = -2;
constexpr int32_t VMRegLocal(int32_t slot) { return -3 - slot; }
// The registers below the local slots that every frame has (this and the this-proxy).
constexpr int32_t VMFrameReservedSlots = 2;

// ---- argument lists (the 'A' operand) ----
// The count word: a count n >= 0 is followed by n registers; VMArgsForward passes the caller's own
// arguments on (an omitted list); VMArgsExpanded is followed by an entry count and that many
// (kind, register) pairs.
enum tLYNVMArgumentForm : int32_t { VMArgsForward = -1, VMArgsExpanded = -2 };
// The kind of an expanded entry: the value of the register, the items of the array in the register
// spread out, or the caller's unnamed arguments (the register word is then 0).
enum tLYNVMArgumentKind : int32_t { VMArgValue = 0, VMArgSpread = 1, VMArgUnnamed = 2 };
