// Hexadecimal and Base32 texts of bytes: no separators, line breaks or padding. Both come from the
// cryptography library's encoders. The Base32 alphabet is "ABCDEFGHIJKMNPQRSTUVWXYZ23456789" (it leaves
// out l, o, 0 and 1, unlike RFC 4648), five bits per character from the most significant bit of the
// byte stream on, the last character completed with zero bits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

std::u16string LYNHexText(const uint8_t *data, size_t len, bool upper);
std::u16string LYNBase32Text(const uint8_t *data, size_t len, bool upper);
