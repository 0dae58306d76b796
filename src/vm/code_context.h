// tLYNInterCodeContext: the function object. One compiled top-level script, function, function expression,
// property, getter, setter, class body or super-class getter: its VM code, constant data, source positions
// and frame counts, and the script object whose calls run that code.
//
// The compiler (compiler/function_compiler.h) and the bytecode reader make these objects and fill the
// compiled data; afterwards only the virtual machine reads it. Ownership: a context holds one reference to
// its script block unless it is the top level (the block holds that one), and one to each of its property
// setter, property getter and super-class getter. Its parent is not referenced (the parent holds it).
//
// Defined in vm/: construction, nested members and the position texts in code_context.cpp; the object
// operations in context_object.cpp; running as a function in calls.cpp; the interpreter loop in
// interpreter.cpp.
#pragma once
#include <vector>

#include "engine/custom_object.h"
#include "vm/context_kind.h"
#include "vm/fused_code.h"
#include "vm/opcodes.h"
#include "vm/script_block.h"

class tLYN;

class tLYNInterCodeContext final : public tLYNCustomObject {
 public:
  // A context of `kind` listed in `block` (which may be null), with no code yet.
  tLYNInterCodeContext(const tLYNString &name, tLYNScriptBlock *block, int kind);

  // ---- object operations (context_object.cpp) ----
  tLYNError FuncCall(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySet(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNVariant *param,
                        iLYNDispatch2 *objthis) override;
  tLYNError PropertySetByString(uint32_t flag, tLYNVariantString *membername, const tLYNVariant *param,
                                iLYNDispatch2 *objthis) override;
  tLYNError MemberCount(int32_t *result, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError RemoveMember(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError Invalidate(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError IsValid(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 *objthis) override;
  tLYNError CreateInstance(uint32_t flag, const tLYNChar *membername, uint32_t *hint, iLYNDispatch2 **result,
                           int32_t numparams, tLYNVariant **param, iLYNDispatch2 *objthis) override;
  tLYNError IsInstanceOf(uint32_t flag, const tLYNChar *membername, uint32_t *hint, const tLYNChar *classname,
                         iLYNDispatch2 *objthis) override;
  tLYNError ApplyOperation(uint32_t flag, const tLYNChar *membername, uint32_t *hint, tLYNVariant *result,
                           const tLYNVariant *param, iLYNDispatch2 *objthis) override;
  // Releases the setter, getter and super-class getter and the compiled data, and leaves the block.
  void RunFinalize() override;

  // Installs a nested context's object as a member of this context under its name (MemberEnsure and
  // IgnoreProperty); the name shares its body with equal constants, so hinted lookups match it at once.
  void SetNestedMember(const tLYNString &name, const tLYNVariant &function);
  // The context as a script value: an object value without context object.
  tLYNVariant GetFunctionObject() { return tLYNVariant(static_cast<iLYNDispatch2 *>(this), nullptr); }

  // Runs the context as a function: frame, this-proxy, arguments, rest array, then the code from `startip`
  // (calls.cpp).
  void ExecuteAsFunction(iLYNDispatch2 *objthis, tLYNVariant **args, int32_t numargs, tLYNVariant *result,
                         int32_t startip);
  // The interpreter: runs from `startip` over the frame whose register 0 is `ra` until ret/extry; answers
  // the position after that instruction (interpreter.cpp).
  int32_t RunCode(tLYNVariant *ra, int32_t startip, tLYNVariant **args, int32_t numargs, tLYNVariant *result);

  // "file(line)[(kind) name]" for traces and dumps.
  tLYNString GetPositionDescriptionString(int32_t codepos) const;
  // The source position that a code position maps to.
  int64_t CodePosToSrcPos(int32_t codepos) const;

  // ---- identity ----
  int GetContextType() const { return Kind_; }
  const tLYNString &GetName() const { return Name_; }
  tLYNInterCodeContext *GetParent() const { return Parent_; }
  void SetParent(tLYNInterCodeContext *parent) { Parent_ = parent; }  // not referenced
  tLYNScriptBlock *GetBlock() const { return Block_; }
  tLYN *GetEngine() const { return Block_ ? Block_->GetOwner() : nullptr; }

  // ---- compiled data ----
  // Code words, in memory form (register/data operands scaled by the slot size, jumps by the word size).
  std::vector<tLYNVMCode> Code;
  // The code the interpreter runs: Code with its fused instructions (fused_code.h), formed when the
  // complete code first runs. A position in it is the same position in Code.
  std::vector<tLYNVMCode> Runnable;
  const tLYNVMCode *RunnableCode() {
    if (Runnable.size() != Code.size()) Runnable = LYNFuseCode(Code);
    return Runnable.data();
  }
  // Constant values (fixed once the context is complete: never reallocated while it can run).
  std::vector<tLYNVariant> Data;
  // (code position, source position) at each change of source position, sorted by code position.
  struct tSourcePos {
    int32_t CodePos;
    int64_t SourcePos;
  };
  std::vector<tSourcePos> SourcePositions;

  int32_t LocalSlotCount = 0;
  int32_t ReservedSlotCount = 2;
  int32_t TempRegisterCount = 0;
  int32_t ArgumentCount = 0;
  int32_t UnnamedArgumentBase = 0;
  int32_t RestParameterBase = -1;

  // Property: its setter and getter contexts (either may be null).
  tLYNRef<tLYNInterCodeContext> PropSetter;
  tLYNRef<tLYNInterCodeContext> PropGetter;
  // Class: the super-class getter context (kind 7) and its entry positions in declaration order.
  tLYNRef<tLYNInterCodeContext> SuperClassGetter;
  std::vector<int32_t> SuperClassGetterPointer;

  // This context's slot in its block's list of contexts (-1 when not listed).
  int32_t BlockSlot = -1;

 private:
  ~tLYNInterCodeContext() override;  // destroyed through Release

  tLYNInterCodeContext *Parent_ = nullptr;
  tLYNString Name_;
  tLYNScriptBlock *Block_;
  tLYNRef<tLYNScriptBlock> BlockRef_;  // the block, held unless this is the top level
  int Kind_;
};
