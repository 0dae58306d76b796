// The signature scheme and what the key holders and the two signature classes share.
//
// Scheme: RSASSA-PSS (PKCS #1 v2.1, EMSA-PSS) with SHA-256, MGF1 with SHA-256, a salt as long as the
// digest (32 bytes) and no message recovery; the signed message is a storage's whole content.
//
// SignUtilBase: the base of the holders and of both classes' native objects. It keeps the text of the
// last internal failure ("no-key", "invalid params", "verify failed", the library's message, ...) for
// diagnostics; scripts never read it.
//
// Limits (the system's own, so no input runs for hours): keys are generated with 16 to
// LYNMaxGeneratedKeyBits modulus bits and loaded with at most LYNMaxLoadedKeyBits.
#pragma once
#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>
#include <cryptopp/pssr.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <string>

using tLYNSignatureScheme = CryptoPP::RSASS<CryptoPP::PSS, CryptoPP::SHA256>;

constexpr unsigned LYNMinGeneratedKeyBits = 16;  // the least the library makes
constexpr unsigned LYNMaxGeneratedKeyBits = 8192;
constexpr unsigned LYNMaxLoadedKeyBits = 16384;

// A random pool seeded with 32 bytes from the operating system's random source.
class tLYNSeededPool : public CryptoPP::AutoSeededRandomPool {
 public:
  tLYNSeededPool() : CryptoPP::AutoSeededRandomPool(false, 32) {}
};

class SignUtilBase {
 public:
  const std::string &lastError() const { return LastError_; }

 protected:
  void setError(std::string text) { LastError_ = std::move(text); }
  void clearError() { LastError_.clear(); }

  // Reads a key of the holders from DER bytes: `decode(key, source)` reads the structure, after which
  // nothing may follow; the modulus may have at most LYNMaxLoadedKeyBits bits and the key must pass
  // validation at level 1. Every failure is false, with its reason kept.
  template <class Key, class Decode>
  bool decodeKey(const std::string &der, Key &key, Decode decode) {
    try {
      CryptoPP::StringSource source(der, true);
      decode(key, source);
      if (source.AnyRetrievable()) {
        setError("trailing bytes");
        return false;
      }
      if (key.GetModulus().BitCount() > LYNMaxLoadedKeyBits) {
        setError("key too large");
        return false;
      }
      tLYNSeededPool pool;
      if (!key.Validate(pool, 1)) {
        setError("invalid key");
        return false;
      }
    } catch (const CryptoPP::Exception &e) {
      setError(e.what());
      return false;
    }
    return true;
  }

 private:
  std::string LastError_;
};
