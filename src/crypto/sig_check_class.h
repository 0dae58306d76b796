// The SigCheck script class: SigCheckNative, the native object of an instance, which holds at most one
// SignatureVerifier (made on first use) and the loaded signature bytes (empty when none is loaded), and
// SigCheckModule (module "SigCheck"), which binds the class into the global object. Methods:
// loadPublicKeyFromString, loadPublicKeyFromFile, loadSignatureFromString, loadSignatureFromFile,
// checkSignature. Texts given as strings are taken in the ANSI code page.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "crypto/sign_util.h"
#include "crypto/signature_verifier.h"
#include "engine/native_result.h"
#include "host/script_module.h"

class SigCheckNative : public SignUtilBase {
 public:
  // 1 when the text holds a valid public key (which then replaces the verifier's), else 0.
  int64_t loadPublicKeyFromString(tLYNString text);
  int64_t loadPublicKeyFromFile(tLYNString storage);
  // Clears the stored signature and decodes the text into it; 1, or 0 when no signature bytes result.
  int64_t loadSignatureFromString(tLYNString text);
  int64_t loadSignatureFromFile(tLYNString storage);
  // (storage, progress, chunk size, user data): 1 when the stored signature is a valid signature of the
  // storage's content under the key, else 0 (also when cancelled); ErrorFail without a verifier or signature.
  tLYNResult<int64_t> checkSignature(tLYNString storage, std::optional<tLYNVariant> progress,
                                     std::optional<int64_t> chunksize, std::optional<tLYNVariant> userdata);

 private:
  int64_t loadKeyBytes(bool decoded, const std::string &der);
  int64_t takeSignature(bool decoded, std::string &bytes);

  std::unique_ptr<SignatureVerifier> Verifier_;
  std::string Signature_;
};

class SigCheckModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);
};

// Registers the module as "SigCheck".
void LYNRegisterSigCheckModule();
