// Expression compilation: node trees to VM code with the two-address discipline, temporaries taken
// upward from the caller's frame counter, flag markers for condition mode and target operations for
// assignment-like uses.
#include "compiler/codegen_internal.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "platform/native_stack.h"

using namespace lyncg;

namespace {

// Both tables are positional aggregates, so their order has to follow the field order of
// tMemberOps. ByName serves a.name and bare names with a data-index key; ByRegister serves a[key]
// with the key in a register.
constexpr tMemberOps ByName{VM_GPD,   VM_SPDE,  VM_SPD,  VMFormPD, VM_INCPD, VM_DECPD,
                            VM_DELD,  VM_CALLD, VM_GPDS, VM_SPDS,  VM_TYPEOFD};
constexpr tMemberOps ByRegister{VM_GPI,  VM_SPIE,  VM_SPI,  VMFormPI, VM_INCPI, VM_DECPI,
                                VM_DELI, VM_CALLI, VM_GPIS, VM_SPIS,  VM_TYPEOFI};

// Base opcode of a binary operator node, 0 for other kinds.
int32_t BinaryOpcode(int op) {
  // Gen and GenBinary treat a nonzero result as the test that a node is a binary operator, so the
  // chain walk in GenBinary stops at the first node of another kind.
  switch (op) {
    case T_PLUS: return VM_ADD;
    case T_MINUS: return VM_SUB;
    case T_ASTERISK: return VM_MUL;
    case T_SLASH: return VM_DIV;
    case T_BACKSLASH: return VM_IDIV;
    case T_PERCENT: return VM_MOD;
    case T_AMPERSAND: return VM_BAND;
    case T_VERTLINE: return VM_BOR;
    case T_CHEVRON: return VM_BXOR;
    case T_LARITHSHIFT: return VM_SAL;
    case T_RARITHSHIFT: return VM_SAR;
    case T_RBITSHIFT: return VM_SR;
    default: return 0;
  }
}

// Base opcode of a compound assignment node, 0 for other kinds.
int32_t CompoundOpcode(int op) {
  // The base is either emitted directly on a local or added to a form offset (VMFormPD, VMFormPI,
  // VMFormP) for member and property targets.
  switch (op) {
    case T_AMPERSANDEQUAL: return VM_BAND;
    case T_VERTLINEEQUAL: return VM_BOR;
    case T_CHEVRONEQUAL: return VM_BXOR;
    case T_MINUSEQUAL: return VM_SUB;
    case T_PLUSEQUAL: return VM_ADD;
    case T_PERCENTEQUAL: return VM_MOD;
    case T_SLASHEQUAL: return VM_DIV;
    case T_BACKSLASHEQUAL: return VM_IDIV;
    case T_ASTERISKEQUAL: return VM_MUL;
    case T_LOGICALOREQUAL: return VM_LOR;
    case T_LOGICALANDEQUAL: return VM_LAND;
    case T_RARITHSHIFTEQUAL: return VM_SAR;
    case T_LARITHSHIFTEQUAL: return VM_SAL;
    case T_RBITSHIFTEQUAL: return VM_SR;
    default: return 0;
  }
}

// One-register operators applied to a temporary holding the operand.
int32_t UnaryOpcode(int op) {
  switch (op) {
    case T_TILDE: return VM_BNOT;
    case T_SHARP: return VM_ASC;
    case T_DOLLAR: return VM_CHR;
    case T_UPLUS: return VM_NUM;
    case T_UMINUS: return VM_CHS;
    case T_INT: return VM_INT;
    case T_REAL: return VM_REAL;
    case T_STRING: return VM_STR;
    case T_ISVALID: return VM_CHKINV;
    case T_INVALIDATE: return VM_INV;
    default: return 0;
  }
}

// Comparisons: the compare opcode and whether the flag set means true.
bool Comparison(int op, int32_t &opcode, bool &positive) {
  // Less-or-equal and greater-or-equal reuse the strict compares with the flag read negatively.
  // For example, a <= b is compiled as CGT a, b with a set flag meaning false, so the result is
  // true exactly when a > b does not hold.
  switch (op) {
    case T_EQUALEQUAL: opcode = VM_CEQ, positive = true; return true;
    case T_NOTEQUAL: opcode = VM_CEQ, positive = false; return true;
    case T_DISCEQUAL: opcode = VM_CDEQ, positive = true; return true;
    case T_DISCNOTEQUAL: opcode = VM_CDEQ, positive = false; return true;
    case T_LT: opcode = VM_CLT, positive = true; return true;
    case T_GT: opcode = VM_CGT, positive = true; return true;
    case T_LTOREQUAL: opcode = VM_CGT, positive = false; return true;
    case T_GTOREQUAL: opcode = VM_CLT, positive = false; return true;
    default: return false;
  }
}

// Member nodes turn a call into a method call and a typeof into a member typeof; a null node is
// not a member node.
bool IsMemberNode(const tLYNExprNode *n) {
  return n && (n->Op == T_DOT || n->Op == T_LBRACKET || n->Op == T_WITHDOT);
}

}  // namespace

