// The interpreter loop: tLYNInterCodeContext::RunCode runs a context's VM code over one register frame,
// and the script functions that code calls over theirs, each call continuing in the same loop with a call
// record (call_records.h) until its `ret`. Operands are pre-scaled byte offsets: register operands from
// the frame's register 0, data operands from the start of the data area, jump operands from the jumping
// instruction. Only the dispatch loop and the
// small out-of-line helpers of its value instructions live here; member slow paths are in
// member_access.cpp, calls and frames in calls.cpp, script errors in script_errors.cpp.
#include <type_traits>

#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/property_rule.h"
#include "vm/call_records.h"
#include "vm/calls.h"
#include "vm/code_context.h"
#include "vm/executing_frames.h"
#include "vm/fused_code.h"
#include "vm/member_access.h"
#include "vm/script_errors.h"
#include "vm/vm_internal.h"
#include "vm/vm_operands.h"

using namespace lynvm;

namespace lynvm {

// Raised for a start position outside the code and for any opcode word at or beyond the fused
// opcodes.
void RaiseInvalidCode() { RaiseError(LYNMsg::LYNInvalidOpecode.Text()); }
void RaiseRange() { RaiseError(LYNMsg::LYNRangeError.Text()); }

}  // namespace lynvm

namespace {

// Fast paths for integers, the common case of loops and counters; everything else takes the value rules.
// A number over a number of the same kind takes only the payload's bits.
inline void CopyValue(tLYNVariant &dst, const tLYNVariant &src) {
  // The raw path needs the destination to already have the source's type, so nothing is released
  // or retyped: integer 5 over integer 2 rewrites bits, integer over string takes the full
  // assignment.
  const tLYNVariantType t = src.Type();
  if (dst.Type() == t && t >= vtInteger)
    dst.RawInteger() = src.RawInteger();
  else
    dst = src;
}
inline bool BothIntegers(const tLYNVariant &a, const tLYNVariant &b) { return a.IsInteger() && b.IsInteger(); }
inline bool BothReals(const tLYNVariant &a, const tLYNVariant &b) { return a.IsReal() && b.IsReal(); }
// The sum is formed on unsigned 64-bit values, so overflow wraps instead of being undefined:
// INT64_MAX + 1 gives INT64_MIN.
inline int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Wraps the same way: INT64_MIN - 1 gives INT64_MAX.
inline int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
// `%` and `\` of integers with a divisor other than 0 (which raises, on the general path); -1 divides
// without the overflow of the smallest integer.
inline int64_t IntegerModulo(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
inline int64_t IntegerQuotient(int64_t a, int64_t b) {
  return b == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : a / b;
}
// Picks the integer path of % and \: 7 % 2 takes it, while 7 % 0 or 7.5 % 2 goes to the variant
// operator.
inline bool NonZeroDivisor(const tLYNVariant &a, const tLYNVariant &b) { return BothIntegers(a, b) && b.RawInteger(); }

// ---------------------------------------------------------------------------------------------------------------
// Inline member paths: a member of a plain script object, reached by a constant name whose hint leads to
// its entry, that holds no object (so that no property rule, missing hook or self-reference concerns the
// access) is read, written or changed in place; everything else takes the slow path of member_access.cpp.

// The paths of reads and stores are forced inline: a call would cost a fair part of what they save.
#define LYN_ALWAYS_INLINE inline __attribute__((always_inline))

// `gpd r, a, d` and `gpds`.
LYN_ALWAYS_INLINE bool InlineGet(const tLYNVMCode *code, char *rb, const tLYNVariant &name) {
  // code[2] is the object register operand; a null entry sends the read to GetByName.
  const tLYNMemberEntry *e = InlineEntry(code[2], rb, name);
  if (!e || e->Value.IsObject()) return false;
  // A zero destination operand discards the value, but the read still counts as done.
  if (code[1]) CopyValue(RA(1), e->Value);
  return true;
}

// `spd a, d, b` and the ensuring, hidden and property-ignoring forms: the store flags as a full store sets them.
LYN_ALWAYS_INLINE bool InlineSet(const tLYNVMCode *code, char *rb, const tLYNVariant &name, uint32_t flags) {
  // The value is checked before the lookup so an object store skips the hash walk; both the new
  // and the old value must be non-objects.
  const tLYNVariant &value = RA(3);
  if (value.IsObject()) return false;
  tLYNMemberEntry *e = InlineEntry(code[1], rb, name);
  if (!e || e->Value.IsObject()) return false;
  // Each inline store rewrites the hidden and static bits from the flags, so spd on an entry
  // marked hidden clears the mark and spdeh sets it.
  e->Flags = (e->Flags & ~(EntryHidden | EntryStatic)) | ((flags & HiddenMember) ? EntryHidden : 0) |
             ((flags & StaticMember) ? EntryStatic : 0);
  CopyValue(e->Value, value);
  return true;
}

// The member a read-modify-write form (`r, a, d` with operand `param`) changes in place.
inline tLYNMemberEntry *InlineOperand(const tLYNVMCode *code, char *rb, const tLYNVariant &name,
                                      const tLYNVariant *param) {
  // param is null for inc and dec; an object operand sends the whole instruction to the slow path.
  if (param && param->IsObject()) return nullptr;
  tLYNMemberEntry *e = InlineEntry(code[2], rb, name);
  return e && !e->Value.IsObject() ? e : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Value instructions

// `chkins a, b`.
LYN_NOINLINE void CheckInstance(tLYNVariant &a, const tLYNVariant &b) {
  // The class name is the string form of b; an empty name or a void a always yields 0.
  const tLYNString cls = b.AsString();
  bool yes = false;
  if (!cls.IsEmpty() && !a.IsVoid()) {
    // For Object, every non-object value counts, and an object value only when its object pointer
    // is non-null.
    if (cls == u"Object") {
      yes = !a.IsObject() || a.RawObject();
    } else if (!a.IsObject()) {
      yes = LYNValueIsInstanceOf(a, cls.View());
    } else if (const tLYNVariantClosure &c = a.RawClosure(); c.Object) {
      // An object closure is asked with its own this; a failing result raises, and only ResultTrue
      // counts as yes.
      const tLYNError er = c.Object->IsInstanceOf(0, nullptr, nullptr, cls.c_str(), c.ObjThis);
      if (LYNFailed(er)) LYNRaiseResultCode(er, nullptr);
      yes = er == ResultTrue;
    }
  }
  // The answer replaces a in place as integer 1 or 0.
  SetInteger(a, yes ? 1 : 0);
}

// `inv r` and `chkinv r`.
LYN_NOINLINE void InvalidateObject(tLYNVariant &r, char *rb) {
  // A non-object register yields 0 without any call.
  if (!r.IsObject()) {
    SetInteger(r, 0);
    return;
  }
  const tObjectTarget t = ObjectRegister(r, rb);
  const tLYNError er = t.Object->Invalidate(0, nullptr, nullptr, t.This);
  // Only ResultTrue gives 1; any other result, failures included, gives 0 instead of raising.
  SetInteger(r, er == ResultTrue ? 1 : 0);
}

LYN_NOINLINE void CheckValid(tLYNVariant &r, char *rb) {
  // A non-object counts as valid.
  if (!r.IsObject()) {
    SetInteger(r, 1);
    return;
  }
  const tObjectTarget t = ObjectRegister(r, rb);
  const tLYNError er = t.Object->IsValid(0, nullptr, nullptr, t.This);
  // An object that does not implement IsValid also counts as valid.
  SetInteger(r, er == ResultTrue || er == ErrorNotImplemented ? 1 : 0);
}

// `eval r` (keep) and `eexp r`: evaluates the text of r as an expression with `this` as context.
LYN_NOINLINE void Evaluate(tLYNInterCodeContext *context, tLYNVariant &r, const tLYNVariant *ra, bool keep) {
  const tLYNString text = r.AsString();
  // An empty text evaluates nothing: eval leaves void in r, eexp leaves r as it was.
  if (text.IsEmpty()) {
    if (keep) r.Clear();
    return;
  }
  tLYN *engine = context->GetEngine();
  if (!engine) RaiseError(LYNMsg::LYNInternalError.Text());
  // The context object is the frame's this register.
  iLYNDispatch2 *self = ra[VMRegThis].ObjectOrNull();
  if (!keep) {
    engine->EvaluateExpression(text, nullptr, self, nullptr, 0);
    return;
  }
  // The result lands in a local and is moved in only after evaluation returns, so r keeps its old
  // value if evaluation raises.
  tLYNVariant value;
  engine->EvaluateExpression(text, &value, self, nullptr, 0);
  r = std::move(value);
}

LYN_NOINLINE void LoadGlobal(tLYNInterCodeContext *context, tLYNVariant &r) {
  tLYN *engine = context->GetEngine();
  // Without an engine, Adopt is given a null object.
  r = tLYNVariant::Adopt(engine ? engine->GlobalObject() : nullptr, nullptr);
}

LYN_NOINLINE void ConvertToOctet(tLYNVariant &r) {
  const auto octet = tLYNRef<tLYNVariantOctet>::Adopt(r.AsOctet());
  r = tLYNVariant(octet.Get());
}

LYN_NOINLINE void CharacterOf(tLYNVariant &r) {
  // Only the low 16 bits are kept, so 65601 gives "A" like 65; a zero code gives the empty string
  // rather than one NUL character.
  const tLYNChar ch = static_cast<tLYNChar>(r.AsInteger() & 0xFFFF);
  r = ch ? tLYNVariant(tLYNString(&ch, 1)) : tLYNVariant(tLYNString());
}

}  // namespace

// The loop dispatches through one table of label addresses (a GNU extension).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

int32_t tLYNInterCodeContext::RunCode(tLYNVariant *ra0, int32_t startip, tLYNVariant **args, int32_t numargs,
                                      tLYNVariant *result) {
  tLYNExecutionGuard depth;
  // A start outside the code raises before any state is set up; the upper check also rejects empty
  // code.
  if (startip < 0 || static_cast<size_t>(startip) >= Code.size()) RaiseInvalidCode();

  // Entries follow opcode numbering: the plain opcodes in order, then the fused ones in the same
  // macro order that numbers tLYNVMFusedOpcode, so adding or moving an opcode means changing both.
  static const void *const kTable[] = {
      &&L_nop,    &&L_const, &&L_cp,    &&L_cl,      &&L_ccl,     &&L_tt,      &&L_tf,        &&L_ceq,
      &&L_cdeq,   &&L_clt,   &&L_cgt,   &&L_setf,    &&L_setnf,   &&L_lnot,    &&L_nf,        &&L_jf,
      &&L_jnf,    &&L_jmp,   &&L_inc,   &&L_incpd,   &&L_incpi,   &&L_incp,    &&L_dec,       &&L_decpd,
      &&L_decpi,  &&L_decp,  &&L_lor,   &&L_lorpd,   &&L_lorpi,   &&L_lorp,    &&L_land,      &&L_landpd,
      &&L_landpi, &&L_landp, &&L_bor,   &&L_borpd,   &&L_borpi,   &&L_borp,    &&L_bxor,      &&L_bxorpd,
      &&L_bxorpi, &&L_bxorp, &&L_band,  &&L_bandpd,  &&L_bandpi,  &&L_bandp,   &&L_sar,       &&L_sarpd,
      &&L_sarpi,  &&L_sarp,  &&L_sal,   &&L_salpd,   &&L_salpi,   &&L_salp,    &&L_sr,        &&L_srpd,
      &&L_srpi,   &&L_srp,   &&L_add,   &&L_addpd,   &&L_addpi,   &&L_addp,    &&L_sub,       &&L_subpd,
      &&L_subpi,  &&L_subp,  &&L_mod,   &&L_modpd,   &&L_modpi,   &&L_modp,    &&L_div,       &&L_divpd,
      &&L_divpi,  &&L_divp,  &&L_idiv,  &&L_idivpd,  &&L_idivpi,  &&L_idivp,   &&L_mul,       &&L_mulpd,
      &&L_mulpi,  &&L_mulp,  &&L_bnot,  &&L_typeof,  &&L_typeofd, &&L_typeofi, &&L_eval,      &&L_eexp,
      &&L_chkins, &&L_asc,   &&L_chr,   &&L_num,     &&L_chs,     &&L_inv,     &&L_chkinv,    &&L_int,
      &&L_real,   &&L_str,   &&L_octet, &&L_call,    &&L_calld,   &&L_calli,   &&L_new,       &&L_gpd,
      &&L_spd,    &&L_spde,  &&L_spdeh, &&L_gpi,     &&L_spi,     &&L_spie,    &&L_gpds,      &&L_spds,
      &&L_gpis,   &&L_spis,  &&L_setp,  &&L_getp,    &&L_deld,    &&L_deli,    &&L_srv,       &&L_ret,
      &&L_entry,  &&L_extry, &&L_throw, &&L_chgthis, &&L_global,  &&L_addci,   &&L_regmember, &&L_debugger,
#define LYN_FUSED_PAIR_LABEL(a, A, b, B) &&L_##a##_##b,
#define LYN_FUSED_TRIPLE_LABEL(a, A, b, B, c, C) &&L_##a##_##b##_##c,
      LYN_VM_FUSED_PAIRS(LYN_FUSED_PAIR_LABEL) LYN_VM_FUSED_TRIPLES(LYN_FUSED_TRIPLE_LABEL)
#undef LYN_FUSED_PAIR_LABEL
#undef LYN_FUSED_TRIPLE_LABEL
  };
  // This catches a table of the wrong length, but not entries in the wrong order.
  static_assert(sizeof(kTable) / sizeof(kTable[0]) == VMF_END, "one entry per opcode and fused opcode");

  // The state of the running call: its context, code, frame, data, arguments and result. A call that
  // continues in the loop saves the caller's in its record; the records this execution took are those
  // above `base`.
  tLYNInterCodeContext *context = this;
  // Positions taken from codebase equal positions in the context's own code, which is what errors,
  // traces and the returned position report.
  const tLYNVMCode *codebase = RunnableCode();
  const tLYNVMCode *code = codebase + startip;
  // Register operands are byte offsets, so the frame is addressed as bytes.
  char *rb = reinterpret_cast<char *>(ra0);
  const char *db = reinterpret_cast<const char *>(Data.data());
  int32_t unnamedbase = UnnamedArgumentBase;
  // flag is set by comparisons and tests and read by jf, jnf, setf, setnf and nf; each call starts
  // with it false.
  bool flag = false;
  // ret and extry return only when the call-record depth is back at base, and the catch unwinds
  // only records above it.
  const size_t base = gLYNCallRecords.Depth;

// The opcode is read unsigned, so a negative word such as the -1 LYNFuseCode writes for an unknown
// opcode also fails the bound and reaches L_invalid.
#define NEXT()                                                         \
  do {                                                                 \
    const auto op_ = static_cast<uint32_t>(*code);                     \
    if (op_ >= static_cast<uint32_t>(VMF_END)) goto L_invalid;         \
    goto *kTable[op_];                                                 \
  } while (0)
// Offsets count bytes from the jumping instruction's first word; a negative offset jumps backward.
#define JUMP(offset) reinterpret_cast<const tLYNVMCode *>(reinterpret_cast<const char *>(code) + (offset))
// A zero register operand means no destination, and the slow paths then get null and store
// nothing.
#define TARGET(n) (code[n] ? &RA(n) : nullptr)
// Steps over an instruction of `op` without argument list; the length is a constant of the opcode table.
#define STEP(op) code += std::integral_constant<int32_t, LYNVMFixedLength(op)>::value
#define RA0 reinterpret_cast<tLYNVariant *>(rb)

  // The work of the instructions that fused instructions begin with, each ending on the next instruction.
#define DO_const          \
  CopyValue(RA(1), DA(2)); \
  STEP(VM_CONST)
#define DO_cp             \
  CopyValue(RA(1), RA(2)); \
  STEP(VM_CP)
// Comparisons only set flag; no register is written.
#define LYN_COMPARE(op, test) \
  flag = test;                \
  STEP(op)
#define DO_tt LYN_COMPARE(VM_TT, static_cast<bool>(RA(1)))
#define DO_tf LYN_COMPARE(VM_TF, !static_cast<bool>(RA(1)))
// Two integers compare raw; any other pair goes through NormalCompare.
#define DO_ceq \
  LYN_COMPARE(VM_CEQ, BothIntegers(RA(1), RA(2)) ? RA(1).RawInteger() == RA(2).RawInteger() : RA(1).NormalCompare(RA(2)))
#define DO_cdeq                                                                                     \
  LYN_COMPARE(VM_CDEQ,                                                                              \
              BothIntegers(RA(1), RA(2)) ? RA(1).RawInteger() == RA(2).RawInteger() : RA(1).DiscernCompare(RA(2)))
#define DO_clt \
  LYN_COMPARE(VM_CLT, BothIntegers(RA(1), RA(2)) ? RA(1).RawInteger() < RA(2).RawInteger() : RA(1).LittlerThan(RA(2)))
#define DO_cgt \
  LYN_COMPARE(VM_CGT, BothIntegers(RA(1), RA(2)) ? RA(1).RawInteger() > RA(2).RawInteger() : RA(1).GreaterThan(RA(2)))
// An integer wraps at the top, INT64_MAX + 1 giving INT64_MIN; other types take the variant's own
// increment.
#define DO_inc                                               \
  if (RA(1).IsInteger())                                     \
    RA(1).RawInteger() = WrapAdd(RA(1).RawInteger(), 1);     \
  else                                                       \
    RA(1).increment();                                       \
  STEP(VM_INC)
#define DO_dec                                               \
  if (RA(1).IsInteger())                                     \
    RA(1).RawInteger() = WrapSub(RA(1).RawInteger(), 1);     \
  else                                                       \
    RA(1).decrement();                                       \
  STEP(VM_DEC)
// A call without a result slot drops the value.
#define DO_srv                 \
  if (result) *result = RA(1); \
  STEP(VM_SRV)
  // Binary operators, plain form (a op= b): the operation on `a` and `b`, then the whole instruction.
#define APPLY_lor a.logicalorequal(b)
#define APPLY_land a.logicalandequal(b)
#define APPLY_bor a |= b
#define APPLY_bxor a ^= b
#define APPLY_band a &= b
#define APPLY_sar a >>= b
#define APPLY_sal a <<= b
#define APPLY_sr a.rbitshiftequal(b)
// Integer pairs wrap, real pairs add raw, and any mixed or non-number pair takes the variant
// operator, e.g. 1 + 2.5 goes through a += b.
#define APPLY_add                                                                       \
  BothIntegers(a, b) ? void(a.RawInteger() = WrapAdd(a.RawInteger(), b.RawInteger())) \
  : BothReals(a, b)  ? void(a.RawReal() += b.RawReal())                               \
                     : void(a += b)
#define APPLY_sub                                                                       \
  BothIntegers(a, b) ? void(a.RawInteger() = WrapSub(a.RawInteger(), b.RawInteger())) \
  : BothReals(a, b)  ? void(a.RawReal() -= b.RawReal())                               \
                     : void(a -= b)
#define APPLY_mod \
  NonZeroDivisor(a, b) ? void(a.RawInteger() = IntegerModulo(a.RawInteger(), b.RawInteger())) : void(a %= b)
// Division has no integer fast path: 7 / 2 goes through the variant operator.
#define APPLY_div BothReals(a, b) ? void(a.RawReal() /= b.RawReal()) : void(a /= b)
#define APPLY_idiv \
  NonZeroDivisor(a, b) ? void(a.RawInteger() = IntegerQuotient(a.RawInteger(), b.RawInteger())) : a.idivequal(b)
#define APPLY_mul                                                                       \
  BothIntegers(a, b) ? void(a.RawInteger() = WrapMul(a.RawInteger(), b.RawInteger())) \
  : BothReals(a, b)  ? void(a.RawReal() *= b.RawReal())                               \
                     : void(a *= b)
// a is the first register operand and b the second, so add r1, r2 leaves r1 + r2 in r1.
#define LYN_PLAIN_BINARY(op, apply) \
  {                                 \
    tLYNVariant &a = RA(1);         \
    const tLYNVariant &b = RA(2);   \
    apply;                          \
    STEP(op);                       \
  }
#define DO_lor LYN_PLAIN_BINARY(VM_LOR, APPLY_lor)
#define DO_land LYN_PLAIN_BINARY(VM_LAND, APPLY_land)
#define DO_bor LYN_PLAIN_BINARY(VM_BOR, APPLY_bor)
#define DO_bxor LYN_PLAIN_BINARY(VM_BXOR, APPLY_bxor)
#define DO_band LYN_PLAIN_BINARY(VM_BAND, APPLY_band)
#define DO_sar LYN_PLAIN_BINARY(VM_SAR, APPLY_sar)
#define DO_sal LYN_PLAIN_BINARY(VM_SAL, APPLY_sal)
#define DO_sr LYN_PLAIN_BINARY(VM_SR, APPLY_sr)
#define DO_add LYN_PLAIN_BINARY(VM_ADD, APPLY_add)
#define DO_sub LYN_PLAIN_BINARY(VM_SUB, APPLY_sub)
#define DO_mod LYN_PLAIN_BINARY(VM_MOD, APPLY_mod)
#define DO_div LYN_PLAIN_BINARY(VM_DIV, APPLY_div)
#define DO_idiv LYN_PLAIN_BINARY(VM_IDIV, APPLY_idiv)
#define DO_mul LYN_PLAIN_BINARY(VM_MUL, APPLY_mul)

  try {
    // Every handler ends in NEXT, so control only leaves the try through return, a thrown error or
    // the catch.
    NEXT();

  L_nop:
    STEP(VM_NOP);
    NEXT();
  L_const:
    DO_const;
    NEXT();
  L_cp:
    DO_cp;
    NEXT();
  L_cl:
    RA(1).Clear();
    STEP(VM_CL);
    NEXT();
  // Clears code[2] consecutive registers starting at RA(1); a count of 0 or less clears none.
  L_ccl : {
    tLYNVariant *r = &RA(1);
    for (int32_t i = 0; i < code[2]; ++i) r[i].Clear();
    STEP(VM_CCL);
  }
    NEXT();
  L_tt:
    DO_tt;
    NEXT();
  L_tf:
    DO_tf;
    NEXT();
  L_ceq:
    DO_ceq;
    NEXT();
  L_cdeq:
    DO_cdeq;
    NEXT();
  L_clt:
    DO_clt;
    NEXT();
  L_cgt:
    DO_cgt;
    NEXT();
  L_setf:
    SetInteger(RA(1), flag ? 1 : 0);
    STEP(VM_SETF);
    NEXT();
  L_setnf:
    SetInteger(RA(1), flag ? 0 : 1);
    STEP(VM_SETNF);
    NEXT();
  L_lnot:
    RA(1).logicalnot();
    STEP(VM_LNOT);
    NEXT();
  L_nf:
    flag = !flag;
    STEP(VM_NF);
    NEXT();
  L_jf:
    // A taken jump is relative to this instruction; an untaken one steps past it.
    code = flag ? JUMP(code[1]) : code + LYNVMFixedLength(VM_JF);
    NEXT();
  L_jnf:
    // jnf jumps when flag is false, the reverse of jf.
    code = flag ? code + LYNVMFixedLength(VM_JNF) : JUMP(code[1]);
    NEXT();
  L_jmp:
    code = JUMP(code[1]);
    NEXT();

  L_inc:
    DO_inc;
    NEXT();
  L_incpd:
    // The member is changed in place; a non-zero destination also receives the changed value.
    if (tLYNMemberEntry *e = InlineOperand(code, rb, DA(3), nullptr)) {
      if (e->Value.IsInteger())
        e->Value.RawInteger() = WrapAdd(e->Value.RawInteger(), 1);
      else
        e->Value.increment();
      if (code[1]) CopyValue(RA(1), e->Value);
      STEP(VM_INCPD);
      NEXT();
    }
    // Anything the inline path refuses goes to OperateByName.
    OperateByName(TARGET(1), RA(2), DA(3), OpIncrement, nullptr, rb);
    STEP(VM_INCPD);
    NEXT();
  L_incpi:
    // Keyed forms have no inline path.
    OperateByKey(TARGET(1), RA(2), RA(3), OpIncrement, nullptr, rb);
    STEP(VM_INCPI);
    NEXT();
  L_incp:
    OperateOnObject(TARGET(1), RA(2), OpIncrement, nullptr, rb);
    STEP(VM_INCP);
    NEXT();
  L_dec:
    DO_dec;
    NEXT();
  L_decpd:
    if (tLYNMemberEntry *e = InlineOperand(code, rb, DA(3), nullptr)) {
      if (e->Value.IsInteger())
        e->Value.RawInteger() = WrapSub(e->Value.RawInteger(), 1);
      else
        e->Value.decrement();
      if (code[1]) CopyValue(RA(1), e->Value);
      STEP(VM_DECPD);
      NEXT();
    }
    OperateByName(TARGET(1), RA(2), DA(3), OpDecrement, nullptr, rb);
    STEP(VM_DECPD);
    NEXT();
  L_decpi:
    OperateByKey(TARGET(1), RA(2), RA(3), OpDecrement, nullptr, rb);
    STEP(VM_DECPI);
    NEXT();
  L_decp:
    OperateOnObject(TARGET(1), RA(2), OpDecrement, nullptr, rb);
    STEP(VM_DECP);
    NEXT();

    // Binary operators: plain (a op= b), then the member forms pd (r, a, d, b), pi (r, a, c, b), p (r, a, b).
    // The pd form applies the plain operation to a member it reaches inline.
#define LYN_BINARY(name, base, opcode, apply)                                \
  L_##name : DO_##name;                                                      \
  NEXT();                                                                    \
  L_##name##pd : {                                                           \
    if (tLYNMemberEntry *e = InlineOperand(code, rb, DA(3), &RA(4))) {       \
      tLYNVariant &a = e->Value;                                             \
      const tLYNVariant &b = RA(4);                                          \
      apply;                                                                 \
      if (code[1]) CopyValue(RA(1), a);                                      \
      STEP(base + VMFormPD);                                                 \
      NEXT();                                                                \
    }                                                                        \
  }                                                                          \
  OperateByName(TARGET(1), RA(2), DA(3), opcode, &RA(4), rb);                \
  STEP(base + VMFormPD);                                                     \
  NEXT();                                                                    \
  L_##name##pi : OperateByKey(TARGET(1), RA(2), RA(3), opcode, &RA(4), rb);  \
  STEP(base + VMFormPI);                                                     \
  NEXT();                                                                    \
  L_##name##p : OperateOnObject(TARGET(1), RA(2), opcode, &RA(3), rb);       \
  STEP(base + VMFormP);                                                      \
  NEXT();

    // Each expansion emits the four handlers of one operator. The member forms' lengths come from
    // the plain opcode plus VMFormPD, VMFormPI or VMFormP, which relies on the four opcodes lying
    // in that order. The pd inline path passes RA(4), so an object operand falls to OperateByName.
    LYN_BINARY(lor, VM_LOR, OpLogicalOr, APPLY_lor)
    LYN_BINARY(land, VM_LAND, OpLogicalAnd, APPLY_land)
    LYN_BINARY(bor, VM_BOR, OpBitOr, APPLY_bor)
    LYN_BINARY(bxor, VM_BXOR, OpBitXor, APPLY_bxor)
    LYN_BINARY(band, VM_BAND, OpBitAnd, APPLY_band)
    LYN_BINARY(sar, VM_SAR, OpShiftRight, APPLY_sar)
    LYN_BINARY(sal, VM_SAL, OpShiftLeft, APPLY_sal)
    LYN_BINARY(sr, VM_SR, OpShiftRightUnsigned, APPLY_sr)
    LYN_BINARY(add, VM_ADD, OpAdd, APPLY_add)
    LYN_BINARY(sub, VM_SUB, OpSubtract, APPLY_sub)
    LYN_BINARY(mod, VM_MOD, OpModulo, APPLY_mod)
    LYN_BINARY(div, VM_DIV, OpDivide, APPLY_div)
    LYN_BINARY(idiv, VM_IDIV, OpIntDivide, APPLY_idiv)
    LYN_BINARY(mul, VM_MUL, OpMultiply, APPLY_mul)
#undef LYN_BINARY

  L_bnot:
    RA(1).bitnot();
    STEP(VM_BNOT);
    NEXT();
  L_typeof:
    // The value is replaced by its type name string.
    RA(1) = tLYNVariant(RA(1).TypeName());
    STEP(VM_TYPEOF);
    NEXT();
  L_typeofd:
    TypeOfMember(TARGET(1), RA(2), DA(3), false, rb);
    STEP(VM_TYPEOFD);
    NEXT();
  L_typeofi:
    TypeOfMember(TARGET(1), RA(2), RA(3), true, rb);
    STEP(VM_TYPEOFI);
    NEXT();
  L_eval:
    Evaluate(context, RA(1), RA0, true);
    STEP(VM_EVAL);
    NEXT();
  L_eexp:
    Evaluate(context, RA(1), RA0, false);
    STEP(VM_EEXP);
    NEXT();
  L_chkins:
    CheckInstance(RA(1), RA(2));
    STEP(VM_CHKINS);
    NEXT();
  L_asc : {
    const tLYNString s = RA(1).AsString();
    // The first UTF-16 unit of the string form, or 0 for the empty string.
    SetInteger(RA(1), s.IsEmpty() ? 0 : s[0]);
    STEP(VM_ASC);
  }
    NEXT();
  L_chr:
    CharacterOf(RA(1));
    STEP(VM_CHR);
    NEXT();
  L_num:
    // A number is left unchanged.
    if (!RA(1).IsNumber()) RA(1) = RA(1).AsNumber();
    STEP(VM_NUM);
    NEXT();
  L_chs:
    RA(1).changesign();
    STEP(VM_CHS);
    NEXT();
  L_inv:
    InvalidateObject(RA(1), rb);
    STEP(VM_INV);
    NEXT();
  L_chkinv:
    CheckValid(RA(1), rb);
    STEP(VM_CHKINV);
    NEXT();
  L_int : {
    // The integer form is read into a local before SetInteger overwrites the register.
    const int64_t v = RA(1).AsInteger();
    SetInteger(RA(1), v);
    STEP(VM_INT);
  }
    NEXT();
  L_real : {
    const double v = RA(1).AsReal();
    // A real register is rewritten in place; any other type is replaced with a new real.
    if (RA(1).IsReal())
      RA(1).RawReal() = v;
    else
      RA(1) = tLYNVariant(v);
    STEP(VM_REAL);
  }
    NEXT();
  L_str:
    if (!RA(1).IsString()) RA(1) = tLYNVariant(RA(1).AsString());
    STEP(VM_STR);
    NEXT();
  L_octet:
    if (!RA(1).IsOctet()) ConvertToOctet(RA(1));
    STEP(VM_OCTET);
    NEXT();

  L_call:
    // A non-zero length means the call finished without a script frame; 0 means a frame was pushed
    // and control passes to L_enter.
    if (const int32_t words = CallFunction(code, rb, args, numargs, unnamedbase)) {
      code += words;
      NEXT();
    }
    goto L_enter;
  L_calld:
    if (const int32_t words = CallMethod(code, rb, db, args, numargs, unnamedbase, true)) {
      code += words;
      NEXT();
    }
    goto L_enter;
  L_calli:
    if (const int32_t words = CallMethod(code, rb, db, args, numargs, unnamedbase, false)) {
      code += words;
      NEXT();
    }
    goto L_enter;
  L_enter : {
    // The call reached a script function whose frame is set up in the top record: the caller's state goes
    // there, and the loop continues in the callee from its first instruction.
    tLYNCallRecord *r = LYNTopCallRecord();
    // The caller's code is saved still pointing at the call instruction; the return reads its
    // code[1] for the destination and adds CallerWords to step past it.
    r->CallerContext = context;
    r->CallerBase = codebase;
    r->CallerCode = code;
    r->CallerData = db;
    r->CallerRb = rb;
    r->CallerArgs = args;
    r->CallerResult = result;
    r->CallerNumArgs = numargs;
    r->CallerUnnamedBase = unnamedbase;
    r->CallerFlag = flag;
    // The record's Result becomes the callee's result slot only when the call has a destination
    // register; otherwise srv in the callee drops its value.
    result = code[1] ? &r->Result : nullptr;
    context = r->Callee.Get();
    codebase = r->Executing.Base;
    // The callee starts at its first word, not at any start position.
    code = codebase;
    db = reinterpret_cast<const char *>(context->Data.data());
    rb = reinterpret_cast<char *>(r->Ra);
    args = r->Args.Values;
    numargs = r->Args.Count;
    unnamedbase = context->UnnamedArgumentBase;
    flag = false;
  }
    NEXT();
  L_new:
    // new always steps by what CreateObject returns; unlike the calls, it has no path into
    // L_enter.
    code += CreateObject(code, rb, args, numargs, unnamedbase);
    NEXT();

  L_gpd:
    LYNNoteCallPosition(code);  // getters and setters run script code
    // The inline read is tried first; on a miss GetByName does the full read without flags.
    if (InlineGet(code, rb, DA(3))) {
      STEP(VM_GPD);
      NEXT();
    }
    GetByName(TARGET(1), RA(2), DA(3), 0, rb);
    STEP(VM_GPD);
    NEXT();
  L_gpds:
    LYNNoteCallPosition(code);
    if (InlineGet(code, rb, DA(3))) {
      STEP(VM_GPDS);
      NEXT();
    }
    // The same read, but with IgnoreProperty passed to the slow path.
    GetByName(TARGET(1), RA(2), DA(3), IgnoreProperty, rb);
    STEP(VM_GPDS);
    NEXT();
  L_spd:
    LYNNoteCallPosition(code);
    // For stores, code[1] is the object register, code[2] the name and code[3] the value.
    if (InlineSet(code, rb, DA(2), 0)) {
      STEP(VM_SPD);
      NEXT();
    }
    SetByName(RA(1), DA(2), RA(3), 0, rb);
    STEP(VM_SPD);
    NEXT();
  L_spde:
    LYNNoteCallPosition(code);
    if (InlineSet(code, rb, DA(2), MemberEnsure)) {
      STEP(VM_SPDE);
      NEXT();
    }
    SetByName(RA(1), DA(2), RA(3), MemberEnsure, rb);
    STEP(VM_SPDE);
    NEXT();
  L_spdeh:
    LYNNoteCallPosition(code);
    if (InlineSet(code, rb, DA(2), MemberEnsure | HiddenMember)) {
      STEP(VM_SPDEH);
      NEXT();
    }
    SetByName(RA(1), DA(2), RA(3), MemberEnsure | HiddenMember, rb);
    STEP(VM_SPDEH);
    NEXT();
  L_spds:
    LYNNoteCallPosition(code);
    if (InlineSet(code, rb, DA(2), MemberEnsure | IgnoreProperty)) {
      STEP(VM_SPDS);
      NEXT();
    }
    SetByName(RA(1), DA(2), RA(3), MemberEnsure | IgnoreProperty, rb);
    STEP(VM_SPDS);
    NEXT();
  L_gpi:
    LYNNoteCallPosition(code);
    // Keyed access has no inline path; the key in RA(3) goes straight to GetByKey.
    GetByKey(TARGET(1), RA(2), RA(3), 0, rb);
    STEP(VM_GPI);
    NEXT();
  L_gpis:
    LYNNoteCallPosition(code);
    GetByKey(TARGET(1), RA(2), RA(3), IgnoreProperty, rb);
    STEP(VM_GPIS);
    NEXT();
  L_spi:
    LYNNoteCallPosition(code);
    SetByKey(RA(1), RA(2), RA(3), 0, rb);
    STEP(VM_SPI);
    NEXT();
  L_spie:
    LYNNoteCallPosition(code);
    SetByKey(RA(1), RA(2), RA(3), MemberEnsure, rb);
    STEP(VM_SPIE);
    NEXT();
  L_spis:
    LYNNoteCallPosition(code);
    SetByKey(RA(1), RA(2), RA(3), MemberEnsure | IgnoreProperty, rb);
    STEP(VM_SPIS);
    NEXT();
  L_setp : {
    LYNNoteCallPosition(code);
    const tObjectTarget t = ObjectRegister(RA(1), rb);
    // setp and getp call the object's property accessor with no member name; a failed result
    // raises.
    const tLYNError er = t.Object->PropertySet(0, nullptr, nullptr, &RA(2), t.This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, nullptr);
    STEP(VM_SETP);
  }
    NEXT();
  L_getp : {
    LYNNoteCallPosition(code);
    const tObjectTarget t = ObjectRegister(RA(2), rb);
    tLYNVariant value;
    const tLYNError er = t.Object->PropertyGet(0, nullptr, nullptr, &value, t.This);
    if (LYNFailed(er)) LYNRaiseResultCode(er, nullptr);
    // The value is moved in only after success, and only when there is a destination.
    if (code[1]) RA(1) = std::move(value);
    STEP(VM_GETP);
  }
    NEXT();
  L_deld : {
    const tMemberObject object(RA(2), rb);
    const tObjectTarget &t = object.Target;
    const tConstName n = ConstName(DA(3));
    const tLYNError er = t.Object->RemoveMember(0, n.Name, n.Hint, t.This);
    // A failed removal does not raise; with a destination the register gets 1 on success and 0
    // otherwise.
    if (code[1]) SetInteger(RA(1), LYNSucceeded(er) ? 1 : 0);
    STEP(VM_DELD);
  }
    NEXT();
  L_deli : {
    const tMemberObject object(RA(2), rb);
    const tObjectTarget &t = object.Target;
    const tLYNString name = RA(3).AsString();
    // The key's string form is the member name, and its hint is computed from that string.
    const tLYNError er = t.Object->RemoveMember(0, name.c_str(), KeyHint(name), t.This);
    if (code[1]) SetInteger(RA(1), LYNSucceeded(er) ? 1 : 0);
    STEP(VM_DELI);
  }
    NEXT();

  L_srv:
    DO_srv;
    NEXT();

    // Fused instructions (fused_code.h): the first instructions as their own handlers perform them, then
    // straight on to the handler of the last.
#define LYN_FUSED_PAIR_HANDLER(a, A, b, B) \
  L_##a##_##b : DO_##a;                    \
  goto L_##b;
// For example, const_clt_jnf copies the constant, sets flag from the comparison, then jumps to
// L_jnf with code already on the jnf word.
#define LYN_FUSED_TRIPLE_HANDLER(a, A, b, B, c, C) \
  L_##a##_##b##_##c : DO_##a;                      \
  DO_##b;                                          \
  goto L_##c;
    // Each DO_ ends with STEP, so the last instruction's plain handler reads its operands and jump
    // offset from unchanged words, exactly as if dispatched.
    LYN_VM_FUSED_PAIRS(LYN_FUSED_PAIR_HANDLER)
    LYN_VM_FUSED_TRIPLES(LYN_FUSED_TRIPLE_HANDLER)
#undef LYN_FUSED_PAIR_HANDLER
#undef LYN_FUSED_TRIPLE_HANDLER
  L_ret:
  L_extry:
    // At the depth this run began, ret or extry ends RunCode with this instruction's position plus
    // one, so the result is at least 1.
    if (gLYNCallRecords.Depth == base) return static_cast<int32_t>(code - codebase) + 1;
    {
      // The end of a call made in the loop: back to the caller, the result to its destination register.
      tLYNCallRecord *r = LYNTopCallRecord();
      // The result and CallerWords are taken out of the record before LYNVMLeaveCall, after which
      // r is not used.
      tLYNVariant value(std::move(r->Result));
      context = r->CallerContext;
      codebase = r->CallerBase;
      code = r->CallerCode;
      db = r->CallerData;
      rb = r->CallerRb;
      args = r->CallerArgs;
      result = r->CallerResult;
      numargs = r->CallerNumArgs;
      unnamedbase = r->CallerUnnamedBase;
      flag = r->CallerFlag;
      const int32_t words = r->CallerWords;
      LYNVMLeaveCall(r);
      if (code[1]) RA(1).Swap(value);  // the destination's old value goes with `value`
      // code still points at the caller's call instruction, so this steps past it.
      code += words;
    }
    NEXT();
  L_entry:
    // RunProtected returns the position where the loop goes on.
    code = RunProtected(context, RA0, code, codebase, args, numargs, result);
    NEXT();
  L_throw:
    LYNVMThrowValue(context, RA(1), static_cast<int32_t>(code - codebase));
  L_chgthis : {
    tLYNVariant &a = RA(1);
    const tLYNVariant &b = RA(2);
    // Both registers must hold objects, or a conversion error is raised; a's closure then gets b's
    // object as its this.
    if (!a.IsObject()) RaiseConversionError(a, nullptr);
    if (!b.IsObject()) RaiseConversionError(b, nullptr);
    a.ChangeClosureObjThis(b.RawObject());
    STEP(VM_CHGTHIS);
  }
    NEXT();
  L_global:
    LoadGlobal(context, RA(1));
    STEP(VM_GLOBAL);
    NEXT();
  L_addci : {
    iLYNDispatch2 *target = RA(1).AsObject();
    // A null target skips adding the class name.
    if (target) target->ClassInfo(ClassInfoAddClassName, 0, &RA(2));
    STEP(VM_ADDCI);
  }
    NEXT();
  L_regmember:
    // Members are registered only when the this register holds an object.
    if (iLYNDispatch2 *target = RA0[VMRegThis].ObjectOrNull()) LYNVMRegisterMembers(context, target);
    STEP(VM_REGMEMBER);
    NEXT();
  L_debugger:
    // A break-in point for a native debugger; without one attached it does nothing.
    STEP(VM_DEBUGGER);
    NEXT();

  L_invalid:
    RaiseInvalidCode();
  } catch (...) {
    // With no call of this run open, the error goes to LYNVMRaiseLeavingError first;
    // LYNVMUnwindCalls then takes the records above base. Both get the innermost running context
    // and its position, since context and codebase follow each call.
    if (gLYNCallRecords.Depth == base) LYNVMRaiseLeavingError(context, RA0, static_cast<int32_t>(code - codebase));
    LYNVMUnwindCalls(context, RA0, static_cast<int32_t>(code - codebase), base);
  }

#undef NEXT
#undef JUMP
#undef TARGET
#undef STEP
#undef RA0
#undef DO_const
#undef DO_cp
#undef LYN_COMPARE
#undef DO_tt
#undef DO_tf
#undef DO_ceq
#undef DO_cdeq
#undef DO_clt
#undef DO_cgt
#undef DO_inc
#undef DO_dec
#undef DO_srv
#undef LYN_PLAIN_BINARY
#undef APPLY_lor
#undef DO_lor
#undef APPLY_land
#undef DO_land
#undef APPLY_bor
#undef DO_bor
#undef APPLY_bxor
#undef DO_bxor
#undef APPLY_band
#undef DO_band
#undef APPLY_sar
#undef DO_sar
#undef APPLY_sal
#undef DO_sal
#undef APPLY_sr
#undef DO_sr
#undef APPLY_add
#undef DO_add
#undef APPLY_sub
#undef DO_sub
#undef APPLY_mod
#undef DO_mod
#undef APPLY_div
#undef DO_div
#undef APPLY_idiv
#undef DO_idiv
#undef APPLY_mul
#undef DO_mul
}

#pragma GCC diagnostic pop
