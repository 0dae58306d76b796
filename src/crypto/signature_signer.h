// SignatureSigner: the signing side. It owns one RSA private key (modulus, public exponent, private
// exponent, the two primes and the CRT values; all zero until a key is generated or loaded) and a
// has-key flag, and signs messages given in pieces.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/sign_util.h"

class SignatureSigner : public SignUtilBase {
 public:
  bool hasKey() const { return HasKey_; }
  const CryptoPP::InvertibleRSAFunction &key() const { return Key_; }
  void setKey(const CryptoPP::InvertibleRSAFunction &key) {
    Key_ = key;
    HasKey_ = true;
  }

  // Decodes DER bytes of a PKCS #1 private key (nothing may follow the structure) and validates the key at
  // level 1; on success the key replaces the held one. Every failure is false.
  bool loadKey(const std::string &der);

  // One message being signed.
  class Session {
   public:
    virtual ~Session() = default;
    virtual void update(const uint8_t *data, size_t len) = 0;
    // The signature (as many bytes as the modulus); raises the library's exception on failure.
    virtual std::string finish() = 0;
  };
  // Raises the library's exception when the key cannot sign (no key, too short for the scheme).
  std::unique_ptr<Session> begin() const;

 private:
  CryptoPP::InvertibleRSAFunction Key_;
  bool HasKey_ = false;
};
