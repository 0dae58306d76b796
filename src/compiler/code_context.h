// tLYNInterCodeContext: one compiled function, class body, property, getter, setter or top-level
// script. At compile time it is the code generator the parser drives (expressions, statements,
// commit); afterwards it is a script object whose calls run its code (the runtime half lives in vm/).
#pragma once
#include <vector>

#include "compiler/code_generator.h"
#include "compiler/script_block.h"
#include "engine/custom_object.h"
#include "vm/opcodes.h"

class tLYN;

// Flag markers a condition-mode expression may answer instead of a register.
constexpr int32_t LYNFlagTrue = 0x7FFFFFF0;   // the flag set means true
constexpr int32_t LYNFlagFalse = 0x7FFFFFF1;  // the flag set means false

class tLYNInterCodeContext final : public tLYNCustomObject, public iLYNCodeGenerator {
 public:
  tLYNInterCodeContext(tLYNInterCodeContext *parent, const tLYNString &name, tLYNScriptBlock *block, int kind,
                       bool compileonly = false);
  // A context read from a bytecode file: no compile state and no code (the reader fills in the code,
  // data, counts and links; defined in bytecode/loaded_context.cpp).
  struct tLoaded {};
  tLYNInterCodeContext(tLoaded, const tLYNString &name, tLYNScriptBlock *block, int kind);

  // ---- reference counting: one count shared by both interfaces ----
  uint32_t AddRef() override { return tLYNCustomObject::AddRef(); }
  uint32_t Release() override { return tLYNCustomObject::Release(); }

  // ---- object operations (vm/context_runtime.cpp) ----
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
  void RunFinalize() override;

  // Installs a nested context's object as a member of this context under its name (MemberEnsure and
  // IgnoreProperty); the name shares its body with equal constants, so hinted lookups match it at once.
  void SetNestedMember(const tLYNString &name, const tLYNVariant &function);

  // Runs the context as a function: frame, this-proxy, arguments, rest array, then the code from `startip`.
  void ExecuteAsFunction(iLYNDispatch2 *objthis, tLYNVariant **args, int32_t numargs, tLYNVariant *result,
                         int32_t startip);
  // The interpreter: runs from `startip` over the frame whose register 0 is `ra` until ret/extry;
  // answers the position after that instruction (vm/interpreter.cpp).
  int32_t RunCode(tLYNVariant *ra, int32_t startip, tLYNVariant **args, int32_t numargs, tLYNVariant *result);
  // "file(line)[(kind) name]" for traces and dumps.
  tLYNString GetPositionDescriptionString(int32_t codepos) const;
  // The source position that a code position maps to.
  int64_t CodePosToSrcPos(int32_t codepos) const;

  // ---- code generator (compiler/codegen_*.cpp) ----
  tLYNNodeFactory &Nodes() override { return Nodes_; }
  void Commit() override;
  tLYNVariant GetFunctionObject() override;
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

  // ---- identity and compiled data (read by the interpreter, disassembler and bytecode files) ----
  int GetContextType() const { return Kind_; }
  const tLYNString &GetName() const { return Name_; }
  tLYNInterCodeContext *GetParent() const { return Parent_; }
  void SetParent(tLYNInterCodeContext *parent) { Parent_ = parent; }  // not referenced
  tLYNScriptBlock *GetBlock() const { return Block_; }
  tLYN *GetEngine() const { return Block_ ? Block_->GetOwner() : nullptr; }

  // Code words, in memory form (register/data operands scaled by the slot size, jumps by the word size).
  std::vector<tLYNVMCode> Code;
  // Constant values (frozen at commit: never reallocated afterwards).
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

  // Property: its setter and getter contexts (referenced; either may be null).
  tLYNRef<tLYNInterCodeContext> PropSetter;
  tLYNRef<tLYNInterCodeContext> PropGetter;
  // Class: the super-class getter context (kind 7, referenced) and its entry positions in declaration order.
  tLYNRef<tLYNInterCodeContext> SuperClassGetter;
  std::vector<int32_t> SuperClassGetterPointer;

  // This context's slot in its block's list of contexts (-1 when not listed).
  int32_t BlockSlot = -1;

 protected:
  ~tLYNInterCodeContext() override;

 private:
  struct CompileState;  // control stack, namespace, pending arguments, jump list... (freed at commit)

  tLYNInterCodeContext *Parent_;
  tLYNString Name_;
  tLYNScriptBlock *Block_;
  int Kind_;
  bool CompileOnly_;
  tLYNNodeFactory Nodes_;
  CompileState *CS_ = nullptr;

  friend struct tLYNCodeGenAccess;
};

// Makes the code-generating context the script block opens (the block's default factory).
iLYNCodeGenerator *LYNCreateCodeContext(tLYNScriptBlock *block, iLYNCodeGenerator *parent, const tLYNString &name,
                                        int kind);
