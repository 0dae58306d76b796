// iLYNCodeGenerator: the operations on one context being compiled that the parser calls at fixed points of
// the grammar, in source order; statements are never held as a tree. The function compiler
// (function_compiler.h) implements it; the parser owns each generator from the opening of its context
// to its commit.
#pragma once
#include <memory>

#include "compiler/expr_node.h"
#include "vm/context_kind.h"

class iLYNCodeGenerator {
 public:
  virtual ~iLYNCodeGenerator() = default;

  virtual tLYNNodeFactory &Nodes() = 0;
  // Finishes the context when it is closed; the generator is freed right after.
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

// Makes the generator of a context opened in `block` inside `parent` (null for the top level).
using tLYNContextFactory = std::unique_ptr<iLYNCodeGenerator> (*)(tLYNScriptBlock *block, iLYNCodeGenerator *parent,
                                                                   const tLYNString &name, int kind);