// Registers that are not temporaries, such as locals, are copied first so that in-place operators
// never change the variable. For a + b with a local a, this emits CP t, a and later ADD t, b.
int32_t tLYNFunctionCompiler::ToTemp(int32_t r, int32_t &frame) {
  if (IsTemporary(r)) return r;
  const int32_t t = Alloc(frame);
  EmitRR(VM_CP, t, r);
  return t;
}

int32_t tLYNFunctionCompiler::GenStatementExpr(tLYNExprNode *node, int32_t flags) {
  // Each statement starts its temporaries at FrameBase, so registers used by an earlier statement
  // are taken again.
  int32_t frame = FrameBase;
  return Gen(node, frame, flags);
}

int32_t tLYNFunctionCompiler::FlagJump(int32_t r, bool jumpiftrue) {
  // A flag marker says how to read the flag: with LYNFlagTrue a set flag means true, and with
  // LYNFlagFalse it means false, so jumping on true becomes JNF. Any other value is a register and
  // is tested with TT first.
  if (r == LYNFlagTrue) return EmitJump(jumpiftrue ? VM_JF : VM_JNF);
  if (r == LYNFlagFalse) return EmitJump(jumpiftrue ? VM_JNF : VM_JF);
  EmitR(VM_TT, r);
  return EmitJump(jumpiftrue ? VM_JF : VM_JNF);
}

int32_t tLYNFunctionCompiler::GenConditionJump(tLYNExprNode *node, bool jumpiftrue, int32_t flags) {
  int32_t frame = FrameBase;
  // Condition mode lets comparisons and logical operators leave only the flag and answer a marker
  // instead of a register.
  const int32_t r = Gen(node, frame, flags | RtNeeded | RtCondition);
  return FlagJump(r, jumpiftrue);
}

