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

void tLYNInterCodeContext::CompileState::PushScope() { Scopes.push_back({SlotsInUse, {}}); }

void tLYNInterCodeContext::CompileState::PopScope() {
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

int32_t tLYNInterCodeContext::CompileState::FindLocal(const tLYNString &name) const {
  auto found = Names.find(name);
  if (found == Names.end() || found->second.empty()) return -1;
  return found->second.back().Slot;
}

int32_t tLYNInterCodeContext::CompileState::AddLocal(const tLYNString &name) {
  const int32_t depth = static_cast<int32_t>(Scopes.size());
  std::vector<tBinding> &bindings = Names[name];
  if (!bindings.empty() && bindings.back().Depth == depth) return bindings.back().Slot;
  const int32_t slot = SlotsInUse++;
  if (SlotsInUse > MaxSlots) MaxSlots = SlotsInUse;
  bindings.push_back({slot, depth});
  if (!Scopes.empty()) Scopes.back().Bound.emplace_back(name, slot);
  return slot;
}

void tLYNInterCodeContext::CompileState::RemoveLocal(const tLYNString &name) {
  auto found = Names.find(name);
  if (found == Names.end() || found->second.empty()) return;
  found->second.pop_back();
  if (found->second.empty()) Names.erase(found);
}

bool tLYNInterCodeContext::CompileState::DeclaresMembers() const { return Scopes.empty() || (Ctx->Kind_ == ctClass && Scopes.size() == 1); }

void tLYNInterCodeContext::CompileState::DeclareFromRegister(const tLYNString &name, int32_t reg, bool hasvalue) {
  if (DeclaresMembers()) {
    EmitRRR(VM_SPDS, -1, Ctx->PutData(tLYNVariant(name)), hasvalue ? reg : 0);
    return;
  }
  const int32_t local = -3 - AddLocal(name);
  if (hasvalue)
    EmitRR(VM_CP, local, reg);
  else
    EmitR(VM_CL, local);
}

void tLYNInterCodeContext::CompileState::DeclareFunctionLocal(const tLYNString &name, const tLYNVariant &fn) {
  SetStatementPosition();
  const int32_t base = FrameBase;
  RaiseTemp(base);
  EmitRD(VM_CONST, base, Ctx->PutData(fn));
  DeclareFromRegister(name, base, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Scopes and simple statements

void tLYNInterCodeContext::OpenScope() {
  if (!CS_) return;
  CS_->Nest.emplace_back();
  CS_->Nest.back().Type = ntBlock;
  CS_->PushScope();
}

void tLYNInterCodeContext::CloseScope() {
  if (!CS_) return;
  if (CS_->Nest.empty() || CS_->Nest.back().Type != ntBlock) {
    CS_->Error(SyntaxError());
    return;
  }
  CS_->Nest.pop_back();
  CS_->PopScope();
}

void tLYNInterCodeContext::CompileExpressionStatement(tLYNExprNode *node) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  CS_->GenStatementExpr(node, 0);
}

void tLYNInterCodeContext::CompileDebugger() {
  if (!CS_) return;
  CS_->SetStatementPosition();
  CS_->Emit(VM_DEBUGGER);
}

void tLYNInterCodeContext::CompileThrow(tLYNExprNode *node) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  const int32_t r = CS_->GenStatementExpr(node, RtNeeded);
  CS_->EmitR(VM_THROW, r);
}

void tLYNInterCodeContext::CompileReturn(tLYNExprNode *node) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  const int32_t r = node ? CS_->GenStatementExpr(node, RtNeeded) : 0;
  CS_->EmitR(VM_SRV, r);
  for (const tNestEntry &e : CS_->Nest)
    if (e.Type == ntTry) CS_->Emit(VM_EXTRY);
  CS_->Emit(VM_RET);
}

// ---------------------------------------------------------------------------------------------------------------
// if / else

void tLYNInterCodeContext::BeginIf() {
  if (!CS_) return;
  CS_->Nest.emplace_back();
  CS_->Nest.back().Type = ntIf;
}

