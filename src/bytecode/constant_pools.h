// The seven constant pools of a bytecode file (bytes, shorts, ints, longs, reals, strings, octets),
// shared by all context records: the builder that collects distinct values while writing and lays
// them out, and the loaded pools the reader takes values from. Both own their values.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bytecode/byte_io.h"
#include "engine/variant.h"

class tLYNConstantPoolBuilder {
 public:
  // Each answers the index of an equal value already in the pool, or appends the value. Reals are
  // equal only with identical bit patterns (0.0 and -0.0 are two entries).
  int32_t AddByte(int64_t v) { return Add(Bytes_, ByteIndex_, v); }
  int32_t AddShort(int64_t v) { return Add(Shorts_, ShortIndex_, v); }
  int32_t AddInt(int64_t v) { return Add(Ints_, IntIndex_, v); }
  int32_t AddLong(int64_t v) { return Add(Longs_, LongIndex_, v); }
  int32_t AddReal(double v);
  int32_t AddString(const tLYNString &s);
  int32_t AddOctet(const tLYNVariantOctet *o);

  // The pools in file order, each padded to a multiple of four bytes.
  void Write(tLYNByteOutput &out) const;

 private:
  static int32_t Add(std::vector<int64_t> &pool, std::unordered_map<int64_t, int32_t> &index, int64_t v);

  std::vector<int64_t> Bytes_, Shorts_, Ints_, Longs_;
  std::unordered_map<int64_t, int32_t> ByteIndex_, ShortIndex_, IntIndex_, LongIndex_;
  std::vector<uint64_t> Reals_;
  std::unordered_map<uint64_t, int32_t> RealIndex_;
  std::vector<std::u16string> Strings_;
  std::unordered_map<std::u16string, int32_t> StringIndex_;
  std::vector<std::string> Octets_;
  std::unordered_map<std::string, int32_t> OctetIndex_;
};

// The pools as read from a file. Strings are mapped through the global string map, so constants
// share bodies (and hash hints) with the rest of the engine.
struct tLYNConstantPools {
  std::vector<int64_t> Bytes, Shorts, Ints, Longs;
  std::vector<double> Reals;
  std::vector<tLYNString> Strings;
  std::vector<tLYNVariant> Octets;

  // Reads the seven pools; throws tLYNByteInputEnd when one runs past the end of the input.
  void Read(tLYNByteInput &in);
};
