/*
 * Implements the SigKeyGen script class, the signing counterpart of SigCheck. Its native object
 * holds a SignatureSigner that signer() makes on first use; generate, the key loads and key export
 * all reach it through signer(). generate builds a key pair in a temporary SignatureKeyGen and
 * copies it into the signer. Key export copies the signer's key back into a SignatureKeyGen, which
 * formats the texts. makeSignature streams a storage through a signing session and returns the
 * formatted signature text. The module binds six methods under SigKeyGen.
 */
#include "crypto/sig_keygen_class.h"

#include "crypto/key_text.h"
#include "crypto/signature_keygen.h"
#include "crypto/storage_feed.h"
#include "engine/errors.h"
#include "host/module_registry.h"
#include "host/simple_binder.h"
#include "platform/codepage.h"

// Every method except makeSignature goes through here, so makeSignature's ErrorFail case is left
// only for an instance on which nothing else was called.
SignatureSigner &SigKeyGenNative::signer() {
  if (!Signer_) Signer_ = std::make_unique<SignatureSigner>();
  return *Signer_;
}

int64_t SigKeyGenNative::generate(std::optional<int64_t> bits, std::optional<int64_t> exponent) {
  SignatureKeyGen made;
  // Defaults are 1024 bits and exponent 65537. Values such as bits 8 or exponent 4 fail inside
  // generate with "invalid params" and raise "keygen failed" here.
  if (!made.generate(bits.value_or(1024), exponent.value_or(65537))) {
    setError(made.lastError());
    RaiseError(u"keygen failed");
  }
  try {
    // setKey copies the key and also marks the signer as holding one.
    signer().setKey(made.key());
  } catch (const std::exception &) {
    setError("copy key failed");
    RaiseError(u"copy key failed");
  }
  return 1;
}

// The signer's key and its has-key flag are copied into a fresh SignatureKeyGen, because that
// holder owns the text formatting. Before any key exists, this formats whatever the signer holds.
tLYNString SigKeyGenNative::keyText(bool isprivate) {
  SignatureKeyGen holder;
  try {
    holder.setKey(signer().key(), signer().hasKey());
  } catch (const std::exception &) {
    setError("copy key failed");
    RaiseError(u"copy key failed");
  }
  std::string text;
  try {
    text = isprivate ? holder.privateKeyText() : holder.publicKeyText();
  } catch (const std::exception &e) {
    setError(e.what());
    RaiseError(u"getkey failed");
  }
  return tLYNString::FromNarrow(text);
}

tLYNString SigKeyGenNative::getPrivateKey() { return keyText(true); }

tLYNString SigKeyGenNative::getPublicKey() { return keyText(false); }

// signer() is called before the decode result is checked, so even a failed load leaves a signer
// behind. A failed loadKey keeps the earlier key.
int64_t SigKeyGenNative::loadKeyBytes(bool decoded, const std::string &der) {
  SignatureSigner &holder = signer();
  if (!decoded) {
    setError("not a key text");
    return 0;
  }
  return holder.loadKey(der) ? 1 : 0;
}

int64_t SigKeyGenNative::loadPrivateKeyFromString(tLYNString text) {
  std::string der;
  // The wide text is narrowed, then decoded with the key texts' dash limit.
  const bool decoded = LYNDecodeArmoredText(LYNWideToNarrow(text.View()), LYNKeyTextDashLimit, der);
  return loadKeyBytes(decoded, der);
}

int64_t SigKeyGenNative::loadPrivateKeyFromFile(tLYNString storage) {
  std::string der;
  const bool decoded = LYNDecodeArmoredStorage(storage, LYNKeyTextDashLimit, der);
  return loadKeyBytes(decoded, der);
}

tLYNResult<tLYNString> SigKeyGenNative::makeSignature(tLYNString storage, std::optional<tLYNVariant> closure,
                                                      std::optional<int64_t> chunksize,
                                                      std::optional<tLYNVariant> userdata) {
  const tLYNProgressRequest progress(closure, chunksize, std::move(userdata));
  // Only a signer that was never created gives ErrorFail. A signer without a key fails in begin
  // with a library exception, which is caught below and becomes "sign failed".
  if (!Signer_) return tLYNFailure{ErrorFail};
  // Raises "input file not found: " plus the name when the storage cannot be opened.
  std::unique_ptr<tLYNBinaryStream> stream = LYNOpenSignedStorage(storage);
  std::string signature;
  try {
    std::unique_ptr<SignatureSigner::Session> session = Signer_->begin();
    const bool complete = LYNFeedStorage(*stream, progress,
                                         [&](const uint8_t *data, size_t len) { session->update(data, len); });
    // A cancelled feed leaves the signature empty; the raise below then reports it, with
    // "canceled" kept as the error text.
    if (!complete) {
      setError("canceled");
    } else {
      signature = session->finish();
    }
  } catch (const CryptoPP::Exception &e) {
    setError(e.what());
  }
  // An empty signature stands for every failure: cancellation, a library exception, or a session
  // that produced no bytes.
  if (signature.empty()) RaiseError(u"sign failed");
  return tLYNString::FromNarrow(LYNFormatSignatureText(signature));
}

// ---------------------------------------------------------------------------------------------------

bool SigKeyGenModule::link(iLYNDispatch2 *global) { return global && bindAll(global, true); }

bool SigKeyGenModule::unlink(iLYNDispatch2 *global) { return global && bindAll(global, false); }

bool SigKeyGenModule::bindAll(iLYNDispatch2 *global, bool link) {
  return BindUtil(this, global, u"", link)
      .Class<SigKeyGenNative>(u"SigKeyGen")
      .Function(u"generate", &SigKeyGenNative::generate)
      .Function(u"getPrivateKey", &SigKeyGenNative::getPrivateKey)
      .Function(u"getPublicKey", &SigKeyGenNative::getPublicKey)
      .Function(u"loadPrivateKeyFromString", &SigKeyGenNative::loadPrivateKeyFromString)
      .Function(u"loadPrivateKeyFromFile", &SigKeyGenNative::loadPrivateKeyFromFile)
      .Function(u"makeSignature", &SigKeyGenNative::makeSignature)
      .succeeded();
}

void LYNRegisterSigKeyGenModule() { LYNRegisterModule<SigKeyGenModule>(u"SigKeyGen"); }
