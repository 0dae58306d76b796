#include "storage/binary_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "storage/write_guard.h"

namespace {

constexpr size_t kMaxTransfer = size_t{1} << 30;  // bytes per system call
constexpr int kMaxLinks = 40;                     // symbolic links followed before giving up
constexpr size_t kMaxTempBase = 160;              // bytes of the target name kept in the temporary name

int OpenRetry(const char *path, int flags, mode_t perm = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, perm);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Splits a path into its directory ("." when there is none) and its last component.
void SplitPath(const std::string &path, std::string &dir, std::string &base) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    dir.assign(1, '.');  // assign(count, char): g++ 12 warns falsely about assigning short literals here
    base = path;
  } else {
    if (slash == 0)
      dir.assign(1, '/');
    else
      dir = path.substr(0, slash);
    base = path.substr(slash + 1);
  }
}

// Follows symbolic links from `path` to the file they lead to (which need not exist). False when
// the chain is too long or a link cannot be read.
bool ResolveLinks(std::string path, std::string &resolved) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = std::move(path);
      return true;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    if (link[0] != '/') {
      size_t slash = path.find_last_of('/');
      if (slash != std::string::npos) link = path.substr(0, slash + 1) + link;
    }
    path = std::move(link);
  }
  errno = ELOOP;
  return false;
}

// Creates a new file named after `base` with a unique suffix in the directory `dirFd`; answers its
// descriptor (-1 on failure) and its name.
int CreateTemporary(int dirFd, std::string base, mode_t perm, std::string &name) {
  static std::atomic<unsigned> counter{0};
  if (base.size() > kMaxTempBase) base.resize(kMaxTempBase);
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    char unique[64];
    std::snprintf(unique, sizeof unique, ".%ld.%x%lx.tmp", static_cast<long>(::getpid()), ++counter,
                  static_cast<unsigned long>(now.tv_nsec));
    name = "." + base + unique;
    int fd;
    do {
      fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, perm);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Copies the whole content of `from` (from its start) to `to` at its current position.
bool CopyContent(int from, int to) {
  std::vector<char> buffer(size_t{1} << 20);
  for (off_t at = 0;;) {
    ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
}

// A private copy of the content of `fd`, in an unnamed file of the temporary directory; -1 on failure.
int MakeBackup(int fd) {
  const char *dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  int backup = OpenRetry(dir, O_TMPFILE | O_RDWR, 0600);
  if (backup < 0) {
    std::string name = std::string(dir) + "/.lyn2-backup-XXXXXX";
    backup = ::mkostemp(name.data(), O_CLOEXEC);
    if (backup >= 0) ::unlink(name.c_str());
  }
  if (backup >= 0 && !CopyContent(fd, backup)) {
    ::close(backup);
    backup = -1;
  }
  return backup;
}

// Opens `path` to be rewritten in place: keeps a copy of its content (answered in backupFd), then
// empties it. Answers the descriptor or -1, leaving the file as it was.
int OpenInPlace(const std::string &path, int &backupFd) {
  int fd = OpenRetry(path.c_str(), O_RDWR);
  if (fd < 0) return -1;
  backupFd = MakeBackup(fd);
  if (backupFd < 0 || ::ftruncate(fd, 0) != 0) {
    if (backupFd >= 0) ::close(backupFd);
    backupFd = -1;
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether a new file put in place of the existing regular file `st` by a rename keeps what the file
// is: its only name, and an owner that the writer can give the new file (the group is settled when
// the new file exists). A file on another device than its directory is a mount point.
bool RenameKeepsTheFile(const struct stat &st, const std::string &dir) {
  struct stat ds;
  if (st.st_nlink != 1 || ::stat(dir.c_str(), &ds) != 0 || ds.st_dev != st.st_dev) return false;
  return st.st_uid == ::geteuid() || ::geteuid() == 0;
}

// Gives the new file the owner, group and permission bits of the existing one; false when the writer
// may not.
bool TakeOverAttributes(int fd, const struct stat &st) {
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
    if (::fchown(fd, ::geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1), st.st_gid) != 0) return false;
  }
  return ::fchmod(fd, st.st_mode & 07777) == 0;
}

}  // namespace

int LYNBinaryFileStream::OpenForWrite(const std::string &path, OpenedWrite &w) {
  std::string dir;
  if (!ResolveLinks(path, w.Resolved)) return -1;
  SplitPath(w.Resolved, dir, w.Target);
  if (w.Target.empty()) return -1;

  struct stat st;
  bool exists = ::stat(w.Resolved.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return -1;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return -1;
    if (!S_ISREG(st.st_mode)) {
      w.Target.clear();
      return OpenRetry(w.Resolved.c_str(), O_WRONLY | O_TRUNC);
    }
    // The target must be writable, as it would have to be for writing it in place.
    int probe = OpenRetry(w.Resolved.c_str(), O_WRONLY);
    if (probe < 0) return -1;
    ::close(probe);
    if (!RenameKeepsTheFile(st, dir)) return OpenInPlace(w.Resolved, w.BackupFd);
  }

  // The directory is held open so that a change of the working directory does not matter.
  w.DirFd = OpenRetry(dir.c_str(), O_PATH | O_DIRECTORY);
  int fd = w.DirFd < 0 ? -1 : CreateTemporary(w.DirFd, w.Target, exists ? 0600 : 0666, w.Temp);
  // An existing file's copy is private until it carries the file's owner, group and permission bits.
  if (fd >= 0 && exists && !TakeOverAttributes(fd, st)) {
    ::close(fd);
    ::unlinkat(w.DirFd, w.Temp.c_str(), 0);
    fd = -1;
  }
  if (fd < 0) {
    if (w.DirFd >= 0) ::close(w.DirFd);
    w.DirFd = -1;
    w.Temp.clear();
    // No new file beside the target (a directory the writer may not change): the target itself.
    return exists ? OpenInPlace(w.Resolved, w.BackupFd) : -1;
  }
  return fd;
}


tLYNBinaryStream *LYNOpenLocalFileStream(const std::string &path, uint32_t mode) {
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  const uint32_t access = mode & LYN_BS_ACCESS_MASK;
  if (access == LYN_BS_WRITE || access == LYN_BS_APPEND || access == LYN_BS_UPDATE) LYNInstallWriteGuard();
  LYNBinaryFileStream::OpenedWrite w;
  std::optional<tLYNSignalHold> hold;  // until the new file or the emptied target holds its guard slot
  if (access == LYN_BS_WRITE) hold.emplace();
  int fd;
  switch (access) {
    case LYN_BS_WRITE:
      fd = LYNBinaryFileStream::OpenForWrite(path, w);
      break;
    case LYN_BS_APPEND:
      fd = OpenRetry(path.c_str(), O_WRONLY | O_CREAT, 0666);
      if (fd >= 0) ::lseek(fd, 0, SEEK_END);
      break;
    case LYN_BS_UPDATE:
      fd = OpenRetry(path.c_str(), O_RDWR);
      break;
    default: {
      fd = OpenRetry(path.c_str(), O_RDONLY);
      if (fd < 0) break;
      // A directory opens for reading here but is not a file.
      struct stat st;
      if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
      }
      auto *stream = new LYNBinaryFileStream(fd, std::move(w));
      stream->ReadOnce_ = !S_ISREG(st.st_mode);
      return stream;
    }
  }
  return fd < 0 ? nullptr : new LYNBinaryFileStream(fd, std::move(w));
}

