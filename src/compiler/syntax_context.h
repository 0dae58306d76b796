// A code context that checks syntax only: it keeps the node factory and accepts every operation
// without producing code. Script blocks use it until a code-generating context is installed.
#pragma once
#include "compiler/code_generator.h"

iLYNCodeGenerator *LYNCreateSyntaxOnlyContext(tLYNScriptBlock *block, iLYNCodeGenerator *parent,
                                              const tLYNString &name, int kind);
