// The glue between the generated parser, the lexer and the script block.
#include "compiler/lexer.h"
#include "compiler/tokens.h"

int yylex(YYSTYPE *lvalp, tLYNParserState *ps) {
  int32_t value = 0;
  int token = ps->Lexer->GetNext(value);
  lvalp->idx = value;
  return token;
}

void yyerror(tLYNParserState *ps, const char *msg) { ps->Block->ReportError(tLYNString::FromUtf8(msg)); }

void LYNRunParser(tLYNParserState *ps) { yyparse(ps); }
