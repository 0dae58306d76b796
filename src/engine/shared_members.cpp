// tLYNSharedMembers: building and looking up a class's shared instance members.
#include "engine/shared_members.h"

#include "engine/member_index.h"
#include "engine/name_hash.h"

void tLYNSharedMembers::Add(const tLYNString &name, uint32_t flags, const tLYNVariant &value) {
  Members_.push_back({name, LYNHashText(name.c_str()), flags, value});
}

void tLYNSharedMembers::Seal() {
  uint32_t size = 4;
  while (size < Members_.size() * 2) size *= 2;
  Slots_.assign(size, 0);
  Mask_ = size - 1;
  for (size_t i = 0; i < Members_.size(); ++i) {
    uint32_t at = Members_[i].Hash & Mask_;
    while (Slots_[at]) at = (at + 1) & Mask_;
    Slots_[at] = static_cast<uint32_t>(i + 1);
  }
}

const tLYNSharedMembers::tMember *tLYNSharedMembers::Probe(const tLYNChar *name, uint32_t hash) const {
  if (Slots_.empty()) return nullptr;
  for (uint32_t at = hash & Mask_; Slots_[at]; at = (at + 1) & Mask_) {
    const tMember &m = Members_[Slots_[at] - 1];
    if (m.Hash == hash && LYNSameMemberName(m.Name.Body(), name)) return &m;
  }
  return nullptr;
}

// As a member table: a hinted search that failed is repeated with the computed hash unless the hint was
// that hash; the computed hash is stored in the hint.
const tLYNSharedMembers::tMember *tLYNSharedMembers::FindSlow(const tLYNChar *name, uint32_t *hint) const {
  const uint32_t hash = LYNHashText(name);
  if (hint) {
    if (*hint == hash) return nullptr;
    *hint = hash;
  }
  return Probe(name, hash);
}
