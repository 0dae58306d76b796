// Hexadecimal and Base32 texts of byte runs of every length class, large ones included (they are encoded
// in pieces), against a bit-by-bit rendering of both encodings.
#include "crypto/byte_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string ReferenceHex(const std::vector<uint8_t> &bytes, bool upper) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::u16string text;
  for (uint8_t b : bytes) {
    text += static_cast<char16_t>(digits[b >> 4]);
    text += static_cast<char16_t>(digits[b & 15]);
  }
  return text;
}

// Five bits per character from the most significant bit on; the last character completed with zeros.
std::u16string ReferenceBase32(const std::vector<uint8_t> &bytes, bool upper) {
  const char *alphabet = upper ? "ABCDEFGHIJKMNPQRSTUVWXYZ23456789" : "abcdefghijkmnpqrstuvwxyz23456789";
  std::u16string text;
  const size_t bits = bytes.size() * 8;
  for (size_t at = 0; at < bits; at += 5) {
    unsigned value = 0;
    for (size_t i = at; i < at + 5; ++i) {
      const unsigned bit = i < bits ? (bytes[i / 8] >> (7 - i % 8)) & 1 : 0;
      value = value << 1 | bit;
    }
    text += static_cast<char16_t>(alphabet[value]);
  }
  return text;
}

TEST(ByteText, HexAndBase32OfEveryLengthClass) {
  for (size_t n : {0, 1, 2, 4, 5, 6, 9, 10, 40959, 40960, 40961, 81925}) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
    for (bool upper : {false, true}) {
      EXPECT_EQ(LYNHexText(bytes.data(), n, upper), ReferenceHex(bytes, upper)) << n;
      EXPECT_EQ(LYNBase32Text(bytes.data(), n, upper), ReferenceBase32(bytes, upper)) << n;
    }
  }
}

}  // namespace
