// Commit: registration of nested contexts in their parents, prologue insertion with jump adjustment,
// jump threading, conversion of displacements to their in-memory form and freezing of the data.
#include <algorithm>
#include <new>

#include "compiler/codegen_internal.h"
#include "engine/errors.h"
#include "engine/messages.h"

using namespace lyncg;

// Property setters and getters only store Function_ into the parent's PropSetter or PropGetter
// slot. Functions, properties and classes go further: under a top-level parent they are recorded
// in NestedMembers for the prologue FinishCode builds, and a function inside a function also
// becomes one of the parent's locals. A function or class parent also gets them as nested members.
// Other kinds register nothing, and neither does a context without a parent.
void tLYNFunctionCompiler::RegisterInParent() {
  tLYNFunctionCompiler *parent = Parent_;
  if (!parent) return;
  const int kind = Kind_;
  if (kind == ctPropertySetter || kind == ctPropertyGetter) {
    (kind == ctPropertySetter ? parent->Fn->PropSetter : parent->Fn->PropGetter) = Function_;
    return;
  }
  if (kind != ctFunction && kind != ctProperty && kind != ctClass) return;

  const tLYNVariant fn = Fn->GetFunctionObject();
  if (parent->Kind_ == ctTopLevel) {
    const int32_t obj = parent->PutData(fn);
    const int32_t name = parent->PutData(tLYNVariant(Name_));
    // Bind is true for functions and properties, which makes the top-level prologue emit
    // VM_CHGTHIS for them; classes are stored unbound.
    parent->NestedMembers.push_back({obj, name, kind == ctFunction || kind == ctProperty});
  }
  if (kind == ctFunction && parent->Kind_ == ctFunction) parent->DeclareFunctionLocal(Name_, fn);
  if (parent->Kind_ == ctFunction || parent->Kind_ == ctClass) parent->Fn->SetNestedMember(Name_, fn);
}

// Jumps holds the position of each jump opcode, and the next word holds a displacement relative to
// that position, still counted in words. Example with at 10 and four words: a jump at 20 to 5
// moves to 24 and its displacement becomes -19, while a jump at 3 to 12 stays put and becomes 13.
// A target equal to the insertion point also moves, so such jumps land after the prologue.
void tLYNFunctionCompiler::InsertPrologue(const std::vector<int32_t> &words) {
  const int32_t at = InsertionPoint;
  const int32_t len = static_cast<int32_t>(words.size());
  std::vector<tLYNVMCode> &code = Fn->Code;
  // Jumps across the insertion point keep reaching the same instruction.
  for (int32_t &p : Jumps) {
    const int32_t target = p + code[static_cast<size_t>(p) + 1];
    const int32_t np = p >= at ? p + len : p;
    const int32_t nt = target >= at ? target + len : target;
    code[static_cast<size_t>(p) + 1] = nt - np;
    p = np;
  }
  // The loop above reads displacements at the old positions, so the insertion has to come after
  // it.
  code.insert(code.begin() + at, words.begin(), words.end());
  for (tLYNInterCodeContext::tSourcePos &sp : Fn->SourcePositions)
    if (sp.CodePos >= at) sp.CodePos += len;
}

void tLYNFunctionCompiler::ThreadJumps() {
  std::vector<tLYNVMCode> &code = Fn->Code;
  const int32_t size = static_cast<int32_t>(code.size());
  // Positions visited while following one jump: revisiting one means a cycle, which ends the following.
  std::vector<int32_t> visited(static_cast<size_t>(size), -1);
  // Later jumps first: following an already threaded jump takes one step.
  for (size_t i = Jumps.size(); i-- > 0;) {
    const int32_t p = Jumps[i];
    const int32_t op = code[static_cast<size_t>(p)];
    // Marking with the jump's own index keeps positions visited while following earlier jumps from
    // counting as a cycle; the initial -1 never equals a mark.
    const int32_t mark = static_cast<int32_t>(i);
    const bool conditional = op == VM_JF || op == VM_JNF;
    const int32_t opposite = op == VM_JF ? VM_JNF : VM_JF;
    visited[static_cast<size_t>(p)] = mark;
    int32_t t = p + code[static_cast<size_t>(p) + 1];
    // Requiring t + 1 < size keeps the displacement read in range, and a target outside the code
    // stops the following there.
    while (t >= 0 && t + 1 < size && visited[static_cast<size_t>(t)] != mark) {
      visited[static_cast<size_t>(t)] = mark;
      const int32_t at = code[static_cast<size_t>(t)];
      const int32_t disp = code[static_cast<size_t>(t) + 1];
      if (at == VM_JMP && disp != 0) {
        t += disp;
      } else if (conditional && at == op && disp != 0) {
        t += disp;
      } else if (conditional && at == opposite) {
        // The two words skipped are the opposite jump's opcode and displacement.
        t += 2;  // with the flag unchanged that jump cannot be taken
      } else {
        break;
      }
    }
    code[static_cast<size_t>(p) + 1] = t - p;
  }
}

