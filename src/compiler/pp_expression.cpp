/*
 * Evaluates the integer expressions of conditional-compilation directives over a character range,
 * using a recursive-descent evaluator that scans one token ahead on demand. Numbers go through the
 * lexer's number routine and are cut to 32 bits. Names are read from, and assigned into, the
 * script block's conditional values. Precedence runs from the comma at the bottom through ||, &&,
 * |, ^, &, assignment, equality, relational, additive and multiplicative up to unary. Any error
 * throws tPPFailure, and LYNEvaluatePPExpression turns that into false.
 */
#include "compiler/pp_expression.h"

#include <cmath>
#include <limits>

#include "engine/number_text.h"
#include "vm/script_block.h"

namespace {

// There is no token for '~' or for '?', so both characters fail in Scan.
enum class tPPToken {
  End,
  Number,
  Name,
  LParen,
  RParen,
  Comma,
  Assign,      // =
  NotEqual,    // !=
  Equal,       // ==
  LogicalOr,   // ||
  LogicalAnd,  // &&
  BitOr,       // |
  BitXor,      // ^
  BitAnd,      // &
  Less,        // <
  Greater,     // >
  LessEqual,   // <=
  GreaterEqual,
  Plus,
  Minus,
  Multiply,
  Divide,
  Remainder,
  Not,  // !
};

struct tPPFailure {};

// Deepest nesting of parentheses and unary operators accepted (keeps the recursion bounded).
constexpr int kMaxDepth = 1000;

inline bool IsAsciiLetter(tLYNChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
inline bool IsDigit(tLYNChar c) { return c >= u'0' && c <= u'9'; }
// U+FFFF stands where a CR LF pair was; it separates like white space.
inline bool IsSpace(tLYNChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0xFFFF;
}
// Any code unit at or above 0x100, except U+FFFF, can start a name, while the range 0x80 to 0xFF
// cannot. Digits may continue a name but never start one.
inline bool IsNameStart(tLYNChar c) { return IsAsciiLetter(c) || c == u'_' || (c >= 0x100 && c != 0xFFFF); }
inline bool IsNameChar(tLYNChar c) { return IsNameStart(c) || IsDigit(c); }

// Low 32 bits of a number read by the lexer's number routine; reals are truncated toward zero
// (NaN gives 0, values beyond the 64-bit range saturate before the low bits are taken).
int32_t ToInt32(const tLYNParsedNumber &n) {
  int64_t v = n.integer;
  if (n.isReal) {
    const double r = std::trunc(n.real);
    if (std::isnan(r))
      v = 0;
    else if (r >= 9223372036854775808.0)
      v = std::numeric_limits<int64_t>::max();
    else if (r < -9223372036854775808.0)
      v = std::numeric_limits<int64_t>::min();
    else
      v = static_cast<int64_t>(r);
  }
  // For example, the real 4294967297.9 is truncated to 4294967297, which is 2^32 + 1, so its low
  // 32 bits give 1. The real -1.5 gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Wrapping 32-bit arithmetic.
inline int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
// Working in unsigned wraps instead of overflowing, so Add(INT32_MAX, 1) gives INT32_MIN.
inline int32_t Add(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t Sub(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Mul(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

class tPPEvaluator {
 public:
  tPPEvaluator(tLYNScriptBlock *block, const tLYNChar *begin, const tLYNChar *end)
      : Block_(block), Current_(begin), End_(end) {}

  // The first token must be read before descending. A token left over afterwards fails, so "1 2"
  // is rejected even though "1" alone parsed.
  int32_t Evaluate() {
    Next();
    const int32_t v = Comma();
    if (Token_ != tPPToken::End) throw tPPFailure();
    return v;
  }

 private:
  // Reads the token at Current_ into Token_ (with its number or name).
  void Next() { Current_ = Scan(Current_, Token_, Number_, NameBegin_, NameEnd_); }

  // Scans one token starting at p; returns the position after it.
  const tLYNChar *Scan(const tLYNChar *p, tPPToken &token, int32_t &number, const tLYNChar *&nb,
                       const tLYNChar *&ne) const {
    while (p < End_ && IsSpace(*p)) ++p;
    // At the end of the range, End is returned again on every later call, so the loops all stop
    // there.
    if (p >= End_) {
      token = tPPToken::End;
      return p;
    }
    const tLYNChar c = *p;
    // Past the range, d is 0, so a lone '=' or '|' at the last character is taken in its
    // one-character form.
    const tLYNChar d = p + 1 < End_ ? p[1] : 0;
    if (IsDigit(c)) {
      tLYNParsedNumber n;
      const size_t used = LYNScanNumber(p, End_, n);
      // Fails if the number routine consumed nothing at the digit.
      if (used == 0) throw tPPFailure();
      token = tPPToken::Number;
      number = ToInt32(n);
      return p + used;
    }
    if (IsNameStart(c)) {
      nb = p;
      while (p < End_ && IsNameChar(*p)) ++p;
      ne = p;
      token = tPPToken::Name;
      return p;
    }
    switch (c) {
      case u'(': token = tPPToken::LParen; return p + 1;
      case u')': token = tPPToken::RParen; return p + 1;
      case u',': token = tPPToken::Comma; return p + 1;
      case u'^': token = tPPToken::BitXor; return p + 1;
      case u'+': token = tPPToken::Plus; return p + 1;
      case u'-': token = tPPToken::Minus; return p + 1;
      case u'*': token = tPPToken::Multiply; return p + 1;
      case u'/': token = tPPToken::Divide; return p + 1;
      case u'%': token = tPPToken::Remainder; return p + 1;
      case u'=': return Pick(p, token, d == u'=', tPPToken::Equal, tPPToken::Assign);
      case u'!': return Pick(p, token, d == u'=', tPPToken::NotEqual, tPPToken::Not);
      case u'|': return Pick(p, token, d == u'|', tPPToken::LogicalOr, tPPToken::BitOr);
      case u'&': return Pick(p, token, d == u'&', tPPToken::LogicalAnd, tPPToken::BitAnd);
      case u'<': return Pick(p, token, d == u'=', tPPToken::LessEqual, tPPToken::Less);
      case u'>': return Pick(p, token, d == u'=', tPPToken::GreaterEqual, tPPToken::Greater);
      default:
        // Any other character fails the whole expression, for example '~', '?' or a quote.
        throw tPPFailure();
    }
  }

  // A one- or two-character operator at p.
  static const tLYNChar *Pick(const tLYNChar *p, tPPToken &token, bool two, tPPToken longer, tPPToken shorter) {
    token = two ? longer : shorter;
    return p + (two ? 2 : 1);
  }

  // The token after the current one, without consuming anything.
  tPPToken PeekNext() const {
    tPPToken t;
    int32_t n;
    const tLYNChar *nb;
    const tLYNChar *ne;
    // Scans into locals from Current_, so the evaluator's token and position are left as they
    // were. Assignment uses this to tell "a = ..." from a plain name.
    Scan(Current_, t, n, nb, ne);
    return t;
  }

  tLYNString Name() const { return tLYNString(NameBegin_, static_cast<size_t>(NameEnd_ - NameBegin_)); }

  // Level 1: ',' yields the right value.
  int32_t Comma() {
    // "1, 2" yields 2. The left side is still evaluated, so in "a = 1, a + 1" the name a is set
    // first and the result is 2.
    int32_t v = LogicalOr();
    while (Token_ == tPPToken::Comma) {
      Next();
      v = LogicalOr();
    }
    return v;
  }
  // Levels 2 and 3: both sides are always evaluated.
  int32_t LogicalOr() {
    int32_t v = LogicalAnd();
    while (Token_ == tPPToken::LogicalOr) {
      Next();
      const int32_t r = LogicalAnd();
      // There is no short-circuit, so in "0 && (x = 1)" x is still set. Likewise "1 || 1 / 0"
      // fails on the division.
      v = (v != 0 || r != 0) ? 1 : 0;
    }
    return v;
  }
  int32_t LogicalAnd() {
    int32_t v = BitOr();
    while (Token_ == tPPToken::LogicalAnd) {
      Next();
      const int32_t r = BitOr();
      v = (v != 0 && r != 0) ? 1 : 0;
    }
    return v;
  }
  int32_t BitOr() {
    int32_t v = BitXor();
    while (Token_ == tPPToken::BitOr) {
      Next();
      v |= BitXor();
    }
    return v;
  }
  int32_t BitXor() {
    int32_t v = BitAnd();
    while (Token_ == tPPToken::BitXor) {
      Next();
      v ^= BitAnd();
    }
    return v;
  }
  int32_t BitAnd() {
    int32_t v = Assignment();
    while (Token_ == tPPToken::BitAnd) {
      Next();
      v &= Assignment();
    }
    return v;
  }
  // Level 7: name = value, right-associative; the left side must be a plain name.
  int32_t Assignment() {
    // Only a name followed directly by '=' assigns. Because '==' scans as Equal, "a == 1" compares
    // instead. "a = b = 3" sets b and then a to 3.
    if (Token_ == tPPToken::Name && PeekNext() == tPPToken::Assign) {
      const tLYNString name = Name();
      Next();
      Next();
      Enter();
      const int32_t v = Assignment();
      Leave();
      // The name is stored only after its right side evaluated without failing.
      Block_->SetConditionalValue(name, v);
      return v;
    }
    const int32_t v = Equality();
    // An '=' after anything but a bare name fails, as in "1 = 2" or "(a) = 1".
    if (Token_ == tPPToken::Assign) throw tPPFailure();
    return v;
  }
  int32_t Equality() {
    int32_t v = Relational();
    for (;;) {
      if (Token_ == tPPToken::Equal) {
        Next();
        v = v == Relational() ? 1 : 0;
      } else if (Token_ == tPPToken::NotEqual) {
        Next();
        v = v != Relational() ? 1 : 0;
      } else {
        return v;
      }
    }
  }
  int32_t Relational() {
    int32_t v = Additive();
    for (;;) {
      const tPPToken op = Token_;
      if (op != tPPToken::Less && op != tPPToken::Greater && op != tPPToken::LessEqual &&
          op != tPPToken::GreaterEqual)
        return v;
      Next();
      const int32_t r = Additive();
      switch (op) {
        // Each comparison gives 1 or 0, so "1 < 2 < 3" compares 1 with 3 and yields 1.
        case tPPToken::Less: v = v < r; break;
        case tPPToken::Greater: v = v > r; break;
        case tPPToken::LessEqual: v = v <= r; break;
        default: v = v >= r; break;
      }
    }
  }
  int32_t Additive() {
    int32_t v = Multiplicative();
    for (;;) {
      if (Token_ == tPPToken::Plus) {
        Next();
        v = Add(v, Multiplicative());
      } else if (Token_ == tPPToken::Minus) {
        Next();
        v = Sub(v, Multiplicative());
      } else {
        return v;
      }
    }
  }
  // Division truncates toward zero; the most negative value divided by -1 stays itself, and its
  // remainder is 0.
  int32_t Multiplicative() {
    int32_t v = Unary();
    for (;;) {
      const tPPToken op = Token_;
      if (op != tPPToken::Multiply && op != tPPToken::Divide && op != tPPToken::Remainder) return v;
      Next();
      const int32_t r = Unary();
      if (op == tPPToken::Multiply) {
        v = Mul(v, r);
        continue;
      }
      // A zero divisor fails the expression rather than yielding a value.
      if (r == 0) throw tPPFailure();
      if (r == -1) {
        // INT32_MIN / -1 would overflow in plain division, so negation by wrapping gives INT32_MIN
        // and the remainder is 0. For every other v this matches ordinary division by -1.
        v = op == tPPToken::Divide ? Sub(0, v) : 0;
        continue;
      }
      // C++ truncates toward zero, so -7 / 2 is -3 and -7 % 2 is -1.
      v = op == tPPToken::Divide ? v / r : v % r;
    }
  }
  int32_t Unary() {
    const tPPToken op = Token_;
    if (op == tPPToken::Not || op == tPPToken::Plus || op == tPPToken::Minus) {
      Next();
      Enter();
      // Unary operators nest, so "- -1" gives 1 and "!!5" gives 1.
      const int32_t v = Unary();
      Leave();
      if (op == tPPToken::Not) return v == 0 ? 1 : 0;
      return op == tPPToken::Minus ? Sub(0, v) : v;
    }
    return Primary();
  }
  int32_t Primary() {
    switch (Token_) {
      case tPPToken::Number: {
        const int32_t v = Number_;
        Next();
        return v;
      }
      case tPPToken::Name: {
        const int32_t v = Block_->GetConditionalValue(Name());
        Next();
        return v;
      }
      // The parentheses restart at the comma level, so "(1, 2) + 1" gives 3.
      case tPPToken::LParen: {
        Next();
        Enter();
        const int32_t v = Comma();
        Leave();
        if (Token_ != tPPToken::RParen) throw tPPFailure();
        Next();
        return v;
      }
      default:
        throw tPPFailure();
    }
  }

  void Enter() {
    // Each nested parenthesis, unary operator and chained assignment counts one level, and the
    // 1001st fails. Leave is skipped when something throws, but the evaluator is discarded at that
    // point anyway.
    if (++Depth_ > kMaxDepth) throw tPPFailure();
  }
  void Leave() { --Depth_; }

  tLYNScriptBlock *Block_;
  const tLYNChar *Current_;
  const tLYNChar *End_;
  tPPToken Token_ = tPPToken::End;
  int32_t Number_ = 0;
  const tLYNChar *NameBegin_ = nullptr;
  const tLYNChar *NameEnd_ = nullptr;
  int Depth_ = 0;
};

}  // namespace

bool LYNEvaluatePPExpression(tLYNScriptBlock *block, const tLYNChar *begin, const tLYNChar *end, int32_t &result) {
  // On failure the result stays 0. Any names assigned before the failing point keep their new
  // values in the block, for example a in "a = 1, )".
  result = 0;
  try {
    tPPEvaluator e(block, begin, end);
    result = e.Evaluate();
    return true;
  } catch (const tPPFailure &) {
    return false;
  }
}
