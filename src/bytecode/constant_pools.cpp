/*
 * Collects constants into per-kind pools while writing, with duplicates removed through a hash map
 * from value to index. Write lays the pools out as a count word followed by the values, padding
 * bytes, shorts and each string or octet to four bytes. Read takes the pools back in exactly the
 * same order, so any change to Write's layout must be mirrored there. Strings are rebuilt from
 * UTF-16 units and mapped into the global string map.
 */
#include "bytecode/constant_pools.h"

#include <bit>

#include "engine/global_string_map.h"

int32_t tLYNConstantPoolBuilder::Add(std::vector<int64_t> &pool, std::unordered_map<int64_t, int32_t> &index,
                                     int64_t v) {
  // try_emplace inserts only a new value and proposes the next pool slot: with the pool [5, 7],
  // adding 7 answers 1 and adding 9 appends and answers 2.
  auto [it, added] = index.try_emplace(v, static_cast<int32_t>(pool.size()));
  if (added) pool.push_back(v);
  return it->second;
}

int32_t tLYNConstantPoolBuilder::AddReal(double v) {
  // Keyed by the bit pattern, so NaN values, which never compare equal as doubles, still find
  // their earlier entry.
  const auto bits = std::bit_cast<uint64_t>(v);
  auto [it, added] = RealIndex_.try_emplace(bits, static_cast<int32_t>(Reals_.size()));
  if (added) Reals_.push_back(bits);
  return it->second;
}

int32_t tLYNConstantPoolBuilder::AddString(const tLYNString &s) {
  std::u16string text(s.View());
  auto [it, added] = StringIndex_.try_emplace(text, static_cast<int32_t>(Strings_.size()));
  if (added) Strings_.push_back(std::move(text));
  return it->second;
}

int32_t tLYNConstantPoolBuilder::AddOctet(const tLYNVariantOctet *o) {
  std::string bytes;
  // A null octet is stored as zero bytes, so it shares its index with an empty octet.
  if (o) bytes.assign(reinterpret_cast<const char *>(o->Data), o->Length);
  auto [it, added] = OctetIndex_.try_emplace(bytes, static_cast<int32_t>(Octets_.size()));
  if (added) Octets_.push_back(std::move(bytes));
  return it->second;
}

void tLYNConstantPoolBuilder::Write(tLYNByteOutput &out) const {
  out.PutInt32(static_cast<int32_t>(Bytes_.size()));
  for (int64_t v : Bytes_) {
    // Only the low eight bits of each entry are written.
    const auto b = static_cast<uint8_t>(static_cast<int8_t>(v));
    out.PutBytes(&b, 1);
  }
  out.Pad4();
  out.PutInt32(static_cast<int32_t>(Shorts_.size()));
  for (int64_t v : Shorts_) out.PutInt16(static_cast<int32_t>(v));
  out.Pad4();
  out.PutInt32(static_cast<int32_t>(Ints_.size()));
  for (int64_t v : Ints_) out.PutInt32(static_cast<int32_t>(v));
  // No padding after ints, longs or reals: their entries are already multiples of four bytes.
  out.PutInt32(static_cast<int32_t>(Longs_.size()));
  for (int64_t v : Longs_) out.PutInt64(static_cast<uint64_t>(v));
  out.PutInt32(static_cast<int32_t>(Reals_.size()));
  for (uint64_t bits : Reals_) out.PutInt64(bits);
  out.PutInt32(static_cast<int32_t>(Strings_.size()));
  for (const std::u16string &s : Strings_) {
    out.PutInt32(static_cast<int32_t>(s.size()));
    for (char16_t c : s) out.PutInt16(c);
    out.Pad4();
  }
  out.PutInt32(static_cast<int32_t>(Octets_.size()));
  for (const std::string &o : Octets_) {
    out.PutInt32(static_cast<int32_t>(o.size()));
    out.PutBytes(o.data(), o.size());
    out.Pad4();
  }
}

namespace {

// Bytes of padding after n bytes of content.
size_t PaddingAfter(size_t n) { return (4 - n % 4) % 4; }

}  // namespace

void tLYNConstantPools::Read(tLYNByteInput &in) {
  size_t n = in.Count(1);
  const uint8_t *b = in.Take(n);
  Bytes.resize(n);
  for (size_t i = 0; i < n; ++i) Bytes[i] = static_cast<int8_t>(b[i]);
  // Mirrors Pad4: after 5 bytes, 3 bytes of padding are skipped.
  in.Skip(PaddingAfter(n));

  n = in.Count(2);
  Shorts.resize(n);
  for (size_t i = 0; i < n; ++i) Shorts[i] = in.Int16();
  in.Skip(PaddingAfter(2 * n));

  n = in.Count(4);
  Ints.resize(n);
  for (size_t i = 0; i < n; ++i) Ints[i] = in.Int32();

  n = in.Count(8);
  Longs.resize(n);
  for (size_t i = 0; i < n; ++i) Longs[i] = static_cast<int64_t>(in.Int64());

  n = in.Count(8);
  Reals.resize(n);
  for (size_t i = 0; i < n; ++i) Reals[i] = std::bit_cast<double>(in.Int64());

  n = in.Count(4);  // every string takes at least its length word
  Strings.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t len = in.Count(2);
    const uint8_t *units = in.Take(2 * len);
    std::u16string text(len, u'\0');
    // Each unit is taken low byte first.
    for (size_t k = 0; k < len; ++k) text[k] = static_cast<char16_t>(units[2 * k] | (units[2 * k + 1] << 8));
    in.Skip(PaddingAfter(2 * len));
    Strings.push_back(LYNMapGlobalStringMap(tLYNString(std::u16string_view(text))));
  }

  n = in.Count(4);
  Octets.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t len = in.Count(1);
    const uint8_t *bytes = in.Take(len);
    Octets.emplace_back(bytes, len);
    in.Skip(PaddingAfter(len));
  }
}
