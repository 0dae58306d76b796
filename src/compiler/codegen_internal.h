// tLYNFunctionCompiler, the code generator of one context, with its compile state and helpers. Only the
// code-generator sources include this (others go through function_compiler.h); a function compiler
// lives from the opening of its context to the commit, and fills the context's function object.
#pragma once
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/code_generator.h"
#include "compiler/tokens.h"
#include "vm/code_context.h"

// Flag markers a condition-mode expression may answer instead of a register.
constexpr int32_t LYNFlagTrue = 0x7FFFFFF0;   // the flag set means true
constexpr int32_t LYNFlagFalse = 0x7FFFFFF1;  // the flag set means false

namespace lyncg {

// What a caller wants from an expression.
constexpr int32_t RtNeeded = 1;     // the value is used
constexpr int32_t RtCondition = 2;  // only the truth is tested: a flag marker may answer
constexpr int32_t RtWarn = 4;       // an assignment here gets the substitution warning

// The operation applied to an expression used as a target.
enum tSubMode : int32_t {
  smNone,
  smAssign,
  smOperator,  // two-address operator; Base is the operator's base opcode
  smPreIncrement,
  smPreDecrement,
  smPostIncrement,
  smPostDecrement,
  smDelete,
  smCall,  // the arguments are on the pending-argument stack
  smIgnorePropGet,
  smIgnorePropSet,
  smTypeOf,
};

struct tSubParam {
  tSubMode Mode = smNone;
  int32_t Base = 0;    // smOperator: base opcode of the binary operator
  int32_t Source = 0;  // smAssign, smOperator, smIgnorePropSet: the source register
};

// Control-stack entry kinds.
enum tNestType : int32_t {
  ntBlock = 0,
  ntWhile = 1,
  ntDoWhile = 2,
  ntFor = 3,
  ntSwitch = 4,
  ntIf = 5,
  ntElse = 6,
  ntTry = 7,
  ntCatch = 8,
  ntWith = 9,
};

struct tNestEntry {
  tNestType Type = ntBlock;
  int32_t Position = -1;  // loop start / for condition position; if, else, try and catch jumps
  std::vector<int32_t> ContinuePatches;
  std::vector<int32_t> BreakPatches;
  int32_t Register = 0;  // switch value, with object, try exception register
  int32_t NextTest = -1;
  int32_t DefaultPosition = -1;
  bool NoCaseCodeYet = true;
  bool ScopeOpened = false;  // for: opened a scope for its declaration; catch: for its variable
  tLYNExprNode *Step = nullptr;
};

// One argument of a call being compiled: kind 0 ordinary, 1 spread array, 2 the caller's rest arguments.
struct tArgument {
  tLYNVMArgumentKind Kind;
  int32_t Register;
};

struct tPendingArguments {
  bool Omit = false;
  bool Expand = false;
  std::vector<tArgument> Items;
};

struct tNestedMember {
  int32_t Object;  // data index of the nested context object
  int32_t Name;    // data index of its name
  bool Bind;       // give it the top level's `this` as its context
};

// Opcodes of one family of member accesses (by a name constant or by a register key).
struct tMemberOps {
  int32_t Get, Set, SetOnProxy, Form, Inc, Dec, Delete, Call, GetIgnore, SetIgnore, TypeOf;
};

inline bool IsTemporary(int32_t r) { return r > 0 && r < LYNFlagTrue; }
inline bool IsFlagMarker(int32_t r) { return r == LYNFlagTrue || r == LYNFlagFalse; }

}  // namespace lyncg

class tLYNFunctionCompiler final : public iLYNCodeGenerator {
 public:
  // Makes the function object of a context of `kind` in `block`; a class context emits its prologue.
  tLYNFunctionCompiler(tLYNScriptBlock *block, tLYNFunctionCompiler *parent, const tLYNString &name, int kind);

