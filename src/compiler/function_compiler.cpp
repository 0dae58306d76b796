// tLYNFunctionCompiler: construction (the function object and a class's prologue), the data area, constant
// arrays and dictionaries, word emission, and the factory scripts compile with.
#include "compiler/function_compiler.h"

#include <new>

#include "compiler/codegen_internal.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/global_string_map.h"
#include "engine/property_rule.h"
#include "engine/messages.h"

namespace {

// How many of the most recent data entries PutData compares before adding a new one.
constexpr int32_t DataReuseWindow = 20;

}  // namespace

tLYNFunctionCompiler::tLYNFunctionCompiler(tLYNScriptBlock *block, tLYNFunctionCompiler *parent,
                                           const tLYNString &name, int kind)
    : Block_(block),
      Parent_(parent),
      Name_(name),
      Kind_(kind),
      Function_(tLYNRef<tLYNInterCodeContext>::Adopt(new tLYNInterCodeContext(name, block, kind))),
      Fn(Function_.Get()),
      Nodes_(block) {
  // A parentless top-level context registers with its block; a second one in the same block
  // raises.
  Fn->SetParent(parent ? parent->Fn : nullptr);
  if (!parent && kind == ctTopLevel && block && !block->SetTopLevel(Function_))
    RaiseError(LYNMsg::LYNInternalError.Text());  // a block has one top level
  if (kind == ctClass) {
    // Class prologue: the instance learns the class name; later prologue code goes after this.
    SetStatementPosition();
    // Register 1 takes the class name constant, goes to VM_ADDCI together with the this register,
    // and is then cleared with VM_CL; RaiseTemp records register 1 as used, and InsertionPoint
    // marks where the prologue ends.
    const int32_t d = PutData(tLYNVariant(Name_));
    EmitRD(VM_CONST, 1, d);
    EmitRR(VM_ADDCI, VMRegThis, 1);
    EmitR(VM_CL, 1);
    RaiseTemp(1);
    InsertionPoint = CodeSize();
  }
}

int32_t tLYNFunctionCompiler::PutData(const tLYNVariant &v) {
  const int32_t count = static_cast<int32_t>(Fn->Data.size());
  // Searches backward over at most DataReuseWindow entries; e.g. with 50 entries, indexes 49 down
  // to 30 are compared and an equal one is answered instead of adding.
  for (int32_t i = count - 1, seen = 0; i >= 0 && seen < DataReuseWindow; --i, ++seen)
    if (Fn->Data[static_cast<size_t>(i)].DiscernCompareStrictReal(v)) return i;
  try {
    // Strings are stored through the global string map; an allocation failure becomes a script
    // error. The index answered is the old size, where the new entry now sits.
    if (v.IsString())
      Fn->Data.emplace_back(LYNMapGlobalStringMap(v.AsString()));
    else
      Fn->Data.push_back(v);
  } catch (const std::bad_alloc &) {
    RaiseError(LYNMsg::LYNInsufficientMem.Text());
  }
  return count;
}

namespace {

// A new instance of the global class `classname`, or a plain object when the engine has no such class.
tLYNVariant NewConstantContainer(tLYN *engine, const tLYNChar *classname) {
  const tLYNObjectRef global = tLYNObjectRef::Adopt(engine ? engine->GlobalObject() : nullptr);
  // The class is looked up on the global object; a failed lookup, a non-object, or a failed
  // CreateInstance falls through to LYNCreateCustomObject.
  if (global) {
    tLYNVariant cls;
    tLYNError er = global->PropertyGet(0, classname, nullptr, &cls, global.Get());
    if (LYNSucceeded(er) && cls.IsObject() && cls.RawObject()) {
      const tLYNVariantClosure &c = cls.RawClosure();
      iLYNDispatch2 *instance = nullptr;
      er = c.Object->CreateInstance(0, nullptr, nullptr, &instance, 0, nullptr, c.SelectThis(c.Object));
      tLYNVariant v = tLYNVariant::Adopt(instance, instance);
      if (LYNSucceeded(er) && instance) return v;
    }
  }
  return tLYNVariant::Adopt(LYNCreateCustomObject(), nullptr);
}

}  // namespace

tLYNVariant tLYNFunctionCompiler::CreateConstantArray() { return NewConstantContainer(Fn->GetEngine(), u"Array"); }

