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
    while (!Chunks_.empty()) DropLastChunk();
  }

  tLYNVariant *Take(size_t count) {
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

  void Return(tLYNVariant *frame, size_t count) {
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

  void Compact() {
    if (Compacting_) return;
    struct tFlag {
      bool &F;
      ~tFlag() { F = false; }
    } flag{Compacting_};
    Compacting_ = true;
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

  tLYNRegisterStackStats Stats() const {
    tLYNRegisterStackStats s{true, Chunks_.size(), Current_, 0, OwnFrames_};
    if (!Chunks_.empty()) s.UsedInCurrent = Chunks_[Current_]->Used;
    return s;
  }

 private:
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

tLYNVariant *LYNTakeRegisterFrame(size_t count) {
  // Running code without a registered user (tools and tests) creates the stack on demand.
  if (!gStack) gStack = new tRegisterStack();
  return gStack->Take(count);
}

void LYNReturnRegisterFrame(tLYNVariant *frame, size_t count) {
  if (gStack)
    gStack->Return(frame, count);
  else
    delete[] frame;
}

tLYNRegisterStackStats LYNGetRegisterStackStats() {
  if (!gStack) return {false, 0, 0, 0, 0};
  return gStack->Stats();
}
