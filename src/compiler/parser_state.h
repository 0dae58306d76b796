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
