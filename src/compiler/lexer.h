// tLYNLexer: turns the text of one script into tokens for the parser. It also runs conditional
// compilation (@set, @if, @endif), expands embeddable strings (@"...&expr;...${expr}...") into
// ordinary tokens and keeps the table of literal values that value-carrying tokens refer to.
// Token kinds are the parser's (compiler/tokens.h); 0 is the end of input.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "engine/text_share.h"
#include "engine/variant.h"

class tLYNScriptBlock;
class tLYNCustomObject;

// The dictionary-function quick-hack switch. The character at LYNDicFuncQuickHackMarker is '0'
// as shipped; any other character there turns the rewrite on for every lexer in expression mode
// whose text starts with '[' or '%[' (the text lets the switch be found and patched in the binary).
extern char LYNDicFuncQuickHack[];
constexpr size_t LYNDicFuncQuickHackMarker = 3;

class tLYNLexer {
 public:
  // Reads the caller's text, which must outlive the lexer. In expression mode the text ends with a
  // ';' (and with result needed the first token is 'return'); otherwise a leading "#!" becomes "//".
  // Only a text that needs rewriting (a CR, or that "#!") is copied first.
  tLYNLexer(tLYNScriptBlock *block, const tLYNChar *script, bool exprmode, bool resultneeded);
  ~tLYNLexer();
  tLYNLexer(const tLYNLexer &) = delete;
  tLYNLexer &operator=(const tLYNLexer &) = delete;

  // The next token kind (0 at the end and, after an error has been reported, forever); value
  // receives the value index of T_CONSTANT, T_SYMBOL and T_REGEXP tokens, 0 for the others.
  int GetNext(int32_t &value);
  // The value of a value-carrying token (index 0 is a void value).
  const tLYNVariant &GetValue(int32_t idx) const;
  // For the elements of constant containers, whose values the parser takes from the table directly:
  // the sign change and number conversion of a unary "-" or "+" in place, a value kept under a new
  // index, and giving back the slot of a value the parser has stored (index 0 stays).
  void ChangeValueSign(int32_t idx);
  void ValueToNumber(int32_t idx);
  int32_t KeepValue(const tLYNVariant &v) { return AddValue(tLYNVariant(v)); }
  void ReleaseValue(int32_t idx);
  // The parser has just taken a '.': the next identifier is a member name even when it is reserved.
  void SetNextIsBareWord() { BareWord_ = true; }
  // The parser has taken '/' or '/=' as an operand: the next call rescans it as a regular expression.
  void SetStartOfRegExp() { RegExpStart_ = true; }
  // Characters from the start of the text to the scan point, and to the start of the last token.
  int64_t GetCurrentPosition() const { return PositionOf(Current_); }
  int64_t GetTokenStart() const { return TokenStart_; }

 private:
  enum class tEmbedState { Start, NextIsStringLiteral, NextIsExpression };
  // One open embeddable string.
  struct tEmbedEntry {
    tEmbedState State;
    int32_t WaitLevel;  // nesting counter at which the ending token closes the expression
    int EndToken;       // T_SEMICOLON after '&', T_RBRACE after "${"
    tLYNChar Delimiter;
    bool NeedsPlus;
  };
  struct tPendingToken {
    int Kind;
    int32_t Value;
  };
  struct tFailure {
    tLYNString Message;
  };

  int NextToken(int32_t &value);
  // One token at the scan point; kRescan when an embeddable string was opened instead.
  int ScanToken(int32_t &value);
  int ScanTokenBody(int32_t &value);
  int ScanIdentifier(int32_t &value);
  int ScanOperator(int32_t &value);
  int ScanRegExp(int32_t &value);
  int ScanOctet(int32_t &value);
  // Reads a string literal after its opening delimiter into Scratch_ (adjacent literals joined).
  // In embeddable mode '&' and "${" end it too. Returns the delimiter, '&' or '{'.
  tLYNChar ReadString(tLYNChar delimiter, bool embeddable);
  void ReadEmbeddedPart();
  // Conditional compilation; Current_ is just after the directive word.
  void RunSet();
  void RunIf();
  void SkipToEndif();
  void ReadDirectiveExpression(const tLYNChar *&begin, const tLYNChar *&end);
  int32_t EvaluateDirective();
  void SkipSpace();
  void SkipLineComment();
  void SkipBlockComment(const tLYNString &unterminated);
  bool StartsWith(const tLYNChar *p, std::u16string_view word) const;
  int RewriteForDictionaryFunction(int kind);
  void Queue(int kind, int32_t value = 0) { Pending_.push_back({kind, value}); }
  int32_t AddValue(tLYNVariant &&v);
  [[noreturn]] void Fail(const tLYNString &message);
  // A scan that runs out of text ran over the closing ';' of expression mode first.
  [[noreturn]] void FailAtEnd(const tLYNString &message) {
    PastEnd_ = ClosingSemicolon_;
    Fail(message);
  }
  // Offsets count the closing ';' of expression mode as one character before the end.
  int64_t PositionOf(const tLYNChar *p) const { return (p - Base_) + (p == End_ && PastEnd_ ? 1 : 0); }

  tLYNScriptBlock *Block_;
  tLYNRef<tLYNCustomObject> Words_;
  std::u16string Text_;     // the copy of a text that needed rewriting; empty otherwise
  const tLYNChar *Base_;    // the text read; End_ is its terminating NUL
  const tLYNChar *Current_;
  const tLYNChar *End_;
  // Expression mode on the caller's text: the closing ';' is not in the text but is the token at End_
  // (PastEnd_ once it is taken, or once a comment, literal or directive ran over it).
  bool ClosingSemicolon_ = false;
  bool PastEnd_ = false;
  int64_t TokenStart_ = 0;
  int64_t Position_ = 0;    // the scan point as the script block reads it while parsing
  bool ExprMode_;
  bool ResultNeeded_;
  int PrevToken_ = 0;
  int32_t NestLevel_ = 0;
  int32_t IfLevel_ = 0;
  bool First_ = true;
  bool BareWord_ = false;
  bool RegExpStart_ = false;
  bool DicFunc_ = false;
  bool Failed_ = false;
  std::deque<tPendingToken> Pending_;
  std::vector<tEmbedEntry> Embeds_;
  std::deque<tLYNVariant> Values_;  // a deque: a text of millions of constants grows it without moving them
  std::vector<int32_t> FreeValues_;  // slots given back, used again first
  std::u16string Scratch_;   // names and literal text, reused from token to token
  // Names and short string literals: a data text repeats its member names in every dictionary.
  static constexpr size_t kSharedUnits = 32;
  tLYNTextShare Shared_;
  tLYNString TextOfScratch() {
    const std::u16string_view text(Scratch_);
    return text.size() <= kSharedUnits ? Shared_.Get(text) : tLYNString(text);
  }
  std::u16string Scratch2_;
  std::vector<uint8_t> Octets_;
};

// The reserved-word table lives while engines use it: each engine registers while it lives.
void LYNLexerAddUser();
void LYNLexerReleaseUser();
