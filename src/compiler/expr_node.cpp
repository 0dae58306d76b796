// The node factory: nodes record the lexer's position; operators over constants fold at creation.
#include "compiler/expr_node.h"

#include "compiler/tokens.h"
#include "vm/script_block.h"

// Nodes_ is a deque, so emplace_back leaves earlier nodes in place and returned pointers stay
// valid until Clear. The position is the lexer's at creation, or 0 without a block.
tLYNExprNode *tLYNNodeFactory::New(int op) {
  tLYNExprNode &node = Nodes_.emplace_back();
  node.Op = op;
  node.Position = Block_ ? Block_->GetLexerPosition() : 0;
  return &node;
}

tLYNExprNode *tLYNNodeFactory::MakeNP0(int op) { return New(op); }

tLYNExprNode *tLYNNodeFactory::MakeConstant(const tLYNVariant &v) {
  tLYNExprNode *n = New(T_CONSTANT);
  n->Value = v;
  return n;
}

tLYNExprNode *tLYNNodeFactory::MakeNP1(int op, tLYNExprNode *a) {
  // The fold works on a copy, so an operator that does not fold leaves the constant child
  // untouched; on success a new constant replaces the operator node, and the old child stays in
  // Nodes_ until Clear.
  if (a && a->Op == T_CONSTANT) {
    tLYNVariant v = a->Value;
    if (FoldUnary(op, v)) return MakeConstant(v);
  }
  tLYNExprNode *n = New(op);
  n->Children.push_back(a);
  return n;
}

tLYNExprNode *tLYNNodeFactory::MakeNP2(int op, tLYNExprNode *a, tLYNExprNode *b) {
  if (a && b && a->Op == T_CONSTANT && b->Op == T_CONSTANT) {
    // The operands are used up by a fold, so the left value is taken over: a string then grows in
    // place, and a chain of constants keeps only its result, not every intermediate text.
    tLYNVariant v = std::move(a->Value);
    if (FoldBinary(op, v, b->Value)) {
      // The right value is no longer needed once folded and is released at once.
      b->Value.Clear();
      // The result is moved in after creation, so MakeConstant copies only an empty variant.
      tLYNExprNode *n = MakeConstant(tLYNVariant());
      n->Value = std::move(v);
      return n;
    }
    // An operator that does not fold hands the value back, so the left child is unchanged when it
    // becomes an operand.
    a->Value = std::move(v);
  }
  tLYNExprNode *n = New(op);
  n->Children.push_back(a);
  n->Children.push_back(b);
  return n;
}

tLYNExprNode *tLYNNodeFactory::MakeNP3(int op, tLYNExprNode *a, tLYNExprNode *b, tLYNExprNode *c) {
  tLYNExprNode *n = New(op);
  n->Children.push_back(a);
  n->Children.push_back(b);
  n->Children.push_back(c);
  return n;
}

void tLYNNodeFactory::AddToPending(tLYNExprNode *child) {
  // Without an open literal the child is dropped.
  if (!Pending_.empty()) Pending_.back()->Children.push_back(child);
}

tLYNExprNode *tLYNNodeFactory::PopPending() {
  if (Pending_.empty()) return nullptr;
  tLYNExprNode *n = Pending_.back();
  Pending_.pop_back();
  return n;
}

void tLYNNodeFactory::Clear() {
  // Clear invalidates every pointer the factory handed out, including those still in Pending_.
  Pending_.clear();
  Nodes_.clear();
}

// A fold that fails (a division by the constant 0, a conversion error) raises at once and ends the parse.
bool tLYNNodeFactory::FoldUnary(int op, tLYNVariant &v) {
  // Returns false for operators it does not fold, which MakeNP1 then builds as ordinary nodes.
  switch (op) {
    case T_EXCRAMATION:
      v.logicalnot();
      return true;
    case T_TILDE:
      v.bitnot();
      return true;
    // '#' gives the character code of the first character, or 0 for an empty string; e.g. "A"
    // gives 65.
    case T_SHARP: {
      tLYNString s = v.AsString();
      v = tLYNVariant(int64_t{s.IsEmpty() ? 0 : s[0]});
      return true;
    }
    case T_DOLLAR: {
      // '$' keeps the low 16 bits as one character; a code of 0 gives the empty string rather than
      // a NUL character.
      tLYNChar c = static_cast<tLYNChar>(v.AsInteger() & 0xFFFF);
      v = c ? tLYNVariant(tLYNString(&c, 1)) : tLYNVariant(tLYNString());
      return true;
    }
    case T_INT:
      v = tLYNVariant(v.AsInteger());
      return true;
    case T_REAL:
      v = tLYNVariant(v.AsReal());
      return true;
    case T_STRING:
      v = tLYNVariant(v.AsString());
      return true;
    case T_UPLUS:
      v.tonumber();
      return true;
    case T_UMINUS:
      v.changesign();
      return true;
    default:
      return false;
  }
}

bool tLYNNodeFactory::FoldBinary(int op, tLYNVariant &l, const tLYNVariant &r) {
  // The result replaces `l`; comparisons and the logical operators yield the integer 0 or 1.
  switch (op) {
    case T_COMMA:
      // A comma keeps only its right value.
      l = r;
      return true;
    case T_LOGICALOR:
      l = tLYNVariant(int64_t{static_cast<bool>(l) || static_cast<bool>(r)});
      return true;
    case T_LOGICALAND:
      l = tLYNVariant(int64_t{static_cast<bool>(l) && static_cast<bool>(r)});
      return true;
    case T_VERTLINE:
      l |= r;
      return true;
    case T_CHEVRON:
      l ^= r;
      return true;
    case T_AMPERSAND:
      l &= r;
      return true;
    case T_NOTEQUAL:
      l = tLYNVariant(int64_t{!l.NormalCompare(r)});
      return true;
    case T_EQUALEQUAL:
      l = tLYNVariant(int64_t{l.NormalCompare(r)});
      return true;
    case T_DISCNOTEQUAL:
      l = tLYNVariant(int64_t{!l.DiscernCompare(r)});
      return true;
    case T_DISCEQUAL:
      l = tLYNVariant(int64_t{l.DiscernCompare(r)});
      return true;
    case T_LT:
      l = tLYNVariant(int64_t{l.LittlerThan(r)});
      return true;
    case T_GT:
      l = tLYNVariant(int64_t{l.GreaterThan(r)});
      return true;
    case T_LTOREQUAL:
      // '<=' and '>=' are taken as the negations of '>' and '<'.
      l = tLYNVariant(int64_t{!l.GreaterThan(r)});
      return true;
    case T_GTOREQUAL:
      l = tLYNVariant(int64_t{!l.LittlerThan(r)});
      return true;
    case T_RARITHSHIFT:
      l >>= r;
      return true;
    case T_LARITHSHIFT:
      l <<= r;
      return true;
    case T_RBITSHIFT:
      l.rbitshiftequal(r);
      return true;
    case T_PLUS:
      l += r;
      return true;
    case T_MINUS:
      l -= r;
      return true;
    case T_PERCENT:
      l %= r;
      return true;
    case T_SLASH:
      l /= r;
      return true;
    case T_BACKSLASH:
      l.idivequal(r);
      return true;
    case T_ASTERISK:
      l *= r;
      return true;
    default:
      return false;
  }
}
