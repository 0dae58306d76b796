// The structured binary reader. Containers being filled wait on an explicit stack (one frame per open
// container), so the depth of the data costs heap memory in proportion to the bytes read, never native
// stack.
#include "builtins/struct_binary_reader.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/array_class.h"
#include "builtins/dictionary_class.h"
#include "builtins/struct_binary_format.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/text_share.h"

namespace B = LYNStructBinary;

namespace {

[[noreturn]] void RaiseReadError() { RaiseError(LYNMsg::LYNReadError.Text()); }

class tReader {
 public:
  tReader(const uint8_t *data, size_t size) : P_(data), End_(data + size) {}

  tLYNVariant Read();

 private:
  // A container waiting for its items (a map also for the name of its next entry).
  struct Frame {
    tLYNVariant Value;
    tLYNArrayNI *Array;   // null for a map
    iLYNDispatch2 *Map;   // null for an array
    uint64_t Left;
    tLYNString Name;
  };

  size_t Left() const { return static_cast<size_t>(End_ - P_); }
  const uint8_t *Take(uint64_t n) {
    if (n > Left()) RaiseReadError();
    const uint8_t *p = P_;
    P_ += n;
    return p;
  }
  uint32_t U8() { return *Take(1); }
  uint32_t U16() {
    const uint8_t *b = Take(2);
    return b[0] | (uint32_t{b[1]} << 8);
  }
  uint32_t U32() {
    const uint8_t *b = Take(4);
    return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  }
  uint64_t U64() {
    const uint64_t lo = U32();
    return lo | (uint64_t{U32()} << 32);
  }

  tLYNString String(uint64_t units);
  tLYNString Name();
  tLYNString KnownName(uint64_t units);
  void Decode(const uint8_t *b, size_t units);
  // Reads the value of a type byte into `v`; for a container answers false with its count and kind.
  bool Scalar(uint32_t type, tLYNVariant &v, uint64_t &count, bool &map);
  void Open(std::vector<Frame> &open, uint64_t count, bool map, tLYNVariant &v);
  static void Put(Frame &f, tLYNVariant &&v);

  const uint8_t *P_;
  const uint8_t *End_;
  // Entry names and short string values: the same text in many maps shares one string (and a name its
  // hash). Longer values are made anew. Apart, so that values that never repeat do not push names out.
  static constexpr uint64_t kSharedValueUnits = 32;
  tLYNTextShare Names_;
  tLYNTextShare Values_;
  std::u16string Scratch_;
};

tLYNString tReader::String(uint64_t units) {
  if (units > static_cast<uint64_t>(INT32_MAX) || units > Left() / 2) RaiseReadError();
  const uint8_t *b = Take(units * 2);
  if (units == 0) return tLYNString();
  if (units <= kSharedValueUnits) {
    Decode(b, static_cast<size_t>(units));
    return Values_.Get(Scratch_);
  }
  tLYNVariantString *body = LYNAllocateStringBody();
  tLYNString text = tLYNString::Adopt(body);
  tLYNChar *out = body->Reserve(static_cast<size_t>(units));
  for (size_t i = 0; i < units; ++i) out[i] = static_cast<tLYNChar>(b[2 * i] | (b[2 * i + 1] << 8));
  body->FixLength(static_cast<size_t>(units));
  return text;
}

// The name of a map entry: a string that is a member name (not empty, no NUL: names are zero-terminated).
tLYNString tReader::Name() {
  const uint32_t type = U8();
  uint64_t units;
  if (type >= B::kFixString && type <= B::kFixString + B::kFixStringMax)
    units = type - B::kFixString;
  else if (type == B::kString8)
    units = U8();
  else if (type == B::kString16)
    units = U16();
  else if (type == B::kString32)
    units = U32();
  else
    RaiseReadError();
  return KnownName(units);
}

tLYNString tReader::KnownName(uint64_t units) {
  if (units == 0 || units > static_cast<uint64_t>(INT32_MAX) || units > Left() / 2) RaiseReadError();
  Decode(Take(units * 2), static_cast<size_t>(units));
  if (Scratch_.find(u'\0') != std::u16string::npos) RaiseReadError();
  return Names_.Get(Scratch_);
}

void tReader::Decode(const uint8_t *b, size_t units) {
  Scratch_.resize(units);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(Scratch_.data(), b, units * 2);
  } else {
    for (size_t i = 0; i < units; ++i) Scratch_[i] = static_cast<tLYNChar>(b[2 * i] | (b[2 * i + 1] << 8));
  }
}

