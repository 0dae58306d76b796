/*
 * Maps the numbered hash types to the cryptography library's digest classes and runs them over
 * byte ranges. kHashTypes lists each type with its script constant name and digest size, and is
 * handed out as a span. MakeDigest picks the library class for a number. LYNDigest sizes its
 * output by that class's DigestSize, feeds the bytes in one Update and finalizes. LYNShake256
 * stands apart: an extendable-output function asked for exactly the requested length.
 */
#include "crypto/digests.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1  // MD5 lives there: it is offered for compatibility, not security
#include <cryptopp/blake2.h>
#include <cryptopp/md5.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/sha.h>
#include <cryptopp/sha3.h>
#include <cryptopp/shake.h>
#include <cryptopp/tiger.h>
#include <cryptopp/whrlpool.h>

#include <memory>

namespace {

// LYNDigest takes its output size from the library class, not from this table, so the sizes here
// have to match each class.
constexpr tLYNHashType kHashTypes[] = {
    {htMD5, u"htMD5", 16},
    {htSHA1, u"htSHA1", 20},
    {htSHA256, u"htSHA256", 32},
    {htSHA512, u"htSHA512", 64},
    {htTIGER, u"htTIGER", 24},
    {htRIPEMD160, u"htRIPEMD160", 20},
    {htWHIRLPOOL, u"htWHIRLPOOL", 64},
    {htBLAKE2B, u"htBLAKE2B", 64},
    {htBLAKE2S, u"htBLAKE2S", 32},
    {htSHA3_224, u"htSHA3_224", 28},
    {htSHA3_256, u"htSHA3_256", 32},
    {htSHA3_384, u"htSHA3_384", 48},
    {htSHA3_512, u"htSHA3_512", 64},
};

std::unique_ptr<CryptoPP::HashTransformation> MakeDigest(int32_t type) {
  switch (type) {
    case htMD5: return std::make_unique<CryptoPP::Weak::MD5>();
    case htSHA1: return std::make_unique<CryptoPP::SHA1>();
    case htSHA256: return std::make_unique<CryptoPP::SHA256>();
    case htSHA512: return std::make_unique<CryptoPP::SHA512>();
    case htTIGER: return std::make_unique<CryptoPP::Tiger>();
    case htRIPEMD160: return std::make_unique<CryptoPP::RIPEMD160>();
    case htWHIRLPOOL: return std::make_unique<CryptoPP::Whirlpool>();
    case htBLAKE2B: return std::make_unique<CryptoPP::BLAKE2b>();
    case htBLAKE2S: return std::make_unique<CryptoPP::BLAKE2s>();
    case htSHA3_224: return std::make_unique<CryptoPP::SHA3_224>();
    case htSHA3_256: return std::make_unique<CryptoPP::SHA3_256>();
    case htSHA3_384: return std::make_unique<CryptoPP::SHA3_384>();
    case htSHA3_512: return std::make_unique<CryptoPP::SHA3_512>();
    // Any other number yields no digest object.
    default: return nullptr;
  }
}

}  // namespace

std::span<const tLYNHashType> LYNHashTypes() { return kHashTypes; }

// The check relies on the numbers being contiguous from htMD5 (1) to htSHA3_512 (13), so 0 and 14
// are both rejected.
bool LYNIsHashType(int64_t number) { return number >= htMD5 && number <= htSHA3_512; }

std::vector<uint8_t> LYNDigest(int32_t type, const uint8_t *data, size_t len) {
  std::unique_ptr<CryptoPP::HashTransformation> digest = MakeDigest(type);
  std::vector<uint8_t> out(digest->DigestSize());
  digest->Update(data, len);
  digest->Final(out.data());
  return out;
}

void LYNShake256(const uint8_t *data, size_t len, uint8_t *out, size_t outlen) {
  // The sponge is created for outlen bytes, hence the 32-bit cast and the UINT32_MAX limit;
  // TruncatedFinal then writes exactly outlen bytes.
  CryptoPP::SHAKE256 sponge(static_cast<unsigned int>(outlen));
  sponge.Update(data, len);
  sponge.TruncatedFinal(out, outlen);
}
