// HashModule (module "Hash"): message digests and byte-to-text encoders as members of the `Scripts`
// object: the read-only hash type constants htMD5 .. htSHA3_512 and the functions getMD5HashString,
// getOctetHashString, getOctetHashOctet, getOctetHashSponge, toHexString and toBase32String. Link keeps
// an existing `Scripts` (made when absent); unlink removes only the names bound here. Results are new
// values owned by the caller.
#pragma once
#include "host/script_module.h"

class HashModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);
};

// Registers the module as "Hash".
void LYNRegisterHashModule();
