// A hash table with chained buckets and a most-recently-used order: a hit can move an entry to the
// front, and the least-recently-used entries can be dropped to keep the table within a limit.
// Used for the engine's conditional-compilation values and its script cache.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class Key, class Value, class Equal>
class tLYNMRUHashTable {
 public:
  explicit tLYNMRUHashTable(size_t buckets = 64) : Buckets_(buckets, nullptr) {}
  tLYNMRUHashTable(const tLYNMRUHashTable &) = delete;
  tLYNMRUHashTable &operator=(const tLYNMRUHashTable &) = delete;
  ~tLYNMRUHashTable() { Clear(); }

  // The value for the key, or null; a hit moves to the front when `touch` is set.
  Value *Find(const Key &key, uint32_t hash, bool touch = true) {
    for (Node *n = Buckets_[hash % Buckets_.size()]; n; n = n->Chain) {
      if (n->Hash != hash || !Equal()(n->KeyValue, key)) continue;
      if (touch) MoveToFront(n);
      return &n->ValueSlot;
    }
    return nullptr;
  }

  // Stores the value (replacing an existing one) and makes the entry the most recently used.
  Value &Set(const Key &key, uint32_t hash, Value value) {
    if (Value *v = Find(key, hash)) {
      *v = std::move(value);
      return *v;
    }
    Node *n = new Node{key, std::move(value), hash, Buckets_[hash % Buckets_.size()], nullptr, Head_};
    Buckets_[hash % Buckets_.size()] = n;
    if (Head_) Head_->Prev = n;
    Head_ = n;
    if (!Tail_) Tail_ = n;
    ++Count_;
    return n->ValueSlot;
  }

  // Drops least-recently-used entries until at most `keep` remain.
  void ChopTo(size_t keep) {
    while (Count_ > keep && Tail_) Unlink(Tail_);
  }

  void Clear() {
    while (Tail_) Unlink(Tail_);
  }

  size_t Count() const { return Count_; }

 private:
  struct Node {
    Key KeyValue;
    Value ValueSlot;
    uint32_t Hash;
    Node *Chain;
    Node *Prev;
    Node *Next;
  };

  void MoveToFront(Node *n) {
    if (n == Head_) return;
    n->Prev->Next = n->Next;
    if (n->Next) n->Next->Prev = n->Prev;
    else Tail_ = n->Prev;
    n->Prev = nullptr;
    n->Next = Head_;
    Head_->Prev = n;
    Head_ = n;
  }

  void Unlink(Node *n) {
    for (Node **pp = &Buckets_[n->Hash % Buckets_.size()]; *pp; pp = &(*pp)->Chain) {
      if (*pp == n) {
        *pp = n->Chain;
        break;
      }
    }
    if (n->Prev) n->Prev->Next = n->Next;
    else Head_ = n->Next;
    if (n->Next) n->Next->Prev = n->Prev;
    else Tail_ = n->Prev;
    --Count_;
    delete n;  // the value's destructor may release objects: the table is consistent by now
  }

  std::vector<Node *> Buckets_;
  Node *Head_ = nullptr;
  Node *Tail_ = nullptr;
  size_t Count_ = 0;
};