bool tReader::Scalar(uint32_t type, tLYNVariant &v, uint64_t &count, bool &map) {
  if (type <= B::kPositiveFixMax || type >= B::kHighFix) {
    v = tLYNVariant(int64_t{type});
    return true;
  }
  if (type < B::kFixString) {  // 0x80..0x9F
    map = type < B::kFixArray;
    count = type & 0x0F;
    return false;
  }
  if (type < B::kNull) {  // 0xA0..0xBF
    v = tLYNVariant(String(type - B::kFixString));
    return true;
  }
  if (type >= B::kFixOctet && type <= B::kFixOctet + B::kFixOctetMax) {
    const uint32_t n = type - B::kFixOctet;
    v = tLYNVariant(Take(n), n);
    return true;
  }
  switch (type) {
    case B::kNull: v = tLYNVariant(static_cast<iLYNDispatch2 *>(nullptr), nullptr); return true;
    case B::kVoid: v.Clear(); return true;
    case B::kOne: v = tLYNVariant(int64_t{1}); return true;
    case B::kZero: v = tLYNVariant(int64_t{0}); return true;
    case B::kString8: v = tLYNVariant(String(U8())); return true;
    case B::kString16: v = tLYNVariant(String(U16())); return true;
    case B::kString32: v = tLYNVariant(String(U32())); return true;
    case B::kFloat: v = tLYNVariant(static_cast<double>(std::bit_cast<float>(U32()))); return true;
    case B::kDouble: v = tLYNVariant(std::bit_cast<double>(U64())); return true;
    case B::kUInt8: v = tLYNVariant(int64_t{U8()}); return true;
    case B::kUInt16: v = tLYNVariant(int64_t{U16()}); return true;
    case B::kUInt32: v = tLYNVariant(int64_t{U32()}); return true;
    case B::kInt64High:
    case B::kInt64: v = tLYNVariant(static_cast<int64_t>(U64())); return true;
    case B::kInt8: v = tLYNVariant(int64_t{static_cast<int8_t>(U8())}); return true;
    case B::kInt16: v = tLYNVariant(int64_t{static_cast<int16_t>(U16())}); return true;
    case B::kInt32: v = tLYNVariant(int64_t{static_cast<int32_t>(U32())}); return true;
    case B::kOctet16: {
      const uint32_t n = U16();
      v = tLYNVariant(Take(n), n);
      return true;
    }
    case B::kOctet32: {
      const uint32_t n = U32();
      v = tLYNVariant(Take(n), n);
      return true;
    }
    case B::kArray16: count = U16(); map = false; return false;
    case B::kArray32: count = U32(); map = false; return false;
    case B::kMap16: count = U16(); map = true; return false;
    case B::kMap32: count = U32(); map = true; return false;
    default: RaiseReadError();  // 0xC7..0xC9
  }
}

// Makes the container of a count; one with items is pushed to wait for them (`v` is then void).
void tReader::Open(std::vector<Frame> &open, uint64_t count, bool map, tLYNVariant &v) {
  // Every entry takes at least two bytes (name and value), every item one: a count that the bytes left
  // cannot hold is refused before anything is made for it.
  if (count > (map ? Left() / 2 : Left())) RaiseReadError();
  if (map) {
    v = LYNCreateDictionaryValue(static_cast<int64_t>(count));
  } else {
    v = LYNCreateArrayValue();
    LYNGetArrayNI(v.RawObject())->Reserve(static_cast<size_t>(count));
  }
  if (count == 0) return;
  iLYNDispatch2 *container = v.RawObject();
  open.push_back({std::move(v), map ? nullptr : LYNGetArrayNI(container), map ? container : nullptr, count, {}});
}

void tReader::Put(Frame &f, tLYNVariant &&v) {
  if (f.Array) {
    f.Array->Add(std::move(v));
    return;
  }
  tLYNVariantString *body = f.Name.Body();
  RaiseFromResultCode(f.Map->PropertySetByString(MemberEnsure, body, &v, f.Map), body->Text());
}

tLYNVariant tReader::Read() {
  std::vector<Frame> open;
  for (;;) {
    if (!open.empty() && open.back().Map) open.back().Name = Name();
    tLYNVariant v;
    uint64_t count = 0;
    bool map = false;
    if (!Scalar(U8(), v, count, map)) {
      Open(open, count, map, v);
      if (count > 0) continue;
    }
    // A finished value goes into the container waiting for it; a container that is full is finished too.
    for (;;) {
      if (open.empty()) return v;
      Frame &f = open.back();
      Put(f, std::move(v));
      if (--f.Left > 0) break;
      v = std::move(f.Value);
      open.pop_back();
    }
  }
}

}  // namespace

tLYNVariant LYNReadStructBinary(const uint8_t *data, size_t size) { return tReader(data, size).Read(); }

tLYNVariant LYNReadStructBinaryFile(const uint8_t *data, size_t size) {
  if (size < sizeof B::kHeader || !B::IsHeader(data)) RaiseReadError();
  return LYNReadStructBinary(data + sizeof B::kHeader, size - sizeof B::kHeader);
}
