// The engine-wide register stack: value slots from which the interpreter takes one frame per execution.
// Slots come in chunks of LYNRegisterChunkSlots; a frame is taken from the current chunk when it fits,
// else from the next chunk (allocated once, kept for reuse). Frames of a chunk's size or more, and frames
// requested while the stack is being compacted, are allocated on their own. Frames are returned in reverse
// order of taking; returned slots keep their values until a later frame overwrites them or compaction
// clears them.
#pragma once
#include <cstddef>

#include "engine/variant.h"

constexpr size_t LYNRegisterChunkSlots = 1024;

// Users: the stack is created by the first user and destroyed when the last one is gone.
void LYNAddRegisterStackUser();
void LYNReleaseRegisterStackUser();
// Frees the unused chunks and clears every slot above the used part of the current chunk.
void LYNCompactRegisterStack();

// The free part of the current chunk: frames are taken from Top up to Limit; Base is the chunk's first
// slot. Taking and returning a frame inside it is a pointer move; everything else goes to the stack.
struct tLYNRegisterWindow {
  tLYNVariant *Base = nullptr;
  tLYNVariant *Top = nullptr;
  tLYNVariant *Limit = nullptr;
};
inline tLYNRegisterWindow gLYNRegisterWindow;

tLYNVariant *LYNTakeRegisterFrameSlow(size_t count);
void LYNReturnRegisterFrameSlow(tLYNVariant *frame, size_t count);

// Takes a frame of `count` slots (count > 0). The slots hold whatever values they held before.
inline tLYNVariant *LYNTakeRegisterFrame(size_t count) {
  tLYNRegisterWindow &w = gLYNRegisterWindow;
  if (static_cast<size_t>(w.Limit - w.Top) < count) return LYNTakeRegisterFrameSlow(count);
  tLYNVariant *frame = w.Top;
  w.Top += count;
  return frame;
}
// Returns the most recently taken frame that is still out.
inline void LYNReturnRegisterFrame(tLYNVariant *frame, size_t count) {
  tLYNRegisterWindow &w = gLYNRegisterWindow;
  if (frame > w.Base && frame + count == w.Top)
    w.Top = frame;
  else
    LYNReturnRegisterFrameSlow(frame, count);
}

// Takes a frame for one scope and returns it at scope exit (also when an exception passes).
class tLYNRegisterFrame {
 public:
  explicit tLYNRegisterFrame(size_t count) : Slots_(LYNTakeRegisterFrame(count)), Count_(count) {}
  tLYNRegisterFrame(const tLYNRegisterFrame &) = delete;
  tLYNRegisterFrame &operator=(const tLYNRegisterFrame &) = delete;
  ~tLYNRegisterFrame() { LYNReturnRegisterFrame(Slots_, Count_); }
  tLYNVariant *Slots() const { return Slots_; }

 private:
  tLYNVariant *Slots_;
  size_t Count_;
};

// State of the stack, for tests and diagnostics.
struct tLYNRegisterStackStats {
  bool Exists;
  size_t Chunks;         // chunks allocated (used or kept for reuse)
  size_t CurrentChunk;   // index of the current chunk
  size_t UsedInCurrent;  // slots in use in the current chunk
  size_t OwnFrames;      // frames allocated on their own that are still out
};
tLYNRegisterStackStats LYNGetRegisterStackStats();
