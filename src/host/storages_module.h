// StoragesCoreModule: the `Storages` object: storage-name text helpers, existence tests, storage-entry
// records, file and directory operations, directory listings and whole-storage octet load and save. Names
// are resolved by the process's storage media manager; every stream opened here is closed before the
// function returns. Results are new values owned by the caller.
#pragma once
#include "host/script_module.h"

class StoragesCoreModule : public ScriptModule {
 public:
  // Ensures `Storages` (an existing object is kept) and binds the functions into it.
  bool link(iLYNDispatch2 *global) override;
  // Removes the functions this module bound.
  bool unlink(iLYNDispatch2 *global) override;

 private:
  // The functions are plain (they do not run on the module).
  bool bindAll(iLYNDispatch2 *global, bool link);
};

// Registers the module as "StoragesCore".
void LYNRegisterStoragesCoreModule();
