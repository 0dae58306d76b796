// Little-endian byte output into a growing buffer, and bounds-checked little-endian input from a byte
// range (the reader never reads past its end: a short read throws tLYNByteInputEnd). The output owns
// its buffer; the input only views bytes owned by its caller.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

class tLYNByteOutput {
 public:
  void PutBytes(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    Bytes_.insert(Bytes_.end(), b, b + n);
  }
  void PutInt16(int32_t v) {
    const auto u = static_cast<uint16_t>(v);
    const uint8_t b[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
    PutBytes(b, 2);
  }
  void PutInt32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                          static_cast<uint8_t>(u >> 24)};
    PutBytes(b, 4);
  }
  void PutInt64(uint64_t u) {
    PutInt32(static_cast<int32_t>(static_cast<uint32_t>(u)));
    PutInt32(static_cast<int32_t>(static_cast<uint32_t>(u >> 32)));
  }
  // Zero bytes up to the next multiple of four.
  void Pad4() {
    while (Bytes_.size() % 4) Bytes_.push_back(0);
  }
  // Overwrites an int32 written earlier (sizes known only afterwards).
  void PatchInt32(size_t at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) Bytes_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
  }
  size_t Size() const { return Bytes_.size(); }
  std::vector<uint8_t> &Bytes() { return Bytes_; }

 private:
  std::vector<uint8_t> Bytes_;
};

// Thrown by tLYNByteInput when a read would pass the end of its range.
struct tLYNByteInputEnd {};

class tLYNByteInput {
 public:
  tLYNByteInput(const uint8_t *bytes, size_t size) : Bytes_(bytes), Size_(size) {}

  size_t Position() const { return Pos_; }
  size_t Remaining() const { return Size_ - Pos_; }
  // Moves to an absolute position within the range.
  void MoveTo(size_t pos) {
    if (pos > Size_) throw tLYNByteInputEnd();
    Pos_ = pos;
  }
  // The next n bytes (valid while the caller's bytes live); the position moves past them.
  const uint8_t *Take(size_t n) {
    if (n > Remaining()) throw tLYNByteInputEnd();
    const uint8_t *p = Bytes_ + Pos_;
    Pos_ += n;
    return p;
  }
  void Skip(size_t n) { Take(n); }
  bool TakeTag(const uint8_t (&tag)[4]) { return std::memcmp(Take(4), tag, 4) == 0; }
  int32_t Int16() {
    const uint8_t *b = Take(2);
    return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
  }
  int32_t Int32() {
    const uint8_t *b = Take(4);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
  }
  uint64_t Int64() {
    const uint64_t lo = static_cast<uint32_t>(Int32());
    const uint64_t hi = static_cast<uint32_t>(Int32());
    return lo | (hi << 32);
  }
  // A count of items of `itemsize` bytes each that must fit into what is left; throws otherwise.
  size_t Count(size_t itemsize) {
    const int32_t n = Int32();
    if (n < 0 || static_cast<uint64_t>(n) * itemsize > Remaining()) throw tLYNByteInputEnd();
    return static_cast<size_t>(n);
  }

 private:
  const uint8_t *Bytes_;
  size_t Size_;
  size_t Pos_ = 0;
};
