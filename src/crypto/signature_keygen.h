// SignatureKeyGen: the temporary key holder used while generating and exporting keys. It owns one RSA
// private key (all numbers zero until one is generated or set) and a has-key flag.
#pragma once
#include <cstdint>
#include <string>

#include "crypto/sign_util.h"

class SignatureKeyGen : public SignUtilBase {
 public:
  // Up to 16 attempts, each with a freshly seeded pool: a key of `bits` modulus bits and public exponent
  // `exponent`, kept when it passes validation level 3. False ("invalid params" for a negative or
  // unsupported size or exponent, "keygen failed" after 16 failures) leaves the holder as it was.
  bool generate(int64_t bits, int64_t exponent);

  bool hasKey() const { return HasKey_; }
  const CryptoPP::InvertibleRSAFunction &key() const { return Key_; }
  void setKey(const CryptoPP::InvertibleRSAFunction &key, bool haskey) {
    Key_ = key;
    HasKey_ = haskey;
  }

  // The key texts; a failure of the library raises its exception.
  std::string privateKeyText() const;
  std::string publicKeyText() const;

 private:
  CryptoPP::InvertibleRSAFunction Key_;
  bool HasKey_ = false;
};
