// Fuzz target: date texts. Any UTF-8 text goes through the date-text reader and, when it reads, the
// calendar conversion; the answer is a count or an engine error, never a crash, hang or overflow.
#include <string>

#include "builtins/date_class.h"
#include "builtins/date_text.h"
#include "engine/errors.h"
#include "platform/codepage.h"
#include "support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LYNFuzzEngine();
  const std::u16string text = LYNNarrowToWide(std::string_view(reinterpret_cast<const char *>(data), size), 65001);
  const bool reads = LYNReadDateText(text).has_value();
  try {
    LYNParseDateText(tLYNString(text));
    LYN_FUZZ_CHECK(reads);
  } catch (eLYN &) {
  }
  return 0;
}
