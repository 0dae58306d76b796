// Fuzz target: the sprintf format directives. The input is "format\0arguments": the format is UTF-8
// text, and each byte of the arguments part makes one argument value (integers and reals at their
// limits, strings, void). Formatting either gives a text or fails with an engine error, never a crash or
// another kind of failure.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtins/sprintf.h"
#include "engine/errors.h"
#include "platform/codepage.h"
#include "support/fuzz_target.h"

namespace {
tLYNVariant Argument(uint8_t b) {
  switch (b % 12) {
    case 0: return tLYNVariant();
    case 1: return tLYNVariant(int64_t{b} - 128);
    case 2: return tLYNVariant(std::numeric_limits<int64_t>::min());
    case 3: return tLYNVariant(std::numeric_limits<int64_t>::max());
    case 4: return tLYNVariant(static_cast<double>(b) / 7.0 - 10.0);
    case 5: return tLYNVariant(std::numeric_limits<double>::infinity());
    case 6: return tLYNVariant(-std::numeric_limits<double>::quiet_NaN());
    case 7: return tLYNVariant(std::numeric_limits<double>::max());
    case 8: return tLYNVariant(std::numeric_limits<double>::denorm_min());
    case 9: return tLYNVariant(tLYNString(u"text"));
    case 10: return tLYNVariant(tLYNString::FromInteger(b * 1003));
    default: return tLYNVariant(-0.0);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LYNFuzzEngine();
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const size_t split = std::min(input.find('\0'), input.size());
  const std::u16string format = LYNNarrowToWide(input.substr(0, split), 65001);
  std::vector<tLYNVariant> args;
  for (size_t i = split + 1; i < input.size() && args.size() < 64; ++i) args.push_back(Argument(data[i]));
  std::vector<tLYNVariant *> argv;
  for (tLYNVariant &a : args) argv.push_back(&a);
  // The width of "s" and "c" has no limit (it asks for that much padding), so widths written with seven
  // or more digits are left out: they only measure how much memory the process may take.
  for (size_t i = 0, run = 0; i < format.size(); ++i) {
    run = format[i] >= u'0' && format[i] <= u'9' ? run + 1 : 0;
    if (run >= 7) return 0;
  }
  try {
    LYNFormatString(format, static_cast<int32_t>(argv.size()), argv.data());
  } catch (eLYN &) {
  }
  return 0;
}