// Source positions are kept ordered by code position, and stable_sort keeps entries with equal
// positions in their order. Only a class or a top-level context with nested members gets a
// prologue, but threading and scaling run on every call.
void tLYNFunctionCompiler::FinishCode(bool insertprologue) {
  std::vector<tLYNInterCodeContext::tSourcePos> &sp = Fn->SourcePositions;
  auto byCode = [](const tLYNInterCodeContext::tSourcePos &a, const tLYNInterCodeContext::tSourcePos &b) {
    return a.CodePos < b.CodePos;
  };
  if (!std::is_sorted(sp.begin(), sp.end(), byCode)) std::stable_sort(sp.begin(), sp.end(), byCode);

  if (insertprologue) {
    std::vector<int32_t> words;
    if (Kind_ == ctClass) {
      words.push_back(VM_REGMEMBER);
    } else if (Kind_ == ctTopLevel && !NestedMembers.empty()) {
      for (const tNestedMember &m : NestedMembers) {
        // Each member passes through register 1: it is loaded from data, rebound to this when Bind
        // is set, then stored in this under its name.
        words.insert(words.end(), {VM_CONST, LYNVMReg(1), LYNVMData(m.Object)});
        if (m.Bind) words.insert(words.end(), {VM_CHGTHIS, LYNVMReg(1), LYNVMReg(VMRegThis)});
        words.insert(words.end(), {VM_SPDS, LYNVMReg(VMRegThis), LYNVMData(m.Name), LYNVMReg(1)});
      }
      words.insert(words.end(), {VM_CL, LYNVMReg(1)});
      RaiseTemp(1);
    }
    if (!words.empty()) InsertPrologue(words);
  }
  ThreadJumps();
  // Scaling must come last, because InsertPrologue and ThreadJumps compute in words. Each
  // displacement becomes the word count times LYNVMCodeSize.
  for (int32_t p : Jumps) Fn->Code[static_cast<size_t>(p) + 1] *= LYNVMCodeSize;
}

void tLYNFunctionCompiler::Commit() {
  // The super-class getter is committed and released before this context's own epilogue,
  // registration and finishing.
  if (SuperGetter_) {
    SuperGetter_->Commit();
    SuperGetter_.reset();
  }
  // Properties and super-class getters get no SRV 0 / RET epilogue, and FinishCode is told to give
  // them no prologue.
  const bool hascode = Kind_ != ctProperty && Kind_ != ctSuperClassGetter;
  if (hascode) {
    SetStatementPosition();
    EmitR(VM_SRV, 0);
    Emit(VM_RET);
  }
  RegisterInParent();
  // A super-class getter has no prologue, but its segments may hold jumps that need finishing too.
  if (Kind_ != ctProperty) FinishCode(hascode);

  Fn->LocalSlotCount = Kind_ == ctSuperClassGetter ? 2 : MaxSlots;
  // A bad_alloc from shrinking is turned into the engine's insufficient-memory error.
  try {
    Fn->Data.shrink_to_fit();
    Fn->Code.shrink_to_fit();
    Fn->SourcePositions.shrink_to_fit();
  } catch (const std::bad_alloc &) {
    RaiseError(LYNMsg::LYNInsufficientMem.Text());
  }
  Nodes_.Clear();
}
