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
// Write mode never leaves a regular file half written. Where it keeps what the file is, the stream
// writes a new file beside the target (same directory), which replaces the target, with its owner,
// group and permission bits, only when the stream is closed after every operation succeeded;
// otherwise the new file is removed and the target is left as it was. That is not so for a target
// with more than one name (hard links), an owner or group the writer cannot give a new file, a
// mount point, or a directory where the writer may not create or replace files (read-only, or
// sticky and owned by another): such a target is rewritten in place, after a copy of its content
// has been kept in the temporary directory, and that copy is written back when writing fails. A
// rename refused at the end falls back to the same in-place rewrite. When the target is a symbolic
// link, the file it leads to is written. A target that is not a regular file (a device, a pipe) is
// written in place as it is. A terminating signal removes the new file or writes the copy back
// (see storage/write_guard.h).
//
// Read mode on what is not a regular file (a pipe, a FIFO, a terminal, a character device) reads it to
// its end on the first use and answers from those bytes: such files report no size of their own, and
// the loaders read by size.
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

  // Closes the file; in write mode, puts the written content in place of the target. Answers whether
  // every operation succeeded and the data reached the target. Later calls answer the same.
  bool Close();
  bool Commit() override { return Close(); }
  // Drops what was written: in write mode the new file is removed, or the target rewritten in place
  // gets its old content back, so the target stays as it was. Later calls of Close answer false.
  void Discard();
  // Write mode: whether the target itself is being written (in place), so that its old content can no
  // longer be read from it.
  bool WritesTarget() const { return Fd_ >= 0 && DirFd_ < 0; }
  bool IsReadOnce() override { return ReadOnce_; }

 private:
  friend tLYNBinaryStream *LYNOpenLocalFileStream(const std::string &path, uint32_t mode);
  // How a write-mode stream was opened: replacing (DirFd, Target, Temp) or in place (BackupFd).
  struct OpenedWrite {
    int DirFd = -1;
    int BackupFd = -1;
    std::string Target, Temp, Resolved;
  };
  static int OpenForWrite(const std::string &path, OpenedWrite &w);
  LYNBinaryFileStream(int fd, OpenedWrite &&w);

  bool IsRegular();
  // Read mode, not a regular file: reads the whole content into Content_ (once).
  void LoadContent();
  // The rename was refused: rewrites the target in place from the new file, restoring it on failure.
  bool FillInPlace();

  int Fd_;
  int DirFd_;             // write mode, replacing: the target's directory
  int BackupFd_;          // write mode, in place: the copy of the target's old content
  int Guard_ = -1;        // the write-guard slot (storage/write_guard.h)
  int Kind_ = 0;          // 0 not yet known, 1 regular file, 2 other
  std::string Target_;    // replacing: the name of the file to replace, in DirFd_
  std::string Temp_;      // replacing: the name of the file being written, in DirFd_
  std::string Resolved_;  // write mode: the target's path, symbolic links followed
  bool Failed_ = false;
  bool Result_ = false;
  bool ReadOnce_ = false;  // read mode on what is not a regular file
  bool Loaded_ = false;
  std::string Content_;    // ReadOnce_: everything the file gave
  size_t At_ = 0;          // ReadOnce_: the position in Content_
};
