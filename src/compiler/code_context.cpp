// tLYNInterCodeContext, compile side: construction, the data area, constant arrays and dictionaries,
// the function-object value, word emission and the context factory of script blocks.
#include <new>

#include "compiler/codegen_internal.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/global_string_map.h"
#include "engine/messages.h"

namespace {

// Passed to the base object's constructor; it must agree with LoadedHashBits so that contexts read
// from a file get the same member table as compiled ones.
int HashBitsForKind(int kind) {
  switch (kind) {
    case ctFunction:
    case ctExprFunction:
    case ctProperty:
      return 1;
    case ctClass:
      return 3;
    default:
      return 0;
  }
}

// How far back PutData looks for an equal constant; an equal value further back gets a new entry.
constexpr int32_t DataReuseWindow = 20;

}  // namespace

tLYNInterCodeContext::tLYNInterCodeContext(tLYNInterCodeContext *parent, const tLYNString &name,
                                           tLYNScriptBlock *block, int kind, bool compileonly)
    : tLYNCustomObject(HashBitsForKind(kind)),
      Parent_(parent),
      Name_(name),
      Block_(block),
      Kind_(kind),
      CompileOnly_(compileonly),
      Nodes_(block) {
  SetCallFinalize(false);  // a context object never runs a script "finalize" member of its own
  // Properties reserve no frame slots; every other kind reserves two.
  ReservedSlotCount = kind == ctProperty ? 0 : 2;
  if (Block_) {
    // The top-level context holds no reference to its block; the destructor releases under the
    // same test, so the two must stay in step.
    if (kind != ctTopLevel) Block_->AddRef();
    Block_->AddContext(this);
  }
  // Compile state exists only while compiling; the destructor deletes any still present.
  CS_ = new CompileState(this);
  if (kind == ctClass) {
    // Class prologue: the instance learns the class name; later prologue code goes after this.
    CS_->SetStatementPosition();
    const int32_t d = PutData(tLYNVariant(Name_));
    CS_->EmitRD(VM_CONST, 1, d);
    CS_->EmitRR(VM_ADDCI, -1, 1);
    CS_->EmitR(VM_CL, 1);
    // Marks register 1 as used so the frame has room for the temporary the prologue writes.
    CS_->RaiseTemp(1);
    CS_->InsertionPoint = CS_->CodeSize();
  }
}

tLYNInterCodeContext::~tLYNInterCodeContext() {
  delete CS_;
  CS_ = nullptr;
  // Finalisation normally released these already; whatever is left goes now.
  PropSetter.Clear();
  PropGetter.Clear();
  SuperClassGetter.Clear();
  if (Block_) {
    Block_->RemoveContext(this);
    if (Kind_ != ctTopLevel) Block_->Release();
    Block_ = nullptr;
  }
}

int32_t tLYNInterCodeContext::PutData(const tLYNVariant &v) {
  const int32_t count = static_cast<int32_t>(Data.size());
  // Scans from the newest entry backwards: with 30 entries, indices 29 down to 10 are compared.
  for (int32_t i = count - 1, seen = 0; i >= 0 && seen < DataReuseWindow; --i, ++seen)
    if (Data[static_cast<size_t>(i)].DiscernCompareStrictReal(v)) return i;
  try {
    // String constants go through the global string map so they share bodies with equal strings
    // elsewhere in the engine.
    if (v.IsString())
      Data.emplace_back(LYNMapGlobalStringMap(v.AsString()));
    else
      Data.push_back(v);
  } catch (const std::bad_alloc &) {
    RaiseError(LYNMsg::LYNInsufficientMem.Text());
  }
  // The index the appended entry took.
  return count;
}

tLYNVariant tLYNInterCodeContext::GetFunctionObject() {
  // Cast through tLYNCustomObject so the pointer is the dispatch interface of that base.
  return tLYNVariant(static_cast<iLYNDispatch2 *>(static_cast<tLYNCustomObject *>(this)), nullptr);
}

namespace {

// A new instance of the global class `classname`, or a plain object when the engine has no such class.
tLYNVariant NewConstantContainer(tLYN *engine, const tLYNChar *classname) {
  // Without an engine there is no global object, and the plain object below is used.
  const tLYNObjectRef global = tLYNObjectRef::Adopt(engine ? engine->GlobalObject() : nullptr);
  if (global) {
    tLYNVariant cls;
    tLYNError er = global->PropertyGet(0, classname, nullptr, &cls, global.Get());
    if (LYNSucceeded(er) && cls.IsObject() && cls.RawObject()) {
      const tLYNVariantClosure &c = cls.RawClosure();
      iLYNDispatch2 *instance = nullptr;
      er = c.Object->CreateInstance(0, nullptr, nullptr, &instance, 0, nullptr, c.SelectThis(c.Object));
      // Adopted before the result is checked, so an instance answered with a failing code is still
      // dropped when v goes out of scope.
      tLYNVariant v = tLYNVariant::Adopt(instance, instance);
      if (LYNSucceeded(er) && instance) return v;
    }
  }
  return tLYNVariant::Adopt(LYNCreateCustomObject(), nullptr);
}

}  // namespace

