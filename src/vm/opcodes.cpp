/*
 * Defines the table of mnemonics and operand layouts, and measures an instruction in code words
 * from that layout. A walker over the code stream uses the measured length to step to the next
 * instruction.
 */
#include "vm/opcodes.h"

// Four entries per binary operator, in the order the opcode numbers assume: plain, pd, pi, p. For
// example, "add" at opcode 58 puts "addpd" at 59, "addpi" at 60 and "addp" at 61.
#define BINOP(name) {name, "rr"}, {name "pd", "rrdr"}, {name "pi", "rrrr"}, {name "p", "rrr"}

const tLYNVMOpInfo LYNVMOpTable[VM_OPCODE_COUNT] = {
    {"nop", ""},       {"const", "rd"},    {"cp", "rr"},      {"cl", "r"},        {"ccl", "rn"},
    {"tt", "r"},       {"tf", "r"},        {"ceq", "rr"},     {"cdeq", "rr"},     {"clt", "rr"},
    {"cgt", "rr"},     {"setf", "r"},      {"setnf", "r"},    {"lnot", "r"},      {"nf", ""},
    {"jf", "j"},       {"jnf", "j"},       {"jmp", "j"},      {"inc", "r"},       {"incpd", "rrd"},
    {"incpi", "rrr"},  {"incp", "rr"},     {"dec", "r"},      {"decpd", "rrd"},   {"decpi", "rrr"},
    {"decp", "rr"},    BINOP("lor"),       BINOP("land"),     BINOP("bor"),       BINOP("bxor"),
    BINOP("band"),     BINOP("sar"),       BINOP("sal"),      BINOP("sr"),        BINOP("add"),
    BINOP("sub"),      BINOP("mod"),       BINOP("div"),      BINOP("idiv"),      BINOP("mul"),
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

#undef BINOP

int32_t LYNVMInstructionLength(const tLYNVMCode *code) {
  int32_t op = code[0];
  // 0 marks an unknown opcode. A caller stepping by the length must stop there, because advancing
  // by 0 never moves.
  if (op < 0 || op >= VM_OPCODE_COUNT) return 0;
  const char *ops = LYNVMOpTable[op].Operands;
  int32_t len = 1;
  for (; *ops; ++ops) {
    if (*ops != 'A') {
      ++len;
      continue;
    }
    // The argument list comes last, so this word directly follows the fixed operands already
    // counted in `len`.
    int32_t count = code[len];
    ++len;  // the count word
    // With a count n >= 0, the count word is followed by n registers: "calld" with count 2 gives 1
    // + 3 + 1 + 2 = 7 words. With VMArgsExpanded, an entry count follows and then two words per
    // entry: "calli" with 3 entries gives 1 + 3 + 1 + 1 + 6 = 12. Any other negative count, such
    // as VMArgsForward, adds only the count word.
    if (count >= 0) len += count;
    else if (count == -2) len += 1 + 2 * code[len];
  }
  return len;
}
