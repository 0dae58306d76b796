// iLYNCodeGenerator: the operations of a code context that the parser calls at fixed points of the
// grammar, in source order. Code contexts implement it; statements are never held as a tree.
#pragma once
#include "compiler/expr_node.h"

// Context kinds.
enum tLYNContextType : int {
  ctTopLevel = 0,
  ctFunction = 1,
  ctExprFunction = 2,
  ctProperty = 3,
  ctPropertySetter = 4,
  ctPropertyGetter = 5,
  ctClass = 6,
  ctSuperClassGetter = 7,
};
const tLYNChar *LYNContextTypeName(int kind);

class iLYNCodeGenerator {
 public:
  virtual ~iLYNCodeGenerator() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

  virtual tLYNNodeFactory &Nodes() = 0;
  // Finishes the context when it is closed.
  virtual void Commit() = 0;
  // The context's function object, as the value of a function expression.
  virtual tLYNVariant GetFunctionObject() = 0;

  // Constant arrays and dictionaries are built while parsing.
  virtual tLYNVariant CreateConstantArray() = 0;
  virtual tLYNVariant CreateConstantDictionary() = 0;
  virtual void AddConstantArrayItem(const tLYNVariant &array, const tLYNVariant &value) = 0;
  virtual void AddConstantDictionaryItem(const tLYNVariant &dic, const tLYNVariant &key, const tLYNVariant &value) = 0;

  // Statements and declarations.
  virtual void OpenScope() = 0;
  virtual void CloseScope() = 0;
  virtual void CompileExpressionStatement(tLYNExprNode *node) = 0;
  virtual void BeginLoop(bool isdo) = 0;
  virtual void CompileLoopCondition(tLYNExprNode *node, bool isdo) = 0;
  virtual void EndLoop(bool isdo) = 0;
  virtual void BeginIf() = 0;
  virtual void CompileIfCondition(tLYNExprNode *node) = 0;
  virtual void EndIf() = 0;
  virtual void BeginElse() = 0;
  virtual void EndElse() = 0;
  virtual void BeginFor(bool declaration) = 0;
  virtual void CompileForCondition(tLYNExprNode *node) = 0;  // null: none
  virtual void SetForStep(tLYNExprNode *node) = 0;           // null: none
  virtual void EndFor() = 0;
  virtual void CompileBreak() = 0;
  virtual void CompileContinue() = 0;
  virtual void CompileDebugger() = 0;
  virtual void DeclareLocal(const tLYNVariant &name) = 0;
  virtual void DeclareLocalWithValue(const tLYNVariant &name, tLYNExprNode *value) = 0;
  virtual void DeclareParameter(const tLYNVariant &name, tLYNExprNode *defaultvalue) = 0;  // null: no default
  virtual void DeclareRestParameter(const tLYNVariant *name) = 0;                        // null: unnamed
  virtual void DeclareSetterParameter(const tLYNVariant &name) = 0;
  virtual void AddSuperClass(tLYNExprNode *node, bool only) = 0;
  virtual void CompileReturn(tLYNExprNode *node) = 0;  // null: none
  virtual void BeginSwitch(tLYNExprNode *node) = 0;
  virtual void EndSwitch() = 0;
  virtual void BeginWith(tLYNExprNode *node) = 0;
  virtual void EndWith() = 0;
  virtual void CompileCaseLabel(tLYNExprNode *node) = 0;  // null: default
  virtual void BeginTry() = 0;
  virtual void BeginCatch(const tLYNVariant *name) = 0;  // null: no variable
  virtual void EndTry() = 0;
  virtual void CompileThrow(tLYNExprNode *node) = 0;
};
