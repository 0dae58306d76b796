// FlexibleOctet: the native object of a FlexOctet, a growable, mutable byte buffer (script octets are
// immutable). It owns its bytes. The buffer algorithms (range, search, overwrite, comparison) take plain
// bytes; the script methods on top of them take the binder's values and answer result codes.
//
// Byte sources: wherever a method takes "data", the argument may be a FlexOctet (its buffer), an octet
// (its bytes; the empty octet is zero bytes) or an integer (one byte, its low 8 bits). Anything else
// (strings, void, reals, other objects) answers ErrorInvalidParameter.
//
// The buffer never grows beyond MaxLength bytes, the most an octet can hold, so every buffer converts to
// an octet; a growth beyond it answers ErrorInvalidParameter.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/native_result.h"
#include "engine/variant.h"

class FlexibleOctet {
 public:
  static constexpr uint64_t MaxLength = UINT32_MAX;

  std::vector<uint8_t> &bytes() { return Bytes_; }
  const std::vector<uint8_t> &bytes() const { return Bytes_; }
  size_t size() const { return Bytes_.size(); }

  // ---- Buffer algorithms ----

  // The range [start, start + length) of a buffer of `size` bytes, start 0 and length `size` by default:
  // a negative length ends the range at start; a start past the end is invalid (nullopt); a negative
  // start cuts the range at 0 (invalid when nothing is left of it); the range is cut at the end.
  struct Span {
    size_t Start;
    size_t Length;
  };
  static std::optional<Span> Range(size_t size, std::optional<int64_t> start, std::optional<int64_t> length);
  // The first position start, start + step, ... (at most size - pattern size) where the pattern matches;
  // -1 when none, when either is empty or the pattern is longer. A negative start or a step below 1
  // answers nullopt (invalid).
  std::optional<int64_t> indexOf(std::span<const uint8_t> pattern, int64_t start, int64_t step) const;
  // Overwrites at `position`, growing the buffer with zero bytes as needed; bytes before position 0
  // are dropped. Answers ResultOk (also when nothing changed) or ErrorInvalidParameter when the needed
  // length is not positive or too large.
  tLYNError overwrite(std::span<const uint8_t> data, int64_t position);
  // Equal lengths: the byte-wise comparison (negative, 0, positive); else this length minus the other.
  int64_t compare(std::span<const uint8_t> other) const;
  // Grows (zero bytes) or cuts the buffer; false when `length` is beyond MaxLength.
  bool resize(uint64_t length);
  // Appends; false (and nothing changes) when the result would be beyond MaxLength.
  bool append(std::span<const uint8_t> data);

  // ---- Script members (the binder calls them on the native object of the instance) ----

  // The constructor's factory: (data) optional, as assign.
  static tLYNError Create(FlexibleOctet **out, int32_t numparams, tLYNVariant **param);
  // The instance object of the class (numeric member names and by-index operations reach the bytes).
  static iLYNDispatch2 *MakeInstanceObject();

  tLYNError assign(iLYNDispatch2 *self, tLYNVariant *result, tLYNVariant *data);
  // (data, start = 0, step = 1)
  tLYNError indexOfMethod(tLYNVariant *result, tLYNVariant *data, int32_t numparams, tLYNVariant **param);
  tLYNError replace(iLYNDispatch2 *self, tLYNVariant *result, tLYNVariant *data, tLYNVariant *position);
  tLYNError save(iLYNDispatch2 *self, tLYNVariant *result, tLYNVariant *storage);
  tLYNError load(iLYNDispatch2 *self, tLYNVariant *result, tLYNVariant *storage);
  // The range's bytes; void when the range is invalid.
  tLYNVariant toOctet(std::optional<int64_t> start, std::optional<int64_t> length) const;
  // The range's bytes as upper-case hexadecimal; empty when the range is invalid.
  tLYNString toString(std::optional<int64_t> start, std::optional<int64_t> length) const;
  tLYNResult<int64_t> compareMethod(const tLYNVariant &data) const;
  tLYNError clear(iLYNDispatch2 *self, tLYNVariant *result);
  tLYNError erase(iLYNDispatch2 *self, tLYNVariant *result, tLYNVariant *index);
  int64_t length() const { return static_cast<int64_t>(Bytes_.size()); }
  // A negative length is ignored; one beyond MaxLength raises the invalid-argument error.
  void setLength(int64_t length);

 private:
  std::vector<uint8_t> Bytes_;
};

// The bytes of a byte source, kept valid while the holder lives (a copy when they are the target's own
// buffer, which the operation may move).
class tLYNByteSource {
 public:
  // False when the value is not a byte source.
  bool take(const tLYNVariant *value, const FlexibleOctet *target = nullptr);
  std::span<const uint8_t> bytes() const { return Bytes_; }

 private:
  uint8_t Single_ = 0;
  std::vector<uint8_t> Copy_;
  std::span<const uint8_t> Bytes_;
};

// The FlexibleOctet of an object, or null when it is not a FlexOctet (or its native part is gone).
FlexibleOctet *LYNGetFlexibleOctet(iLYNDispatch2 *object);
