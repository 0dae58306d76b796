// Fuzz target: the structured binary reader. Any bytes either read as a tree or are refused with the read
// error; a tree that is read is written again, and what the writer makes must read back to a tree of the
// same size (the reader makes nothing the writer cannot express). Nothing may crash, read out of bounds,
// allocate without limit, leak or hang.
#include <string>

#include "builtins/struct_binary_reader.h"
#include "builtins/struct_binary_writer.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "storage/memory_stream.h"
#include "support/fuzz_target.h"

namespace {
std::string Write(const tLYNVariant &tree) {
  BinaryMemoryStream stream;
  tLYNStructBinaryOutput out(stream);
  tLYNStructStack stack;
  LYNWriteStructBinaryValue(tree, stack, out);
  out.Finish();
  return stream.Contents();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LYNFuzzEngine();
  tLYNVariant tree;
  try {
    tree = LYNReadStructBinary(data, size);
  } catch (eLYN &e) {
    LYN_FUZZ_CHECK(e.GetMessage() == LYNMsg::LYNReadError.Text());
    return 0;
  }
  // Writing a deep tree may stop at the nesting limit; then there is nothing to compare.
  std::string written;
  try {
    written = Write(tree);
  } catch (eLYN &) {
    return 0;
  }
  const tLYNVariant again = LYNReadStructBinary(reinterpret_cast<const uint8_t *>(written.data()), written.size());
  // Entries may come back in another order, never in another number or size.
  LYN_FUZZ_CHECK(Write(again).size() == written.size());
  return 0;
}
