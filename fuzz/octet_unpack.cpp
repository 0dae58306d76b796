// Fuzz target: the unpack templates. The input is "template\0bytes": the template is UTF-8 text and the
// bytes are the octet it reads. Unpacking either gives values or fails with an engine error, never reads
// outside the bytes or reserves more than they can fill. The values are then packed again by the same
// template (templates with counts of seven or more digits are not packed: such counts only ask for that
// much output).
#include <string>
#include <vector>

#include "builtins/octet_pack.h"
#include "engine/errors.h"
#include "platform/codepage.h"
#include "support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LYNFuzzEngine();
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const size_t split = std::min(input.find('\0'), input.size());
  const std::u16string tmpl = LYNNarrowToWide(input.substr(0, split), 65001);
  const size_t start = split < size ? split + 1 : size;
  // A copy of exactly the octet's bytes, so that the sanitizers see any read past its end.
  const std::vector<uint8_t> bytes(data + start, data + size);
  std::vector<tLYNVariant> values;
  try {
    LYNUnpackOctet(bytes.data(), bytes.size(), tmpl, values);
  } catch (eLYN &) {
    return 0;
  }
  for (size_t i = 0, run = 0; i < tmpl.size(); ++i) {
    run = tmpl[i] >= u'0' && tmpl[i] <= u'9' ? run + 1 : 0;
    if (run >= 7) return 0;
  }
  try {
    LYNPackOctet(tmpl, values.data(), values.size());
  } catch (eLYN &) {
  }
  return 0;
}
