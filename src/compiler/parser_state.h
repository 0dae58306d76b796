// What the generated parser works with: the script block it compiles for and the lexer it reads.
#pragma once
#include "compiler/code_generator.h"
#include "compiler/script_block.h"

class tLYNLexer;

struct tLYNParserState {
  tLYNScriptBlock *Block;
  tLYNLexer *Lexer;
  iLYNCodeGenerator *Context() const { return Block->CurrentContext(); }
};

// Runs the parser over the lexer's tokens; every failure is reported through the block.
void LYNRunParser(tLYNParserState *ps);

// Keeps in the block, for the first syntax error, a line naming the token found (a grammar symbol name)
// and the `count` tokens the parser expected there (none when there were too many to name).
void LYNNoteSyntaxDetail(tLYNParserState *ps, const char *found, const char *const *expected, int count);
