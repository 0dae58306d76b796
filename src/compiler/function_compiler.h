// The function compiler: the code generator (iLYNCodeGenerator) of one context. Opening a context makes
// its function object (vm/code_context.h); the compiler emits the code, data and source positions into it,
// registers it with the enclosing context at commit and is freed then, while the function object lives on.
// The compiler itself is tLYNFunctionCompiler in codegen_internal.h, seen only by the code generator.
#pragma once
#include "compiler/code_generator.h"

class tLYNScriptBlock;

// The generator scripts are compiled with: a function compiler for a context of `kind` opened in `block`
// inside `parent` (another function compiler, or null for the top level, which becomes the block's top
// level).
std::unique_ptr<iLYNCodeGenerator> LYNCreateFunctionCompiler(tLYNScriptBlock *block, iLYNCodeGenerator *parent,
                                                             const tLYNString &name, int kind);