void tLYNInterCodeContext::CompileIfCondition(tLYNExprNode *node) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  const int32_t jump = CS_->GenConditionJump(node, false, RtWarn);
  if (CS_->Nest.empty() || CS_->Nest.back().Type != ntIf) {
    CS_->Error(SyntaxError());
    return;
  }
  CS_->Nest.back().Position = jump;
}

void tLYNInterCodeContext::EndIf() {
  if (!CS_) return;
  if (CS_->Nest.empty() || CS_->Nest.back().Type != ntIf) {
    CS_->Error(SyntaxError());
    return;
  }
  const int32_t jump = CS_->Nest.back().Position;
  if (jump >= 0) CS_->PatchHere(jump);
  CS_->PrevIfJump = jump;
  CS_->Nest.pop_back();
}

void tLYNInterCodeContext::BeginElse() {
  if (!CS_) return;
  CS_->SetStatementPosition();
  CS_->Nest.emplace_back();
  CS_->Nest.back().Type = ntElse;
  CS_->Nest.back().Position = CS_->EmitJump(VM_JMP);
  // The if's false branch now starts after the jump over the else part.
  if (CS_->PrevIfJump >= 0) CS_->PatchHere(CS_->PrevIfJump);
  CS_->PrevIfJump = -1;
}

void tLYNInterCodeContext::EndElse() {
  if (!CS_) return;
  if (CS_->Nest.empty() || CS_->Nest.back().Type != ntElse) {
    CS_->Error(SyntaxError());
    return;
  }
  CS_->PatchHere(CS_->Nest.back().Position);
  CS_->Nest.pop_back();
}

// ---------------------------------------------------------------------------------------------------------------
// Loops

void tLYNInterCodeContext::BeginLoop(bool isdo) {
  if (!CS_) return;
  CS_->Nest.emplace_back();
  CS_->Nest.back().Type = isdo ? ntDoWhile : ntWhile;
  CS_->Nest.back().Position = CS_->CodeSize();
}

void tLYNInterCodeContext::CompileLoopCondition(tLYNExprNode *node, bool isdo) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  if (CS_->Nest.empty() || CS_->Nest.back().Type != (isdo ? ntDoWhile : ntWhile)) {
    CS_->Error(SyntaxError());
    return;
  }
  if (!isdo) {
    const int32_t exit = CS_->GenConditionJump(node, false, RtWarn);
    CS_->Nest.back().BreakPatches.push_back(exit);
    return;
  }
  for (int32_t j : CS_->Nest.back().ContinuePatches) CS_->PatchHere(j);
  CS_->Nest.back().ContinuePatches.clear();
  int32_t frame = CS_->FrameBase;
  const int32_t r = CS_->Gen(node, frame, RtNeeded | RtCondition | RtWarn);
  const int32_t start = CS_->Nest.back().Position;
  if (r == LYNFlagFalse) {
    CS_->EmitJumpTo(VM_JNF, start);
  } else {
    if (r != LYNFlagTrue) CS_->EmitR(VM_TT, r);
    CS_->EmitJumpTo(VM_JF, start);
  }
}

void tLYNInterCodeContext::EndLoop(bool isdo) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  if (CS_->Nest.empty() || CS_->Nest.back().Type != (isdo ? ntDoWhile : ntWhile)) {
    CS_->Error(SyntaxError());
    return;
  }
  if (!isdo) CS_->EmitJumpTo(VM_JMP, CS_->Nest.back().Position);
  for (int32_t j : CS_->Nest.back().BreakPatches) CS_->PatchHere(j);
  CS_->Nest.pop_back();
}

void tLYNInterCodeContext::BeginFor(bool declaration) {
  if (!CS_) return;
  if (declaration) OpenScope();
  CS_->Nest.emplace_back();
  CS_->Nest.back().Type = ntFor;
  CS_->Nest.back().ScopeOpened = declaration;
}

