// Fuzz target: signature texts. Any bytes go through the signature-text reader and, when they decode,
// are checked as a signature of a fixed message under a fixed key: the answer is always "not valid"
// (the bytes are no signature made with the key), and nothing may crash, leak or hang.
#include <cryptopp/filters.h>

#include "crypto/key_text.h"
#include "crypto/signature_verifier.h"
#include "support/fuzz_target.h"

namespace {

// The public key of the 768-bit key pair that made the kept signature seeds.
const SignatureVerifier &FixedVerifier() {
  static const SignatureVerifier verifier = [] {
    const char *text =
        "-----BEGIN PUBLIC KEY-----\n"
        "MGgCYQDnFdOvSN6MYvcBf9beUJ002VFEUuwVSP5ALa7dX9Z9JefpCV3hYamjgd2u\n"
        "NvQEVuaB/b7ie2moEHSWinv9OjtHDfWqOPVpfhw9GFQefZkgi9HcGdLoZ2VGchYk\n"
        "dufQazsCAwEAAQ==\n"
        "-----END PUBLIC KEY-----\n";
    std::string der;
    SignatureVerifier made;
    LYN_FUZZ_CHECK(LYNDecodeArmoredText(text, LYNKeyTextDashLimit, der) && made.loadKey(der));
    return made;
  }();
  return verifier;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string signature;
  if (!LYNDecodeArmoredText(std::string_view(reinterpret_cast<const char *>(data), size), LYNSignatureTextDashLimit,
                            signature))
    return 0;
  LYN_FUZZ_CHECK(signature.size() <= LYNMaxArmoredBytes);
  std::unique_ptr<SignatureVerifier::Session> session = FixedVerifier().begin();
  const char message[] = "the fixed message of the signature-text target";
  session->update(reinterpret_cast<const uint8_t *>(message), sizeof message - 1);
  LYN_FUZZ_CHECK(!session->finish(signature));
  return 0;
}
