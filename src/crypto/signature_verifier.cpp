/*
 * Checks signatures of messages given in pieces, using the shared RSASSA-PSS scheme and
 * SignatureVerifier's public key. begin creates a CheckingSession, which copies the key into a
 * scheme verifier and opens a verification accumulator. update hashes bytes into it, and finish
 * compares the given signature with the hash. loadKey decodes PKCS #1 public-key DER through the
 * shared decodeKey checks and replaces the held key only on success.
 */
#include "crypto/signature_verifier.h"

#include <cryptopp/filters.h>

namespace {

class CheckingSession final : public SignatureVerifier::Session {
 public:
  explicit CheckingSession(const CryptoPP::RSAFunction &key)
      : Verifier_(key), Accumulator_(Verifier_.NewVerificationAccumulator()) {}
  void update(const uint8_t *data, size_t len) override { Accumulator_->Update(data, len); }
  bool finish(const std::string &signature) override {
    // A signature of the wrong length is refused before the library sees it. For example, 128
    // bytes against a 2048-bit key, whose signatures are 256 bytes, is false at once.
    if (signature.size() != Verifier_.SignatureLength()) return false;
    try {
      // The signature is put into the accumulator; VerifyAndRestart then checks it against the
      // hashed message and resets the accumulator.
      Verifier_.InputSignature(*Accumulator_, reinterpret_cast<const CryptoPP::byte *>(signature.data()),
                               signature.size());
      return Verifier_.VerifyAndRestart(*Accumulator_);
    } catch (const CryptoPP::Exception &) {
      return false;
    }
  }

 private:
  tLYNSignatureScheme::Verifier Verifier_;
  std::unique_ptr<CryptoPP::PK_MessageAccumulator> Accumulator_;
};

}  // namespace

bool SignatureVerifier::loadKey(const std::string &der) {
  CryptoPP::RSAFunction loaded;
  const auto decode = [&der](CryptoPP::RSAFunction &key, CryptoPP::BufferedTransformation &source) {
    // Read without algorithm parameters, with the DER length as the size bound; decodeKey rejects
    // trailing bytes afterwards.
    key.BERDecodePublicKey(source, false, der.size());
  };
  if (!decodeKey(der, loaded, decode)) return false;
  Key_ = loaded;
  HasKey_ = true;
  clearError();
  return true;
}

std::unique_ptr<SignatureVerifier::Session> SignatureVerifier::begin() const {
  return std::make_unique<CheckingSession>(Key_);
}