void tLYNInterCodeContext::CompileForCondition(tLYNExprNode *node) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  if (CS_->Nest.empty() || CS_->Nest.back().Type != ntFor) {
    CS_->Error(SyntaxError());
    return;
  }
  CS_->Nest.back().Position = CS_->CodeSize();
  if (node) {
    const int32_t exit = CS_->GenConditionJump(node, false, RtWarn);
    CS_->Nest.back().BreakPatches.push_back(exit);
  }
}

void tLYNInterCodeContext::SetForStep(tLYNExprNode *node) {
  if (!CS_) return;
  if (CS_->Nest.empty() || CS_->Nest.back().Type != ntFor) {
    CS_->Error(SyntaxError());
    return;
  }
  CS_->Nest.back().Step = node;
}

void tLYNInterCodeContext::EndFor() {
  if (!CS_) return;
  CS_->SetStatementPosition();
  if (CS_->Nest.empty() || CS_->Nest.back().Type != ntFor) {
    CS_->Error(SyntaxError());
    return;
  }
  tNestEntry entry = std::move(CS_->Nest.back());
  CS_->Nest.pop_back();
  for (int32_t j : entry.ContinuePatches) CS_->PatchHere(j);
  if (entry.Step) CS_->GenStatementExpr(entry.Step, 0);
  CS_->SetStatementPosition();
  CS_->EmitJumpTo(VM_JMP, entry.Position >= 0 ? entry.Position : CS_->CodeSize());
  for (int32_t j : entry.BreakPatches) CS_->PatchHere(j);
  if (entry.ScopeOpened) CloseScope();
}

void tLYNInterCodeContext::CompileBreak() {
  if (!CS_) return;
  CS_->SetStatementPosition();
  auto &nest = CS_->Nest;
  size_t target = nest.size();
  for (size_t i = nest.size(); i-- > 0;) {
    const tNestType t = nest[i].Type;
    if (t == ntWhile || t == ntDoWhile || t == ntFor || t == ntSwitch) {
      target = i;
      break;
    }
  }
  if (target == nest.size()) {
    CS_->Error(LYNMsg::LYNMisplacedBreakContinue.Text());
    return;
  }
  for (size_t i = nest.size(); --i > target;)
    if (nest[i].Type == ntTry) CS_->Emit(VM_EXTRY);
  nest[target].BreakPatches.push_back(CS_->EmitJump(VM_JMP));
}

void tLYNInterCodeContext::CompileContinue() {
  if (!CS_) return;
  CS_->SetStatementPosition();
  auto &nest = CS_->Nest;
  size_t target = nest.size();
  for (size_t i = nest.size(); i-- > 0;) {
    const tNestType t = nest[i].Type;
    if (t == ntWhile || t == ntDoWhile || t == ntFor) {
      target = i;
      break;
    }
  }
  if (target == nest.size()) {
    CS_->Error(LYNMsg::LYNMisplacedBreakContinue.Text());
    return;
  }
  for (size_t i = nest.size(); --i > target;)
    if (nest[i].Type == ntTry) CS_->Emit(VM_EXTRY);
  if (nest[target].Type == ntWhile)
    CS_->EmitJumpTo(VM_JMP, nest[target].Position);
  else
    nest[target].ContinuePatches.push_back(CS_->EmitJump(VM_JMP));
}

// ---------------------------------------------------------------------------------------------------------------
// switch / with

int32_t tLYNInterCodeContext::CompileState::BeginValueStatement(tLYNExprNode *node, lyncg::tNestType type) {
  SetStatementPosition();
  int32_t frame = FrameBase;
  const int32_t r = Gen(node, frame, RtNeeded);
  const int32_t reg = FrameBase;
  RaiseTemp(reg);
  if (r != reg) EmitRR(VM_CP, reg, r);
  Nest.emplace_back();
  Nest.back().Type = type;
  Nest.back().Register = reg;
  FrameBase = reg + 1;
  return reg;
}

