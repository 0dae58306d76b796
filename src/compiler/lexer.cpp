/*
 * Turns script text into tokens for the parser, one per GetNext call, with each token's value kept
 * in a value table and passed back as an index. The constructor reads the text where it lies when
 * nothing needs rewriting; otherwise it copies it to mark CR LF pairs, turn a lone CR into LF and
 * make a leading "#!" a comment. NextToken serves queued tokens first, then expands embeddable
 * strings (@"...") into parenthesised concatenations, and otherwise scans; @set, @if and @endif
 * are evaluated as they are met. Scanner failures throw tFailure, which GetNext reports once,
 * after which every call answers 0.
 */
#include "compiler/lexer.h"

#include <limits>
#include <new>

#include "compiler/pp_expression.h"
#include "compiler/reserved_words.h"
#include "compiler/tokens.h"
#include "engine/custom_object.h"
#include "engine/messages.h"
#include "engine/number_text.h"
#include "vm/script_block.h"

// A writable text whose character at LYNDicFuncQuickHackMarker is read by QuickHackOn; any
// character other than '0' there turns the dictionary-function rewrite on.
char LYNDicFuncQuickHack[] = " - 0 <- Put '1' to enable dicfunc quick-hack - ";

namespace {

// Returned by the scanner when it opened an embeddable string instead of producing a token.
constexpr int kRescan = -1;
// Stands where a CR LF pair was: white space everywhere, dropped from names and literals.
constexpr tLYNChar kLineMark = 0xFFFF;

inline bool IsDigit(tLYNChar c) { return c >= u'0' && c <= u'9'; }
// Every character from 0x100 up counts as a letter, kLineMark included.
inline bool IsLetter(tLYNChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0x100; }
inline bool IsSpace(tLYNChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == kLineMark;
}
inline int HexDigit(tLYNChar c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Looked for in blocks without an early exit inside them, so that the compiler can use vector compares
// (a data text of many megabytes has none).
bool HasCarriageReturn(std::u16string_view text) {
  constexpr size_t kBlock = 64;
  size_t i = 0;
  for (; i + kBlock <= text.size(); i += kBlock) {
    bool found = false;
    for (size_t j = 0; j < kBlock; ++j) found |= text[i + j] == u'\r';
    if (found) return true;
  }
  return text.find(u'\r', i) != std::u16string_view::npos;
}

// Read through a volatile view so that a patched marker is seen even though nothing here writes it.
bool QuickHackOn() {
  const volatile char *sw = LYNDicFuncQuickHack;
  return sw[LYNDicFuncQuickHackMarker] != '0';
}

}  // namespace

void LYNLexerAddUser() { LYNReservedWordsAddUser(); }
void LYNLexerReleaseUser() { LYNReservedWordsReleaseUser(); }

tLYNLexer::tLYNLexer(tLYNScriptBlock *block, const tLYNChar *script, bool exprmode, bool resultneeded)
    : Block_(block), Words_(LYNAcquireReservedWords()), ExprMode_(exprmode), ResultNeeded_(resultneeded) {
  const size_t len = LYNTextLength(script);
  const std::u16string_view text(script, len);
  // A "#!" first line is recognised only outside expression mode.
  const bool shebang = !exprmode && len >= 2 && text[0] == u'#' && text[1] == u'!';
  // Expression-mode texts starting with '[' or "%[" are the ones the dictionary-function rewrite
  // can apply to.
  if (exprmode) DicFunc_ = text.starts_with(u'[') || text.starts_with(u"%[");
  if (!shebang && !HasCarriageReturn(text)) {
    // Nothing to rewrite: a data text of many megabytes is read where it lies.
    Base_ = script;
    End_ = script + len;
    // Read in place, the closing ';' of expression mode is produced at the end by ScanTokenBody
    // instead of being appended.
    ClosingSemicolon_ = exprmode;
  } else {
    // len + 1 leaves room for the ';' appended in expression mode.
    Text_.reserve(len + 1);
    Text_.assign(text);
    if (exprmode) Text_.push_back(u';');
    if (shebang) Text_.replace(0, 2, u"//");
    for (tLYNChar *p = Text_.data(), *end = p + Text_.size(); p != end; ++p)
      if (*p == u'\r') *p = p[1] == u'\n' ? kLineMark : u'\n';
    Base_ = Text_.data();
    End_ = Base_ + Text_.size();
  }
  Current_ = Base_;
  // Index 0 is a reserved empty value: GetValue answers it for bad indexes, and the methods that
  // change or release values never touch it.
  Values_.emplace_back();
  // The block takes its lexer position from Position_ while this lexer lives; the destructor
  // unhooks it.
  Block_->SetLexerPositionSource(&Position_);
}

tLYNLexer::~tLYNLexer() {
  Block_->SetLexerPositionSource(nullptr);
}

const tLYNVariant &tLYNLexer::GetValue(int32_t idx) const {
  if (idx < 0 || static_cast<size_t>(idx) >= Values_.size()) return Values_[0];
  return Values_[static_cast<size_t>(idx)];
}

int32_t tLYNLexer::AddValue(tLYNVariant &&v) {
  // A released slot is reused first, so indexes stay small across a long parse; e.g. after
  // ReleaseValue(5) the next value is stored at 5.
  if (!FreeValues_.empty()) {
    const int32_t idx = FreeValues_.back();
    FreeValues_.pop_back();
    Values_[static_cast<size_t>(idx)] = std::move(v);
    return idx;
  }
  Values_.push_back(std::move(v));
  return static_cast<int32_t>(Values_.size() - 1);
}

void tLYNLexer::ChangeValueSign(int32_t idx) {
  if (idx > 0 && static_cast<size_t>(idx) < Values_.size()) Values_[static_cast<size_t>(idx)].changesign();
}

void tLYNLexer::ValueToNumber(int32_t idx) {
  if (idx > 0 && static_cast<size_t>(idx) < Values_.size()) Values_[static_cast<size_t>(idx)].tonumber();
}

void tLYNLexer::ReleaseValue(int32_t idx) {
  if (idx <= 0 || static_cast<size_t>(idx) >= Values_.size()) return;
  Values_[static_cast<size_t>(idx)].Clear();
  FreeValues_.push_back(idx);
}

void tLYNLexer::Fail(const tLYNString &message) { throw tFailure{message}; }

int tLYNLexer::GetNext(int32_t &value) {
  value = 0;
  // After a failure every call answers 0 with value 0.
  if (Failed_) return 0;
  int kind;
  try {
    kind = NextToken(value);
  } catch (const tFailure &f) {
    // A failure drops queued tokens and open embedded strings and is reported at the current
    // position.
    Failed_ = true;
    value = 0;
    Pending_.clear();
    Embeds_.clear();
    Position_ = GetCurrentPosition();
    Block_->ReportError(f.Message, Position_);
    return 0;
  }
  Position_ = GetCurrentPosition();
  PrevToken_ = kind;
  return kind;
}

int tLYNLexer::NextToken(int32_t &value) {
  if (First_) {
    First_ = false;
    // In expression mode with a result needed, the first token is a synthetic return.
    if (ExprMode_ && ResultNeeded_) return T_RETURN;
  }
  for (;;) {
    if (!Pending_.empty()) {
      const tPendingToken t = Pending_.front();
      Pending_.pop_front();
      value = t.Value;
      return t.Kind;
    }
    int kind;
    // Embedded strings run as a state machine: Start queues '(', NextIsStringLiteral reads literal
    // text up to '&', "${" or the closing quote, and otherwise tokens are scanned normally until
    // the end token at the nesting level where the string began, which is swallowed and replaced
    // by ')'.
    if (!Embeds_.empty()) {
      tEmbedEntry &e = Embeds_.back();
      if (e.State == tEmbedState::Start) {
        Queue(T_LPARENTHESIS);
        e.State = tEmbedState::NextIsStringLiteral;
        continue;
      }
      if (e.State == tEmbedState::NextIsStringLiteral) {
        ReadEmbeddedPart();
        continue;
      }
      kind = ScanToken(value);
      if (kind == kRescan) continue;
      // Scanning pushes entries only when it answers kRescan: the top is still e.
      if (kind == e.EndToken && NestLevel_ == e.WaitLevel) {
        Queue(T_RPARENTHESIS);
        e.NeedsPlus = true;
        e.State = tEmbedState::NextIsStringLiteral;
        continue;
      }
    } else {
      kind = ScanToken(value);
      if (kind == kRescan) continue;
    }
    // Reaching the end inside a true @if fails.
    if (kind == 0 && IfLevel_ != 0) Fail(LYNMsg::LYNPPError.Text());
    if (DicFunc_ && QuickHackOn()) kind = RewriteForDictionaryFunction(kind);
    return kind;
  }
}

// '%' becomes "function { return %", a '[' not right after '%' becomes "function { return [", and
// each ']' is followed by "; } ( )", so the literal is wrapped in a function that is called at
// once.
int tLYNLexer::RewriteForDictionaryFunction(int kind) {
  switch (kind) {
    case T_PERCENT:
      Queue(T_LBRACE);
      Queue(T_RETURN);
      Queue(T_PERCENT);
      return T_FUNCTION;
    case T_LBRACKET:
      if (PrevToken_ == T_PERCENT) return kind;
      Queue(T_LBRACE);
      Queue(T_RETURN);
      Queue(T_LBRACKET);
      return T_FUNCTION;
    case T_RBRACKET:
      Queue(T_SEMICOLON);
      Queue(T_RBRACE);
      Queue(T_LPARENTHESIS);
      Queue(T_RPARENTHESIS);
      return kind;
    default:
      return kind;
  }
}

int tLYNLexer::ScanToken(int32_t &value) {
  const int kind = ScanTokenBody(value);
  // A rescan does not use up BareWord_; only a real token clears it.
  if (kind != kRescan) BareWord_ = false;
  return kind;
}

int tLYNLexer::ScanTokenBody(int32_t &value) {
  // A regular expression is scanned only on request, re-reading from the '/' of the previous
  // token.
  if (RegExpStart_) {
    RegExpStart_ = false;
    return ScanRegExp(value);
  }
  for (;;) {
    SkipSpace();
    TokenStart_ = PositionOf(Current_);
    if (Current_ == End_) {
      // At the end, a closing ';' is produced once when required, then 0 from then on.
      if (!ClosingSemicolon_ || PastEnd_) return 0;
      PastEnd_ = true;
      return T_SEMICOLON;
    }
    const tLYNChar c = *Current_;
    if (IsLetter(c) || c == u'_') return ScanIdentifier(value);
    // A '.' starts a number only before a digit, e.g. ".5".
    if (IsDigit(c) || (c == u'.' && IsDigit(Current_[1]))) {
      tLYNParsedNumber n;
      const size_t used = LYNScanNumber(Current_, End_, n);
      if (used == 0) Fail(LYNMsg::LYNNumberError.Text());
      Current_ += used;
      value = AddValue(n.isReal ? tLYNVariant(n.real) : tLYNVariant(n.integer));
      return T_CONSTANT;
    }
    switch (c) {
      case u'"':
      case u'\'':
        ++Current_;
        ReadString(c, false);
        value = AddValue(tLYNVariant(TextOfScratch()));
        return T_CONSTANT;
      case u'/':
        if (Current_[1] == u'/') {
          SkipLineComment();
          continue;
        }
        if (Current_[1] == u'*') {
          SkipBlockComment(LYNMsg::LYNUnclosedComment.Text());
          continue;
        }
        break;
      case u'@': {
        const tLYNChar *p = Current_ + 1;
        while (IsSpace(*p)) ++p;
        // '@' followed by a quote, even after white space, opens an embedded string; otherwise
        // only @set, @if and @endif are accepted.
        if (*p == u'"' || *p == u'\'') {
          Embeds_.push_back({tEmbedState::Start, NestLevel_, 0, *p, false});
          Current_ = p + 1;
          return kRescan;
        }
        const tLYNChar *word = Current_ + 1;
        if (StartsWith(word, u"set")) {
          Current_ = word + 3;
          RunSet();
          continue;
        }
        if (StartsWith(word, u"if")) {
          Current_ = word + 2;
          RunIf();
          continue;
        }
        if (StartsWith(word, u"endif")) {
          Current_ = word + 5;
          // @endif closes a true @if; a false one was already skipped to its @endif by
          // SkipToEndif.
          if (--IfLevel_ < 0) Fail(LYNMsg::LYNPPError.Text());
          continue;
        }
        Fail(LYNFormatMessage(LYNMsg::LYNInvalidChar.Text(), {tLYNString(u"@")}));
      }
      default:
        break;
    }
    return ScanOperator(value);
  }
}

int tLYNLexer::ScanIdentifier(int32_t &value) {
  const tLYNChar *start = Current_;
  while (IsLetter(*Current_) || IsDigit(*Current_) || *Current_ == u'_') ++Current_;
  Scratch_.clear();
  // kLineMark passes IsLetter, so a name before a CR LF takes the mark in; it is dropped from the
  // name's text here.
  for (const tLYNChar *p = start; p != Current_; ++p)
    if (*p != kLineMark) Scratch_.push_back(*p);
  // When BareWord_ is set, a reserved word is read as a plain symbol; otherwise false and true
  // become the integers 0 and 1, null a null object, and NaN and Infinity reals.
  if (!BareWord_) {
    switch (const int kind = LYNLookUpReservedWord(Words_.Get(), Scratch_.c_str(), Scratch_.size())) {
      case 0:
        break;
      case T_FALSE:
        value = AddValue(tLYNVariant(static_cast<int32_t>(0)));
        return T_CONSTANT;
      case T_TRUE:
        value = AddValue(tLYNVariant(static_cast<int32_t>(1)));
        return T_CONSTANT;
      case T_NULL:
        value = AddValue(tLYNVariant(static_cast<iLYNDispatch2 *>(nullptr)));
        return T_CONSTANT;
      case T_NAN:
        value = AddValue(tLYNVariant(std::numeric_limits<double>::quiet_NaN()));
        return T_CONSTANT;
      case T_INFINITY:
        value = AddValue(tLYNVariant(std::numeric_limits<double>::infinity()));
        return T_CONSTANT;
      default:
        return kind;
    }
  }
  value = AddValue(tLYNVariant(TextOfScratch()));
  return T_SYMBOL;
}

int tLYNLexer::ScanOperator(int32_t &value) {
  const tLYNChar *p = Current_;
  auto take = [this](int len, int kind) {
    Current_ += len;
    return kind;
  };
  // Each p[n] is read only after p[n - 1] matched a character other than the terminating NUL.
  switch (p[0]) {
    case u'!':
      if (p[1] == u'=') return p[2] == u'=' ? take(3, T_DISCNOTEQUAL) : take(2, T_NOTEQUAL);
      return take(1, T_EXCRAMATION);
    case u'%':
      return p[1] == u'=' ? take(2, T_PERCENTEQUAL) : take(1, T_PERCENT);
    case u'&':
      if (p[1] == u'&') return p[2] == u'=' ? take(3, T_LOGICALANDEQUAL) : take(2, T_LOGICALAND);
      return p[1] == u'=' ? take(2, T_AMPERSANDEQUAL) : take(1, T_AMPERSAND);
    case u'(':
      // NestLevel_ counts open brackets of all three kinds; an embedded expression ends only back
      // at its starting level.
      ++NestLevel_;
      return take(1, T_LPARENTHESIS);
    case u')':
      --NestLevel_;
      return take(1, T_RPARENTHESIS);
    case u'[':
      ++NestLevel_;
      return take(1, T_LBRACKET);
    case u']':
      --NestLevel_;
      return take(1, T_RBRACKET);
    case u'{':
      ++NestLevel_;
      return take(1, T_LBRACE);
    case u'}':
      --NestLevel_;
      return take(1, T_RBRACE);
    case u'*':
      return p[1] == u'=' ? take(2, T_ASTERISKEQUAL) : take(1, T_ASTERISK);
    case u'+':
      if (p[1] == u'+') return take(2, T_INCREMENT);
      return p[1] == u'=' ? take(2, T_PLUSEQUAL) : take(1, T_PLUS);
    case u',':
      return take(1, T_COMMA);
    case u'-':
      if (p[1] == u'=') return take(2, T_MINUSEQUAL);
      return p[1] == u'-' ? take(2, T_DECREMENT) : take(1, T_MINUS);
    case u'.':
      // Two dots alone give one T_DOT here, and the second is scanned as another.
      return p[1] == u'.' && p[2] == u'.' ? take(3, T_OMIT) : take(1, T_DOT);
    case u':':
      return take(1, T_COLON);
    case u';':
      return take(1, T_SEMICOLON);
    case u'?':
      return take(1, T_QUESTION);
    case u'~':
      return take(1, T_TILDE);
    case u'#':
      return take(1, T_SHARP);
    case u'$':
      return take(1, T_DOLLAR);
    case u'<':
      if (p[1] == u'<') return p[2] == u'=' ? take(3, T_LARITHSHIFTEQUAL) : take(2, T_LARITHSHIFT);
      if (p[1] == u'-' && p[2] == u'>') return take(3, T_SWAP);
      if (p[1] == u'=') return take(2, T_LTOREQUAL);
      // "<%" starts an octet literal.
      if (p[1] == u'%') return ScanOctet(value);
      return take(1, T_LT);
    case u'=':
      if (p[1] == u'=') return p[2] == u'=' ? take(3, T_DISCEQUAL) : take(2, T_EQUALEQUAL);
      // "=>" is the same token as ','.
      if (p[1] == u'>') return take(2, T_COMMA);
      return take(1, T_EQUAL);
    case u'>':
      if (p[1] == u'>') {
        // ">>>" is the bit shift and ">>" the arithmetic shift.
        if (p[2] == u'>') return p[3] == u'=' ? take(4, T_RBITSHIFTEQUAL) : take(3, T_RBITSHIFT);
        return p[2] == u'=' ? take(3, T_RARITHSHIFTEQUAL) : take(2, T_RARITHSHIFT);
      }
      return p[1] == u'=' ? take(2, T_GTOREQUAL) : take(1, T_GT);
    case u'/':
      return p[1] == u'=' ? take(2, T_SLASHEQUAL) : take(1, T_SLASH);
    case u'\\':
      return p[1] == u'=' ? take(2, T_BACKSLASHEQUAL) : take(1, T_BACKSLASH);
    case u'^':
      return p[1] == u'=' ? take(2, T_CHEVRONEQUAL) : take(1, T_CHEVRON);
    case u'|':
      if (p[1] == u'|') return p[2] == u'=' ? take(3, T_LOGICALOREQUAL) : take(2, T_LOGICALOR);
      return p[1] == u'=' ? take(2, T_VERTLINEEQUAL) : take(1, T_VERTLINE);
    default:
      // Fail throws, so no value is answered here.
      Fail(LYNFormatMessage(LYNMsg::LYNInvalidChar.Text(), {tLYNString(p, 1)}));
  }
}

void tLYNLexer::SkipSpace() {
  while (IsSpace(*Current_)) ++Current_;
}

void tLYNLexer::SkipLineComment() {
  while (Current_ != End_ && *Current_ != u'\n') ++Current_;
  // A comment that runs to the end also swallows the closing ';' of in-place expression mode, as
  // it would the ';' appended to a copied text.
  if (Current_ == End_) PastEnd_ = ClosingSemicolon_;
}

// Current_ is at "/*"; block comments nest.
void tLYNLexer::SkipBlockComment(const tLYNString &unterminated) {
  Current_ += 2;
  int64_t depth = 1;
  while (depth > 0) {
    if (Current_ == End_) FailAtEnd(unterminated);
    if (Current_[0] == u'/' && Current_[1] == u'*') {
      ++depth;
      Current_ += 2;
    } else if (Current_[0] == u'*' && Current_[1] == u'/') {
      --depth;
      Current_ += 2;
    } else {
      ++Current_;
    }
  }
}

bool tLYNLexer::StartsWith(const tLYNChar *p, std::u16string_view word) const {
  for (const tLYNChar w : word)
    if (*p++ != w) return false;  // the terminating NUL never matches, so p stays inside the text
  return true;
}

// Reads literal text into Scratch_ and answers what ended it: the delimiter, or in an embeddable
// string '&' or '{' for "${". A literal followed after white space by the same delimiter
// continues, e.g. "ab" "cd" reads as abcd.
tLYNChar tLYNLexer::ReadString(tLYNChar delimiter, bool embeddable) {
  Scratch_.clear();
  for (;;) {
    if (Current_ == End_) FailAtEnd(LYNMsg::LYNStringParseError.Text());
    const tLYNChar c = *Current_;
    if (c == delimiter) {
      ++Current_;
      const tLYNChar *after = Current_;
      SkipSpace();
      if (*Current_ == delimiter) {  // an adjacent literal continues this one
        ++Current_;
        continue;
      }
      Current_ = after;
      return delimiter;
    }
    if (c == kLineMark) {
      ++Current_;
      continue;
    }
    if (embeddable) {
      if (c == u'&') {
        ++Current_;
        return u'&';
      }
      if (c == u'$' && Current_[1] == u'{') {
        Current_ += 2;
        return u'{';
      }
    }
    if (c != u'\\') {
      Scratch_.push_back(c);
      ++Current_;
      continue;
    }
    ++Current_;
    while (*Current_ == kLineMark) ++Current_;
    if (Current_ == End_) FailAtEnd(LYNMsg::LYNStringParseError.Text());
    const tLYNChar e = *Current_++;
    switch (e) {
      case u'a': Scratch_.push_back(7); break;
      case u'b': Scratch_.push_back(8); break;
      case u'f': Scratch_.push_back(12); break;
      case u'n': Scratch_.push_back(10); break;
      case u'r': Scratch_.push_back(13); break;
      case u't': Scratch_.push_back(9); break;
      case u'v': Scratch_.push_back(11); break;
      // \x takes at most four hex digits, e.g. \x41 gives 0x41 and \x12345 gives 0x1234 followed
      // by '5'.
      case u'x':
      case u'X': {
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
          const int d = HexDigit(*Current_);
          if (d < 0) break;
          code = code * 16 + static_cast<uint32_t>(d);
          ++Current_;
        }
        Scratch_.push_back(static_cast<tLYNChar>(code));
        break;
      }
      // \0 reads octal digits of any length, kept to 16 bits; a bare \0 gives the NUL character.
      case u'0': {
        uint32_t code = 0;
        while (*Current_ >= u'0' && *Current_ <= u'7') {
          code = (code * 8 + static_cast<uint32_t>(*Current_ - u'0')) & 0xFFFF;
          ++Current_;
        }
        Scratch_.push_back(static_cast<tLYNChar>(code));
        break;
      }
      default:
        Scratch_.push_back(e);
        break;
    }
  }
}

