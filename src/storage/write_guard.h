// The write guard: what a terminating signal must undo for the local files being written, so that no
// temporary is left beside a target and no target is left half rewritten. While a file stream writes, it
// holds a guard slot naming either a temporary to remove (the new content written beside the target, to
// be renamed over it) or a target being rewritten in place together with a copy of its old content to
// put back. SIGTERM, SIGINT and SIGHUP undo every held slot, then take their usual course (a signal the
// process ignores stays ignored). SIGXFSZ is ignored from the first writing stream on, so that going past
// the file-size limit is a failed write, reported like any other, instead of ending the process.
// Process-wide; slots are taken and given back on the engine thread, read by the signal handlers.
#pragma once
#include <signal.h>

// Answer a slot number, or -1 when every slot is taken (the file is then written unguarded). The name
// and descriptors must stay valid until the slot is given back.
int LYNGuardTemporary(int dirFd, const char *name);
int LYNGuardInPlace(int targetFd, int backupFd);
void LYNReleaseGuard(int slot);

// Installs the handlers (once) and ignores SIGXFSZ.
void LYNInstallWriteGuard();

// Holds the terminating signals back while it lives: a file is created or emptied and its slot taken
// under one hold, so that no signal finds the file without its slot.
class tLYNSignalHold {
 public:
  tLYNSignalHold();
  ~tLYNSignalHold();
  tLYNSignalHold(const tLYNSignalHold &) = delete;
  tLYNSignalHold &operator=(const tLYNSignalHold &) = delete;

 private:
  sigset_t Saved_;
};

// Puts the content of `backupFd` back into `targetFd` (the whole file) and syncs it; safe in a signal
// handler. Answers whether every step worked.
bool LYNRestoreFromBackup(int targetFd, int backupFd);
