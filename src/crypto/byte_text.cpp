#include "crypto/byte_text.h"

#include <cryptopp/base32.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

namespace {

// The encoders write ASCII, which widens unit by unit.
std::u16string Widen(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

std::u16string LYNHexText(const uint8_t *data, size_t len, bool upper) {
  std::string text;
  CryptoPP::StringSource source(data, len, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(text), upper));
  return Widen(text);
}

std::u16string LYNBase32Text(const uint8_t *data, size_t len, bool upper) {
  std::string text;
  CryptoPP::StringSource source(data, len, true, new CryptoPP::Base32Encoder(new CryptoPP::StringSink(text), upper));
  return Widen(text);
}
