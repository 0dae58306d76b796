// Feeding a storage's content to a signer or checker, with the progress protocol of makeSignature and
// checkSignature: (storage, progress, chunk size, user data). When the progress argument is an object
// value (a function or method closure), the content goes in chunks and after each chunk the closure is
// called with the bytes processed so far, the storage's total size and the user data (void when absent);
// a call that returns a value converting to true stops the feed (cancellation). The chunk size is the
// third argument when it is given and above 0, else 1048576 bytes. Without a closure the whole content
// goes in one pass with no calls. Exceptions from the closure pass on unchanged.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/storage_hooks.h"
#include "engine/variant.h"

struct tLYNProgressRequest {
  static constexpr uint64_t DefaultChunkSize = 1048576;

  tLYNVariant Closure;  // void: no progress calls
  uint64_t ChunkSize = DefaultChunkSize;
  tLYNVariant UserData;

  tLYNProgressRequest() = default;
  // From the method's arguments after the storage (progress, chunk size, user data), all optional: a
  // progress argument that is not an object value means no calls, a chunk size below 1 the default.
  tLYNProgressRequest(const std::optional<tLYNVariant> &closure, std::optional<int64_t> chunksize,
                      std::optional<tLYNVariant> userdata);
};

// The storage opened for reading through the storage media manager; an unopenable one raises
// "input file not found: " followed by the name.
std::unique_ptr<tLYNBinaryStream> LYNOpenSignedStorage(const tLYNString &name);

// Gives every byte of the stream, in order, to `sink`; false when the progress closure cancelled.
bool LYNFeedStorage(tLYNBinaryStream &stream, const tLYNProgressRequest &progress,
                    const std::function<void(const uint8_t *, size_t)> &sink);
