// SignatureVerifier: the checking side. It owns one RSA public key (modulus and public exponent; zero
// until a key is loaded) and a has-key flag, and checks signatures of messages given in pieces.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/sign_util.h"

class SignatureVerifier : public SignUtilBase {
 public:
  bool hasKey() const { return HasKey_; }
  const CryptoPP::RSAFunction &key() const { return Key_; }

  // Decodes DER bytes of a PKCS #1 public key (nothing may follow the structure) and validates the key at
  // level 1; on success the key replaces the held one. Every failure is false.
  bool loadKey(const std::string &der);

  // One message being checked.
  class Session {
   public:
    virtual ~Session() = default;
    virtual void update(const uint8_t *data, size_t len) = 0;
    // True when `signature` is a valid signature of the message under the key; a mismatch or any
    // failure of the library is false.
    virtual bool finish(const std::string &signature) = 0;
  };
  std::unique_ptr<Session> begin() const;

 private:
  CryptoPP::RSAFunction Key_;
  bool HasKey_ = false;
};
