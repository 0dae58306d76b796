// Binary streams over standard stream buffers held in memory.
#pragma once
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>

#include "engine/storage_hooks.h"

// A binary stream over a standard byte stream buffer (not owned) that can be read, written and
// positioned, such as a std::stringbuf opened for input and output. The buffer keeps the one
// position: its get and put positions are moved together after every operation, so several
// streams over one buffer share data and position.
class BasicBinaryStream : public tLYNBinaryStream {
 public:
  // size: the known size in bytes, or negative when unknown (measured on demand).
  explicit BasicBinaryStream(std::streambuf *buffer, int64_t size = -1) : Buffer_(buffer), Size_(size) {}

  // Answers the new position, or -1 when the buffer refuses it (the position is then unchanged).
  int64_t Seek(int64_t offset, int origin) override;
  uint32_t Read(void *buffer, uint32_t count) override;
  // Answers count, or 0 when the buffer took fewer bytes.
  uint32_t Write(const void *buffer, uint32_t count) override;
  // The known size, or the measured size (the position is kept).
  int64_t GetSize() override;

 protected:
  std::streambuf *Buffer() const { return Buffer_; }

 private:
  int64_t Tell();
  void MoveTo(int64_t pos);

  std::streambuf *Buffer_;
  int64_t Size_;
};

// A binary stream owning its memory buffer; the size is measured from the buffer.
class BinaryMemoryStream : public BasicBinaryStream {
 public:
  // An empty stream.
  BinaryMemoryStream();
  // A stream holding a copy of the bytes, positioned at the start.
  explicit BinaryMemoryStream(std::string bytes);

  // The bytes the stream holds.
  std::string Contents() const { return Data_.str(); }

 private:
  std::stringbuf Data_;
};