// Example: @"a&x;b" yields ( "a" + string ( x ) + "b" ), the ';' ending the expression being
// swallowed.
void tLYNLexer::ReadEmbeddedPart() {
  const tLYNChar delimiter = Embeds_.back().Delimiter;
  const tLYNChar ending = ReadString(delimiter, true);
  tEmbedEntry &e = Embeds_.back();
  const bool empty = Scratch_.empty();
  // An empty piece adds nothing, except that a string with no pieces at all yields "" so the
  // parentheses are not empty.
  if (!empty || (ending == delimiter && !e.NeedsPlus)) {
    if (!empty && e.NeedsPlus) Queue(T_PLUS);
    Queue(T_CONSTANT, AddValue(tLYNVariant(tLYNString(Scratch_.data(), Scratch_.size()))));
    if (ending != delimiter) e.NeedsPlus = true;
  }
  if (ending == delimiter) {
    Queue(T_RPARENTHESIS);
    Embeds_.pop_back();
    return;
  }
  if (e.NeedsPlus) Queue(T_PLUS);
  Queue(T_STRING);
  Queue(T_LPARENTHESIS);
  e.State = tEmbedState::NextIsExpression;
  if (ending == u'&') {
    e.EndToken = T_SEMICOLON;
  } else {
    e.EndToken = T_RBRACE;
    ++NestLevel_;  // for the '{' of "${"
  }
}

