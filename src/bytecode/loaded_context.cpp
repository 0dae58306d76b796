// Construction of a code context read from a bytecode file: the same object a commit leaves behind
// (member table by kind, no finalize call of its own, listed in its block, holding the block unless it
// is the top level), but without compile state; the reader fills in its code, data and links.
#include "compiler/code_context.h"

namespace {

int LoadedHashBits(int kind) {
  switch (kind) {
    case ctFunction:
    case ctExprFunction:
    case ctProperty:
      return 1;
    case ctClass:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

tLYNInterCodeContext::tLYNInterCodeContext(tLoaded, const tLYNString &name, tLYNScriptBlock *block, int kind)
    : tLYNCustomObject(LoadedHashBits(kind)),
      Parent_(nullptr),
      Name_(name),
      Block_(block),
      Kind_(kind),
      CompileOnly_(false),
      Nodes_(block) {
  SetCallFinalize(false);
  ReservedSlotCount = kind == ctProperty ? 0 : 2;
  if (Block_) {
    if (kind != ctTopLevel) Block_->AddRef();
    Block_->AddContext(this);
  }
}
