#include "storage/binary_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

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

// Write mode: opens a new file that will replace the target, answering the target's directory and
// the names of both files in it; a target that is not a regular file is opened itself (the names
// stay empty). Answers the descriptor or -1.
int OpenForReplace(const std::string &path, int &dirFd, std::string &target, std::string &temp) {
  std::string resolved, dir;
  if (!ResolveLinks(path, resolved)) return -1;
  SplitPath(resolved, dir, target);
  if (target.empty()) return -1;

  struct stat st;
  bool exists = ::stat(resolved.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return -1;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return -1;
    if (!S_ISREG(st.st_mode)) {
      target.clear();
      return OpenRetry(resolved.c_str(), O_WRONLY | O_TRUNC);
    }
    // The target must be writable, as it would have to be for writing it in place.
    int probe = OpenRetry(resolved.c_str(), O_WRONLY);
    if (probe < 0) return -1;
    ::close(probe);
  }

  // The directory is held open so that a change of the working directory does not matter.
  dirFd = OpenRetry(dir.c_str(), O_PATH | O_DIRECTORY);
  if (dirFd < 0) return -1;
  // An existing file's copy is private until it carries the file's owner and permission bits.
  int fd = CreateTemporary(dirFd, target, exists ? 0600 : 0666, temp);
  if (fd >= 0 && exists) {
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      // Only a privileged process can give the file away; otherwise it stays the writer's.
      [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
      ::close(fd);
      ::unlinkat(dirFd, temp.c_str(), 0);
      fd = -1;
    }
  }
  if (fd < 0) {
    ::close(dirFd);
    dirFd = -1;
  }
  return fd;
}

}  // namespace

tLYNBinaryStream *LYNOpenLocalFileStream(const std::string &path, uint32_t mode) {
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  std::string target, temp;
  int dirFd = -1;
  int fd;
  switch (mode & LYN_BS_ACCESS_MASK) {
    case LYN_BS_WRITE:
      fd = OpenForReplace(path, dirFd, target, temp);
      break;
    case LYN_BS_APPEND:
      fd = OpenRetry(path.c_str(), O_WRONLY | O_CREAT, 0666);
      if (fd >= 0) ::lseek(fd, 0, SEEK_END);
      break;
    case LYN_BS_UPDATE:
      fd = OpenRetry(path.c_str(), O_RDWR);
      break;
    default:
      fd = OpenRetry(path.c_str(), O_RDONLY);
      if (fd >= 0) {
        // A directory opens for reading here but is not a file.
        struct stat st;
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
          ::close(fd);
          fd = -1;
        }
      }
      break;
  }
  return fd < 0 ? nullptr : new LYNBinaryFileStream(fd, dirFd, std::move(target), std::move(temp));
}

LYNBinaryFileStream::~LYNBinaryFileStream() { Close(); }

int64_t LYNBinaryFileStream::Seek(int64_t offset, int origin) {
  if (Fd_ < 0) return 0;
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t pos = ::lseek(Fd_, static_cast<off_t>(offset), whence);
  return pos < 0 ? 0 : static_cast<int64_t>(pos);
}

uint32_t LYNBinaryFileStream::Read(void *buffer, uint32_t count) {
  if (Fd_ < 0) return 0;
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
  ::close(Fd_);
  if (DirFd_ >= 0) {
    ::unlinkat(DirFd_, Temp_.c_str(), 0);
    ::close(DirFd_);
    DirFd_ = -1;
  }
  Fd_ = -1;
  Result_ = false;
}

bool LYNBinaryFileStream::Close() {
  if (Fd_ < 0) return Result_;
  bool ok = !Failed_;
  if (DirFd_ < 0) {
    ok = ::close(Fd_) == 0 && ok;
  } else {
    // The written file takes the target's place only when all of it is on the disk.
    ok = ok && ::fsync(Fd_) == 0;
    ok = ::close(Fd_) == 0 && ok;
    ok = ok && ::renameat(DirFd_, Temp_.c_str(), DirFd_, Target_.c_str()) == 0;
    if (ok) {
      // Makes the rename itself durable (best effort).
      int dir = ::openat(DirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
    } else {
      ::unlinkat(DirFd_, Temp_.c_str(), 0);
    }
    ::close(DirFd_);
    DirFd_ = -1;
  }
  Fd_ = -1;
  Result_ = ok;
  return ok;
}