int tLYNLexer::ScanRegExp(int32_t &value) {
  Current_ = Base_ + TokenStart_ + 1;  // just after the '/' of the last token
  Scratch_.clear();
  bool escaped = false;
  for (;;) {
    if (Current_ == End_) FailAtEnd(LYNMsg::LYNStringParseError.Text());
    const tLYNChar c = *Current_++;
    if (c == kLineMark) continue;
    if (c == u'/' && !escaped) break;
    // A backslash escapes only the next character, so in "\\/" the '/' ends the expression.
    escaped = c == u'\\' && !escaped;
    Scratch_.push_back(c);
  }
  // The value is "//", the lower-case flags after the closing '/', another '/', then the pattern;
  // e.g. /ab/gi gives "//gi/ab".
  Scratch2_.assign(u"//");
  while (*Current_ >= u'a' && *Current_ <= u'z') Scratch2_.push_back(*Current_++);
  Scratch2_.push_back(u'/');
  Scratch2_ += Scratch_;
  value = AddValue(tLYNVariant(tLYNString(Scratch2_.data(), Scratch2_.size())));
  return T_REGEXP;
}

// Current_ is at "<%". Comments and everything but hexadecimal digits and ',' are skipped; digits
// pair up into bytes, and a lone digit before ',' or "%>" is a byte of its own.
int tLYNLexer::ScanOctet(int32_t &value) {
  Current_ += 2;
  Octets_.clear();
  int pending = -1;
  try {
    for (;;) {
      if (Current_ == End_) FailAtEnd(LYNMsg::LYNStringParseError.Text());
      const tLYNChar c = *Current_;
      if (c == u'%' && Current_[1] == u'>') {
        Current_ += 2;
        break;
      }
      if (c == u'/' && Current_[1] == u'/') {
        SkipLineComment();
        continue;
      }
      if (c == u'/' && Current_[1] == u'*') {
        SkipBlockComment(LYNMsg::LYNUnclosedComment.Text());
        continue;
      }
      // Digits pair across white space; e.g. "<% 1 23, 4 %>" gives the bytes 0x12, 0x03 and 0x04.
      const int d = HexDigit(c);
      if (d >= 0) {
        if (pending < 0) {
          pending = d;
        } else {
          Octets_.push_back(static_cast<uint8_t>(pending << 4 | d));
          pending = -1;
        }
      } else if (c == u',' && pending >= 0) {
        Octets_.push_back(static_cast<uint8_t>(pending));
        pending = -1;
      }
      ++Current_;
    }
    if (pending >= 0) Octets_.push_back(static_cast<uint8_t>(pending));
    value = AddValue(tLYNVariant(Octets_.data(), Octets_.size()));
  } catch (const std::bad_alloc &) {
    Fail(LYNMsg::LYNInsufficientMem.Text());
  }
  return T_CONSTANT;
}

