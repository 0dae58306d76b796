// The zlib filter scheme (zlib://): compresses on write and decompresses on read while forwarding to
// another scheme.
//
// zlib://local:./data/a.z is the file local://./data/a.z in zlib format: a domain with ":" names the
// target scheme (the text up to that ":", followed by "//") and the domain after it. Any other name
// is relative to the manager's current location: with the current location local://./, zlib://data/a.z
// is local://./data/a.z. Every other operation is forwarded unchanged, so sizes and listings are those
// of the compressed files; operate answers 0.
//
// The scheme holds no files. The streams it opens are owned by the caller; each owns its target stream.
#pragma once
#include <cstdint>

#include "storage/storage_media.h"

class ZLibDeflateInflateFilterScheme : public RedirectMediaScheme {
 public:
  // Decompressed data larger than this is refused rather than held in memory.
  static constexpr uint64_t kDefaultInflateLimit = uint64_t{1} << 30;

  explicit ZLibDeflateInflateFilterScheme(StorageMediaManager &manager = LYNGetStorageMediaManager(),
                                          uint64_t inflateLimit = kDefaultInflateLimit)
      : RedirectMediaScheme(nullptr, manager), InflateLimit_(inflateLimit) {}

  void getInfo(StorageSchemeInfo &info) override;
  bool redirect(tLYNString &domain, tLYNString &path, tLYNString &targetName) override;
  // Mode 1: a stream compressing into the target when it is destroyed. Mode 0: an empty target as it
  // is, else a memory stream of the decompressed data; corrupt, truncated or oversized data raises an
  // engine error. Other modes, and a target that does not open, give null.
  tLYNBinaryStream *open(const tLYNString &domain, const tLYNString &path, uint32_t mode) override;

 private:
  uint64_t InflateLimit_;
};

// Registers the process-wide zlib scheme with the process-wide manager.
bool LYNRegisterZlibMedia();
