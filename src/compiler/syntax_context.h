// A code generator that checks syntax only: it keeps the node factory and accepts every operation
// without producing code. As the factory of a compilation it makes the parse a syntax check.
#pragma once
#include "compiler/code_generator.h"

std::unique_ptr<iLYNCodeGenerator> LYNCreateSyntaxOnlyContext(tLYNScriptBlock *block, iLYNCodeGenerator *parent,
                                                              const tLYNString &name, int kind);