void tLYNInterCodeContext::BeginSwitch(tLYNExprNode *node) {
  if (!CS_) return;
  CS_->BeginValueStatement(node, ntSwitch);
  OpenScope();
}

void tLYNInterCodeContext::CompileCaseLabel(tLYNExprNode *node) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  auto &nest = CS_->Nest;
  const size_t n = nest.size();
  if (n < 3 || nest[n - 1].Type != ntBlock || nest[n - 2].Type != ntBlock || nest[n - 3].Type != ntSwitch) {
    CS_->Error(LYNMsg::LYNMisplacedCase.Text());
    return;
  }
  const size_t sw = n - 3;
  int32_t fallthrough = -1;
  if (!nest[sw].NoCaseCodeYet) fallthrough = CS_->EmitJump(VM_JMP);
  CloseScope();
  if (nest[sw].NextTest >= 0) CS_->PatchHere(nest[sw].NextTest);
  if (node) {
    int32_t frame = CS_->FrameBase;
    const int32_t v = CS_->Gen(node, frame, RtNeeded);
    CS_->SetStatementPosition();
    CS_->EmitRR(VM_CEQ, nest[sw].Register, v);
    nest[sw].NextTest = CS_->EmitJump(VM_JNF);
  } else {
    nest[sw].NextTest = CS_->EmitJump(VM_JMP);
    nest[sw].DefaultPosition = CS_->CodeSize();
  }
  if (fallthrough >= 0) CS_->PatchHere(fallthrough);
  nest[sw].NoCaseCodeYet = false;
  OpenScope();
}

void tLYNInterCodeContext::EndSwitch() {
  if (!CS_) return;
  CS_->SetStatementPosition();
  CloseScope();
  if (CS_->Nest.empty() || CS_->Nest.back().Type != ntSwitch) {
    CS_->Error(SyntaxError());
    return;
  }
  tNestEntry entry = std::move(CS_->Nest.back());
  CS_->Nest.pop_back();
  int32_t endjump = -1;
  if (!entry.NoCaseCodeYet) endjump = CS_->EmitJump(VM_JMP);
  if (entry.NextTest >= 0) CS_->PatchHere(entry.NextTest);
  if (entry.DefaultPosition >= 0) CS_->EmitJumpTo(VM_JMP, entry.DefaultPosition);
  if (endjump >= 0) CS_->PatchHere(endjump);
  for (int32_t j : entry.BreakPatches) CS_->PatchHere(j);
  CS_->FrameBase = entry.Register;
}

void tLYNInterCodeContext::BeginWith(tLYNExprNode *node) {
  if (!CS_) return;
  CS_->BeginValueStatement(node, ntWith);
  OpenScope();
}

void tLYNInterCodeContext::EndWith() {
  if (!CS_) return;
  CloseScope();
  if (CS_->Nest.empty() || CS_->Nest.back().Type != ntWith) {
    CS_->Error(SyntaxError());
    return;
  }
  CS_->FrameBase = CS_->Nest.back().Register;
  CS_->Nest.pop_back();
}

// ---------------------------------------------------------------------------------------------------------------
// try / catch

void tLYNInterCodeContext::BeginTry() {
  if (!CS_) return;
  CS_->SetStatementPosition();
  const int32_t reg = CS_->FrameBase;
  CS_->RaiseTemp(reg);
  CS_->Nest.emplace_back();
  CS_->Nest.back().Type = ntTry;
  CS_->Nest.back().Register = reg;
  CS_->Nest.back().Position = CS_->EmitJump(VM_ENTRY, reg);
}

void tLYNInterCodeContext::BeginCatch(const tLYNVariant *name) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  if (CS_->Nest.empty() || CS_->Nest.back().Type != ntTry) {
    CS_->Error(SyntaxError());
    return;
  }
  CS_->Emit(VM_EXTRY);
  const int32_t skip = CS_->EmitJump(VM_JMP);
  tNestEntry &entry = CS_->Nest.back();
  CS_->PatchHere(entry.Position);
  entry.Type = ntCatch;
  entry.Position = skip;
  entry.ScopeOpened = name != nullptr;
  if (name) {
    const int32_t exception = entry.Register;
    OpenScope();
    const int32_t local = -3 - CS_->AddLocal(name->AsString());
    CS_->EmitRR(VM_CP, local, exception);
  }
}