  // ---- iLYNCodeGenerator ----
  tLYNNodeFactory &Nodes() override { return Nodes_; }
  void Commit() override;
  tLYNVariant GetFunctionObject() override { return Fn->GetFunctionObject(); }
  tLYNVariant CreateConstantArray() override;
  tLYNVariant CreateConstantDictionary() override;
  void AddConstantArrayItem(const tLYNVariant &array, const tLYNVariant &value) override;
  void AddConstantDictionaryItem(const tLYNVariant &dic, const tLYNVariant &key, const tLYNVariant &value) override;
  void OpenScope() override;
  void CloseScope() override;
  void CompileExpressionStatement(tLYNExprNode *node) override;
  void BeginLoop(bool isdo) override;
  void CompileLoopCondition(tLYNExprNode *node, bool isdo) override;
  void EndLoop(bool isdo) override;
  void BeginIf() override;
  void CompileIfCondition(tLYNExprNode *node) override;
  void EndIf() override;
  void BeginElse() override;
  void EndElse() override;
  void BeginFor(bool declaration) override;
  void CompileForCondition(tLYNExprNode *node) override;
  void SetForStep(tLYNExprNode *node) override;
  void EndFor() override;
  void CompileBreak() override;
  void CompileContinue() override;
  void CompileDebugger() override;
  void DeclareLocal(const tLYNVariant &name) override;
  void DeclareLocalWithValue(const tLYNVariant &name, tLYNExprNode *value) override;
  void DeclareParameter(const tLYNVariant &name, tLYNExprNode *defaultvalue) override;
  void DeclareRestParameter(const tLYNVariant *name) override;
  void DeclareSetterParameter(const tLYNVariant &name) override;
  void AddSuperClass(tLYNExprNode *node, bool only) override;
  void CompileReturn(tLYNExprNode *node) override;
  void BeginSwitch(tLYNExprNode *node) override;
  void EndSwitch() override;
  void BeginWith(tLYNExprNode *node) override;
  void EndWith() override;
  void CompileCaseLabel(tLYNExprNode *node) override;
  void BeginTry() override;
  void BeginCatch(const tLYNVariant *name) override;
  void EndTry() override;
  void CompileThrow(tLYNExprNode *node) override;

  // Adds a constant to the data area (reusing an equal one among the last 20); answers its index.
  int32_t PutData(const tLYNVariant &v);

  // ---- the context being compiled ----
  tLYNScriptBlock *const Block_;
  tLYNFunctionCompiler *const Parent_;  // the enclosing context's compiler (null for the top level)
  const tLYNString Name_;
  const int Kind_;
  const tLYNRef<tLYNInterCodeContext> Function_;  // the object being filled
  tLYNInterCodeContext *const Fn;                  // the same, for the emission code
  tLYNNodeFactory Nodes_;
  // A class: the compiler of its super-class getter context, made on the first super class.
  std::unique_ptr<tLYNFunctionCompiler> SuperGetter_;

  // Keeps the source position of the node being compiled for the words it emits.
  class tPositionScope {
   public:
    tPositionScope(tLYNFunctionCompiler &cs, int64_t pos) : Cs_(cs), Saved_(cs.CurPos) { cs.CurPos = pos; }
    ~tPositionScope() { Cs_.CurPos = Saved_; }
    tPositionScope(const tPositionScope &) = delete;
    tPositionScope &operator=(const tPositionScope &) = delete;

   private:
    tLYNFunctionCompiler &Cs_;
    int64_t Saved_;
  };

  // ---- frame and emission ----
  int32_t FrameBase = 1;
  int64_t CurPos = -1;   // source position given to the words emitted now (-1: none)
  int64_t LastPos = -1;  // last position entered into the source-position table

  // ---- control stack and namespace ----
  std::vector<lyncg::tNestEntry> Nest;
  struct tBinding {
    int32_t Slot;
    int32_t Depth;
  };
  std::unordered_map<tLYNString, std::vector<tBinding>, tLYNStringHasher> Names;
  struct tScope {
    int32_t FirstSlot;
    std::vector<std::pair<tLYNString, int32_t>> Bound;  // names bound in this scope with their slots
  };
  std::vector<tScope> Scopes;
  int32_t SlotsInUse = 0;
  int32_t MaxSlots = 0;

