/*
 * Signs messages given in pieces, using the shared RSASSA-PSS scheme and SignatureSigner's private
 * key. begin creates a SigningSession, which copies the key into a scheme signer and opens a
 * message accumulator. update hashes bytes into the accumulator, and finish signs the accumulated
 * message. loadKey decodes PKCS #1 private-key DER through the shared decodeKey checks and
 * replaces the held key only on success.
 */
#include "crypto/signature_signer.h"

#include <cryptopp/filters.h>

namespace {

class SigningSession final : public SignatureSigner::Session {
 public:
  explicit SigningSession(const CryptoPP::InvertibleRSAFunction &key)
      : Signer_(key), Accumulator_(Signer_.NewSignatureAccumulator(Pool_)) {}
  void update(const uint8_t *data, size_t len) override { Accumulator_->Update(data, len); }
  std::string finish() override {
    // The buffer is sized for the longest signature the key can give. Sign returns the actual
    // length, and resize trims to it.
    std::string signature(Signer_.MaxSignatureLength(), '\0');
    const size_t len =
        Signer_.Sign(Pool_, Accumulator_.release(), reinterpret_cast<CryptoPP::byte *>(signature.data()));
    signature.resize(len);
    return signature;
  }

 private:
  tLYNSeededPool Pool_;
  tLYNSignatureScheme::Signer Signer_;
  std::unique_ptr<CryptoPP::PK_MessageAccumulator> Accumulator_;
};

}  // namespace

bool SignatureSigner::loadKey(const std::string &der) {
  CryptoPP::InvertibleRSAFunction loaded;
  const auto decode = [&der](CryptoPP::InvertibleRSAFunction &key, CryptoPP::BufferedTransformation &source) {
    // The key is read without algorithm parameters, with the whole DER length as the size bound.
    // decodeKey then rejects anything left over.
    key.BERDecodePrivateKey(source, false, der.size());
  };
  if (!decodeKey(der, loaded, decode)) return false;
  // setKey also sets the has-key flag.
  setKey(loaded);
  clearError();
  return true;
}

std::unique_ptr<SignatureSigner::Session> SignatureSigner::begin() const {
  return std::make_unique<SigningSession>(Key_);
}