const tNestEntry *tLYNFunctionCompiler::InnermostWith() const {
  // Answers null outside any with block, and GenWithDot then falls back to the global object.
  for (auto it = Nest.rbegin(); it != Nest.rend(); ++it)
    if (it->Type == ntWith) return &*it;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Targets

int32_t tLYNFunctionCompiler::GenLocal(int32_t slot, tLYNExprNode *node, int32_t &frame, int32_t flags, const tSubParam &param) {
  // A local lives in its own register, so a plain read answers that register without copying, and
  // callers that change values in place must use ToTemp. Assignment answers the source.
  // Post-increment keeps the old value in a temporary only when the result is needed. Delete
  // removes the name from the compile-time scope and yields the constant 1. Calls and member
  // typeof never reach here, because GenCall treats only non-local symbols as methods and
  // GenTypeOf sends only member nodes.
  const int32_t reg = VMRegLocal(slot);
  const bool needed = flags & RtNeeded;
  switch (param.Mode) {
    case smNone:
    case smIgnorePropGet:
      return reg;
    case smAssign:
    case smIgnorePropSet:
      EmitRR(VM_CP, reg, param.Source);
      return param.Source;
    case smOperator:
      EmitRR(param.Base, reg, param.Source);
      return reg;
    case smPreIncrement:
    case smPreDecrement:
      EmitR(param.Mode == smPreIncrement ? VM_INC : VM_DEC, reg);
      return reg;
    case smPostIncrement:
    case smPostDecrement: {
      int32_t t = 0;
      if (needed) {
        t = Alloc(frame);
        EmitRR(VM_CP, t, reg);
      }
      EmitR(param.Mode == smPostIncrement ? VM_INC : VM_DEC, reg);
      return t;
    }
    case smDelete: {
      RemoveLocal(node->Value.AsString());
      if (!needed) return 0;
      const int32_t t = Alloc(frame);
      EmitRD(VM_CONST, t, PutData(tLYNVariant(int64_t{1})));
      return t;
    }
    default:
      Error(LYNMsg::LYNCannotModifyLHS.Text());
      return 0;
  }
}

int32_t tLYNFunctionCompiler::GenMember(const tMemberOps &ops, int32_t obj, int32_t key, int32_t &frame, int32_t flags,
                      const tSubParam &param) {
  // obj is a register, and key is a register or a data index according to the table.
  // Post-increment reads the old value with Get before Inc, whose destination is 0. Other results
  // that are not needed are also given as 0. Assignment on VMRegProxy, which is used for bare
  // non-local names, takes SetOnProxy instead of Set. A call reads its arguments from the top of
  // ArgStack, so GenCall must fill that entry first.
  const bool needed = flags & RtNeeded;
  switch (param.Mode) {
    case smNone: {
      const int32_t t = Alloc(frame);
      EmitRRR(ops.Get, t, obj, key);
      return t;
    }
    case smAssign:
      EmitRRR(obj == VMRegProxy ? ops.SetOnProxy : ops.Set, obj, key, param.Source);
      return param.Source;
    case smOperator: {
      const int32_t r = needed ? Alloc(frame) : 0;
      EmitRRRR(param.Base + ops.Form, r, obj, key, param.Source);
      return r;
    }
    case smPreIncrement:
    case smPreDecrement: {
      const int32_t r = needed ? Alloc(frame) : 0;
      EmitRRR(param.Mode == smPreIncrement ? ops.Inc : ops.Dec, r, obj, key);
      return r;
    }
    case smPostIncrement:
    case smPostDecrement: {
      int32_t t = 0;
      if (needed) {
        t = Alloc(frame);
        EmitRRR(ops.Get, t, obj, key);
      }
      EmitRRR(param.Mode == smPostIncrement ? ops.Inc : ops.Dec, 0, obj, key);
      return t;
    }
    case smDelete: {
      const int32_t r = needed ? Alloc(frame) : 0;
      EmitRRR(ops.Delete, r, obj, key);
      return r;
    }
    case smCall: {
      const int32_t r = needed ? Alloc(frame) : 0;
      EmitRRR(ops.Call, r, obj, key);
      EmitArguments(ArgStack.back());
      return r;
    }
    case smIgnorePropGet: {
      const int32_t t = Alloc(frame);
      EmitRRR(ops.GetIgnore, t, obj, key);
      return t;
    }
    case smIgnorePropSet:
      EmitRRR(ops.SetIgnore, obj, key, param.Source);
      return param.Source;
    case smTypeOf: {
      const int32_t t = Alloc(frame);
      EmitRRR(ops.TypeOf, t, obj, key);
      return t;
    }
  }
  return 0;
}

int32_t tLYNFunctionCompiler::GenSymbol(tLYNExprNode *node, int32_t &frame, int32_t flags, const tSubParam &param) {
  // Outside super mode a declared local wins, and any other name is a member of VMRegProxy. In
  // super mode locals are skipped, and names are looked up on the global object loaded into a new
  // temporary.
  const tLYNString name = node->Value.AsString();
  if (!SuperMode) {
    const int32_t slot = FindLocal(name);
    if (slot >= 0) return GenLocal(slot, node, frame, flags, param);
  }
  int32_t obj = VMRegProxy;
  if (SuperMode) {
    obj = Alloc(frame);
    EmitR(VM_GLOBAL, obj);
  }
  return GenMember(ByName, obj, NameData(node->Value), frame, flags, param);
}

// ---------------------------------------------------------------------------------------------------------------
// Calls

void tLYNFunctionCompiler::EmitArguments(const tPendingArguments &args) {
  // One of three encodings follows the call opcode. An omitted list writes VMArgsForward alone.
  // When any argument expands, it writes VMArgsExpanded, a count and a kind/register pair per
  // argument. Otherwise it writes the count followed by the registers, so f(x, y) writes 2, then
  // LYNVMReg of each register.
  if (args.Omit) {
    Put(VMArgsForward);
    return;
  }
  const int32_t n = static_cast<int32_t>(args.Items.size());
  if (args.Expand) {
    Put(VMArgsExpanded);
    Put(n);
    for (const tArgument &a : args.Items) {
      Put(a.Kind);
      Put(a.Kind == VMArgUnnamed ? 0 : LYNVMReg(a.Register));
    }
    return;
  }
  Put(n);
  for (const tArgument &a : args.Items) Put(LYNVMReg(a.Register));
}

int32_t tLYNFunctionCompiler::GenCall(tLYNExprNode *node, int32_t &frame, int32_t flags, bool isnew) {
  // A callee that is a member node, or a symbol not declared as a local (any symbol in super
  // mode), compiles as a method call, and the member code emits the call. Any other callee is
  // evaluated to a register and gets CALL or NEW. For those, the result temporary is allocated
  // before the arguments, so argument temporaries sit above it.
  tLYNExprNode *callee = node->Child(0);
  tLYNExprNode *arglist = node->Child(1);
  const bool needed = flags & RtNeeded;
  bool method = false;
  if (!isnew && callee) {
    if (IsMemberNode(callee))
      method = true;
    else if (callee->Op == T_SYMBOL)
      method = SuperMode || FindLocal(callee->Value.AsString()) < 0;
  }
  // A plain call or `new` reserves its result temporary before the arguments.
  const int32_t result = (!method && needed) ? Alloc(frame) : 0;

  // Each call pushes its own entry, so calls inside the arguments build theirs on top and pop them
  // before this call's code reads back().
  ArgStack.emplace_back();
  if (arglist && arglist->Op == T_OMIT) {
    ArgStack.back().Omit = true;
    // Forwarding the caller's arguments is accepted only inside functions and expression
    // functions; elsewhere it is an error.
    if (Kind_ != ctFunction && Kind_ != ctExprFunction) Error(LYNMsg::LYNCannotOmit.Text());
  } else if (arglist) {
    // The chain holds the newest argument first: collect it, then evaluate left to right.
    std::vector<tLYNExprNode *> items;
    for (tLYNExprNode *a = arglist; a && a->Op == T_ARG; a = a->Child(1)) items.push_back(a->Child(0));
    // A single null item is an empty list, as in f(). Null items in longer lists pass register 0
    // as a value.
    const bool none = items.size() == 1 && !items[0];
    for (size_t i = items.size(); !none && i-- > 0;) {
      tLYNExprNode *item = items[i];
      tArgument arg{VMArgValue, 0};
      if (item && item->Op == T_EXPANDARG) {
        ArgStack.back().Expand = true;
        if (tLYNExprNode *spread = item->Child(0)) {
          arg.Kind = VMArgSpread;
          arg.Register = Gen(spread, frame, RtNeeded);
        } else {
          arg.Kind = VMArgUnnamed;
        }
      } else if (item) {
        arg.Register = Gen(item, frame, RtNeeded);
      }
      ArgStack.back().Items.push_back(arg);
    }
  }

  int32_t r = 0;
  if (method) {
    tSubParam call;
    call.Mode = smCall;
    r = Gen(callee, frame, flags & RtNeeded, call);
  } else {
    const int32_t f = Gen(callee, frame, RtNeeded);
    EmitRR(isnew ? VM_NEW : VM_CALL, result, f);
    EmitArguments(ArgStack.back());
    r = result;
  }
  ArgStack.pop_back();
  return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Operators with jumps

int32_t tLYNFunctionCompiler::GenLogical(tLYNExprNode *node, int32_t &frame, int32_t flags, bool isand) {
  // The left side is compiled in condition mode. If it answers LYNFlagFalse, the whole operator
  // works in that inverted polarity instead of spending an NF. For a && b with both in registers
  // this emits TT a; JNF end; TT b; end:, leaving the flag set exactly when both are true. In
  // value mode the flag is stored with SETF or SETNF, reusing the left register when it is a
  // temporary.
  const int32_t l = Gen(node->Child(0), frame, RtNeeded | RtCondition | RtWarn);
  bool inverted = false;
  if (l == LYNFlagFalse)
    inverted = true;
  else if (l != LYNFlagTrue)
    EmitR(VM_TT, l);
  // && leaves when the left side is false, || when it is true (in the left side's polarity).
  const bool jumpontrue = !isand;
  const int32_t jump = EmitJump((jumpontrue != inverted) ? VM_JF : VM_JNF);
  const int32_t r = Gen(node->Child(1), frame, RtNeeded | RtCondition | RtWarn);
  // The right side must leave the flag in the same polarity as the left: a register is tested with
  // TF when inverted, and a marker of the other polarity is flipped with NF.
  if (!IsFlagMarker(r))
    EmitR(inverted ? VM_TF : VM_TT, r);
  else if ((r == LYNFlagFalse) != inverted)
    Emit(VM_NF);
  PatchHere(jump);
  if (flags & RtCondition) return inverted ? LYNFlagFalse : LYNFlagTrue;
  if (!(flags & RtNeeded)) return 0;
  const int32_t t = IsTemporary(l) ? l : Alloc(frame);
  EmitR(inverted ? VM_SETNF : VM_SETF, t);
  return t;
}

// In condition mode without a target, each branch turns its result into a flag set meaning true, a
// jump skips the else part, and LYNFlagTrue is answered. Otherwise both branches end in one
// register: the first result goes to a temporary and the second is copied into it. A target
// operation such as (c ? x : y) = v is applied inside each branch.
int32_t tLYNFunctionCompiler::GenConditional(tLYNExprNode *node, int32_t &frame, int32_t flags, const tSubParam &param) {
  const int32_t c = Gen(node->Child(0), frame, RtNeeded | RtCondition | RtWarn);
  const int32_t toelse = FlagJump(c, false);
  const bool needed = flags & RtNeeded;
  if ((flags & RtCondition) && param.Mode == smNone) {
    // Both parts leave the flag (set meaning true).
    const int32_t a = Gen(node->Child(1), frame, flags);
    if (!IsFlagMarker(a))
      EmitR(VM_TT, a);
    else if (a == LYNFlagFalse)
      Emit(VM_NF);
    const int32_t toend = EmitJump(VM_JMP);
    PatchHere(toelse);
    const int32_t b = Gen(node->Child(2), frame, flags);
    if (!IsFlagMarker(b))
      EmitR(VM_TT, b);
    else if (b == LYNFlagFalse)
      Emit(VM_NF);
    PatchHere(toend);
    return LYNFlagTrue;
  }
  const int32_t valueflags = flags & ~RtCondition & ~RtWarn;
  int32_t a = Gen(node->Child(1), frame, valueflags, param);
  if (needed) a = ToTemp(a, frame);
  const int32_t toend = EmitJump(VM_JMP);
  PatchHere(toelse);
  const int32_t b = Gen(node->Child(2), frame, valueflags, param);
  if (needed && b != a) EmitRR(VM_CP, a, b);
  PatchHere(toend);
  return needed ? a : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Literals and super

// `global %t; gpd %t+1, %t.*class; new %t, %t+1()`: answers t (t+1 stays taken).
int32_t tLYNFunctionCompiler::GenNewLiteral(const tLYNChar *classname, int32_t &frame) {
  const int32_t t = Alloc(frame);
  const int32_t cls = Alloc(frame);
  EmitR(VM_GLOBAL, t);
  EmitRRR(VM_GPD, cls, t, PutData(tLYNVariant(classname)));
  EmitRR(VM_NEW, t, cls);
  // The zero written after NEW is an empty argument list in the plain form that EmitArguments
  // writes.
  Put(0);
  return t;
}

int32_t tLYNFunctionCompiler::GenSuper(int32_t &frame, int32_t flags) {
  // The class is the parent, or the grandparent when the parent is a property, and it needs
  // exactly one superclass expression. SuperMode is raised while that expression is compiled
  // again, so its names skip locals and resolve on the global object.
  tLYNFunctionCompiler *cls = Parent_;
  if (cls && cls->Kind_ == ctProperty) cls = cls->Parent_;
  if (!cls || cls->Kind_ != ctClass || !cls->SuperClassExpr || cls->SuperClassCount != 1) {
    Error(LYNMsg::LYNCannotGetSuper.Text());
    return 0;
  }
  ++SuperMode;
  const int32_t r = Gen(cls->SuperClassExpr, frame, flags & ~RtCondition & ~RtWarn);
  --SuperMode;
  return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Node kinds, one function each: a deep tree recurses through Gen and one small frame per level.

int32_t tLYNFunctionCompiler::GenDot(tLYNExprNode *node, int32_t &frame, int32_t flags,
                                                   const tSubParam &param) {
  const int32_t obj = Gen(node->Child(0), frame, RtNeeded);
  const tLYNExprNode *name = node->Child(1);
  return GenMember(ByName, obj, NameData(name ? name->Value : tLYNVariant()), frame, flags, param);
}

int32_t tLYNFunctionCompiler::GenIndex(tLYNExprNode *node, int32_t &frame, int32_t flags,
                                                     const tSubParam &param) {
  const int32_t obj = Gen(node->Child(0), frame, RtNeeded);
  const int32_t key = Gen(node->Child(1), frame, RtNeeded);
  return GenMember(ByRegister, obj, key, frame, flags, param);
}

int32_t tLYNFunctionCompiler::GenWithDot(tLYNExprNode *node, int32_t &frame, int32_t flags,
                                                       const tSubParam &param) {
  // Inside a with block the member is looked up on that block's register; outside one, on the
  // global object.
  int32_t obj;
  if (const tNestEntry *with = InnermostWith()) {
    obj = with->Register;
  } else {
    obj = Alloc(frame);
    EmitR(VM_GLOBAL, obj);
  }
  const tLYNExprNode *name = node->Child(0);
  return GenMember(ByName, obj, NameData(name ? name->Value : tLYNVariant()), frame, flags, param);
}

int32_t tLYNFunctionCompiler::GenPropAccess(tLYNExprNode *node, int32_t &frame, int32_t flags,
                                                          const tSubParam &param) {
  // Property access has no call, delete or typeof form, so those modes are errors. Post-increment
  // reads with GETP before INCP or DECP, whose destination is 0.
  const bool needed = flags & RtNeeded;
  const int32_t obj = Gen(node->Child(0), frame, RtNeeded);
  switch (param.Mode) {
    case smNone: {
      const int32_t t = Alloc(frame);
      EmitRR(VM_GETP, t, obj);
      return t;
    }
    case smAssign:
      EmitRR(VM_SETP, obj, param.Source);
      return param.Source;
    case smOperator: {
      const int32_t r = needed ? Alloc(frame) : 0;
      EmitRRR(param.Base + VMFormP, r, obj, param.Source);
      return r;
    }
    case smPreIncrement:
    case smPreDecrement: {
      const int32_t r = needed ? Alloc(frame) : 0;
      EmitRR(param.Mode == smPreIncrement ? VM_INCP : VM_DECP, r, obj);
      return r;
    }
    case smPostIncrement:
    case smPostDecrement: {
      int32_t t = 0;
      if (needed) {
        t = Alloc(frame);
        EmitRR(VM_GETP, t, obj);
      }
      EmitRR(param.Mode == smPostIncrement ? VM_INCP : VM_DECP, 0, obj);
      return t;
    }
    default:
      Error(LYNMsg::LYNCannotModifyLHS.Text());
      return 0;
  }
}

int32_t tLYNFunctionCompiler::GenIgnoreProp(tLYNExprNode *node, int32_t &frame, int32_t flags,
                                                          const tSubParam &param) {
  // Only a plain read and an assignment have ignore-property forms, and RtNeeded is forced on for
  // the operand.
  tSubParam sub;
  if (param.Mode == smNone) {
    sub.Mode = smIgnorePropGet;
  } else if (param.Mode == smAssign) {
    sub.Mode = smIgnorePropSet;
    sub.Source = param.Source;
  } else {
    Error(LYNMsg::LYNCannotModifyLHS.Text());
    return 0;
  }
  return Gen(node->Child(0), frame, flags | RtNeeded, sub);
}

int32_t tLYNFunctionCompiler::GenComma(tLYNExprNode *node, int32_t &frame, int32_t flags,
                                                     const tSubParam &param) {
  // Comma chains lean left: walk down to the first operand, then compile the rest in order.
  std::vector<tLYNExprNode *> chain;
  // For a, b, c the tree is ((a, b), c), so chain holds the outer node, then (a, b). a is compiled
  // first, then b, both for effect only. c comes last with the caller's flags and target, so (a,
  // b) = v assigns to b.
  for (tLYNExprNode *n = node; n && n->Op == T_COMMA; n = n->Child(0)) chain.push_back(n);
  Gen(chain.back()->Child(0), frame, 0);
  for (size_t i = chain.size(); i-- > 1;) {
    tPositionScope pos(*this, chain[i]->Position);
    Gen(chain[i]->Child(1), frame, 0);
  }
  return Gen(node->Child(1), frame, flags, param);
}

int32_t tLYNFunctionCompiler::GenBinary(tLYNExprNode *node, int32_t &frame) {
  // Operator chains such as a + b + c lean left: the left operand of each is the one before it.
  std::vector<tLYNExprNode *> chain;
  // Walking the chain in a loop keeps recursion shallow for long operator sequences. For a + b - c
  // the chain is [-, +]: a goes to a temporary l, then ADD l, b and SUB l, c are emitted, and l is
  // the result.
  for (tLYNExprNode *n = node; n && BinaryOpcode(n->Op); n = n->Child(0)) chain.push_back(n);
  int32_t l;
  {
    tPositionScope pos(*this, chain.back()->Position);
    l = ToTemp(Gen(chain.back()->Child(0), frame, RtNeeded), frame);
  }
  for (size_t i = chain.size(); i-- > 0;) {
    tPositionScope pos(*this, chain[i]->Position);
    const int32_t r = Gen(chain[i]->Child(1), frame, RtNeeded);
    EmitRR(BinaryOpcode(chain[i]->Op), l, r);
  }
  return l;
}

int32_t tLYNFunctionCompiler::GenCompound(tLYNExprNode *node, int32_t &frame, int32_t flags,
                                                        int32_t base) {
  // The right side is evaluated before the target. The target then applies Base in place for a
  // local, or Base plus its form offset for members and properties.
  const int32_t src = Gen(node->Child(1), frame, RtNeeded);
  tSubParam sub;
  sub.Mode = smOperator;
  sub.Base = base;
  sub.Source = src;
  return Gen(node->Child(0), frame, flags & RtNeeded, sub);
}

int32_t tLYNFunctionCompiler::GenCompare(tLYNExprNode *node, int32_t &frame, int32_t flags,
                                                       int32_t opcode, bool positive) {
  // The compare sets the flag. In condition mode a marker tells callers how to read it; otherwise
  // SETF or SETNF stores it, reusing the left register when it is already a temporary.
  const int32_t l = Gen(node->Child(0), frame, RtNeeded);
  const int32_t r = Gen(node->Child(1), frame, RtNeeded);
  EmitRR(opcode, l, r);
  if (flags & RtCondition) return positive ? LYNFlagTrue : LYNFlagFalse;
  const int32_t t = IsTemporary(l) ? l : Alloc(frame);
  EmitR(positive ? VM_SETF : VM_SETNF, t);
  return t;
}

int32_t tLYNFunctionCompiler::GenUnary(tLYNExprNode *node, int32_t &frame, int32_t opcode) {
  const int32_t t = ToTemp(Gen(node->Child(0), frame, RtNeeded), frame);
  EmitR(opcode, t);
  return t;
}

// instanceof and incontextof: the left operand in a temporary, changed by the right one.
int32_t tLYNFunctionCompiler::GenTwoRegister(tLYNExprNode *node, int32_t &frame, int32_t opcode) {
  const int32_t l = ToTemp(Gen(node->Child(0), frame, RtNeeded), frame);
  const int32_t r = Gen(node->Child(1), frame, RtNeeded);
  EmitRR(opcode, l, r);
  return l;
}

int32_t tLYNFunctionCompiler::GenAssign(tLYNExprNode *node, int32_t &frame, int32_t flags) {
  // A warning is given when an assignment's value is used where a boolean is expected, as in if (a
  // = b). The source register is the result, so a = b = c stores c's register into b and then into
  // a.
  if ((flags & RtWarn) && (flags & RtNeeded) && Block_)
    Block_->ReportWarning(LYNMsg::LYNSubstitutionInBooleanContext.Text(), node->Position);
  const int32_t src = Gen(node->Child(1), frame, RtNeeded);
  tSubParam sub;
  sub.Mode = smAssign;
  sub.Source = src;
  Gen(node->Child(0), frame, 0, sub);
  return src;
}

int32_t tLYNFunctionCompiler::GenSwap(tLYNExprNode *node, int32_t &frame, int32_t flags) {
  // Swap has no value. The left value is copied to a temporary before the first store, so a <-> b
  // runs as t = a, a = b, b = t.
  if (flags & RtNeeded) Error(LYNMsg::LYNCannotGetResult.Text());
  const int32_t l = ToTemp(Gen(node->Child(0), frame, RtNeeded), frame);
  const int32_t r = Gen(node->Child(1), frame, RtNeeded);
  tSubParam sub;
  sub.Mode = smAssign;
  sub.Source = r;
  Gen(node->Child(0), frame, 0, sub);
  sub.Source = l;
  Gen(node->Child(1), frame, 0, sub);
  return 0;
}

int32_t tLYNFunctionCompiler::GenTargetOperation(tLYNExprNode *node, int32_t &frame, int32_t flags) {
  tSubParam sub;
  // Anything other than the four increment forms is T_DELETE, the only other kind Gen sends here.
  switch (node->Op) {
    case T_INCREMENT: sub.Mode = smPreIncrement; break;
    case T_DECREMENT: sub.Mode = smPreDecrement; break;
    case T_POSTINCREMENT: sub.Mode = smPostIncrement; break;
    case T_POSTDECREMENT: sub.Mode = smPostDecrement; break;
    default: sub.Mode = smDelete; break;
  }
  return Gen(node->Child(0), frame, flags & RtNeeded, sub);
}

int32_t tLYNFunctionCompiler::GenNot(tLYNExprNode *node, int32_t &frame, int32_t flags) {
  // In condition mode a marker is just flipped without code, and a register is tested with TF,
  // whose set flag means the operand is false, so LYNFlagTrue is answered. In value mode LNOT
  // works on a temporary copy.
  if (flags & RtCondition) {
    const int32_t r = Gen(node->Child(0), frame, RtNeeded | RtCondition | (flags & RtWarn));
    if (r == LYNFlagTrue) return LYNFlagFalse;
    if (r == LYNFlagFalse) return LYNFlagTrue;
    EmitR(VM_TF, r);
    return LYNFlagTrue;
  }
  return GenUnary(node, frame, VM_LNOT);
}

int32_t tLYNFunctionCompiler::GenTypeOf(tLYNExprNode *node, int32_t &frame) {
  tLYNExprNode *operand = node->Child(0);
  // A member operand is compiled in member typeof mode, which emits its table's TypeOf opcode. Any
  // other operand is evaluated, and VM_TYPEOF is applied to a copy.
  if (IsMemberNode(operand)) {
    tSubParam sub;
    sub.Mode = smTypeOf;
    return Gen(operand, frame, RtNeeded, sub);
  }
  return GenUnary(node, frame, VM_TYPEOF);
}

int32_t tLYNFunctionCompiler::GenEval(tLYNExprNode *node, int32_t &frame, int32_t flags) {
  const int32_t r = Gen(node->Child(0), frame, RtNeeded);
  // Without a needed result, EEXP is emitted on the operand register and nothing is answered.
  // Otherwise EVAL is applied to a temporary copy, which is answered.
  if (!(flags & RtNeeded)) {
    EmitR(VM_EEXP, r);
    return 0;
  }
  const int32_t t = ToTemp(r, frame);
  EmitR(VM_EVAL, t);
  return t;
}

int32_t tLYNFunctionCompiler::GenPostfixIf(tLYNExprNode *node, int32_t &frame, int32_t flags) {
  // Child 1 is the condition and child 0 the guarded expression, which is jumped over when the
  // condition is false; the construct has no value.
  if (flags & RtNeeded) Error(LYNMsg::LYNCannotGetResult.Text());
  const int32_t c = Gen(node->Child(1), frame, RtNeeded | RtCondition);
  const int32_t skip = FlagJump(c, false);
  Gen(node->Child(0), frame, 0);
  PatchHere(skip);
  return 0;
}

int32_t tLYNFunctionCompiler::GenArrayLiteral(tLYNExprNode *node, int32_t &frame) {
  // The register that GenNewLiteral leaves taken at t + 1 is reused as the index, starting at 0
  // and incremented after each SPIS store. Each element compiles with a copy of frame, so the next
  // element takes the same temporaries again. A null element node stores register 0.
  const int32_t t = GenNewLiteral(u"Array", frame);
  const int32_t index = t + 1;
  EmitRD(VM_CONST, index, PutData(tLYNVariant(int64_t{0})));
  const size_t n = node->Size();
  // A literal whose only element is empty has no elements.
  const bool empty = n == 1 && node->Child(0) && !node->Child(0)->Child(0);
  for (size_t i = 0; !empty && i < n; ++i) {
    int32_t f = frame;
    const tLYNExprNode *elm = node->Child(i);
    const int32_t v = elm ? Gen(elm->Child(0), f, RtNeeded) : 0;
    EmitRRR(VM_SPIS, t, index, v);
    EmitR(VM_INC, index);
  }
  return t;
}

int32_t tLYNFunctionCompiler::GenDictionaryLiteral(tLYNExprNode *node, int32_t &frame) {
  const int32_t t = GenNewLiteral(u"Dictionary", frame);
  frame = t + 1;  // the class register is free again
  // Key and value compile above the dictionary register with a copy of frame, so each pair reuses
  // the same temporaries; null pairs are skipped.
  for (size_t i = 0; i < node->Size(); ++i) {
    int32_t f = frame;
    const tLYNExprNode *elm = node->Child(i);
    if (!elm) continue;
    const int32_t k = Gen(elm->Child(0), f, RtNeeded);
    const int32_t v = Gen(elm->Child(1), f, RtNeeded);
    EmitRRR(VM_SPIS, t, k, v);
  }
  return t;
}

int32_t tLYNFunctionCompiler::GenRegExp(tLYNExprNode *node, int32_t &frame) {
  // A new RegExp compiled from the literal's text each time the expression runs.
  const int32_t t = Alloc(frame);
  const int32_t cls = Alloc(frame);
  const int32_t text = Alloc(frame);
  // NEW is followed by an empty argument list, and CALLD on _compile is followed by one argument,
  // the text register; the call's result register is 0.
  EmitR(VM_GLOBAL, t);
  EmitRRR(VM_GPD, cls, t, PutData(tLYNVariant(u"RegExp")));
  EmitRD(VM_CONST, text, PutData(node->Value));
  EmitRR(VM_NEW, t, cls);
  Put(0);
  EmitRRR(VM_CALLD, 0, t, PutData(tLYNVariant(u"_compile")));
  Put(1);
  Put(LYNVMReg(text));
  return t;
}

int32_t tLYNFunctionCompiler::GenLeaf(tLYNExprNode *node, int32_t &frame, int32_t flags) {
  const bool needed = flags & RtNeeded;
  // this answers -1 and void answers 0, without any code. A constant or the global object is
  // loaded only when the result is needed. T_SUPER is the remaining kind Gen sends here.
  switch (node->Op) {
    case T_CONSTANT: {
      if (!needed) return 0;
      const int32_t t = Alloc(frame);
      EmitRD(VM_CONST, t, PutData(node->Value));
      return t;
    }
    case T_THIS:
      return -1;
    case T_VOID:
      return 0;
    case T_GLOBAL: {
      if (!needed) return 0;
      const int32_t t = Alloc(frame);
      EmitR(VM_GLOBAL, t);
      return t;
    }
    default:
      return GenSuper(frame, flags);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The expression compiler

int32_t tLYNFunctionCompiler::Gen(tLYNExprNode *node, int32_t &frame, int32_t flags,
                                                const tSubParam &param) {
  // A null node yields 0 and is an error only when a target operation was asked for. The position
  // scope gives code emitted below this node's position. Nodes that can be targets are dispatched
  // first; every other kind rejects a target mode, then goes through the operator tables and the
  // final switch.
  if (!node) {
    if (param.Mode != smNone) Error(LYNMsg::LYNCannotModifyLHS.Text());
    return 0;
  }
  // Long chains (a.b.c..., x || y || ...) nest as deeply as they are long.
  if (LYNNativeStackLow()) RaiseError(tLYNString(u"Too deep nesting of expressions (the native stack is exhausted)"));
  tPositionScope pos(*this, node->Position);
  const int op = node->Op;

  // Nodes that accept a target operation.
  switch (op) {
    case T_SYMBOL: return GenSymbol(node, frame, flags, param);
    case T_DOT: return GenDot(node, frame, flags, param);
    case T_LBRACKET: return GenIndex(node, frame, flags, param);
    case T_WITHDOT: return GenWithDot(node, frame, flags, param);
    case T_PROPACCESS: return GenPropAccess(node, frame, flags, param);
    case T_IGNOREPROP: return GenIgnoreProp(node, frame, flags, param);
    case T_QUESTION: return GenConditional(node, frame, flags, param);
    case T_COMMA: return GenComma(node, frame, flags, param);
    default: break;
  }

  // Everything else is a value, never a target.
  if (param.Mode != smNone) {
    Error(LYNMsg::LYNCannotModifyLHS.Text());
    return 0;
  }
  if (BinaryOpcode(op)) return GenBinary(node, frame);
  if (const int32_t base = CompoundOpcode(op)) return GenCompound(node, frame, flags, base);
  {
    int32_t cmp = 0;
    bool positive = true;
    if (Comparison(op, cmp, positive)) return GenCompare(node, frame, flags, cmp, positive);
  }
  if (const int32_t unary = UnaryOpcode(op)) return GenUnary(node, frame, unary);

  switch (op) {
    case T_CONSTANT:
    case T_THIS:
    case T_VOID:
    case T_GLOBAL:
    case T_SUPER:
      return GenLeaf(node, frame, flags);
    case T_EQUAL: return GenAssign(node, frame, flags);
    case T_SWAP: return GenSwap(node, frame, flags);
    case T_INCREMENT:
    case T_DECREMENT:
    case T_POSTINCREMENT:
    case T_POSTDECREMENT:
    case T_DELETE:
      return GenTargetOperation(node, frame, flags);
    case T_EXCRAMATION: return GenNot(node, frame, flags);
    case T_LOGICALAND: return GenLogical(node, frame, flags, true);
    case T_LOGICALOR: return GenLogical(node, frame, flags, false);
    case T_TYPEOF: return GenTypeOf(node, frame);
    case T_INSTANCEOF: return GenTwoRegister(node, frame, VM_CHKINS);
    // When the result is not needed, incontextof emits no code at all, not even for its operands.
    case T_INCONTEXTOF: return (flags & RtNeeded) ? GenTwoRegister(node, frame, VM_CHGTHIS) : 0;
    case T_EVAL: return GenEval(node, frame, flags);
    case T_IF: return GenPostfixIf(node, frame, flags);
    case T_LPARENTHESIS: return GenCall(node, frame, flags, false);
    case T_NEW: return GenCall(node, frame, flags, true);
    case T_INLINEARRAY: return GenArrayLiteral(node, frame);
    case T_INLINEDIC: return GenDictionaryLiteral(node, frame);
    case T_REGEXP: return GenRegExp(node, frame);
    default:
      // The parser makes no other node kinds in expressions.
      Error(LYNMsg::LYNInternalError.Text());
      return 0;
  }
}
