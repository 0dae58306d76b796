// tLYNStringBatch: makes many string bodies in a row (the lines of a loaded file, the pieces of a
// split text) with their heap buffers carved one after another from shared text chunks instead of
// one allocation each, which saves the allocator's work and most of the memory's page faults. The
// batch owns the chunk it is filling; closing the batch (or its destruction) hands the chunk over to
// the bodies in it, and the last of them to be released frees it. Bodies made by a batch are
// ordinary bodies in every other respect (growing one moves its text to its own buffer).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/string_body.h"

class tLYNStringBatch {
 public:
  // Texts longer than this get buffers of their own, so a chunk's unused tail stays small.
  static constexpr size_t MaxChunkedUnits = 32768;

  tLYNStringBatch() = default;
  ~tLYNStringBatch() { Close(); }
  tLYNStringBatch(const tLYNStringBatch &) = delete;
  tLYNStringBatch &operator=(const tLYNStringBatch &) = delete;

  // A new body holding the text (null for an empty one), reference count 0, owned by the caller.
  tLYNVariantString *Create(const tLYNChar *s, size_t len);
  // Gives up the chunk being filled and the bodies not used yet; later creations start anew.
  void Close();

 private:
  static constexpr size_t kSpareBodies = 64;  // bodies taken from the heap at once

  tLYNVariantString *TakeBody();
  void CloseChunk();

  char *Chunk_ = nullptr;
  size_t Used_ = 0;
  int64_t Created_ = 0;
  tLYNVariantString *Spare_[kSpareBodies];
  size_t SpareCount_ = 0;
};