void tLYNLexer::RunSet() {
  Block_->NotifyUsingPreProcessor();
  EvaluateDirective();
}

void tLYNLexer::RunIf() {
  Block_->NotifyUsingPreProcessor();
  // A true @if only counts a level; a false one skips to its matching @endif.
  if (EvaluateDirective() != 0)
    ++IfLevel_;
  else
    SkipToEndif();
}

int32_t tLYNLexer::EvaluateDirective() {
  const tLYNChar *begin;
  const tLYNChar *end;
  ReadDirectiveExpression(begin, end);
  int32_t v;
  // Fail throws, so `v` is never answered unset.
  if (!LYNEvaluatePPExpression(Block_, begin, end, v)) Fail(LYNMsg::LYNPPError.Text());
  return v;
}

// After optional white space a '(' must follow; the expression runs to its matching ')'.
void tLYNLexer::ReadDirectiveExpression(const tLYNChar *&begin, const tLYNChar *&end) {
  SkipSpace();
  if (*Current_ != u'(') Fail(LYNMsg::LYNPPError.Text());
  begin = ++Current_;
  int64_t depth = 1;
  // Parentheses nest, e.g. "(a*(b+1))" ends at the last ')'; Current_ is left just after it.
  for (;; ++Current_) {
    if (Current_ == End_) FailAtEnd(LYNMsg::LYNPPError.Text());
    if (*Current_ == u'(') {
      ++depth;
    } else if (*Current_ == u')' && --depth == 0) {
      end = Current_++;
      return;
    }
  }
}

