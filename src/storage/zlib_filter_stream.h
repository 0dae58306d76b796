// Zlib (RFC 1950) streams for the zlib:// filter scheme: the compressing write stream and the
// bounded decompression of a whole stream.
//
// ZlibCompressFilterStream owns its target stream and keeps all compressed output in memory until it
// is destroyed; then the output goes to the target and the target is destroyed.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage_hooks.h"

// A write-only stream that compresses what is written (deflate level 6, 15-bit window, zlib format)
// into its target stream (owned) when it is destroyed.
class ZlibCompressFilterStream : public tLYNBinaryStream {
 public:
  // Takes ownership of the target; raises an engine error when the compressor cannot start.
  explicit ZlibCompressFilterStream(tLYNBinaryStream *target);
  // Finishes the compressed data, writes it to the target at once and destroys the target.
  ~ZlibCompressFilterStream() override;
  ZlibCompressFilterStream(const ZlibCompressFilterStream &) = delete;
  ZlibCompressFilterStream &operator=(const ZlibCompressFilterStream &) = delete;

  // Compresses the bytes; answers the full count.
  uint32_t Write(const void *buffer, uint32_t count) override;
  // Write-only: nothing to read, no position, no size.
  uint32_t Read(void *, uint32_t) override { return 0; }
  int64_t Seek(int64_t, int) override { return 0; }
  int64_t GetSize() override { return 0; }
  // Finishes the compressed data and writes it to the target at once, then commits the target.
  bool Commit() override;

 private:
  struct Compressor;
  // Runs the compressor over what is pending with the flush mode, collecting its output.
  void Deflate(int flush);

  std::unique_ptr<tLYNBinaryStream> Target_;
  std::unique_ptr<Compressor> Compressor_;
  std::string Output_;
  bool Committed_ = false;
  bool Result_ = false;
};

// Reads `size` bytes of the source from its position in blocks of 4096 bytes and decompresses them
// as one zlib stream. Raises an engine error with the decompressor's text ("zlib: " in front) on
// corrupt or truncated data, on data after the end of the compressed stream, and when the
// decompressed data would exceed `limit` bytes.
std::string LYNInflateZlibStream(tLYNBinaryStream &source, uint64_t size, uint64_t limit);
