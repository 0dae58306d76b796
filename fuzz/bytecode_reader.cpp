// Fuzz target: the bytecode reader with its verifier. Any bytes either load into a block, which is then
// disassembled (walking its code, data and source positions once more), or are refused with the
// broken-bytecode error; nothing may crash, read out of bounds, leak or hang.
#include "compiler/disassembler.h"
#include "compiler/script_block.h"
#include "bytecode/bytecode_reader.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tLYN *engine = LYNFuzzEngine();
  try {
    tLYNScriptBlock *block = LYNReadByteCode(engine, nullptr, data, size);
    LYNDumpScriptBlock(block, [](const tLYNString &) {});
    block->DropTopLevel();
    block->Release();
  } catch (eLYNScriptError &e) {
    LYN_FUZZ_CHECK(e.GetMessage() == LYNMsg::LYNByteCodeBroken.Text());
  }
  return 0;
}
