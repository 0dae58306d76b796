/*
 * Implements the SigCheck script class. Its native object decodes armored key and signature texts,
 * given as strings or read from storages, into DER key bytes and raw signature bytes, then checks
 * a storage's content against them. Keys go to a SignatureVerifier that is made on the first key
 * load. Signature bytes are kept in Signature_, which every signature load clears first.
 * checkSignature needs an earlier key load and signature load; it streams the storage through a
 * verification session using the shared progress protocol. The module part binds the five methods
 * under the class name SigCheck.
 */
#include "crypto/sig_check_class.h"

#include "crypto/key_text.h"
#include "crypto/storage_feed.h"
#include "engine/errors.h"
#include "host/module_registry.h"
#include "host/simple_binder.h"
#include "platform/codepage.h"

// Shared tail of both key loads. The verifier is made before the decode result is looked at, so a
// failed load still leaves one; checkSignature then answers 0 with "no-key" instead of ErrorFail.
// A failed loadKey leaves any earlier key in place.
int64_t SigCheckNative::loadKeyBytes(bool decoded, const std::string &der) {
  if (!Verifier_) Verifier_ = std::make_unique<SignatureVerifier>();
  if (!decoded) {
    setError("not a key text");
    return 0;
  }
  return Verifier_->loadKey(der) ? 1 : 0;
}

int64_t SigCheckNative::loadPublicKeyFromString(tLYNString text) {
  std::string der;
  // The wide text is narrowed before decoding and is decoded with the key texts' dash limit, so
  // the marker lines are dropped.
  const bool decoded = LYNDecodeArmoredText(LYNWideToNarrow(text.View()), LYNKeyTextDashLimit, der);
  return loadKeyBytes(decoded, der);
}

int64_t SigCheckNative::loadPublicKeyFromFile(tLYNString storage) {
  std::string der;
  const bool decoded = LYNDecodeArmoredStorage(storage, LYNKeyTextDashLimit, der);
  return loadKeyBytes(decoded, der);
}

// Clearing comes first, so a rejected signature never leaves the previous one usable. A decode
// that succeeds but yields no bytes also counts as no signature. On success the caller's buffer is
// moved from.
int64_t SigCheckNative::takeSignature(bool decoded, std::string &bytes) {
  Signature_.clear();
  if (!decoded || bytes.empty()) {
    setError("no signature");
    return 0;
  }
  Signature_ = std::move(bytes);
  return 1;
}

int64_t SigCheckNative::loadSignatureFromString(tLYNString text) {
  std::string bytes;
  const bool decoded = LYNDecodeArmoredText(LYNWideToNarrow(text.View()), LYNSignatureTextDashLimit, bytes);
  return takeSignature(decoded, bytes);
}

int64_t SigCheckNative::loadSignatureFromFile(tLYNString storage) {
  Signature_.clear();
  std::string bytes;
  const bool decoded = LYNDecodeArmoredStorage(storage, LYNSignatureTextDashLimit, bytes);
  return takeSignature(decoded, bytes);
}

tLYNResult<int64_t> SigCheckNative::checkSignature(tLYNString storage, std::optional<tLYNVariant> closure,
                                                   std::optional<int64_t> chunksize,
                                                   std::optional<tLYNVariant> userdata) {
  // Arguments are normalized first: a progress value that is not an object means no calls, and a
  // chunk size below 1 means the default.
  const tLYNProgressRequest progress(closure, chunksize, std::move(userdata));
  // ErrorFail only when no key load was ever tried or no signature is held; later failures answer
  // 0, and some raise.
  if (!Verifier_ || Signature_.empty()) return tLYNFailure{ErrorFail};
  // A storage that cannot be opened raises "input file not found: " plus its name, even before the
  // key is checked.
  std::unique_ptr<tLYNBinaryStream> stream = LYNOpenSignedStorage(storage);
  // Reached when a verifier exists but every key load so far failed.
  if (!Verifier_->hasKey()) {
    setError("no-key");
    return 0;
  }
  bool valid = false;
  try {
    std::unique_ptr<SignatureVerifier::Session> session = Verifier_->begin();
    const bool complete = LYNFeedStorage(*stream, progress,
                                         [&](const uint8_t *data, size_t len) { session->update(data, len); });
    // finish runs only after a complete feed. A cancelled feed gives 0 with "canceled"; a mismatch
    // gives 0 with "verify failed".
    valid = complete && session->finish(Signature_);
    if (!valid) setError(complete ? "verify failed" : "canceled");
  } catch (const CryptoPP::Exception &e) {
    setError(e.what());
  }
  return valid ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------

bool SigCheckModule::link(iLYNDispatch2 *global) { return global && bindAll(global, true); }

bool SigCheckModule::unlink(iLYNDispatch2 *global) { return global && bindAll(global, false); }

// The same chain serves both directions: the link flag goes to BindUtil, which binds on true and
// removes on false.
bool SigCheckModule::bindAll(iLYNDispatch2 *global, bool link) {
  return BindUtil(this, global, u"", link)
      .Class<SigCheckNative>(u"SigCheck")
      .Function(u"loadPublicKeyFromString", &SigCheckNative::loadPublicKeyFromString)
      .Function(u"loadPublicKeyFromFile", &SigCheckNative::loadPublicKeyFromFile)
      .Function(u"loadSignatureFromString", &SigCheckNative::loadSignatureFromString)
      .Function(u"loadSignatureFromFile", &SigCheckNative::loadSignatureFromFile)
      .Function(u"checkSignature", &SigCheckNative::checkSignature)
      .succeeded();
}

void LYNRegisterSigCheckModule() { LYNRegisterModule<SigCheckModule>(u"SigCheck"); }
