// Fuzz target: key texts. Any bytes go through the key-text reader (the Stripper and the Base64 decoder)
// and, when they decode, through both key loaders (PKCS #1 private and public key, with validation). A
// key that loads must write a text that reads back as the same key; nothing may crash, leak or hang.
#include "crypto/key_text.h"
#include "crypto/signature_keygen.h"
#include "crypto/signature_signer.h"
#include "crypto/signature_verifier.h"
#include "support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string der;
  if (!LYNDecodeArmoredText(std::string_view(reinterpret_cast<const char *>(data), size), LYNKeyTextDashLimit, der))
    return 0;
  LYN_FUZZ_CHECK(der.size() <= LYNMaxArmoredBytes);

  SignatureSigner signer;
  if (signer.loadKey(der)) {
    SignatureKeyGen holder;
    holder.setKey(signer.key(), true);
    std::string again;
    LYN_FUZZ_CHECK(LYNDecodeArmoredText(holder.privateKeyText(), LYNKeyTextDashLimit, again));
    SignatureSigner reloaded;
    LYN_FUZZ_CHECK(reloaded.loadKey(again));
    LYN_FUZZ_CHECK(reloaded.key().GetModulus() == signer.key().GetModulus());
    LYN_FUZZ_CHECK(reloaded.key().GetPrivateExponent() == signer.key().GetPrivateExponent());
  }
  SignatureVerifier verifier;
  if (verifier.loadKey(der)) {
    SignatureKeyGen holder;
    CryptoPP::InvertibleRSAFunction asprivate;
    asprivate.SetModulus(verifier.key().GetModulus());
    asprivate.SetPublicExponent(verifier.key().GetPublicExponent());
    holder.setKey(asprivate, true);
    std::string again;
    LYN_FUZZ_CHECK(LYNDecodeArmoredText(holder.publicKeyText(), LYNKeyTextDashLimit, again));
    SignatureVerifier reloaded;
    LYN_FUZZ_CHECK(reloaded.loadKey(again));
    LYN_FUZZ_CHECK(reloaded.key().GetModulus() == verifier.key().GetModulus());
  }
  return 0;
}
