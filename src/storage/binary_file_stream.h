// The local file stream: a tLYNBinaryStream over a POSIX file descriptor.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "engine/storage_hooks.h"

// Open modes of a local file stream (the low four bits of the mode value; other values read).
enum : uint32_t {
  LYN_BS_READ = 0,    // read; the file must exist
  LYN_BS_WRITE = 1,   // write; created or truncated (see below)
  LYN_BS_APPEND = 2,  // write; opened or created, positioned at the end
  LYN_BS_UPDATE = 3,  // read and write in place; the file must exist
  LYN_BS_ACCESS_MASK = 0x0f,
};

// Opens a local file (a native path). Answers null when the file cannot be opened, is a
// directory, or (write mode) cannot be written.
//
// Write mode never truncates a regular file in place: the stream writes a new file beside the
// target (same directory) which replaces the target, keeping its permission bits, only when the
// stream is destroyed after every operation succeeded; otherwise the new file is removed and the
// target is left as it was. When the target is a symbolic link, the file it leads to is replaced.
// A target that is not a regular file (a device, a pipe) is written in place.
tLYNBinaryStream *LYNOpenLocalFileStream(const std::string &path, uint32_t mode);

// The local file stream.
class LYNBinaryFileStream : public tLYNBinaryStream {
 public:
  ~LYNBinaryFileStream() override;
  LYNBinaryFileStream(const LYNBinaryFileStream &) = delete;
  LYNBinaryFileStream &operator=(const LYNBinaryFileStream &) = delete;

  // Answers the new position, or 0 when the system refuses the move.
  int64_t Seek(int64_t offset, int origin) override;
  // Answer the bytes transferred (fewer on failure or at the end of the file).
  uint32_t Read(void *buffer, uint32_t count) override;
  uint32_t Write(const void *buffer, uint32_t count) override;
  // Cuts the file at the current position.
  bool SetEndOfFile() override;
  // The file size, or 0 on failure.
  int64_t GetSize() override;

  // Closes the file; in write mode, puts the written file in place of the target. Answers whether
  // every operation succeeded and the data reached the target. Later calls answer the same.
  bool Close();
  bool Commit() override { return Close(); }
  // Drops what was written: in write mode the new file is removed and the target stays as it was.
  // Later calls of Close answer false.
  void Discard();

 private:
  friend tLYNBinaryStream *LYNOpenLocalFileStream(const std::string &path, uint32_t mode);
  LYNBinaryFileStream(int fd, int dirFd, std::string target, std::string temp)
      : Fd_(fd), DirFd_(dirFd), Target_(std::move(target)), Temp_(std::move(temp)) {}

  bool IsRegular();

  int Fd_;
  int DirFd_;           // write mode: the target's directory (-1 when written in place)
  int Kind_ = 0;        // 0 not yet known, 1 regular file, 2 other
  std::string Target_;  // write mode: the name of the file to replace, in DirFd_
  std::string Temp_;    // write mode: the name of the file being written, in DirFd_
  bool Failed_ = false;
  bool Result_ = false;
};