tLYNVariant tLYNFunctionCompiler::CreateConstantDictionary() {
  return NewConstantContainer(Fn->GetEngine(), u"Dictionary");
}

void tLYNFunctionCompiler::AddConstantArrayItem(const tLYNVariant &array, const tLYNVariant &value) {
  iLYNDispatch2 *o = array.AsObject();
  if (!o) return;
  // An Array appends with its `add` method; the plain fallback object is filled by index.
  tLYNVariant arg(value);
  tLYNVariant *args[1] = {&arg};
  tLYNError er = o->FuncCall(0, u"add", nullptr, nullptr, 1, args, o);
  // ErrorMemberNotFound means the object has no add method; the item is then stored at index
  // MemberCount, the end. Any other failure raises.
  if (er == ErrorMemberNotFound) {
    int32_t n = 0;
    o->MemberCount(&n, nullptr, nullptr, o);
    er = o->PropertySetByIndex(MemberEnsure, n, &value, o);
  }
  RaiseFromResultCode(er);
}

void tLYNFunctionCompiler::AddConstantDictionaryItem(const tLYNVariant &dic, const tLYNVariant &key,
                                                     const tLYNVariant &value) {
  iLYNDispatch2 *o = dic.AsObject();
  if (!o) return;
  tLYNString k = key.AsString();
  // An empty key adds nothing.
  if (k.IsEmpty()) return;
  // The member shares the key's string (a large constant dictionary makes no second copy of its names).
  RaiseFromResultCode(LYNStoreMember(o, MemberEnsure, k.Body(), k.c_str(), nullptr, value, o), k.c_str());
}

// ---------------------------------------------------------------------------------------------------------------
// Emission

void tLYNFunctionCompiler::Put(int32_t word) {
  const int32_t at = CodeSize();
  try {
    // A source position entry is added only when the statement position changed since the last
    // recorded one, so the table stays sorted by code position with one entry per change, as
    // SourcePosition's binary search needs.
    if (CurPos >= 0 && CurPos != LastPos) {
      Fn->SourcePositions.push_back({at, CurPos});
      LastPos = CurPos;
    }
    Fn->Code.push_back(word);
  } catch (const std::bad_alloc &) {
    RaiseError(LYNMsg::LYNInsufficientMem.Text());
  }
}

// Emits a zero offset word and records the jump's start in Jumps; VM_ENTRY also carries a register
// word after the offset.
int32_t tLYNFunctionCompiler::EmitJump(int32_t op, int32_t reg) {
  const int32_t at = CodeSize();
  Put(op);
  Put(0);
  if (op == VM_ENTRY) Put(LYNVMReg(reg));
  Jumps.push_back(at);
  return at;
}

void tLYNFunctionCompiler::EmitJumpTo(int32_t op, int32_t target) {
  const int32_t at = CodeSize();
  Put(op);
  // The offset is the target minus the jump's own start, e.g. a jump at 40 to target 12 stores
  // -28.
  Put(target - at);
  Jumps.push_back(at);
}

void tLYNFunctionCompiler::SetStatementPosition() {
  // -1 stops Put from recording source positions.
  CurPos = Block_ ? Block_->GetLexerPosition() : -1;
}

int32_t tLYNFunctionCompiler::Alloc(int32_t &frame) {
  // Hands out the frame counter's next register and records it as used.
  const int32_t r = frame++;
  RaiseTemp(r);
  return r;
}

void tLYNFunctionCompiler::Error(const tLYNString &msg) {
  if (Block_) Block_->ReportError(msg);
}

int32_t tLYNFunctionCompiler::NameData(const tLYNVariant &name) {
  return PutData(tLYNVariant(name.AsString()));
}

// ---------------------------------------------------------------------------------------------------------------
// The factory

std::unique_ptr<iLYNCodeGenerator> LYNCreateFunctionCompiler(tLYNScriptBlock *block, iLYNCodeGenerator *parent,
                                                             const tLYNString &name, int kind) {
  // A parent that is not a tLYNFunctionCompiler becomes null through dynamic_cast, so the context
  // is then made as if it had no parent.
  return std::make_unique<tLYNFunctionCompiler>(block, dynamic_cast<tLYNFunctionCompiler *>(parent), name, kind);
}
