#include "crypto/byte_text.h"

#include <cryptopp/base32.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

#include <algorithm>

namespace {

// Input is encoded in pieces of whole 5-byte groups (Base32's unit; any size suits hexadecimal), so a large
// octet never has a second, narrow copy of its whole text.
constexpr size_t kPiece = 5 * 8192;

template <class Encoder>
std::u16string Encode(const uint8_t *data, size_t len, bool upper, size_t charsPerPiece) {
  std::u16string text;
  text.reserve((len + kPiece - 1) / kPiece * charsPerPiece);
  std::string piece;
  for (size_t at = 0; at < len; at += kPiece) {
    piece.clear();
    CryptoPP::StringSource source(data + at, std::min(kPiece, len - at), true,
                                  new Encoder(new CryptoPP::StringSink(piece), upper));
    text.append(piece.begin(), piece.end());  // ASCII widens unit by unit
  }
  return text;
}

}  // namespace

std::u16string LYNHexText(const uint8_t *data, size_t len, bool upper) {
  return Encode<CryptoPP::HexEncoder>(data, len, upper, 2 * kPiece);
}

std::u16string LYNBase32Text(const uint8_t *data, size_t len, bool upper) {
  return Encode<CryptoPP::Base32Encoder>(data, len, upper, kPiece / 5 * 8);
}
