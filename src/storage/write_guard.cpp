/*
 * Keeps a table of sixteen slots saying what to undo if SIGTERM, SIGINT or SIGHUP ends the
 * process: unlink a temporary, or refill a target from its backup. Take fills a free slot and
 * LYNReleaseGuard frees it. OnSignal undoes every slot through UndoAll, then hands the signal to
 * the disposition that was in place before LYNInstallWriteGuard. tLYNSignalHold blocks the same
 * signals so a file can be created and its slot taken with no handler running in between.
 */
#include "storage/write_guard.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kSlots = 16;
constexpr size_t kNameBytes = 256;

struct Slot {
  volatile sig_atomic_t Kind;  // 0 free, 1 temporary, 2 in place; set last when taken, first when freed
  int DirFd;
  char Name[kNameBytes];
  int TargetFd;
  int BackupFd;
};
Slot g_slots[kSlots];

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
bool g_installed = false;

void UndoAll() {
  for (Slot &s : g_slots) {
    if (s.Kind == 1) {
      ::unlinkat(s.DirFd, s.Name, 0);
    } else if (s.Kind == 2) {
      LYNRestoreFromBackup(s.TargetFd, s.BackupFd);
    }
    // Slots are cleared as they are undone, so a second pass has nothing left to repeat.
    s.Kind = 0;
  }
}

void OnSignal(int sig, siginfo_t *info, void *context) {
  // The undo work calls unlinkat, ftruncate, pread and others that may change errno; the
  // interrupted code gets its value back at the end.
  const int saved = errno;
  UndoAll();
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (kSignals[i] != sig) continue;
    const struct sigaction &old = g_previous[i];
    // A handler installed before the guard is called in turn, in whichever of the two forms it was
    // registered.
    if (old.sa_flags & SA_SIGINFO) {
      old.sa_sigaction(sig, info, context);
    } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
      old.sa_handler(sig);
    } else {
      // The usual course: the signal, blocked while this handler runs, ends the process on return.
      ::sigaction(sig, &old, nullptr);
      ::raise(sig);
    }
  }
  errno = saved;
}

int Take(int kind, int dirFd, const char *name, int targetFd, int backupFd) {
  for (int i = 0; i < kSlots; ++i) {
    Slot &s = g_slots[i];
    if (s.Kind != 0) continue;
    if (name) {
      // A name that does not fit refuses the guard at once rather than trying another slot, so the
      // file is written unguarded.
      if (std::strlen(name) >= kNameBytes) return -1;
      std::strcpy(s.Name, name);
    }
    s.DirFd = dirFd;
    s.TargetFd = targetFd;
    s.BackupFd = backupFd;
    s.Kind = kind;
    return i;
  }
  return -1;
}

}  // namespace

void LYNInstallWriteGuard() {
  if (g_installed) return;
  g_installed = true;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction guard {};
  guard.sa_sigaction = &OnSignal;
  guard.sa_flags = SA_SIGINFO | SA_RESTART;
  ::sigemptyset(&guard.sa_mask);
  for (int sig : kSignals) ::sigaddset(&guard.sa_mask, sig);  // one undo at a time
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    ::sigaction(kSignals[i], nullptr, &g_previous[i]);
    // A signal the process ignores keeps its ignore disposition, so the guard never makes it
    // fatal.
    if (!(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kSignals[i], &guard, nullptr);
  }
}

tLYNSignalHold::tLYNSignalHold() {
  sigset_t hold;
  ::sigemptyset(&hold);
  for (int sig : kSignals) ::sigaddset(&hold, sig);
  ::pthread_sigmask(SIG_BLOCK, &hold, &Saved_);
}

tLYNSignalHold::~tLYNSignalHold() { ::pthread_sigmask(SIG_SETMASK, &Saved_, nullptr); }

int LYNGuardTemporary(int dirFd, const char *name) { return Take(1, dirFd, name, -1, -1); }

int LYNGuardInPlace(int targetFd, int backupFd) { return Take(2, -1, nullptr, targetFd, backupFd); }

void LYNReleaseGuard(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].Kind = 0;
}

bool LYNRestoreFromBackup(int targetFd, int backupFd) {
  // The target is emptied first, so a backup shorter than the new content leaves no tail behind.
  if (::ftruncate(targetFd, 0) != 0) return false;
  char buffer[1 << 16];  // on the stack: this also runs in a signal handler
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(backupFd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::pwrite(targetFd, buffer + done, static_cast<size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
  return ::fsync(targetFd) == 0;
}
