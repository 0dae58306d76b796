/*
 * Walks the frame list from the innermost frame outward, turning each frame's latest call offset
 * into a position description.
 */
#include "vm/executing_frames.h"

#include "vm/code_context.h"

tLYNExecutingFrame *gLYNInnermostFrame = nullptr;

tLYNString LYNGetExecutingTrace(int32_t limit) {
  tLYNString trace;
  int32_t count = 0;
  for (const tLYNExecutingFrame *f = gLYNInnermostFrame; f && (limit <= 0 || count < limit); f = f->Caller, ++count) {
    if (count) trace += u" <-- ";
    trace += f->Context->GetPositionDescriptionString(static_cast<int32_t>(f->At - f->Base));
  }
  return trace;
}
