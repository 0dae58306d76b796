// The structured binary form: an 8-byte header, then one value. Every value starts with a type byte;
// numbers, lengths and counts that follow it are little-endian; strings are UTF-16 code units, two bytes
// each, and their lengths count units. The writer always takes the shortest form; the reader also takes
// the forms the writer never makes (single-precision reals, the short integer bytes 0xC2, 0xC3 and
// 0xE0..0xFF).
#pragma once
#include <cstdint>
#include <cstring>

namespace LYNStructBinary {

// "KBAD100" and a zero byte.
inline constexpr uint8_t kHeader[8] = {'K', 'B', 'A', 'D', '1', '0', '0', 0};
inline bool IsHeader(const uint8_t *p) { return std::memcmp(p, kHeader, 8) == 0; }

// Type bytes.
inline constexpr uint8_t kPositiveFixMax = 0x7F;  // 0x00..0x7F: the integer itself
inline constexpr uint8_t kFixMap = 0x80;          // 0x80..0x8F: map of 0..15 entries
inline constexpr uint8_t kFixArray = 0x90;        // 0x90..0x9F: array of 0..15 items
inline constexpr uint8_t kFixString = 0xA0;       // 0xA0..0xBF: string of 0..31 units
inline constexpr uint8_t kNull = 0xC0;            // null object
inline constexpr uint8_t kVoid = 0xC1;
inline constexpr uint8_t kOne = 0xC2;             // read only
inline constexpr uint8_t kZero = 0xC3;            // read only
inline constexpr uint8_t kString8 = 0xC4;
inline constexpr uint8_t kString16 = 0xC5;
inline constexpr uint8_t kString32 = 0xC6;
inline constexpr uint8_t kFloat = 0xCA;           // read only
inline constexpr uint8_t kDouble = 0xCB;
inline constexpr uint8_t kUInt8 = 0xCC;
inline constexpr uint8_t kUInt16 = 0xCD;
inline constexpr uint8_t kUInt32 = 0xCE;
inline constexpr uint8_t kInt64High = 0xCF;       // written for values of 2^32 and above
inline constexpr uint8_t kInt8 = 0xD0;
inline constexpr uint8_t kInt16 = 0xD1;
inline constexpr uint8_t kInt32 = 0xD2;
inline constexpr uint8_t kInt64 = 0xD3;
inline constexpr uint8_t kFixOctet = 0xD4;        // 0xD4..0xD9: octet of 0..5 bytes
inline constexpr uint8_t kOctet16 = 0xDA;
inline constexpr uint8_t kOctet32 = 0xDB;
inline constexpr uint8_t kArray16 = 0xDC;
inline constexpr uint8_t kArray32 = 0xDD;
inline constexpr uint8_t kMap16 = 0xDE;
inline constexpr uint8_t kMap32 = 0xDF;
inline constexpr uint8_t kHighFix = 0xE0;         // 0xE0..0xFF: the integer itself (read only)

inline constexpr uint32_t kFixMapMax = 15;
inline constexpr uint32_t kFixArrayMax = 15;
inline constexpr uint32_t kFixStringMax = 31;
inline constexpr uint32_t kFixOctetMax = 5;

}  // namespace LYNStructBinary
