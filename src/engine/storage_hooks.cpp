/*
 * A default end-of-file setter that raises the write error, and the process-wide storage hooks.
 */
#include "engine/storage_hooks.h"

#include "engine/errors.h"
#include "engine/messages.h"

bool tLYNBinaryStream::SetEndOfFile() { RaiseError(LYNMsg::LYNWriteError.Text()); }

tLYNStorageHooks &LYNStorageHooks() {
  // Built on first call; every caller shares this one instance.
  static tLYNStorageHooks hooks;
  return hooks;
}
