/*
 * Implements the progress protocol shared by makeSignature and checkSignature. tLYNProgressRequest
 * normalizes the script arguments, and LYNOpenSignedStorage opens the storage or raises.
 * LYNFeedStorage reads through one fixed buffer into the sink, calling the closure at each chunk
 * boundary and once more for a partial last chunk. A closure answer that converts to true stops
 * the feed with false; an error result of the call is raised.
 */
#include "crypto/storage_feed.h"

#include <algorithm>
#include <vector>

#include "engine/errors.h"
#include "storage/storage_media.h"

namespace {

// Reads go through a buffer of this size whatever the chunk size, so a large chunk costs no memory.
constexpr uint32_t kReadSize = 1 << 20;

// Calls the closure with (done, total, user data); true when its answer asks to stop.
bool ReportProgress(const tLYNProgressRequest &progress, uint64_t done, int64_t total) {
  const tLYNVariantClosure &closure = progress.Closure.RawClosure();
  // A closure value with no object makes no call and never cancels.
  if (!closure.Object) return false;
  tLYNVariant args[3] = {tLYNVariant(static_cast<int64_t>(done)), tLYNVariant(total), progress.UserData};
  tLYNVariant *argv[3] = {&args[0], &args[1], &args[2]};
  tLYNVariant answer;
  // An error code from the call is raised, so a failing closure ends the feed with an exception
  // rather than a cancellation.
  RaiseFromResultCode(closure.Object->FuncCall(0, nullptr, nullptr, &answer, 3, argv, closure.ObjThis));
  return static_cast<bool>(answer);
}

}  // namespace

tLYNProgressRequest::tLYNProgressRequest(const std::optional<tLYNVariant> &closure, std::optional<int64_t> chunksize,
                                         std::optional<tLYNVariant> userdata) {
  // Only object values are kept, so Closure stays void otherwise and LYNFeedStorage does no
  // reporting.
  if (closure && closure->IsObject()) Closure = *closure;
  if (chunksize && *chunksize > 0) ChunkSize = static_cast<uint64_t>(*chunksize);
  if (userdata) UserData = std::move(*userdata);
}

std::unique_ptr<tLYNBinaryStream> LYNOpenSignedStorage(const tLYNString &name) {
  std::unique_ptr<tLYNBinaryStream> stream(LYNGetStorageMediaManager().open(name, 0));
  if (!stream) RaiseError(u"input file not found: " + name);
  return stream;
}

bool LYNFeedStorage(tLYNBinaryStream &stream, const tLYNProgressRequest &progress,
                    const std::function<void(const uint8_t *, size_t)> &sink) {
  const bool reporting = progress.Closure.IsObject();
  // The size is asked for only when it will be reported; otherwise total stays 0.
  const int64_t total = reporting ? stream.GetSize() : 0;
  std::vector<uint8_t> buffer(kReadSize);
  uint64_t done = 0;
  uint64_t chunkleft = progress.ChunkSize;
  for (;;) {
    // With reporting on, a read never crosses a chunk boundary. For example, with chunk size
    // 1500000 the first report comes after reads of 1048576 and 451424 bytes. Without reporting,
    // every read asks for the full buffer.
    const auto want = static_cast<uint32_t>(reporting ? std::min<uint64_t>(kReadSize, chunkleft) : kReadSize);
    const uint32_t got = stream.Read(buffer.data(), want);
    // At the end of the stream the final report is made only when bytes arrived since the last
    // report, that is, when chunkleft has moved off a full chunk. Its answer can still cancel.
    if (got == 0) {
      // The last, partial chunk is reported too.
      return !(reporting && chunkleft != progress.ChunkSize && ReportProgress(progress, done, total));
    }
    sink(buffer.data(), got);
    done += got;
    chunkleft -= got;
    // The counter is reset after each report. Bytes beyond the boundary are not read before the
    // report because of the capped request size.
    if (reporting && chunkleft == 0) {
      if (ReportProgress(progress, done, total)) return false;
      chunkleft = progress.ChunkSize;
    }
  }
}
