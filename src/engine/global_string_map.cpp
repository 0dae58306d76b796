// The global string map: 1024 hash buckets of chained entries plus a most-recently-used list. A hit
// moves its entry to the front of that list; growing past the limit drops entries from its back.
#include "engine/global_string_map.h"

#include <mutex>

namespace {

// A power-of-two bucket count lets the hash mask pick the bucket: hash 0x12345 masked by 0x3FF
// lands in bucket 837.
constexpr uint32_t kBucketCount = 1024;
constexpr uint32_t kBucketMask = kBucketCount - 1;
constexpr size_t kMaxEntries = 5000;

// Each entry sits on two lists at once: the singly linked chain of its bucket and the doubly
// linked most-recently-used list.
struct tMapEntry {
  tLYNString Text;
  uint32_t Hash;
  tMapEntry *ChainNext;
  tMapEntry *MruPrev;
  tMapEntry *MruNext;
};

class tGlobalStringMap {
 public:
  tGlobalStringMap() = default;
  tGlobalStringMap(const tGlobalStringMap &) = delete;
  tGlobalStringMap &operator=(const tGlobalStringMap &) = delete;
  ~tGlobalStringMap() {
    // Every entry is on the MRU list exactly once, so walking it frees them all without touching
    // the buckets.
    for (tMapEntry *e = MruHead_; e;) {
      tMapEntry *next = e->MruNext;
      delete e;
      e = next;
    }
  }

  // Empty strings have no body and are returned without being stored. The hash is cached in the
  // body's Hint, with zero meaning not yet computed; a hit returns the stored string so the caller
  // shares its body.
  tLYNString Map(const tLYNString &s) {
    tLYNVariantString *body = s.Body();
    if (!body) return s;
    if (!body->Hint) body->Hint = s.Hash();  // the same hash a member lookup would store there
    const uint32_t hash = body->Hint;
    tMapEntry *&bucket = Buckets_[hash & kBucketMask];
    for (tMapEntry *e = bucket; e; e = e->ChainNext) {
      if (e->Hash == hash && e->Text == s) {
        MoveToFront(e);
        return e->Text;
      }
    }
    tMapEntry *e = new tMapEntry{s, hash, bucket, nullptr, nullptr};
    bucket = e;
    LinkFront(e);
    // Each call adds one entry, so this drops at most the least recently used one; the new entry
    // sits at the front and stays.
    if (++Count_ > kMaxEntries) {
      while (Count_ > kMaxEntries) Drop(MruTail_);
    }
    return s;
  }

  size_t Count() const { return Count_; }

 private:
  void LinkFront(tMapEntry *e) {
    e->MruPrev = nullptr;
    e->MruNext = MruHead_;
    if (MruHead_) MruHead_->MruPrev = e;
    MruHead_ = e;
    if (!MruTail_) MruTail_ = e;
  }
  void Unlink(tMapEntry *e) {
    (e->MruPrev ? e->MruPrev->MruNext : MruHead_) = e->MruNext;
    (e->MruNext ? e->MruNext->MruPrev : MruTail_) = e->MruPrev;
  }
  void MoveToFront(tMapEntry *e) {
    if (e == MruHead_) return;
    Unlink(e);
    LinkFront(e);
  }
  // The bucket chain is singly linked, so the walk finds the link that points at the entry and
  // redirects it.
  void Drop(tMapEntry *e) {
    Unlink(e);
    tMapEntry **link = &Buckets_[e->Hash & kBucketMask];
    while (*link != e) link = &(*link)->ChainNext;
    *link = e->ChainNext;
    delete e;
    --Count_;
  }

  tMapEntry *Buckets_[kBucketCount] = {};
  tMapEntry *MruHead_ = nullptr;
  tMapEntry *MruTail_ = nullptr;
  size_t Count_ = 0;
};

std::mutex gMapLock;
tGlobalStringMap *gMap = nullptr;
size_t gMapUsers = 0;

}  // namespace

// The first user creates the map and the last release in LYNReleaseGlobalStringMapUser destroys
// it; a release with no users left is ignored.
void LYNAddGlobalStringMapUser() {
  std::lock_guard<std::mutex> lock(gMapLock);
  if (gMapUsers == 0) gMap = new tGlobalStringMap;
  ++gMapUsers;
}

void LYNReleaseGlobalStringMapUser() {
  tGlobalStringMap *gone = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMapLock);
    if (gMapUsers == 0) return;
    if (--gMapUsers == 0) {
      gone = gMap;
      gMap = nullptr;
    }
  }
  delete gone;  // releases the cached bodies outside the lock
}

tLYNString LYNMapGlobalStringMap(const tLYNString &s) {
  std::lock_guard<std::mutex> lock(gMapLock);
  if (!gMap) return s;
  return gMap->Map(s);
}

size_t LYNGlobalStringMapCount() {
  std::lock_guard<std::mutex> lock(gMapLock);
  return gMap ? gMap->Count() : 0;
}