  // ---- expressions ----
  std::vector<lyncg::tPendingArguments> ArgStack;
  int32_t SuperMode = 0;  // compiling a super-class expression: free names live in the global object

  // ---- jumps, prologue, nested members, classes ----
  std::vector<int32_t> Jumps;  // positions of every jf, jnf, jmp and entry
  std::vector<lyncg::tNestedMember> NestedMembers;
  int32_t InsertionPoint = 0;
  int32_t PrevIfJump = -1;
  tLYNExprNode *SuperClassExpr = nullptr;
  int32_t SuperClassCount = 0;

  // Emission (function_compiler.cpp).
  int32_t CodeSize() const { return static_cast<int32_t>(Fn->Code.size()); }
  void Put(int32_t word);
  void Emit(int32_t op) { Put(op); }
  void EmitR(int32_t op, int32_t a) {
    Put(op);
    Put(LYNVMReg(a));
  }
  void EmitRR(int32_t op, int32_t a, int32_t b) {
    Put(op);
    Put(LYNVMReg(a));
    Put(LYNVMReg(b));
  }
  void EmitRD(int32_t op, int32_t a, int32_t d) {
    Put(op);
    Put(LYNVMReg(a));
    Put(LYNVMData(d));
  }
  void EmitRRR(int32_t op, int32_t a, int32_t b, int32_t c) {
    Put(op);
    Put(LYNVMReg(a));
    Put(LYNVMReg(b));
    Put(LYNVMReg(c));
  }
  void EmitRRRR(int32_t op, int32_t a, int32_t b, int32_t c, int32_t d) {
    Put(op);
    Put(LYNVMReg(a));
    Put(LYNVMReg(b));
    Put(LYNVMReg(c));
    Put(LYNVMReg(d));
  }
  // A forward jump (displacement 0 until patched); answers its position. `entry` takes its register.
  int32_t EmitJump(int32_t op, int32_t reg = 0);
  // A jump to a known position.
  void EmitJumpTo(int32_t op, int32_t target);
  void Patch(int32_t jumppos, int32_t target) { Fn->Code[static_cast<size_t>(jumppos) + 1] = target - jumppos; }
  void PatchHere(int32_t jumppos) { Patch(jumppos, CodeSize()); }
  void SetStatementPosition();
  int32_t Alloc(int32_t &frame);
  void RaiseTemp(int32_t r) {
    if (r > Fn->TempRegisterCount) Fn->TempRegisterCount = r;
  }
  void Error(const tLYNString &msg);
  int32_t NameData(const tLYNVariant &name);

  // Namespace (codegen_stmt.cpp).
  void PushScope();
  void PopScope();
  int32_t FindLocal(const tLYNString &name) const;  // slot, or -1
  int32_t AddLocal(const tLYNString &name);         // slot
  void RemoveLocal(const tLYNString &name);
  bool DeclaresMembers() const;
  // Declares a name initialised from a register (0: no value).
  void DeclareFromRegister(const tLYNString &name, int32_t reg, bool hasvalue);
  void DeclareFunctionLocal(const tLYNString &name, const tLYNVariant &fn);

