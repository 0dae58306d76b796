// Fuzz target: the code-page decoder and encoder. The first byte picks a code page and the size of the
// pieces the bytes arrive in; the rest is the text. Decoding in pieces gives what decoding at once gives,
// encoding the text back in pieces gives what encoding at once gives, and for the code pages whose
// characters map one to one, encoding gives the original bytes back.
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "support/fuzz_target.h"

namespace {
struct Page {
  unsigned Number;
  bool RoundTrips;  // every byte string decodes and encodes back to itself
};
const Page kPages[] = {{65001, true}, {1252, true}, {28591, true}, {932, false},
                       {936, false},  {949, false}, {950, false},  {1200, false}};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const Page &page = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
  const size_t piece = 1 + (data[0] >> 3);
  const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);

  const std::u16string whole = LYNNarrowToWide(bytes, page.Number);
  tLYNCodePageDecoder decoder(page.Number);
  std::u16string pieces;
  for (size_t at = 0; at < bytes.size(); at += piece) decoder.feed(bytes.data() + at, std::min(piece, bytes.size() - at), pieces);
  decoder.finish(pieces);
  LYN_FUZZ_CHECK(pieces == whole);

  const std::string encoded = LYNWideToNarrow(whole, page.Number);
  tLYNCodePageEncoder encoder(page.Number);
  std::string encodedPieces;
  for (size_t at = 0; at < whole.size(); at += piece)
    encoder.feed(whole.data() + at, std::min(piece, whole.size() - at), encodedPieces);
  encoder.finish(encodedPieces);
  LYN_FUZZ_CHECK(encodedPieces == encoded);
  if (page.RoundTrips) LYN_FUZZ_CHECK(encoded == bytes);

  // A bounded encoding is a prefix of the whole encoding and never ends inside a character.
  char bounded[64];
  const size_t n = LYNWideToNarrowBounded(whole, bounded, piece < sizeof bounded ? piece : sizeof bounded, page.Number);
  LYN_FUZZ_CHECK(n <= sizeof bounded && encoded.compare(0, n, bounded, n) == 0);
  return 0;
}
