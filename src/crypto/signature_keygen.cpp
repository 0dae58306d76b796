/*
 * Generates RSA key pairs for SignatureKeyGen and formats its key as private or public key text.
 * generate first checks the size and exponent limits. It then makes up to 16 attempts, each with a
 * newly seeded pool, and keeps the first key that passes validation level 3. The text methods
 * DER-encode the key and pass the bytes to the shared key-text formatter.
 */
#include "crypto/signature_keygen.h"

#include <cryptopp/filters.h>

#include "crypto/key_text.h"

bool SignatureKeyGen::generate(int64_t bits, int64_t exponent) {
  // The library refuses even exponents and exponents below 3; sizes beyond the limit would run for hours.
  if (bits < LYNMinGeneratedKeyBits || bits > LYNMaxGeneratedKeyBits || exponent < 3 || exponent % 2 == 0) {
    setError("invalid params");
    return false;
  }
  const CryptoPP::Integer e(static_cast<long>(exponent));
  for (int attempt = 0; attempt < 16; ++attempt) {
    tLYNSeededPool pool;
    CryptoPP::InvertibleRSAFunction made;
    try {
      // An exception from Initialize only uses up one attempt; the loop goes on.
      made.Initialize(pool, static_cast<unsigned>(bits), e);
    } catch (const CryptoPP::Exception &) {
      continue;
    }
    // Key_, HasKey_ and the error text change only here. After 16 failed attempts the holder is as
    // it was, apart from the error text.
    if (made.Validate(pool, 3)) {
      Key_ = std::move(made);
      HasKey_ = true;
      clearError();
      return true;
    }
  }
  setError("keygen failed");
  return false;
}

std::string SignatureKeyGen::privateKeyText() const {
  std::string der;
  CryptoPP::StringSink sink(der);
  Key_.DEREncodePrivateKey(sink);
  return LYNFormatKeyText(tLYNKeyKind::Private, der);
}

std::string SignatureKeyGen::publicKeyText() const {
  std::string der;
  CryptoPP::StringSink sink(der);
  // Converting to RSAFunction keeps only the modulus and public exponent, so only the public half
  // is encoded.
  CryptoPP::RSAFunction(Key_).DEREncodePublicKey(sink);
  return LYNFormatKeyText(tLYNKeyKind::Public, der);
}
