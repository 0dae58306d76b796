// Fuzz target: the compiler from source text (lexer, preprocessor, parser, code generation). The input is
// UTF-8 source text; it is compiled as statements and, when the first byte is odd, as one expression.
// A text either compiles or is refused with an engine error; what compiles must also load back from the
// bytecode it was written to.
#include "bytecode/bytecode_reader.h"
#include "engine/errors.h"
#include "platform/codepage.h"
#include "storage/memory_stream.h"
#include "support/fuzz_target.h"
#include "vm/script_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tLYN *engine = LYNFuzzEngine();
  const bool expression = size > 0 && (data[0] & 1);
  const tLYNString text(std::u16string_view(
      LYNNarrowToWide(std::string_view(reinterpret_cast<const char *>(data), size), 65001)));
  BinaryMemoryStream out;
  try {
    engine->CompileToBytecode(text, &out, true, (size & 1) != 0, expression, nullptr, 0);
  } catch (eLYN &) {
    return 0;  // a compile error, or a constant operation that failed while folding
  }
  const std::string bytes = out.Contents();
  bool loaded = false;
  try {
    const tLYNCompiledBlock block(
        LYNReadByteCode(engine, nullptr, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    loaded = block.Get() != nullptr;
  } catch (eLYN &) {
  }
  LYN_FUZZ_CHECK(loaded);
  return 0;
}