  // Expressions (codegen_expr.cpp).
  int32_t Gen(tLYNExprNode *node, int32_t &frame, int32_t flags, const lyncg::tSubParam &param = {});
  // Evaluates the value of a switch or with into the register at the frame base, reserves that
  // register for the whole statement and pushes the statement's entry; answers the register.
  int32_t BeginValueStatement(tLYNExprNode *node, lyncg::tNestType type);
  int32_t GenStatementExpr(tLYNExprNode *node, int32_t flags);  // from the frame base
  // Condition code: jump when the value is false (or true); answers the jump position.
  int32_t GenConditionJump(tLYNExprNode *node, bool jumpiftrue, int32_t flags);
  int32_t FlagJump(int32_t r, bool jumpiftrue);
  int32_t ToTemp(int32_t r, int32_t &frame);
  int32_t GenLocal(int32_t slot, tLYNExprNode *node, int32_t &frame, int32_t flags, const lyncg::tSubParam &param);
  int32_t GenMember(const lyncg::tMemberOps &ops, int32_t obj, int32_t key, int32_t &frame, int32_t flags,
                    const lyncg::tSubParam &param);
  int32_t GenSymbol(tLYNExprNode *node, int32_t &frame, int32_t flags, const lyncg::tSubParam &param);
  int32_t GenCall(tLYNExprNode *node, int32_t &frame, int32_t flags, bool isnew);
  void EmitArguments(const lyncg::tPendingArguments &args);
  int32_t GenLogical(tLYNExprNode *node, int32_t &frame, int32_t flags, bool isand);
  int32_t GenConditional(tLYNExprNode *node, int32_t &frame, int32_t flags, const lyncg::tSubParam &param);
  int32_t GenNewLiteral(const tLYNChar *classname, int32_t &frame);
  // One function per node kind keeps the frame of each recursion level small.
  int32_t GenDot(tLYNExprNode *node, int32_t &frame, int32_t flags, const lyncg::tSubParam &param);
  int32_t GenIndex(tLYNExprNode *node, int32_t &frame, int32_t flags, const lyncg::tSubParam &param);
  int32_t GenWithDot(tLYNExprNode *node, int32_t &frame, int32_t flags, const lyncg::tSubParam &param);
  int32_t GenPropAccess(tLYNExprNode *node, int32_t &frame, int32_t flags, const lyncg::tSubParam &param);
  int32_t GenIgnoreProp(tLYNExprNode *node, int32_t &frame, int32_t flags, const lyncg::tSubParam &param);
  int32_t GenComma(tLYNExprNode *node, int32_t &frame, int32_t flags, const lyncg::tSubParam &param);
  int32_t GenBinary(tLYNExprNode *node, int32_t &frame);
  int32_t GenCompound(tLYNExprNode *node, int32_t &frame, int32_t flags, int32_t base);
  int32_t GenCompare(tLYNExprNode *node, int32_t &frame, int32_t flags, int32_t opcode, bool positive);
  int32_t GenUnary(tLYNExprNode *node, int32_t &frame, int32_t opcode);
  int32_t GenTwoRegister(tLYNExprNode *node, int32_t &frame, int32_t opcode);
  int32_t GenAssign(tLYNExprNode *node, int32_t &frame, int32_t flags);
  int32_t GenSwap(tLYNExprNode *node, int32_t &frame, int32_t flags);
  int32_t GenTargetOperation(tLYNExprNode *node, int32_t &frame, int32_t flags);
  int32_t GenNot(tLYNExprNode *node, int32_t &frame, int32_t flags);
  int32_t GenTypeOf(tLYNExprNode *node, int32_t &frame);
  int32_t GenEval(tLYNExprNode *node, int32_t &frame, int32_t flags);
  int32_t GenPostfixIf(tLYNExprNode *node, int32_t &frame, int32_t flags);
  int32_t GenArrayLiteral(tLYNExprNode *node, int32_t &frame);
  int32_t GenDictionaryLiteral(tLYNExprNode *node, int32_t &frame);
  int32_t GenRegExp(tLYNExprNode *node, int32_t &frame);
  int32_t GenLeaf(tLYNExprNode *node, int32_t &frame, int32_t flags);
  int32_t GenSuper(int32_t &frame, int32_t flags);
  const lyncg::tNestEntry *InnermostWith() const;

  // Commit (codegen_commit.cpp).
  void RegisterInParent();
  void FinishCode(bool insertprologue);
  void InsertPrologue(const std::vector<int32_t> &words);
  void ThreadJumps();
};
