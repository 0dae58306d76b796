// What the generated parser works with while it compiles one script: the script block it compiles for,
// the lexer it reads, and the code generators of the contexts open at the moment, the innermost last.
#pragma once
#include <memory>
#include <vector>

#include "compiler/code_generator.h"
#include "vm/script_block.h"

class tLYNLexer;

struct tLYNParserState {
  tLYNScriptBlock *Block;
  tLYNLexer *Lexer;
  tLYNContextFactory Factory;  // makes each generator
  std::vector<std::unique_ptr<iLYNCodeGenerator>> Open;

  iLYNCodeGenerator *Context() const { return Open.empty() ? nullptr : Open.back().get(); }
  // Opens a context inside the innermost one; the first opened is the top level, and opening a second
  // top level is an internal error.
  void OpenContext(const tLYNString &name, int kind);
  // Commits the innermost context and frees its generator.
  void CloseContext();

  bool TopLevelOpened = false;

  // Generators left open by a failed parse go innermost first, as closing would have taken them.
  ~tLYNParserState() {
    while (!Open.empty()) Open.pop_back();
  }
};

// Runs the parser over the lexer's tokens; every failure is reported through the block.
void LYNRunParser(tLYNParserState *ps);

// Keeps in the block, for the first syntax error, a line naming the token found (a grammar symbol name)
// and the `count` tokens the parser expected there (none when there were too many to name).
void LYNNoteSyntaxDetail(tLYNParserState *ps, const char *found, const char *const *expected, int count);
