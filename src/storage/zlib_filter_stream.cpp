/*
 * Wraps zlib for both directions of the filter scheme. Write only appends deflate output to
 * Output_, and Commit, run by the destructor if no caller did, finishes the stream and sends it to
 * the target once. Decompression inflates a bounded byte count block by block under a byte limit.
 * Both sides end the zlib state through small owners that do so only once it was initialised.
 */
#include "storage/zlib_filter_stream.h"

#define ZLIB_CONST  // next_in points to const bytes
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/errors.h"

namespace {

constexpr int kLevel = 6;
constexpr int kWindowBits = 15;  // zlib format (RFC 1950) with a 32 KiB window
constexpr int kMemLevel = 8;
constexpr uint32_t kReadBlock = 4096;
constexpr size_t kOutChunk = 64 * 1024;

[[noreturn]] void RaiseZlibError(const char *text) { RaiseError(tLYNString::FromUtf8(std::string("zlib: ") + text)); }

// Prefers the stream's own message, falling back to zlib's generic text for the return code.
[[noreturn]] void RaiseZlibError(const z_stream &z, int code) { RaiseZlibError(z.msg ? z.msg : zError(code)); }

}  // namespace

// ---- compressing ----

struct ZlibCompressFilterStream::Compressor {
  z_stream Z{};
  bool Started = false;
  ~Compressor() {
    if (Started) deflateEnd(&Z);
  }
};

ZlibCompressFilterStream::ZlibCompressFilterStream(tLYNBinaryStream *target)
    : Target_(target), Compressor_(std::make_unique<Compressor>()) {
  z_stream &z = Compressor_->Z;
  int code = deflateInit2(&z, kLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
  if (code != Z_OK) RaiseZlibError(z, code);
  Compressor_->Started = true;
}

ZlibCompressFilterStream::~ZlibCompressFilterStream() {
  if (!Committed_) Commit();
}

bool ZlibCompressFilterStream::Commit() {
  // Later calls, including the one from the destructor, answer the first result without writing
  // again.
  if (Committed_) return Result_;
  Committed_ = true;
  try {
    Deflate(Z_FINISH);
  } catch (...) {
    return Result_ = false;  // out of memory: the target is left as opened
  }
  // One Write for all of it (in pieces only beyond what one Write can carry).
  const char *at = Output_.data();
  size_t left = Output_.size();
  while (left > 0) {
    // Each piece is capped at the largest count Write accepts; a Write answering 0 stops the loop
    // and the bytes left make the result false.
    uint32_t piece = static_cast<uint32_t>(std::min<size_t>(left, std::numeric_limits<uint32_t>::max()));
    uint32_t written = Target_->Write(at, piece);
    if (written == 0) break;
    at += written;
    left -= written;
  }
  Result_ = left == 0 && Target_->Commit();
  return Result_;
}

void ZlibCompressFilterStream::Deflate(int flush) {
  z_stream &z = Compressor_->Z;
  unsigned char out[kOutChunk];
  int code;
  // With Z_NO_FLUSH the loop repeats only while deflate fills the whole buffer; with Z_FINISH it
  // repeats until deflate stops answering Z_OK, as on Z_STREAM_END.
  do {
    z.next_out = out;
    z.avail_out = sizeof out;
    code = deflate(&z, flush);
    Output_.append(reinterpret_cast<const char *>(out), sizeof out - z.avail_out);
  } while (code == Z_OK && (z.avail_out == 0 || flush == Z_FINISH));
}

uint32_t ZlibCompressFilterStream::Write(const void *buffer, uint32_t count) {
  if (count == 0) return 0;
  z_stream &z = Compressor_->Z;
  z.next_in = static_cast<const Bytef *>(buffer);
  z.avail_in = count;
  Deflate(Z_NO_FLUSH);
  z.next_in = nullptr;
  z.avail_in = 0;
  return count;
}

// ---- decompressing ----

std::string LYNInflateZlibStream(tLYNBinaryStream &source, uint64_t size, uint64_t limit) {
  struct Inflater {
    z_stream Z{};
    bool Started = false;
    ~Inflater() {
      if (Started) inflateEnd(&Z);
    }
  } inflater;
  z_stream &z = inflater.Z;
  int code = inflateInit2(&z, kWindowBits);
  if (code != Z_OK) RaiseZlibError(z, code);
  inflater.Started = true;

  std::string result;
  std::vector<unsigned char> out(kOutChunk);
  unsigned char block[kReadBlock];
  uint64_t left = size;
  bool ended = false;
  while (left > 0 && !ended) {
    uint32_t got = source.Read(block, static_cast<uint32_t>(std::min<uint64_t>(left, kReadBlock)));
    if (got == 0) break;
    left -= got;
    z.next_in = block;
    z.avail_in = got;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      code = inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR only means no progress was possible with this input, so the next block is
      // read.
      if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) RaiseZlibError(z, code);
      size_t produced = out.size() - z.avail_out;
      // Written as a subtraction because result never exceeds limit, so it cannot wrap: with limit
      // 100, 90 bytes held and 20 produced, 20 > 10 raises.
      if (produced > limit - result.size())
        RaiseZlibError(("decompressed data exceeds the limit of " + std::to_string(limit) + " bytes").c_str());
      result.append(reinterpret_cast<const char *>(out.data()), produced);
      ended = code == Z_STREAM_END;
    } while (!ended && z.avail_out == 0);
  }
  // Reached when the source ran dry or size ran out before the stream end.
  if (!ended) RaiseZlibError("unexpected end of compressed data");
  // Bytes left in the last block after the stream end, or source bytes within size not yet read,
  // count as trailing data.
  if (z.avail_in > 0 || left > 0) RaiseZlibError("data after the end of the compressed stream");
  return result;
}
