#include "compiler/script_compiler.h"

#include "compiler/function_compiler.h"
#include "compiler/lexer.h"
#include "compiler/parser_state.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "vm/script_block.h"

// Keeps a stack of code generators for the parser, one per open context; LYNCompileScript lexes
// and parses the text under that stack and then raises the block's first recorded compile error.
void tLYNParserState::OpenContext(const tLYNString &name, int kind) {
  iLYNCodeGenerator *parent = Context();
  // Only one parentless context may be opened per block, so a second top-level context is an
  // internal error.
  if (!parent && (TopLevelOpened || Block->TopLevelContext())) RaiseError(LYNMsg::LYNInternalError.Text());
  Open.push_back((Factory ? Factory : LYNCreateFunctionCompiler)(Block, parent, name, kind));
  if (!parent) TopLevelOpened = true;
}

void tLYNParserState::CloseContext() {
  // Closing with no context open does nothing.
  if (Open.empty()) return;
  Open.back()->Commit();
  Open.pop_back();
}

void LYNCompileScript(tLYNScriptBlock *block, const tLYNString &text, bool isexpression, bool resultneeded,
                      tLYNContextFactory factory) {
  block->ResetCompileErrors();
  // The text is stored only when its body differs from the block's current script.
  if (block->GetScript().Body() != text.Body()) block->SetScript(text);
  {
    tLYNLexer lexer(block, text.c_str(), isexpression, resultneeded);
    tLYNParserState ps{block, &lexer, factory, {}};
    LYNRunParser(&ps);  // the generators still open when it fails are freed with the state
  }
  if (block->GetCompileErrorCount() > 0) throw eLYNCompileError(block->GetFirstErrorMessage(), block, block->GetFirstErrorPosition());
}
