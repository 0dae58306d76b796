// Fuzz target: the bytecode reader with its verifier. Any bytes either load into a block, which is then
// disassembled (walking its code, data and source positions once more), or are refused with the
// broken-bytecode error; nothing may crash, read out of bounds, leak or hang.
#include "bytecode/bytecode_reader.h"
#include "compiler/disassembler.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "support/fuzz_target.h"
#include "vm/script_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tLYN *engine = LYNFuzzEngine();
  try {
    const tLYNCompiledBlock block(LYNReadByteCode(engine, nullptr, data, size));
    LYNDumpScriptBlock(block.Get(), [](const tLYNString &) {});
  } catch (eLYNScriptError &e) {
    LYN_FUZZ_CHECK(e.GetMessage() == LYNMsg::LYNByteCodeBroken.Text());
  }
  return 0;
}