// Skips the text after a false @if up to its matching @endif (nested @if ... @endif pairs inside).
void tLYNLexer::SkipToEndif() {
  // In skipped text directive expressions are read over but not evaluated; each @if raises the
  // depth so that its @endif is not taken for the one being skipped to.
  int64_t depth = 0;
  for (;;) {
    if (Current_ == End_) FailAtEnd(LYNMsg::LYNPPError.Text());
    const tLYNChar c = *Current_;
    if (c == u'/' && Current_[1] == u'/') {
      SkipLineComment();
      continue;
    }
    if (c == u'/' && Current_[1] == u'*') {
      SkipBlockComment(LYNMsg::LYNPPError.Text());
      continue;
    }
    if (c == u'@') {
      const tLYNChar *begin;
      const tLYNChar *end;
      const tLYNChar *word = Current_ + 1;
      if (StartsWith(word, u"set")) {
        Current_ = word + 3;
        ReadDirectiveExpression(begin, end);
        continue;
      }
      if (StartsWith(word, u"if")) {
        Current_ = word + 2;
        ReadDirectiveExpression(begin, end);
        ++depth;
        continue;
      }
      if (StartsWith(word, u"endif")) {
        Current_ = word + 5;
        if (depth == 0) return;
        --depth;
        continue;
      }
    }
    ++Current_;
  }
}
