// Fuzz target: RegExp patterns and searches. The input is "flags\npattern\ntarget" in UTF-8 (undecodable
// bytes become U+DC80+byte, as in script text); the flag line is read as a RegExp flag text, so "g" and "i"
// count. A pattern either compiles or is refused with an engine error; a search either ends with a
// match, no match, or the engine error of its retry limit. Every match lies inside the target, is not
// empty, and begins at or after where its search began; the global walk over the target (the way
// replace and split walk it) ends.
#include <string>

#include "builtins/regexp_class.h"
#include "engine/errors.h"
#include "platform/codepage.h"
#include "support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LYNFuzzEngine();
  const std::u16string text =
      LYNNarrowToWide(std::string_view(reinterpret_cast<const char *>(data), size), 65001);
  const size_t first = text.find(u'\n');
  if (first == std::u16string::npos) return 0;
  const size_t second = text.find(u'\n', first + 1);
  const std::u16string_view all(text);
  const std::u16string_view flags = all.substr(0, first);
  const std::u16string_view pattern =
      all.substr(first + 1, second == std::u16string::npos ? std::u16string::npos : second - first - 1);
  const tLYNString subject(second == std::u16string::npos ? std::u16string_view() : all.substr(second + 1));

  std::shared_ptr<const tLYNRegExpProgram> program;
  try {
    program = tLYNRegExpProgram::Compile(pattern, LYNParseRegExpFlags(flags));
  } catch (eLYNError &) {
    return 0;
  }
  const tLYNRegExpTarget target(subject);
  LYN_FUZZ_CHECK(target.Length() == subject.Length());
  tLYNRegExpMatch m;
  size_t pos = 0;
  try {
    while (m.Search(*program, target, pos, u"exec")) {
      const int64_t n = static_cast<int64_t>(target.Length());
      LYN_FUZZ_CHECK(m.GroupCount() >= 1);
      LYN_FUZZ_CHECK(m.Begin(0) >= static_cast<int64_t>(pos) && m.End(0) > m.Begin(0) && m.End(0) <= n);
      for (int32_t i = 1; i < m.GroupCount(); ++i) {
        LYN_FUZZ_CHECK((m.Begin(i) < 0) == (m.End(i) < 0));
        LYN_FUZZ_CHECK(m.End(i) <= n && m.Begin(i) <= n);
      }
      pos = static_cast<size_t>(m.End(0));
    }
  } catch (eLYNError &) {
    // the retry limit
  }
  return 0;
}
