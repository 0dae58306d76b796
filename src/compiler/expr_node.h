// Expression nodes and the node factory. Expressions are held as small trees until their statement is
// complete; the factory (owned by a code context) owns every node it made and folds constant operators.
#pragma once
#include <deque>
#include <vector>

#include "engine/variant.h"

class tLYNScriptBlock;

struct tLYNExprNode {
  int Op;            // a token kind, or a node-only kind
  int64_t Position;  // the lexer's position when the node was made
  std::vector<tLYNExprNode *> Children;  // a child may be null (absent)
  tLYNVariant Value;                     // constant, symbol name or regular-expression text

  tLYNExprNode *Child(size_t i) const { return i < Children.size() ? Children[i] : nullptr; }
  size_t Size() const { return Children.size(); }
};

class tLYNNodeFactory {
 public:
  explicit tLYNNodeFactory(tLYNScriptBlock *block) : Block_(block) {}

  tLYNExprNode *MakeNP0(int op);
  tLYNExprNode *MakeNP1(int op, tLYNExprNode *a);  // folds unary operators over a constant
  tLYNExprNode *MakeNP2(int op, tLYNExprNode *a, tLYNExprNode *b);  // folds binary operators over constants
  tLYNExprNode *MakeNP3(int op, tLYNExprNode *a, tLYNExprNode *b, tLYNExprNode *c);
  tLYNExprNode *MakeConstant(const tLYNVariant &v);

  // Array and dictionary literals: the opening pushes the literal's node, elements are appended to
  // the node on top, the closing pops it.
  void PushPending(tLYNExprNode *node) { Pending_.push_back(node); }
  tLYNExprNode *TopPending() const { return Pending_.empty() ? nullptr : Pending_.back(); }
  void AddToPending(tLYNExprNode *child);
  tLYNExprNode *PopPending();

  // Frees every node (after the statement, or when the context is committed).
  void Clear();
  size_t Count() const { return Nodes_.size(); }

 private:
  tLYNExprNode *New(int op);
  bool FoldUnary(int op, tLYNVariant &v);
  bool FoldBinary(int op, tLYNVariant &l, const tLYNVariant &r);

  tLYNScriptBlock *Block_;
  std::deque<tLYNExprNode> Nodes_;  // nodes stay in place as more are made; no allocation per node
  std::vector<tLYNExprNode *> Pending_;
};
