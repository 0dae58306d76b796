// Statement compilation: scopes and locals, control flow with jump patching, declarations, parameters
// and super classes. Every statement compiles its expressions from the frame base.
#include "compiler/codegen_internal.h"
#include "engine/messages.h"

using namespace lyncg;

namespace {

const tLYNString &SyntaxError() {
  static const tLYNString text(u"syntax error");
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Namespace

void tLYNFunctionCompiler::PushScope() { Scopes.push_back({SlotsInUse, {}}); }

// Walks this scope's bindings newest first and pops each one only if it is still on top of its
// name's stack. SlotsInUse then drops back to the scope's first slot, so the next scope reuses
// these slots while MaxSlots keeps the peak. With no open scope nothing happens.
void tLYNFunctionCompiler::PopScope() {
  if (Scopes.empty()) return;
  tScope &scope = Scopes.back();
  for (auto it = scope.Bound.rbegin(); it != scope.Bound.rend(); ++it) {
    auto found = Names.find(it->first);
    // A name deleted in this scope no longer has its binding on top.
    if (found != Names.end() && !found->second.empty() && found->second.back().Slot == it->second) {
      found->second.pop_back();
      if (found->second.empty()) Names.erase(found);
    }
  }
  SlotsInUse = scope.FirstSlot;
  Scopes.pop_back();
}

// The innermost binding wins. A name bound and later removed answers -1 once its stack is empty.
int32_t tLYNFunctionCompiler::FindLocal(const tLYNString &name) const {
  auto found = Names.find(name);
  if (found == Names.end() || found->second.empty()) return -1;
  return found->second.back().Slot;
}

// Depth is the number of open scopes. Redeclaring a name at the same depth answers its existing
// slot, while an outer binding is shadowed by a new slot. Example: x bound at depth 1 in slot 0,
// then declared at depth 2 with SlotsInUse 3, gets slot 3; PopScope later restores slot 0. With no
// scope open, the binding is recorded in no scope, so PopScope never removes it.
int32_t tLYNFunctionCompiler::AddLocal(const tLYNString &name) {
  const int32_t depth = static_cast<int32_t>(Scopes.size());
  std::vector<tBinding> &bindings = Names[name];
  if (!bindings.empty() && bindings.back().Depth == depth) return bindings.back().Slot;
  const int32_t slot = SlotsInUse++;
  if (SlotsInUse > MaxSlots) MaxSlots = SlotsInUse;
  bindings.push_back({slot, depth});
  if (!Scopes.empty()) Scopes.back().Bound.emplace_back(name, slot);
  return slot;
}

// Pops only the top binding and frees no slot. The entry in the scope's Bound list stays, and
// PopScope skips it because its slot no longer matches the top.
void tLYNFunctionCompiler::RemoveLocal(const tLYNString &name) {
  auto found = Names.find(name);
  if (found == Names.end() || found->second.empty()) return;
  found->second.pop_back();
  if (found->second.empty()) Names.erase(found);
}

// Declarations become members of `this` at the context level with no scope open, and in a class at
// its first scope level.
bool tLYNFunctionCompiler::DeclaresMembers() const { return Scopes.empty() || (Kind_ == ctClass && Scopes.size() == 1); }

// On the member path VM_SPDS gets `this`, the name's data index, and the value register, or 0 when
// there is no value. On the local path the value is copied into the slot's register, or the
// register is cleared with VM_CL.
void tLYNFunctionCompiler::DeclareFromRegister(const tLYNString &name, int32_t reg, bool hasvalue) {
  if (DeclaresMembers()) {
    EmitRRR(VM_SPDS, VMRegThis, PutData(tLYNVariant(name)), hasvalue ? reg : 0);
    return;
  }
  const int32_t local = VMRegLocal(AddLocal(name));
  if (hasvalue)
    EmitRR(VM_CP, local, reg);
  else
    EmitR(VM_CL, local);
}

// The function constant is loaded into the frame-base register, which RaiseTemp counts in the
// frame, before being declared like any valued declaration.
void tLYNFunctionCompiler::DeclareFunctionLocal(const tLYNString &name, const tLYNVariant &fn) {
  SetStatementPosition();
  const int32_t base = FrameBase;
  RaiseTemp(base);
  EmitRD(VM_CONST, base, PutData(fn));
  DeclareFromRegister(name, base, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Scopes and simple statements

void tLYNFunctionCompiler::OpenScope() {
  // A block nest entry and a namespace scope are pushed together, and CloseScope pops both.
  Nest.emplace_back();
  Nest.back().Type = ntBlock;
  PushScope();
}

void tLYNFunctionCompiler::CloseScope() {
  // Reports a syntax error unless the innermost entry is a block, so every inner statement must
  // have ended before its scope closes.
  if (Nest.empty() || Nest.back().Type != ntBlock) {
    Error(SyntaxError());
    return;
  }
  Nest.pop_back();
  PopScope();
}

void tLYNFunctionCompiler::CompileExpressionStatement(tLYNExprNode *node) {
  SetStatementPosition();
  // Flags 0: the expression's value is discarded.
  GenStatementExpr(node, 0);
}

void tLYNFunctionCompiler::CompileDebugger() {
  SetStatementPosition();
  Emit(VM_DEBUGGER);
}

void tLYNFunctionCompiler::CompileThrow(tLYNExprNode *node) {
  SetStatementPosition();
  const int32_t r = GenStatementExpr(node, RtNeeded);
  EmitR(VM_THROW, r);
}

void tLYNFunctionCompiler::CompileReturn(tLYNExprNode *node) {
  SetStatementPosition();
  // With no expression, register 0 is stored as the return value.
  const int32_t r = node ? GenStatementExpr(node, RtNeeded) : 0;
  EmitR(VM_SRV, r);
  // Every still-open try entry is left before returning. A catch entry emits nothing, since
  // BeginCatch already left its try.
  for (const tNestEntry &e : Nest)
    if (e.Type == ntTry) Emit(VM_EXTRY);
  Emit(VM_RET);
}

// ---------------------------------------------------------------------------------------------------------------
// if / else

void tLYNFunctionCompiler::BeginIf() {
  Nest.emplace_back();
  Nest.back().Type = ntIf;
}

void tLYNFunctionCompiler::CompileIfCondition(tLYNExprNode *node) {
  SetStatementPosition();
  // The jump is taken when the condition is false; it is compiled before the nest check.
  const int32_t jump = GenConditionJump(node, false, RtWarn);
  if (Nest.empty() || Nest.back().Type != ntIf) {
    Error(SyntaxError());
    return;
  }
  Nest.back().Position = jump;
}

void tLYNFunctionCompiler::EndIf() {
  if (Nest.empty() || Nest.back().Type != ntIf) {
    Error(SyntaxError());
    return;
  }
  // The false jump first lands just after the then part. PrevIfJump keeps it so an else that
  // follows can move it past the else's own jump. Example: with jf at 10 and the then part ending
  // at 20, EndIf aims jf at 20, and BeginElse then re-aims it after the jmp placed at 20.
  const int32_t jump = Nest.back().Position;
  if (jump >= 0) PatchHere(jump);
  PrevIfJump = jump;
  Nest.pop_back();
}

void tLYNFunctionCompiler::BeginElse() {
  SetStatementPosition();
  Nest.emplace_back();
  Nest.back().Type = ntElse;
  Nest.back().Position = EmitJump(VM_JMP);
  // The if's false branch now starts after the jump over the else part.
  if (PrevIfJump >= 0) PatchHere(PrevIfJump);
  // Cleared so that a later else cannot repatch the same jump.
  PrevIfJump = -1;
}

void tLYNFunctionCompiler::EndElse() {
  if (Nest.empty() || Nest.back().Type != ntElse) {
    Error(SyntaxError());
    return;
  }
  // The jump over the else part lands here.
  PatchHere(Nest.back().Position);
  Nest.pop_back();
}

// ---------------------------------------------------------------------------------------------------------------
// Loops

void tLYNFunctionCompiler::BeginLoop(bool isdo) {
  Nest.emplace_back();
  Nest.back().Type = isdo ? ntDoWhile : ntWhile;
  // The loop start is the target of the back jump and, for while, of continue.
  Nest.back().Position = CodeSize();
}

void tLYNFunctionCompiler::CompileLoopCondition(tLYNExprNode *node, bool isdo) {
  SetStatementPosition();
  if (Nest.empty() || Nest.back().Type != (isdo ? ntDoWhile : ntWhile)) {
    Error(SyntaxError());
    return;
  }
  // In a while loop the condition is at the top, and its exit jump is patched by EndLoop after the
  // back jump.
  if (!isdo) {
    const int32_t exit = GenConditionJump(node, false, RtWarn);
    Nest.back().BreakPatches.push_back(exit);
    return;
  }
  // In a do-while, continue jumps land on the condition at the bottom.
  for (int32_t j : Nest.back().ContinuePatches) PatchHere(j);
  Nest.back().ContinuePatches.clear();
  int32_t frame = FrameBase;
  const int32_t r = Gen(node, frame, RtNeeded | RtCondition | RtWarn);
  const int32_t start = Nest.back().Position;
  // The loop goes back while the value is true. When the marker says the flag set means false,
  // that is jnf; otherwise the flag, set by tt unless the marker already means true, is tested
  // with jf.
  if (r == LYNFlagFalse) {
    EmitJumpTo(VM_JNF, start);
  } else {
    if (r != LYNFlagTrue) EmitR(VM_TT, r);
    EmitJumpTo(VM_JF, start);
  }
}

void tLYNFunctionCompiler::EndLoop(bool isdo) {
  SetStatementPosition();
  if (Nest.empty() || Nest.back().Type != (isdo ? ntDoWhile : ntWhile)) {
    Error(SyntaxError());
    return;
  }
  // A do-while already emitted its back jump in CompileLoopCondition.
  if (!isdo) EmitJumpTo(VM_JMP, Nest.back().Position);
  for (int32_t j : Nest.back().BreakPatches) PatchHere(j);
  Nest.pop_back();
}

void tLYNFunctionCompiler::BeginFor(bool declaration) {
  // The declaration scope is opened before the for entry, so it lies below it on Nest. EndFor
  // therefore pops the for entry before calling CloseScope, which needs a block on top.
  if (declaration) OpenScope();
  Nest.emplace_back();
  Nest.back().Type = ntFor;
  Nest.back().ScopeOpened = declaration;
}

void tLYNFunctionCompiler::CompileForCondition(tLYNExprNode *node) {
  SetStatementPosition();
  if (Nest.empty() || Nest.back().Type != ntFor) {
    Error(SyntaxError());
    return;
  }
  // The condition's start is the target of each iteration's back jump. Without a condition there
  // is no exit jump, and only break leaves the loop.
  Nest.back().Position = CodeSize();
  if (node) {
    const int32_t exit = GenConditionJump(node, false, RtWarn);
    Nest.back().BreakPatches.push_back(exit);
  }
}

void tLYNFunctionCompiler::SetForStep(tLYNExprNode *node) {
  if (Nest.empty() || Nest.back().Type != ntFor) {
    Error(SyntaxError());
    return;
  }
  // The step is kept and compiled only at EndFor, after the body.
  Nest.back().Step = node;
}

void tLYNFunctionCompiler::EndFor() {
  SetStatementPosition();
  if (Nest.empty() || Nest.back().Type != ntFor) {
    Error(SyntaxError());
    return;
  }
  tNestEntry entry = std::move(Nest.back());
  Nest.pop_back();
  // Continue jumps land on the step code.
  for (int32_t j : entry.ContinuePatches) PatchHere(j);
  if (entry.Step) GenStatementExpr(entry.Step, 0);
  SetStatementPosition();
  EmitJumpTo(VM_JMP, entry.Position >= 0 ? entry.Position : CodeSize());
  for (int32_t j : entry.BreakPatches) PatchHere(j);
  if (entry.ScopeOpened) CloseScope();
}

void tLYNFunctionCompiler::CompileBreak() {
  SetStatementPosition();
  auto &nest = Nest;
  size_t target = nest.size();
  // Searches outward for the nearest loop or switch; blocks, if, with and try entries are passed
  // over.
  for (size_t i = nest.size(); i-- > 0;) {
    const tNestType t = nest[i].Type;
    if (t == ntWhile || t == ntDoWhile || t == ntFor || t == ntSwitch) {
      target = i;
      break;
    }
  }
  if (target == nest.size()) {
    Error(LYNMsg::LYNMisplacedBreakContinue.Text());
    return;
  }
  // Emits one VM_EXTRY per try entry strictly inside the target. Example: Nest [for, try, block]
  // gives target 0 and one extry.
  for (size_t i = nest.size(); --i > target;)
    if (nest[i].Type == ntTry) Emit(VM_EXTRY);
  // Patched when the target statement ends.
  nest[target].BreakPatches.push_back(EmitJump(VM_JMP));
}

void tLYNFunctionCompiler::CompileContinue() {
  SetStatementPosition();
  auto &nest = Nest;
  size_t target = nest.size();
  for (size_t i = nest.size(); i-- > 0;) {
    const tNestType t = nest[i].Type;
    // A switch is not a continue target, so continue inside a switch within a loop reaches the
    // loop.
    if (t == ntWhile || t == ntDoWhile || t == ntFor) {
      target = i;
      break;
    }
  }
  if (target == nest.size()) {
    Error(LYNMsg::LYNMisplacedBreakContinue.Text());
    return;
  }
  for (size_t i = nest.size(); --i > target;)
    if (nest[i].Type == ntTry) Emit(VM_EXTRY);
  // A while's start is already known, so the jump goes straight back. Do-while and for jump
  // forward, to the condition or the step patched later.
  if (nest[target].Type == ntWhile)
    EmitJumpTo(VM_JMP, nest[target].Position);
  else
    nest[target].ContinuePatches.push_back(EmitJump(VM_JMP));
}

// ---------------------------------------------------------------------------------------------------------------
// switch / with

int32_t tLYNFunctionCompiler::BeginValueStatement(tLYNExprNode *node, lyncg::tNestType type) {
  SetStatementPosition();
  int32_t frame = FrameBase;
  const int32_t r = Gen(node, frame, RtNeeded);
  // The value sits in the frame-base register. Raising FrameBase by one keeps nested expressions
  // from overwriting it until EndSwitch or EndWith restores FrameBase from Register.
  const int32_t reg = FrameBase;
  RaiseTemp(reg);
  if (r != reg) EmitRR(VM_CP, reg, r);
  Nest.emplace_back();
  Nest.back().Type = type;
  Nest.back().Register = reg;
  FrameBase = reg + 1;
  return reg;
}

void tLYNFunctionCompiler::BeginSwitch(tLYNExprNode *node) {
  BeginValueStatement(node, ntSwitch);
  OpenScope();
}

void tLYNFunctionCompiler::CompileCaseLabel(tLYNExprNode *node) {
  SetStatementPosition();
  auto &nest = Nest;
  const size_t n = nest.size();
  // A case is accepted only when the two innermost entries are blocks directly above the switch.
  // The label closes the innermost block and opens a fresh one after its test, so each case's
  // declarations get their own scope.
  if (n < 3 || nest[n - 1].Type != ntBlock || nest[n - 2].Type != ntBlock || nest[n - 3].Type != ntSwitch) {
    Error(LYNMsg::LYNMisplacedCase.Text());
    return;
  }
  const size_t sw = n - 3;
  int32_t fallthrough = -1;
  // Code of the previous case falls through by jumping over this label's test; the first case has
  // no such code.
  if (!nest[sw].NoCaseCodeYet) fallthrough = EmitJump(VM_JMP);
  CloseScope();
  // The previous case's failed test lands here.
  if (nest[sw].NextTest >= 0) PatchHere(nest[sw].NextTest);
  if (node) {
    int32_t frame = FrameBase;
    const int32_t v = Gen(node, frame, RtNeeded);
    SetStatementPosition();
    EmitRR(VM_CEQ, nest[sw].Register, v);
    nest[sw].NextTest = EmitJump(VM_JNF);
  } else {
    nest[sw].NextTest = EmitJump(VM_JMP);
    nest[sw].DefaultPosition = CodeSize();
  }
  if (fallthrough >= 0) PatchHere(fallthrough);
  nest[sw].NoCaseCodeYet = false;
  OpenScope();
}

void tLYNFunctionCompiler::EndSwitch() {
  SetStatementPosition();
  CloseScope();
  if (Nest.empty() || Nest.back().Type != ntSwitch) {
    Error(SyntaxError());
    return;
  }
  // Example: `case 1: A; default: B; case 2: C` with value 3. Test 1 fails into default's jump,
  // test 2 fails into the trailer built here, which jumps to B, and B falls through into C.
  tNestEntry entry = std::move(Nest.back());
  Nest.pop_back();
  int32_t endjump = -1;
  if (!entry.NoCaseCodeYet) endjump = EmitJump(VM_JMP);
  if (entry.NextTest >= 0) PatchHere(entry.NextTest);
  if (entry.DefaultPosition >= 0) EmitJumpTo(VM_JMP, entry.DefaultPosition);
  if (endjump >= 0) PatchHere(endjump);
  for (int32_t j : entry.BreakPatches) PatchHere(j);
  // Frees the register reserved for the switch value.
  FrameBase = entry.Register;
}

void tLYNFunctionCompiler::BeginWith(tLYNExprNode *node) {
  BeginValueStatement(node, ntWith);
  OpenScope();
}

void tLYNFunctionCompiler::EndWith() {
  CloseScope();
  if (Nest.empty() || Nest.back().Type != ntWith) {
    Error(SyntaxError());
    return;
  }
  FrameBase = Nest.back().Register;
  Nest.pop_back();
}

// ---------------------------------------------------------------------------------------------------------------
// try / catch

void tLYNFunctionCompiler::BeginTry() {
  SetStatementPosition();
  // The exception register is the frame base, but FrameBase is not raised here. Position is the
  // entry jump, patched at BeginCatch to the catch code.
  const int32_t reg = FrameBase;
  RaiseTemp(reg);
  Nest.emplace_back();
  Nest.back().Type = ntTry;
  Nest.back().Register = reg;
  Nest.back().Position = EmitJump(VM_ENTRY, reg);
}

void tLYNFunctionCompiler::BeginCatch(const tLYNVariant *name) {
  SetStatementPosition();
  if (Nest.empty() || Nest.back().Type != ntTry) {
    Error(SyntaxError());
    return;
  }
  // At the end of the try body the try is left and the catch code is jumped over.
  Emit(VM_EXTRY);
  const int32_t skip = EmitJump(VM_JMP);
  tNestEntry &entry = Nest.back();
  PatchHere(entry.Position);
  // The try entry becomes the catch entry in place. Its Position is now the skip jump that EndTry
  // patches.
  entry.Type = ntCatch;
  entry.Position = skip;
  entry.ScopeOpened = name != nullptr;
  if (name) {
    // The register is read before OpenScope, because pushing onto Nest may move the entry and
    // invalidate `entry`.
    const int32_t exception = entry.Register;
    OpenScope();
    const int32_t local = VMRegLocal(AddLocal(name->AsString()));
    EmitRR(VM_CP, local, exception);
  }
}

void tLYNFunctionCompiler::EndTry() {
  auto &nest = Nest;
  // A catch variable's scope is the block on top and is closed before the catch entry itself is
  // checked.
  if (nest.size() >= 2 && nest.back().Type == ntBlock && nest[nest.size() - 2].Type == ntCatch &&
      nest[nest.size() - 2].ScopeOpened)
    CloseScope();
  if (nest.empty() || nest.back().Type != ntCatch) {
    Error(SyntaxError());
    return;
  }
  PatchHere(nest.back().Position);
  nest.pop_back();
}

// ---------------------------------------------------------------------------------------------------------------
// Declarations

void tLYNFunctionCompiler::DeclareLocal(const tLYNVariant &name) {
  SetStatementPosition();
  DeclareFromRegister(name.AsString(), 0, false);
}

void tLYNFunctionCompiler::DeclareLocalWithValue(const tLYNVariant &name, tLYNExprNode *value) {
  SetStatementPosition();
  // The value is evaluated before the name is bound, so an initializer naming a local of the same
  // name reads the outer binding.
  const int32_t r = GenStatementExpr(value, RtNeeded);
  SetStatementPosition();
  DeclareFromRegister(name.AsString(), r, true);
}

void tLYNFunctionCompiler::DeclareParameter(const tLYNVariant &name, tLYNExprNode *defaultvalue) {
  // Parameters take slots in declaration order, and each one counts toward ArgumentCount.
  const int32_t param = VMRegLocal(AddLocal(name.AsString()));
  ++Fn->ArgumentCount;
  if (!defaultvalue) return;
  // The default replaces an argument that is identical to void.
  SetStatementPosition();
  // The default expression runs only on the path where this comparison sets the flag.
  EmitRR(VM_CDEQ, param, 0);
  const int32_t skip = EmitJump(VM_JNF);
  const int32_t v = GenStatementExpr(defaultvalue, RtNeeded);
  EmitRR(VM_CP, param, v);
  PatchHere(skip);
}

void tLYNFunctionCompiler::DeclareRestParameter(const tLYNVariant *name) {
  if (name) {
    // The base is the number of parameters declared before this one. A named rest parameter takes
    // a slot but does not raise ArgumentCount.
    Fn->RestParameterBase = Fn->ArgumentCount;
    AddLocal(name->AsString());
  } else {
    Fn->UnnamedArgumentBase = Fn->ArgumentCount;
  }
}

void tLYNFunctionCompiler::DeclareSetterParameter(const tLYNVariant &name) {
  AddLocal(name.AsString());
  // Sets ArgumentCount to 1 outright rather than incrementing it.
  Fn->ArgumentCount = 1;
}

void tLYNFunctionCompiler::AddSuperClass(tLYNExprNode *node, bool only) {
  SetStatementPosition();
  // The super class's body runs on the new instance.
  int32_t frame = FrameBase;
  // The super class is evaluated into a temporary, given this instance with VM_CHGTHIS, and called
  // with result register 0, followed by a zero word. InsertionPoint then marks the end of this
  // call.
  const int32_t r = ToTemp(Gen(node, frame, RtNeeded), frame);
  EmitRR(VM_CHGTHIS, r, VMRegThis);
  EmitRR(VM_CALL, 0, r);
  Put(0);
  InsertionPoint = CodeSize();
  ++SuperClassCount;
  if (only) SuperClassExpr = node;

  // The super-class getter gets a segment answering this super class.
  if (!SuperGetter_) {
    // One getter context per class is made lazily and shared by all of its super classes.
    SuperGetter_ = std::make_unique<tLYNFunctionCompiler>(Block_, this, Name_, ctSuperClassGetter);
    Fn->SuperClassGetter = SuperGetter_->Function_;
  }
  tLYNFunctionCompiler *g = SuperGetter_.get();
  // Records where this super class's segment starts in the getter's code, so segment i begins at
  // entry i.
  Fn->SuperClassGetterPointer.push_back(g->CodeSize());
  // The segment's words carry the same source position as the super-class expression.
  g->CurPos = CurPos;
  ++g->SuperMode;
  int32_t gframe = g->FrameBase;
  const int32_t gr = g->Gen(node, gframe, RtNeeded);
  --g->SuperMode;
  g->EmitR(VM_SRV, gr);
  g->Emit(VM_RET);
  g->Put(0);
}
