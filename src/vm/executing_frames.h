// The script frames executing now: every run of a code context as a function (a call, a top-level script,
// a getter or setter, a class body) records itself for as long as it runs, with the code position of the
// latest call it made, so that the live call stack can be described the way error traces describe it.
// Each record lives on the native stack of the run that made it and owns nothing; the list is the
// engine thread's.
#pragma once
#include <cstdint>

#include "engine/lyn_string.h"
#include "vm/opcodes.h"

class tLYNInterCodeContext;

struct tLYNExecutingFrame {
  tLYNInterCodeContext *Context;
  const tLYNVMCode *Base;  // the context's code when the run began
  const tLYNVMCode *At;    // the latest call instruction (the start position until the first call)
  tLYNExecutingFrame *Caller;
};

// The innermost executing frame, null while no script runs.
extern tLYNExecutingFrame *gLYNInnermostFrame;

// Records one run for the lifetime of the guard.
class tLYNExecutingFrameGuard {
 public:
  tLYNExecutingFrameGuard(tLYNInterCodeContext *context, const tLYNVMCode *base, int32_t startip)
      : Frame_{context, base, base + startip, gLYNInnermostFrame} {
    gLYNInnermostFrame = &Frame_;
  }
  ~tLYNExecutingFrameGuard() { gLYNInnermostFrame = Frame_.Caller; }
  tLYNExecutingFrameGuard(const tLYNExecutingFrameGuard &) = delete;
  tLYNExecutingFrameGuard &operator=(const tLYNExecutingFrameGuard &) = delete;

 private:
  tLYNExecutingFrame Frame_;
};

// Called by the interpreter with the instruction that is about to call out of the innermost frame.
inline void LYNNoteCallPosition(const tLYNVMCode *code) {
  if (gLYNInnermostFrame) gLYNInnermostFrame->At = code;
}

// The live call-stack trace: the position description of each executing frame, innermost first, joined by
// " <-- "; at most `limit` frames (0 or less: all). Empty while no script runs.
tLYNString LYNGetExecutingTrace(int32_t limit);