tLYNVariant tLYNInterCodeContext::CreateConstantArray() { return NewConstantContainer(GetEngine(), u"Array"); }

tLYNVariant tLYNInterCodeContext::CreateConstantDictionary() {
  return NewConstantContainer(GetEngine(), u"Dictionary");
}

void tLYNInterCodeContext::AddConstantArrayItem(const tLYNVariant &array, const tLYNVariant &value) {
  iLYNDispatch2 *o = array.AsObject();
  if (!o) return;
  // An Array appends with its `add` method; the plain fallback object is filled by index.
  tLYNVariant arg(value);
  tLYNVariant *args[1] = {&arg};
  tLYNError er = o->FuncCall(0, u"add", nullptr, nullptr, 1, args, o);
  // Without `add`, the value is stored at the index equal to the member count: an object with 3
  // members gets it at index 3.
  if (er == ErrorMemberNotFound) {
    int32_t n = 0;
    o->MemberCount(&n, nullptr, nullptr, o);
    er = o->PropertySetByIndex(MemberEnsure, n, &value, o);
  }
  RaiseFromResultCode(er);
}

void tLYNInterCodeContext::AddConstantDictionaryItem(const tLYNVariant &dic, const tLYNVariant &key,
                                                     const tLYNVariant &value) {
  iLYNDispatch2 *o = dic.AsObject();
  if (!o) return;
  tLYNString k = key.AsString();
  // An empty key adds nothing.
  if (k.IsEmpty()) return;
  RaiseFromResultCode(o->PropertySet(MemberEnsure, k.c_str(), nullptr, &value, o), k.c_str());
}

// ---------------------------------------------------------------------------------------------------------------
// Emission

void tLYNInterCodeContext::CompileState::Put(int32_t word) {
  const int32_t at = CodeSize();
  try {
    // A (code, source) pair is recorded only when the position changes, and never while CurPos is
    // -1, so SourcePositions keeps one entry per run of words.
    if (CurPos >= 0 && CurPos != LastPos) {
      Ctx->SourcePositions.push_back({at, CurPos});
      LastPos = CurPos;
    }
    Ctx->Code.push_back(word);
  } catch (const std::bad_alloc &) {
    RaiseError(LYNMsg::LYNInsufficientMem.Text());
  }
}

int32_t tLYNInterCodeContext::CompileState::EmitJump(int32_t op, int32_t reg) {
  const int32_t at = CodeSize();
  Put(op);
  // The offset word starts at 0; Jumps keeps the instruction start, from which offsets count.
  Put(0);
  if (op == VM_ENTRY) Put(LYNVMReg(reg));
  Jumps.push_back(at);
  return at;
}

void tLYNInterCodeContext::CompileState::EmitJumpTo(int32_t op, int32_t target) {
  const int32_t at = CodeSize();
  Put(op);
  // Offset from this instruction's first word: at 40 with target 12 it is -28.
  Put(target - at);
  Jumps.push_back(at);
}

void tLYNInterCodeContext::CompileState::SetStatementPosition() {
  CurPos = Ctx->Block_ ? Ctx->Block_->GetLexerPosition() : -1;
}

int32_t tLYNInterCodeContext::CompileState::Alloc(int32_t &frame) {
  // Answers the current frame position and advances it: with frame 3, register 3 is answered and
  // frame becomes 4.
  const int32_t r = frame++;
  RaiseTemp(r);
  return r;
}

void tLYNInterCodeContext::CompileState::Error(const tLYNString &msg) {
  if (Ctx->Block_) Ctx->Block_->ReportError(msg);
}

int32_t tLYNInterCodeContext::CompileState::NameData(const tLYNVariant &name) {
  return Ctx->PutData(tLYNVariant(name.AsString()));
}

// ---------------------------------------------------------------------------------------------------------------
// The factory

iLYNCodeGenerator *LYNCreateCodeContext(tLYNScriptBlock *block, iLYNCodeGenerator *parent, const tLYNString &name,
                                        int kind) {
  // A parent that is not a tLYNInterCodeContext, or none at all, gives a context without a parent.
  auto *p = dynamic_cast<tLYNInterCodeContext *>(parent);
  return new tLYNInterCodeContext(p, name, block, kind);
}

void tLYNInterCodeContext::SetNestedMember(const tLYNString &name, const tLYNVariant &function) {
  // Straight into the member table: a class's own member lookup rules do not apply here.
  const tLYNString shared = LYNMapGlobalStringMap(name);
  constexpr uint32_t flags = MemberEnsure | IgnoreProperty;
  const tLYNError er = shared.Body()
                           ? tLYNCustomObject::PropertySetByString(flags, shared.Body(), &function, this)
                           : tLYNCustomObject::PropertySet(flags, name.c_str(), nullptr, &function, this);
  RaiseFromResultCode(er, name.c_str());
}
