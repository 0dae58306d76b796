// LYNCompileScript: compiles script text into a script block: the lexer and the parser, which opens a code
// generator for every context (top level, function, class, property...) and commits it where the context
// closes. Compile errors are reported through the block as they are found; the first one is then raised.
#pragma once
#include "compiler/code_generator.h"

class tLYNScriptBlock;

// Compiles `text` (statements, or one expression) into `block`, which keeps the text and gets the
// top-level context. `factory` makes the generators (null: the function compiler). Raises the first
// compile error as an eLYNCompileError; a failure thrown while parsing passes on unreported.
void LYNCompileScript(tLYNScriptBlock *block, const tLYNString &text, bool isexpression, bool resultneeded,
                      tLYNContextFactory factory = nullptr);
