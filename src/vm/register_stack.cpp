#include "vm/register_stack.h"

#include <memory>
#include <vector>

namespace {

struct tChunk {
  tLYNVariant Slots[LYNRegisterChunkSlots];
  size_t Used = 0;
};

class tRegisterStack {
 public:
  tRegisterStack() = default;
  tRegisterStack(const tRegisterStack &) = delete;
  tRegisterStack &operator=(const tRegisterStack &) = delete;

  ~tRegisterStack() {
    // Values released here may run script code; frames it takes meanwhile are allocated on their own.
    Compacting_ = true;
    gLYNRegisterWindow = {};
    while (!Chunks_.empty()) DropLastChunk();
  }

  tLYNVariant *Take(size_t count) {
    SyncOut();
    tLYNVariant *frame = TakeFromChunks(count);
    SyncIn();
    return frame;
  }

  void Return(tLYNVariant *frame, size_t count) {
    SyncOut();
    ReturnToChunks(frame, count);
    SyncIn();
  }

  void Compact() {
    if (Compacting_) return;
    SyncOut();
    struct tFlag {
      tRegisterStack &Stack;
      ~tFlag() {
        Stack.Compacting_ = false;
        Stack.SyncIn();
      }
    } flag{*this};
    Compacting_ = true;
    gLYNRegisterWindow = {};
    size_t keep = Current_ + 1;
    if (Chunks_.empty() || (Current_ == 0 && Chunks_[0]->Used == 0)) keep = 0;
    while (Chunks_.size() > keep) DropLastChunk();
    if (keep == 0) {
      Current_ = 0;
      return;
    }
    tChunk *c = Chunks_[Current_].get();
    for (size_t i = c->Used; i < LYNRegisterChunkSlots; ++i) c->Slots[i].Clear();
  }

  tLYNRegisterStackStats Stats() {
    SyncOut();
    tLYNRegisterStackStats s{true, Chunks_.size(), Current_, 0, OwnFrames_};
    if (!Chunks_.empty()) s.UsedInCurrent = Chunks_[Current_]->Used;
    return s;
  }

 private:
  // The window holds the current chunk's use while frames are taken and returned inline; these move it
  // into the chunk before the stack changes and back out afterwards. While compacting, or without
  // chunks, the window is empty so every request comes here.
  void SyncOut() {
    tLYNRegisterWindow &w = gLYNRegisterWindow;
    if (w.Base && !Chunks_.empty()) Chunks_[Current_]->Used = static_cast<size_t>(w.Top - w.Base);
  }
  void SyncIn() {
    tLYNRegisterWindow &w = gLYNRegisterWindow;
    if (Chunks_.empty() || Compacting_) {
      w = {};
      return;
    }
    tChunk *c = Chunks_[Current_].get();
    w.Base = c->Slots;
    w.Top = c->Slots + c->Used;
    w.Limit = c->Slots + LYNRegisterChunkSlots;
  }

  tLYNVariant *TakeFromChunks(size_t count) {
    if (count >= LYNRegisterChunkSlots || Compacting_) {
      tLYNVariant *own = new tLYNVariant[count];
      ++OwnFrames_;
      return own;
    }
    if (Chunks_.empty()) {
      Chunks_.push_back(std::make_unique<tChunk>());
      Current_ = 0;
    }
    tChunk *c = Chunks_[Current_].get();
    if (LYNRegisterChunkSlots - c->Used < count) {
      if (Current_ + 1 == Chunks_.size()) Chunks_.push_back(std::make_unique<tChunk>());
      ++Current_;
      c = Chunks_[Current_].get();
    }
    tLYNVariant *frame = c->Slots + c->Used;
    c->Used += count;
    return frame;
  }

  void ReturnToChunks(tLYNVariant *frame, size_t count) {
    if (!Chunks_.empty()) {
      tChunk *c = Chunks_[Current_].get();
      if (c->Used >= count && frame == c->Slots + (c->Used - count)) {
        c->Used -= count;
        if (c->Used == 0 && Current_ > 0) --Current_;
        return;
      }
    }
    --OwnFrames_;
    delete[] frame;
  }

  // Unlinks the last chunk before destroying it, so code run by released values sees a consistent stack.
  void DropLastChunk() {
    std::unique_ptr<tChunk> last = std::move(Chunks_.back());
    Chunks_.pop_back();
    last.reset();
  }

  std::vector<std::unique_ptr<tChunk>> Chunks_;
  size_t Current_ = 0;
  size_t OwnFrames_ = 0;
  bool Compacting_ = false;
};

tRegisterStack *gStack = nullptr;
int gUsers = 0;

}  // namespace

void LYNAddRegisterStackUser() {
  if (gUsers++ == 0 && !gStack) gStack = new tRegisterStack();
}

void LYNReleaseRegisterStackUser() {
  if (gUsers == 0 || --gUsers > 0) return;
  delete gStack;  // gStack stays valid while the destructor may run script code
  gStack = nullptr;
}

void LYNCompactRegisterStack() {
  if (gStack) gStack->Compact();
}

tLYNVariant *LYNTakeRegisterFrameSlow(size_t count) {
  // Running code without a registered user (tools and tests) creates the stack on demand.
  if (!gStack) gStack = new tRegisterStack();
  return gStack->Take(count);
}

void LYNReturnRegisterFrameSlow(tLYNVariant *frame, size_t count) {
  if (gStack)
    gStack->Return(frame, count);
  else
    delete[] frame;
}

tLYNRegisterStackStats LYNGetRegisterStackStats() {
  if (!gStack) return {false, 0, 0, 0, 0};
  return gStack->Stats();
}
