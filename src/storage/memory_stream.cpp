/*
 * Gives a std::streambuf the one read-write position a binary stream expects: the get position is
 * the one reported, and every read, write and seek ends by moving get and put together to the
 * position just reached, so a read after a write continues where the write stopped. Seek checks
 * its arithmetic before moving and puts the old position back whenever the target is refused.
 */
#include "storage/memory_stream.h"

#include <limits>

namespace {
constexpr auto kBoth = std::ios_base::in | std::ios_base::out;
}

int64_t BasicBinaryStream::Tell() {
  return static_cast<int64_t>(Buffer_->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}

void BasicBinaryStream::MoveTo(int64_t pos) { Buffer_->pubseekpos(static_cast<std::streamoff>(pos), kBoth); }

int64_t BasicBinaryStream::Seek(int64_t offset, int origin) {
  int64_t here = Tell();
  if (here < 0) return -1;
  int64_t base = 0;
  if (origin == 1) {
    base = here;
  } else if (origin == 2) {
    base = static_cast<int64_t>(Buffer_->pubseekoff(0, std::ios_base::end, std::ios_base::in));
    if (base < 0) return -1;
  }
  // Refuses a target below zero or beyond the int64 range before adding: with origin 2 and an end
  // of 100, an offset of -150 fails because -150 < -100.
  if (offset < 0 ? offset < -base : offset > std::numeric_limits<int64_t>::max() - base) {
    MoveTo(here);
    return -1;
  }
  int64_t target = base + offset;
  if (Buffer_->pubseekpos(static_cast<std::streamoff>(target), kBoth) == std::streampos(std::streamoff(-1))) {
    MoveTo(here);
    return -1;
  }
  return target;
}

uint32_t BasicBinaryStream::Read(void *buffer, uint32_t count) {
  std::streamsize n = Buffer_->sgetn(static_cast<char *>(buffer), count);
  MoveTo(Tell());
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

uint32_t BasicBinaryStream::Write(const void *buffer, uint32_t count) {
  std::streamsize n = Buffer_->sputn(static_cast<const char *>(buffer), count);
  Buffer_->pubseekpos(Buffer_->pubseekoff(0, std::ios_base::cur, std::ios_base::out), kBoth);
  return n == static_cast<std::streamsize>(count) ? count : 0;
}

int64_t BasicBinaryStream::GetSize() {
  if (Size_ >= 0) return Size_;
  int64_t here = Tell();
  int64_t end = static_cast<int64_t>(Buffer_->pubseekoff(0, std::ios_base::end, std::ios_base::in));
  MoveTo(here);
  return end < 0 ? 0 : end;
}

BinaryMemoryStream::BinaryMemoryStream() : BasicBinaryStream(&Data_), Data_(kBoth) {}

BinaryMemoryStream::BinaryMemoryStream(std::string bytes) : BasicBinaryStream(&Data_), Data_(std::move(bytes), kBoth) {}
