/*
 * Provides a code generator that only checks syntax. It keeps a node factory for the parser's
 * expression trees and lets every statement, scope and declaration call through without output.
 * Constant arrays and dictionaries are still real custom objects that store the items added to
 * them, and the function object is a null object. Commit clears the nodes made while the context
 * was open.
 */
#include "compiler/syntax_context.h"

#include "engine/custom_object.h"

namespace {

class SyntaxOnlyContext final : public iLYNCodeGenerator {
 public:
  explicit SyntaxOnlyContext(tLYNScriptBlock *block) : Nodes_(block) {}
  tLYNNodeFactory &Nodes() override { return Nodes_; }
  // Commit emits nothing; it only drops the nodes this context's factory made.
  void Commit() override { Nodes_.Clear(); }
  // Because no function is compiled, the result is a variant holding a null object pointer.
  tLYNVariant GetFunctionObject() override { return tLYNVariant(static_cast<iLYNDispatch2 *>(nullptr)); }
  tLYNVariant CreateConstantArray() override { return NewObject(); }
  tLYNVariant CreateConstantDictionary() override { return NewObject(); }
  void AddConstantArrayItem(const tLYNVariant &array, const tLYNVariant &value) override {
    iLYNDispatch2 *o = array.AsObject();
    // The append index is the current member count: an array holding 3 items gets the new value at
    // index 3.
    int32_t n = 0;
    o->MemberCount(&n, nullptr, nullptr, o);
    o->PropertySetByIndex(MemberEnsure, n, &value, o);
  }
  void AddConstantDictionaryItem(const tLYNVariant &dic, const tLYNVariant &key, const tLYNVariant &value) override {
    iLYNDispatch2 *o = dic.AsObject();
    // The key is converted to text, and an item whose key text is empty is dropped.
    tLYNString k = key.AsString();
    if (!k.IsEmpty()) o->PropertySet(MemberEnsure, k.c_str(), nullptr, &value, o);
  }
  void OpenScope() override {}
  void CloseScope() override {}
  void CompileExpressionStatement(tLYNExprNode *) override {}
  void BeginLoop(bool) override {}
  void CompileLoopCondition(tLYNExprNode *, bool) override {}
  void EndLoop(bool) override {}
  void BeginIf() override {}
  void CompileIfCondition(tLYNExprNode *) override {}
  void EndIf() override {}
  void BeginElse() override {}
  void EndElse() override {}
  void BeginFor(bool) override {}
  void CompileForCondition(tLYNExprNode *) override {}
  void SetForStep(tLYNExprNode *) override {}
  void EndFor() override {}
  void CompileBreak() override {}
  void CompileContinue() override {}
  void CompileDebugger() override {}
  void DeclareLocal(const tLYNVariant &) override {}
  void DeclareLocalWithValue(const tLYNVariant &, tLYNExprNode *) override {}
  void DeclareParameter(const tLYNVariant &, tLYNExprNode *) override {}
  void DeclareRestParameter(const tLYNVariant *) override {}
  void DeclareSetterParameter(const tLYNVariant &) override {}
  void AddSuperClass(tLYNExprNode *, bool) override {}
  void CompileReturn(tLYNExprNode *) override {}
  void BeginSwitch(tLYNExprNode *) override {}
  void EndSwitch() override {}
  void BeginWith(tLYNExprNode *) override {}
  void EndWith() override {}
  void CompileCaseLabel(tLYNExprNode *) override {}
  void BeginTry() override {}
  void BeginCatch(const tLYNVariant *) override {}
  void EndTry() override {}
  void CompileThrow(tLYNExprNode *) override {}

 private:
  // Both constant arrays and dictionaries are plain new custom objects, told apart only by how
  // items are added to them.
  static tLYNVariant NewObject() {
    return tLYNVariant::Adopt(LYNCreateCustomObject(), nullptr);
  }
  tLYNNodeFactory Nodes_;
};

}  // namespace

// Parent, name and kind are ignored, because every context of a syntax check behaves the same way.
std::unique_ptr<iLYNCodeGenerator> LYNCreateSyntaxOnlyContext(tLYNScriptBlock *block, iLYNCodeGenerator *,
                                                              const tLYNString &, int) {
  return std::make_unique<SyntaxOnlyContext>(block);
}
