// Fuzz target: Array.load's line splitting. The first byte sets the sizes of the pieces a stream gives
// the text in; each further byte is one code unit (bytes 0x80 and above stand for units beyond Latin-1).
// Loading in pieces gives the lines that splitting the whole text gives, and both match a plain split:
// CR, LF and CR LF end a line, a final line without an ending is a line, an ending at the very end
// adds no empty line.
#include <string>
#include <vector>

#include "builtins/array_class.h"
#include "builtins/array_text.h"
#include "engine/ref.h"
#include "engine/storage_hooks.h"
#include "support/fuzz_target.h"

namespace {
// Gives the text in pieces of the sizes of `sizes`, in turn, never more than asked.
class PieceReader final : public iLYNTextReadStream {
 public:
  PieceReader(std::u16string_view text, uint8_t pattern) : Text_(text), Pattern_(pattern) {}
  size_t Read(tLYNString &target, size_t count) override {
    size_t n = Text_.size() - At_;
    const size_t piece = 1 + ((Pattern_ >> (2 * (Turn_++ % 4))) & 3) * (Pattern_ & 0x0f);
    if (count && count < n) n = count;
    if (piece < n) n = piece;
    if (n == 0) return 0;
    target = tLYNString(Text_.substr(At_, n));
    At_ += n;
    return n;
  }

 private:
  std::u16string_view Text_;
  uint8_t Pattern_;
  size_t At_ = 0, Turn_ = 0;
};

std::vector<std::u16string> PlainSplit(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::u16string> Lines(iLYNDispatch2 *array) {
  std::vector<std::u16string> lines;
  for (const tLYNVariant &v : LYNGetArrayNI(array)->Items()) lines.emplace_back(v.AsString().View());
  return lines;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  LYNFuzzEngine();
  std::u16string text;
  for (size_t i = 1; i < size; ++i) text += static_cast<char16_t>(data[i] < 0x80 ? data[i] : 0x3000 + data[i]);
  const std::vector<std::u16string> expected = PlainSplit(text);

  const tLYNObjectRef whole = tLYNObjectRef::Adopt(LYNCreateArrayObject());
  LYNArrayAppendLines(*LYNGetArrayNI(whole.Get()), text);
  LYN_FUZZ_CHECK(Lines(whole.Get()) == expected);

  const tLYNObjectRef pieces = tLYNObjectRef::Adopt(LYNCreateArrayObject());
  PieceReader reader(text, data[0]);
  LYNArrayLoadLines(*LYNGetArrayNI(pieces.Get()), reader);
  LYN_FUZZ_CHECK(Lines(pieces.Get()) == expected);
  return 0;
}
