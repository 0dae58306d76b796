// The glue between the generated parser, the lexer and the script block.
#include <cctype>
#include <cstring>
#include <string>

#include "compiler/lexer.h"
#include "compiler/tokens.h"

// Passes the lexer's token kind straight to the generated parser and stores its value index in
// idx, which is 0 for tokens that carry no value; kind 0 ends the parse and is also what the lexer
// keeps returning once it has reported an error.
int yylex(YYSTYPE *lvalp, tLYNParserState *ps) {
  int32_t value = 0;
  int token = ps->Lexer->GetNext(value);
  lvalp->idx = value;
  return token;
}

namespace {

// How a token kind of the grammar reads in a message.
std::string TokenText(const char *symbol) {
  // The table is searched before the reserved-word rule below, so names that start with "T_", such
  // as T_CONSTANT or T_SEMICOLON, read as their entry and are never lowercased.
  static const struct {
    const char *Symbol;
    const char *Text;
  } kTexts[] = {
      {"T_COMMA", "','"}, {"T_EQUAL", "'='"}, {"T_AMPERSANDEQUAL", "'&='"}, {"T_VERTLINEEQUAL", "'|='"},
      {"T_CHEVRONEQUAL", "'^='"}, {"T_MINUSEQUAL", "'-='"}, {"T_PLUSEQUAL", "'+='"}, {"T_PERCENTEQUAL", "'%='"},
      {"T_SLASHEQUAL", "'/='"}, {"T_BACKSLASHEQUAL", "'\\='"}, {"T_ASTERISKEQUAL", "'*='"},
      {"T_LOGICALOREQUAL", "'||='"}, {"T_LOGICALANDEQUAL", "'&&='"}, {"T_RARITHSHIFTEQUAL", "'>>='"},
      {"T_LARITHSHIFTEQUAL", "'<<='"}, {"T_RBITSHIFTEQUAL", "'>>>='"}, {"T_QUESTION", "'?'"},
      {"T_LOGICALOR", "'||'"}, {"T_LOGICALAND", "'&&'"}, {"T_VERTLINE", "'|'"}, {"T_CHEVRON", "'^'"},
      {"T_AMPERSAND", "'&'"}, {"T_NOTEQUAL", "'!='"}, {"T_EQUALEQUAL", "'=='"}, {"T_DISCNOTEQUAL", "'!=='"},
      {"T_DISCEQUAL", "'==='"}, {"T_SWAP", "'<->'"}, {"T_LT", "'<'"}, {"T_GT", "'>'"}, {"T_LTOREQUAL", "'<='"},
      {"T_GTOREQUAL", "'>='"}, {"T_RARITHSHIFT", "'>>'"}, {"T_LARITHSHIFT", "'<<'"}, {"T_RBITSHIFT", "'>>>'"},
      {"T_PERCENT", "'%'"}, {"T_SLASH", "'/'"}, {"T_BACKSLASH", "'\\'"}, {"T_ASTERISK", "'*'"},
      {"T_EXCRAMATION", "'!'"}, {"T_TILDE", "'~'"}, {"T_DECREMENT", "'--'"}, {"T_INCREMENT", "'++'"},
      {"T_PLUS", "'+'"}, {"T_MINUS", "'-'"}, {"T_SHARP", "'#'"}, {"T_DOLLAR", "'$'"}, {"T_LPARENTHESIS", "'('"},
      {"T_RPARENTHESIS", "')'"}, {"T_LBRACKET", "'['"}, {"T_RBRACKET", "']'"}, {"T_LBRACE", "'{'"},
      {"T_RBRACE", "'}'"}, {"T_DOT", "'.'"}, {"T_OMIT", "'...'"}, {"T_COLON", "':'"}, {"T_SEMICOLON", "';'"},
      {"T_CONSTANT", "a constant"}, {"T_SYMBOL", "a name"}, {"T_REGEXP", "a regular expression"},
      {"T_NAN", "'NaN'"}, {"T_INFINITY", "'Infinity'"}, {"end of file", "the end of the script"},
  };
  for (const auto &t : kTexts)
    if (std::strcmp(t.Symbol, symbol) == 0) return t.Text;
  // Reserved words: the symbol names them in capitals after "T_".
  if (std::strncmp(symbol, "T_", 2) == 0) {
    // For example, "T_WHILE" gives "'while'". Any symbol without the "T_" prefix that is not in
    // the table is returned unchanged.
    std::string word = symbol + 2;
    for (char &c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "'" + word + "'";
  }
  return symbol;
}

}  // namespace

void LYNNoteSyntaxDetail(tLYNParserState *ps, const char *found, const char *const *expected, int count) {
  // With count 3 the line reads "near X: expected A, B or C", and with count 1 it reads "near X:
  // expected A". With count 0 it stays "near X", which is how the parser reports that there were
  // too many tokens to name.
  std::string detail = "near " + TokenText(found);
  for (int i = 0; i < count; ++i) {
    detail += i == 0 ? ": expected " : i + 1 == count ? " or " : ", ";
    detail += TokenText(expected[i]);
  }
  ps->Block->SetSyntaxDetail(tLYNString::FromUtf8(detail));
}

// The parser's own message goes to the block as the error; the detail line kept above only adds to
// it.
void yyerror(tLYNParserState *ps, const char *msg) { ps->Block->ReportError(tLYNString::FromUtf8(msg)); }

void LYNRunParser(tLYNParserState *ps) { yyparse(ps); }
