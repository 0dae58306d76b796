#include "crypto/flexible_octet.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "crypto/byte_text.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "host/host_arguments.h"
#include "host/simple_binder.h"
#include "platform/huge_blocks.h"
#include "storage/storage_media.h"

namespace {

// Positions beyond this are all "far outside" any buffer (at most 2^32 bytes): overwriting there either
// changes nothing or needs too long a buffer, as it would without the clamp, and the arithmetic on clamped
// values cannot overflow.
constexpr int64_t kFar = int64_t{1} << 40;

int64_t Clamp(int64_t v) { return std::clamp(v, -kFar, kFar); }

std::optional<int64_t> OptionalInteger(int32_t numparams, tLYNVariant **param, int32_t i) {
  const tLYNVariant *value = LYNOptionalArgument(numparams, param, i);
  if (!value) return std::nullopt;
  return value->AsInteger();
}

void SetSelf(tLYNVariant *result, iLYNDispatch2 *self) {
  if (result) *result = tLYNVariant(self, self);
}

tLYNString StorageError(const tLYNChar *reason, const tLYNString &name) {
  return tLYNString(u"FlexOctet: ") + reason + name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Byte sources

bool tLYNByteSource::take(const tLYNVariant *value, const FlexibleOctet *target) {
  if (!value) return false;
  switch (value->Type()) {
    case vtOctet: {
      const tLYNVariantOctet *octet = value->RawOctet();
      Bytes_ = octet ? std::span<const uint8_t>(octet->Data, octet->Length) : std::span<const uint8_t>();
      return true;
    }
    case vtInteger:
      Single_ = static_cast<uint8_t>(value->RawInteger());
      Bytes_ = std::span<const uint8_t>(&Single_, 1);
      return true;
    case vtObject: {
      const FlexibleOctet *source = LYNGetFlexibleOctet(value->RawObject());
      if (!source) return false;
      if (source == target) {
        Copy_ = source->bytes();
        Bytes_ = Copy_;
      } else {
        Bytes_ = source->bytes();
      }
      return true;
    }
    default: return false;
  }
}

FlexibleOctet *LYNGetFlexibleOctet(iLYNDispatch2 *object) { return LYNBind::ResolveThis<FlexibleOctet>(object); }

// ---------------------------------------------------------------------------------------------------
// Buffer algorithms

std::optional<FlexibleOctet::Span> FlexibleOctet::Range(size_t size, std::optional<int64_t> startarg,
                                                       std::optional<int64_t> lengtharg) {
  // Exact arithmetic: start + length and -length do not fit 64 bits for every argument.
  __extension__ using tWide = __int128;
  const auto total = static_cast<tWide>(size);
  tWide start = startarg.value_or(0);
  tWide length = lengtharg ? static_cast<tWide>(*lengtharg) : total;
  if (length < 0) {
    start += length;
    length = -length;
  }
  if (start > total) return std::nullopt;
  if (start < 0) {
    length += start;
    if (length < 0) return std::nullopt;
    start = 0;
  }
  if (start + length > total) length = total - start;
  return Span{static_cast<size_t>(start), static_cast<size_t>(length)};
}

std::optional<int64_t> FlexibleOctet::indexOf(std::span<const uint8_t> pattern, int64_t start, int64_t step) const {
  if (Bytes_.empty() || pattern.empty() || pattern.size() > Bytes_.size()) return -1;
  if (start < 0 || step < 1) return std::nullopt;
  const auto last = static_cast<int64_t>(Bytes_.size() - pattern.size());
  for (int64_t p = start; p <= last; p += step) {
    if (std::memcmp(Bytes_.data() + p, pattern.data(), pattern.size()) == 0) return p;
    if (step > last - p) break;
  }
  return -1;
}

tLYNError FlexibleOctet::overwrite(std::span<const uint8_t> data, int64_t positionarg) {
  const auto n = static_cast<int64_t>(data.size());
  const int64_t position = Clamp(positionarg);
  if (n == 0 || (position < 0 && n < -position)) return ResultOk;
  const int64_t needed = std::max(n + position, static_cast<int64_t>(Bytes_.size()));
  if (needed <= 0 || static_cast<uint64_t>(needed) > MaxLength) return ErrorInvalidParameter;
  if (static_cast<size_t>(needed) > Bytes_.size()) Bytes_.resize(static_cast<size_t>(needed));
  const int64_t skip = position < 0 ? -position : 0;
  std::memcpy(Bytes_.data() + (position < 0 ? 0 : position), data.data() + skip, static_cast<size_t>(n - skip));
  return ResultOk;
}

int64_t FlexibleOctet::compare(std::span<const uint8_t> other) const {
  if (Bytes_.size() != other.size())
    return static_cast<int64_t>(Bytes_.size()) - static_cast<int64_t>(other.size());
  const auto mismatch = std::mismatch(Bytes_.begin(), Bytes_.end(), other.begin());
  if (mismatch.first == Bytes_.end()) return 0;
  return int64_t{*mismatch.first} - int64_t{*mismatch.second};
}

bool FlexibleOctet::resize(uint64_t length) {
  if (length > MaxLength) return false;
  Bytes_.resize(static_cast<size_t>(length));
  return true;
}

bool FlexibleOctet::append(std::span<const uint8_t> data) {
  if (data.size() > MaxLength - Bytes_.size()) return false;
  Bytes_.insert(Bytes_.end(), data.begin(), data.end());
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Script members

tLYNError FlexibleOctet::Create(FlexibleOctet **out, int32_t numparams, tLYNVariant **param) {
  *out = new FlexibleOctet();
  const tLYNVariant *data = LYNOptionalArgument(numparams, param, 0);
  if (!data) return ResultOk;
  tLYNByteSource source;
  if (!source.take(data)) return ErrorInvalidParameter;
  (*out)->Bytes_.assign(source.bytes().begin(), source.bytes().end());
  return ResultOk;
}

tLYNError FlexibleOctet::assign(iLYNDispatch2 *self, tLYNVariant *result, tLYNVariant *data) {
  tLYNByteSource source;
  if (!source.take(data, this)) return ErrorInvalidParameter;
  Bytes_.assign(source.bytes().begin(), source.bytes().end());
  SetSelf(result, self);
  return ResultOk;
}

tLYNError FlexibleOctet::indexOfMethod(tLYNVariant *result, tLYNVariant *data, int32_t numparams,
                                       tLYNVariant **param) {
  if (result) *result = tLYNVariant(int64_t{-1});
  tLYNByteSource pattern;
  if (!pattern.take(data)) return ErrorInvalidParameter;
  const std::optional<int64_t> start = OptionalInteger(numparams, param, 0);
  const std::optional<int64_t> step = OptionalInteger(numparams, param, 1);
  const std::optional<int64_t> found = indexOf(pattern.bytes(), start.value_or(0), step.value_or(1));
  if (!found) return ErrorInvalidParameter;
  if (result) *result = tLYNVariant(*found);
  return ResultOk;
}

tLYNError FlexibleOctet::replace(iLYNDispatch2 *self, tLYNVariant *result, tLYNVariant *data,
                                 tLYNVariant *position) {
  tLYNByteSource source;
  if (!source.take(data, this)) return ErrorInvalidParameter;
  const int64_t at = position->AsInteger();
  if (source.bytes().empty()) return ResultOk;  // nothing to lay over, and no result
  const tLYNError er = overwrite(source.bytes(), at);
  if (LYNFailed(er)) return er;
  SetSelf(result, self);
  return ResultOk;
}

tLYNError FlexibleOctet::save(iLYNDispatch2 *self, tLYNVariant *result, tLYNVariant *storage) {
  const tLYNString name = LYNStringArgument(storage);
  std::unique_ptr<tLYNBinaryStream> stream(LYNGetStorageMediaManager().open(name, 1));
  if (!stream) RaiseError(StorageError(u"output failed: ", name));
  const auto size = static_cast<uint32_t>(Bytes_.size());
  const bool written = stream->Write(Bytes_.data(), size) == size;
  // Nothing is reported as saved unless all of it was stored.
  if (!stream->Commit() || !written) RaiseError(LYNMsg::LYNWriteError.Text());
  SetSelf(result, self);
  return ResultOk;
}

tLYNError FlexibleOctet::load(iLYNDispatch2 *self, tLYNVariant *result, tLYNVariant *storage) {
  const tLYNString name = LYNStringArgument(storage);
  std::unique_ptr<tLYNBinaryStream> stream(LYNGetStorageMediaManager().open(name, 0));
  if (!stream) RaiseError(StorageError(u"input file not found: ", name));
  const auto size = static_cast<uint64_t>(stream->GetSize());
  if (size >> 32) RaiseError(StorageError(u"too large input: ", name));
  std::vector<uint8_t> content;
  content.reserve(static_cast<size_t>(size));
  LYNAdviseHugePages(content.data(), content.capacity());  // filled at once: spare a page fault per 4 KiB
  content.resize(static_cast<size_t>(size));
  size_t got = 0;
  while (got < content.size()) {
    const uint32_t n = stream->Read(content.data() + got, static_cast<uint32_t>(content.size() - got));
    if (n == 0) break;
    got += n;
  }
  content.resize(got);
  Bytes_ = std::move(content);
  SetSelf(result, self);
  return ResultOk;
}

tLYNVariant FlexibleOctet::toOctet(std::optional<int64_t> start, std::optional<int64_t> length) const {
  const std::optional<Span> range = Range(Bytes_.size(), start, length);
  if (!range) return tLYNVariant();
  return tLYNVariant(Bytes_.data() + range->Start, range->Length);
}

tLYNString FlexibleOctet::toString(std::optional<int64_t> start, std::optional<int64_t> length) const {
  const std::optional<Span> range = Range(Bytes_.size(), start, length);
  if (!range) return tLYNString();
  return tLYNString(LYNHexText(Bytes_.data() + range->Start, range->Length, true));
}

tLYNResult<int64_t> FlexibleOctet::compareMethod(const tLYNVariant &data) const {
  tLYNByteSource other;
  if (!other.take(&data)) return tLYNFailure{ErrorInvalidParameter};
  return compare(other.bytes());
}

tLYNError FlexibleOctet::clear(iLYNDispatch2 *self, tLYNVariant *result) {
  Bytes_.clear();
  SetSelf(result, self);
  return ResultOk;
}

tLYNError FlexibleOctet::erase(iLYNDispatch2 *self, tLYNVariant *result, tLYNVariant *index) {
  const int64_t at = index->AsInteger();
  if (at < 0 || static_cast<uint64_t>(at) >= Bytes_.size()) return ErrorInvalidParameter;
  Bytes_.erase(Bytes_.begin() + at);
  SetSelf(result, self);
  return ResultOk;
}

void FlexibleOctet::setLength(int64_t length) {
  if (length < 0) return;
  if (!resize(static_cast<uint64_t>(length))) RaiseFromResultCode(ErrorInvalidParameter);
}
