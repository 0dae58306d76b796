// The SigKeyGen script class: SigKeyGenNative, the native object of an instance, which holds at most one
// SignatureSigner (made on first use), and SigKeyGenModule (module "SigKeyGen"), which binds the class
// into the global object. Methods: generate, getPrivateKey, getPublicKey, loadPrivateKeyFromString,
// loadPrivateKeyFromFile, makeSignature. Key texts given as strings are taken in the ANSI code page;
// texts given back are ASCII.
#pragma once
#include <memory>
#include <optional>

#include "crypto/sign_util.h"
#include "crypto/signature_signer.h"
#include "engine/native_result.h"
#include "host/script_module.h"

class SigKeyGenNative : public SignUtilBase {
 public:
  // (bits = 1024, exponent = 65537): a new key pair replaces the signer's key; 1, or the errors
  // "keygen failed" and "copy key failed".
  int64_t generate(std::optional<int64_t> bits, std::optional<int64_t> exponent);
  // The signer's key texts ("copy key failed", "getkey failed"); before any key, those of the empty key.
  tLYNString getPrivateKey();
  tLYNString getPublicKey();
  // 1 when the text holds a valid private key (which then replaces the signer's), else 0.
  int64_t loadPrivateKeyFromString(tLYNString text);
  int64_t loadPrivateKeyFromFile(tLYNString storage);
  // (storage, progress, chunk size, user data): the signature text of the storage; "sign failed", or
  // ErrorFail when there is no signer yet.
  tLYNResult<tLYNString> makeSignature(tLYNString storage, std::optional<tLYNVariant> progress,
                                       std::optional<int64_t> chunksize, std::optional<tLYNVariant> userdata);

 private:
  SignatureSigner &signer();
  tLYNString keyText(bool isprivate);
  int64_t loadKeyBytes(bool decoded, const std::string &der);

  std::unique_ptr<SignatureSigner> Signer_;
};

class SigKeyGenModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);
};

// Registers the module as "SigKeyGen".
void LYNRegisterSigKeyGenModule();
