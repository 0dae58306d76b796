// The message digests behind the hash functions: the hash types (number and constant name) and the
// digests of byte ranges. Every digest is the cryptography library's; nothing here computes one itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/lyn_types.h"

// The hash types by number.
enum tLYNHashTypeNumber : int32_t {
  htMD5 = 1,
  htSHA1 = 2,
  htSHA256 = 3,
  htSHA512 = 4,
  htTIGER = 5,
  htRIPEMD160 = 6,
  htWHIRLPOOL = 7,
  htBLAKE2B = 8,  // unkeyed, 64-byte digest
  htBLAKE2S = 9,  // unkeyed, 32-byte digest
  htSHA3_224 = 10,
  htSHA3_256 = 11,
  htSHA3_384 = 12,
  htSHA3_512 = 13,
};

struct tLYNHashType {
  int32_t Number;
  const tLYNChar *ConstantName;  // the script constant, e.g. u"htSHA256"
  uint32_t DigestSize;           // bytes
};

// Every hash type, in number order.
std::span<const tLYNHashType> LYNHashTypes();
bool LYNIsHashType(int64_t number);

// The digest of `len` bytes under a valid hash type.
std::vector<uint8_t> LYNDigest(int32_t type, const uint8_t *data, size_t len);

// The first `outlen` bytes (at most UINT32_MAX) of the SHAKE256 output of the data, into `out`.
void LYNShake256(const uint8_t *data, size_t len, uint8_t *out, size_t outlen);