void tLYNInterCodeContext::EndTry() {
  if (!CS_) return;
  auto &nest = CS_->Nest;
  if (nest.size() >= 2 && nest.back().Type == ntBlock && nest[nest.size() - 2].Type == ntCatch &&
      nest[nest.size() - 2].ScopeOpened)
    CloseScope();
  if (nest.empty() || nest.back().Type != ntCatch) {
    CS_->Error(SyntaxError());
    return;
  }
  CS_->PatchHere(nest.back().Position);
  nest.pop_back();
}

// ---------------------------------------------------------------------------------------------------------------
// Declarations

void tLYNInterCodeContext::DeclareLocal(const tLYNVariant &name) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  CS_->DeclareFromRegister(name.AsString(), 0, false);
}

void tLYNInterCodeContext::DeclareLocalWithValue(const tLYNVariant &name, tLYNExprNode *value) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  const int32_t r = CS_->GenStatementExpr(value, RtNeeded);
  CS_->SetStatementPosition();
  CS_->DeclareFromRegister(name.AsString(), r, true);
}

void tLYNInterCodeContext::DeclareParameter(const tLYNVariant &name, tLYNExprNode *defaultvalue) {
  if (!CS_) return;
  const int32_t param = -3 - CS_->AddLocal(name.AsString());
  ++ArgumentCount;
  if (!defaultvalue) return;
  // The default replaces an argument that is identical to void.
  CS_->SetStatementPosition();
  CS_->EmitRR(VM_CDEQ, param, 0);
  const int32_t skip = CS_->EmitJump(VM_JNF);
  const int32_t v = CS_->GenStatementExpr(defaultvalue, RtNeeded);
  CS_->EmitRR(VM_CP, param, v);
  CS_->PatchHere(skip);
}

void tLYNInterCodeContext::DeclareRestParameter(const tLYNVariant *name) {
  if (!CS_) return;
  if (name) {
    RestParameterBase = ArgumentCount;
    CS_->AddLocal(name->AsString());
  } else {
    UnnamedArgumentBase = ArgumentCount;
  }
}

void tLYNInterCodeContext::DeclareSetterParameter(const tLYNVariant &name) {
  if (!CS_) return;
  CS_->AddLocal(name.AsString());
  ArgumentCount = 1;
}

void tLYNInterCodeContext::AddSuperClass(tLYNExprNode *node, bool only) {
  if (!CS_) return;
  CS_->SetStatementPosition();
  // The super class's body runs on the new instance.
  int32_t frame = CS_->FrameBase;
  const int32_t r = CS_->ToTemp(CS_->Gen(node, frame, RtNeeded), frame);
  CS_->EmitRR(VM_CHGTHIS, r, -1);
  CS_->EmitRR(VM_CALL, 0, r);
  CS_->Put(0);
  CS_->InsertionPoint = CS_->CodeSize();
  ++CS_->SuperClassCount;
  if (only) CS_->SuperClassExpr = node;

  // The super-class getter gets a segment answering this super class.
  if (!SuperClassGetter)
    SuperClassGetter = tLYNRef<tLYNInterCodeContext>::Adopt(new tLYNInterCodeContext(this, Name_, Block_, ctSuperClassGetter));
  CompileState *g = SuperClassGetter->CS_;
  if (!g) return;
  SuperClassGetterPointer.push_back(g->CodeSize());
  g->CurPos = CS_->CurPos;
  ++g->SuperMode;
  int32_t gframe = g->FrameBase;
  const int32_t gr = g->Gen(node, gframe, RtNeeded);
  --g->SuperMode;
  g->EmitR(VM_SRV, gr);
  g->Emit(VM_RET);
  g->Put(0);
}