LYNBinaryFileStream::LYNBinaryFileStream(int fd, OpenedWrite &&w)
    : Fd_(fd), DirFd_(w.DirFd), BackupFd_(w.BackupFd), Target_(std::move(w.Target)), Temp_(std::move(w.Temp)),
      Resolved_(std::move(w.Resolved)) {
  if (!Temp_.empty())
    Guard_ = LYNGuardTemporary(DirFd_, Temp_.c_str());
  else if (BackupFd_ >= 0)
    Guard_ = LYNGuardInPlace(Fd_, BackupFd_);
}

LYNBinaryFileStream::~LYNBinaryFileStream() { Close(); }

void LYNBinaryFileStream::LoadContent() {
  if (Loaded_) return;
  Loaded_ = true;
  if (Fd_ < 0) return;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(Fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    Content_.append(buffer, static_cast<size_t>(n));
  }
}

int64_t LYNBinaryFileStream::Seek(int64_t offset, int origin) {
  if (Fd_ < 0) return 0;
  if (ReadOnce_) {
    LoadContent();
    const int64_t base = origin == 1 ? static_cast<int64_t>(At_) : origin == 2 ? static_cast<int64_t>(Content_.size()) : 0;
    const int64_t pos = base + offset;
    if (pos < 0) return 0;
    At_ = static_cast<size_t>(pos);
    return pos;
  }
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t pos = ::lseek(Fd_, static_cast<off_t>(offset), whence);
  return pos < 0 ? 0 : static_cast<int64_t>(pos);
}

