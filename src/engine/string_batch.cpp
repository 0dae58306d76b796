#include "engine/string_batch.h"

#include <algorithm>
#include <cstring>

#include "engine/string_chunks.h"

tLYNVariantString *tLYNStringBatch::TakeBody() {
  if (SpareCount_ == 0) {
    LYNAllocateStringBodies(Spare_, kSpareBodies);
    std::reverse(Spare_, Spare_ + kSpareBodies);  // handed out from the end: in the order the heap gave them
    SpareCount_ = kSpareBodies;
  }
  return Spare_[--SpareCount_];
}

tLYNVariantString *tLYNStringBatch::Create(const tLYNChar *s, size_t len) {
  if (!s || len == 0) return nullptr;
  if (len < static_cast<size_t>(tLYNVariantString::InlineUnits)) {
    tLYNVariantString *body = TakeBody();
    std::memcpy(body->Inline, s, len * sizeof(tLYNChar));
    body->Inline[len] = 0;
    body->Length = static_cast<int32_t>(len);
    return body;
  }
  if (len > MaxChunkedUnits) return LYNCreateStringBody(s, len);
  // Capacity word, text, terminator; the next capacity word starts aligned.
  const size_t bytes = 4 + (len + 1) * sizeof(tLYNChar);
  const size_t need = (bytes + kLYNChunkTextAlign - 1) & ~(kLYNChunkTextAlign - 1);
  if (!Chunk_ || Used_ + need > LYNTextChunkBytes()) {
    CloseChunk();
    Chunk_ = LYNOpenTextChunk();
    if (!Chunk_) return LYNCreateStringBody(s, len);
    Used_ = kLYNTextChunkHeader;
  }
  tLYNVariantString *body = TakeBody();
  LYNUnpoisonChunkBytes(Chunk_ + Used_, bytes);
  auto *buf = reinterpret_cast<tLYNChar *>(Chunk_ + Used_ + 4);
  LYNTextCapacityWord(buf) = static_cast<uint32_t>(len + 1) | kLYNChunkTextFlag;
  std::memcpy(buf, s, len * sizeof(tLYNChar));
  buf[len] = 0;
  body->HeapBuffer = buf;
  body->HeapFlag |= kLYNChunkTextBody;
  body->Length = static_cast<int32_t>(len);
  Used_ += need;
  ++Created_;
  return body;
}

void tLYNStringBatch::Close() {
  // Unused bodies go back so that the heap hands them out again in the same order.
  LYNFreeStringBodies(Spare_, SpareCount_);
  SpareCount_ = 0;
  CloseChunk();
}

void tLYNStringBatch::CloseChunk() {
  if (!Chunk_) return;
  LYNCloseTextChunk(Chunk_, Created_);
  Chunk_ = nullptr;
  Used_ = 0;
  Created_ = 0;
}
