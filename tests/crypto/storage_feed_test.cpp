// The progress protocol of signing and checking: which calls the closure gets for chunk sizes around the
// storage's size and the read buffer, what it is given, and cancellation.
#include "crypto/storage_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dispatch.h"
#include "engine/ref.h"
#include "storage/memory_stream.h"

namespace {

// A closure object that records (done, total, user data) and asks to stop at call `StopAt` (0: never).
struct Recorder : tLYNDispatch {
  // Each recorded entry is one call's parameters as readable text joined by spaces, e.g. "(int)100
  // (int)250 (string)\"u\"" for done, total and user data.
  std::vector<std::string> Calls;
  // One-based index of the call that answers true; the push happens before the comparison, so
  // Calls.size() is at least 1 there and 0 never matches.
  size_t StopAt = 0;
  tLYNError FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result, int32_t numparams,
                     tLYNVariant **param, iLYNDispatch2 *) override {
    // A call that names a member is a lookup on the closure object, not a call of it, so it is
    // refused and left out of Calls.
    if (membername) return ErrorMemberNotFound;
    std::string call;
    for (int32_t i = 0; i < numparams; ++i) call += (i ? " " : "") + LYNVariantToReadableString(*param[i]).ToUtf8();
    Calls.push_back(call);
    // The answer is true only at call StopAt, and LYNFeedStorage treats a true answer as a request
    // to stop.
    if (result) *result = tLYNVariant(Calls.size() == StopAt);
    return ResultOk;
  }
};

struct Fed {
  bool Complete;
  std::string Bytes;
};

// Wraps the content in a memory stream, passes the closure, chunk size and the user data "u" as
// the progress request, and gathers every byte the feed hands to the sink. Complete is whatever
// LYNFeedStorage returns.
Fed Feed(const std::string &content, const tLYNVariant &closure, int64_t chunk) {
  BinaryMemoryStream stream(content);
  // "u" comes back as the third parameter of every progress call, which is how the expected
  // strings end in (string)"u".
  const tLYNProgressRequest request(closure, chunk, tLYNVariant(u"u"));
  Fed fed{false, ""};
  fed.Complete = LYNFeedStorage(stream, request, [&](const uint8_t *data, size_t len) {
    fed.Bytes.append(reinterpret_cast<const char *>(data), len);
  });
  return fed;
}

TEST(StorageFeed, ProgressCallsPerChunk) {
  // With a chunk of 2 << 20 (2,097,152) the three buffers give only two calls: one at 2,097,152
  // and a last one at the full 3,145,728.
  const std::string big(3 << 20, 'x');  // three read buffers
  struct Case {
    std::string Content;
    int64_t Chunk;
    std::vector<std::string> Calls;
  } cases[] = {
      {std::string(250, 'a'), 100, {"(int)100 (int)250 (string)\"u\"", "(int)200 (int)250 (string)\"u\"",
                                     "(int)250 (int)250 (string)\"u\""}},
      {std::string(200, 'a'), 100, {"(int)100 (int)200 (string)\"u\"", "(int)200 (int)200 (string)\"u\""}},
      {std::string(200, 'a'), 0, {"(int)200 (int)200 (string)\"u\""}},   // 0: the default chunk
      {std::string(200, 'a'), -5, {"(int)200 (int)200 (string)\"u\""}},  // as is a negative one
      {"", 100, {}},
      {big, 2 << 20, {"(int)2097152 (int)3145728 (string)\"u\"", "(int)3145728 (int)3145728 (string)\"u\""}},
  };
  // A fresh recorder for each case keeps one case's calls out of the next. Each case expects the
  // bytes in full and a last call whose done equals the total; empty content expects no calls.
  for (const Case &c : cases) {
    const tLYNRef<Recorder> recorder = tLYNRef<Recorder>::Adopt(new Recorder());
    const Fed fed = Feed(c.Content, tLYNVariant(recorder.Get(), nullptr), c.Chunk);
    EXPECT_TRUE(fed.Complete);
    EXPECT_EQ(fed.Bytes, c.Content);
    EXPECT_EQ(recorder->Calls, c.Calls) << c.Content.size() << " by " << c.Chunk;
  }
}

// With chunks of 100 the second call comes at 200 bytes and answers true. The feed then returns
// false, and those 200 bytes have already reached the sink while the other 800 never do.
TEST(StorageFeed, CancelStopsAfterThatChunk) {
  const tLYNRef<Recorder> recorder = tLYNRef<Recorder>::Adopt(new Recorder());
  recorder->StopAt = 2;
  const Fed fed = Feed(std::string(1000, 'b'), tLYNVariant(recorder.Get(), nullptr), 100);
  EXPECT_FALSE(fed.Complete);
  EXPECT_EQ(recorder->Calls.size(), 2u);
  EXPECT_EQ(fed.Bytes.size(), 200u);
}

TEST(StorageFeed, WithoutClosureOnePassAndNoCalls) {
  // A void, an integer and a string are not callable, so the feed runs to the end at once and all
  // 5000 bytes arrive even though the chunk is 10.
  for (const tLYNVariant &notclosure : {tLYNVariant(), tLYNVariant(int64_t{1}), tLYNVariant(u"f")}) {
    const Fed fed = Feed(std::string(5000, 'c'), notclosure, 10);
    EXPECT_TRUE(fed.Complete);
    EXPECT_EQ(fed.Bytes.size(), 5000u);
  }
}

}  // namespace
