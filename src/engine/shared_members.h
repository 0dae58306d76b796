// tLYNSharedMembers: the members a native class gives each new instance (its non-static members, in the
// class's enumeration order, with their enumeration flags and their values as the class holds them), kept
// once and shared by instances that have not changed a member yet. Such an instance behaves as if it held
// copies: a value whose context object is null is bound to the instance when read, and the instance makes
// its own copies (in this order, so its table is the one copying would have made) before any change.
//
// Built by the class, then only read. Counted: the class holds one reference while its members stay as
// they were, every sharing instance holds one; the values hold their own references.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/lyn_string.h"
#include "engine/variant.h"

class tLYNSharedMembers {
 public:
  struct tMember {
    tLYNString Name;
    uint32_t Hash;
    uint32_t Flags;  // HiddenMember or 0, as the enumeration reported it
    tLYNVariant Value;
  };

  tLYNSharedMembers() = default;
  tLYNSharedMembers(const tLYNSharedMembers &) = delete;
  tLYNSharedMembers &operator=(const tLYNSharedMembers &) = delete;

  void AddRef() { ++RefCount_; }
  void Release() {
    if (--RefCount_ == 0) delete this;
  }

  // Building: appends a member (names are unique in the class), then Seal() once all are in.
  void Add(const tLYNString &name, uint32_t flags, const tLYNVariant &value);
  void Seal();

  // The member holding `name`, or null. The hint cell is used and filled as a member table's lookup does
  // (a non-zero hint is the name's hash).
  const tMember *Find(const tLYNChar *name, uint32_t *hint) const {
    if (hint && *hint)
      if (const tMember *m = Probe(name, *hint)) return m;
    return FindSlow(name, hint);
  }
  const std::vector<tMember> &Members() const { return Members_; }
  int32_t Count() const { return static_cast<int32_t>(Members_.size()); }

  // The value an instance holding a copy would have: an object value without context object gets the
  // instance as context.
  static tLYNVariant Bound(const tLYNVariant &value, iLYNDispatch2 *instance) {
    if (value.IsObject() && !value.RawClosure().ObjThis) return tLYNVariant(value.RawClosure().Object, instance);
    return value;
  }

 private:
  ~tLYNSharedMembers() = default;

  const tMember *Probe(const tLYNChar *name, uint32_t hash) const;
  const tMember *FindSlow(const tLYNChar *name, uint32_t *hint) const;

  std::vector<tMember> Members_;
  // Open addressing over the hashes: member index + 1, 0 for a free slot; at most half full.
  std::vector<uint32_t> Slots_;
  uint32_t Mask_ = 0;
  uint32_t RefCount_ = 1;
};