uint32_t LYNBinaryFileStream::Read(void *buffer, uint32_t count) {
  if (Fd_ < 0) return 0;
  if (ReadOnce_) {
    LoadContent();
    if (At_ >= Content_.size()) return 0;
    const auto n = static_cast<uint32_t>(std::min<size_t>(count, Content_.size() - At_));
    std::memcpy(buffer, Content_.data() + At_, n);
    At_ += n;
    return n;
  }
  char *p = static_cast<char *>(buffer);
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = ::read(Fd_, p + total, std::min<size_t>(count - total, kMaxTransfer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<uint32_t>(n);
    // A pipe or terminal answers what it has; only a file is read until the count or its end.
    if (total < count && !IsRegular()) break;
  }
  return total;
}

uint32_t LYNBinaryFileStream::Write(const void *buffer, uint32_t count) {
  if (Fd_ < 0) return 0;
  const char *p = static_cast<const char *>(buffer);
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = ::write(Fd_, p + total, std::min<size_t>(count - total, kMaxTransfer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Failed_ = true;
      break;
    }
    total += static_cast<uint32_t>(n);
  }
  return total;
}

bool LYNBinaryFileStream::SetEndOfFile() {
  if (Fd_ < 0) return false;
  off_t pos = ::lseek(Fd_, 0, SEEK_CUR);
  if (pos >= 0 && ::ftruncate(Fd_, pos) == 0) return true;
  Failed_ = true;
  return false;
}

int64_t LYNBinaryFileStream::GetSize() {
  if (ReadOnce_ && Fd_ >= 0) {
    LoadContent();
    return static_cast<int64_t>(Content_.size());
  }
  struct stat st;
  if (Fd_ < 0 || ::fstat(Fd_, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool LYNBinaryFileStream::IsRegular() {
  if (Kind_ == 0) {
    struct stat st;
    Kind_ = ::fstat(Fd_, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 2;
  }
  return Kind_ == 1;
}

void LYNBinaryFileStream::Discard() {
  if (Fd_ < 0) return;
  if (BackupFd_ >= 0) {
    // Rewritten in place: the old content goes back.
    LYNRestoreFromBackup(Fd_, BackupFd_);
    ::close(BackupFd_);
    BackupFd_ = -1;
  }
  ::close(Fd_);
  if (DirFd_ >= 0) {
    ::unlinkat(DirFd_, Temp_.c_str(), 0);
    ::close(DirFd_);
    DirFd_ = -1;
  }
  LYNReleaseGuard(Guard_);
  Guard_ = -1;
  Fd_ = -1;
  Result_ = false;
}

bool LYNBinaryFileStream::Close() {
  if (Fd_ < 0) return Result_;
  bool ok = !Failed_;
  if (BackupFd_ >= 0) {
    // Rewritten in place: the old content goes back unless all of the new is on the disk.
    ok = ok && ::fsync(Fd_) == 0;
    if (!ok) LYNRestoreFromBackup(Fd_, BackupFd_);
    LYNReleaseGuard(Guard_);
    ok = ::close(Fd_) == 0 && ok;
    ::close(BackupFd_);
    BackupFd_ = -1;
  } else if (DirFd_ < 0) {
    ok = ::close(Fd_) == 0 && ok;
  } else {
    // The written file takes the target's place only when all of it is on the disk.
    ok = ok && ::fsync(Fd_) == 0;
    ok = ::close(Fd_) == 0 && ok;
    if (ok && ::renameat(DirFd_, Temp_.c_str(), DirFd_, Target_.c_str()) != 0) {
      // The target cannot be replaced after all (a mount point, a directory whose rules keep others'
      // files): its content is rewritten in place from the new file.
      ok = FillInPlace();
      ::unlinkat(DirFd_, Temp_.c_str(), 0);
    } else if (ok) {
      // Makes the rename itself durable (best effort).
      int dir = ::openat(DirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
    } else {
      ::unlinkat(DirFd_, Temp_.c_str(), 0);
    }
    LYNReleaseGuard(Guard_);
    ::close(DirFd_);
    DirFd_ = -1;
  }
  Guard_ = -1;
  Fd_ = -1;
  Result_ = ok;
  return ok;
}

bool LYNBinaryFileStream::FillInPlace() {
  int source = ::openat(DirFd_, Temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return false;
  int backup = -1;
  std::optional<tLYNSignalHold> hold(std::in_place);
  int fd = OpenInPlace(Resolved_, backup);
  bool ok = fd >= 0;
  if (ok) {
    const int guard = LYNGuardInPlace(fd, backup);
    hold.reset();
    ok = CopyContent(source, fd) && ::fsync(fd) == 0;
    if (!ok) LYNRestoreFromBackup(fd, backup);
    LYNReleaseGuard(guard);
    ok = ::close(fd) == 0 && ok;
    ::close(backup);
  }
  ::close(source);
  return ok;
}
