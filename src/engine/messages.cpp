// The message registry: 64 buckets with chains and a most-recently-used order, keyed by message key.
#include "engine/messages.h"

#include <cstring>

#include "engine/name_hash.h"

namespace {

// One registration. Its hash is stored so that Find can pass over other keys by comparing hashes
// before it reads any key text; Remove works the hash out again from the holder's key.
struct RegistryEntry {
  MessageHolder *Holder;
  uint32_t Hash;
  RegistryEntry *Chain;              // next entry in the bucket
  RegistryEntry *MruPrev, *MruNext;  // most-recently-used order
};

// Created by the first holder that registers, destroyed when the last one unregisters.
class MessageRegistry {
 public:
  static constexpr uint32_t kBuckets = 64;

  // Returns a reference to the pointer, so the first holder's constructor can set it and the last
  // holder's destructor can reset it to null.
  static MessageRegistry *&Instance() {
    static MessageRegistry *instance = nullptr;
    return instance;
  }

  void Add(MessageHolder *h) {
    const tLYNChar *key = h->Key();
    uint32_t hash = LYNKeyHash(key);
    // A new entry goes to the head of its bucket chain and to the front of the most-recently-used
    // order, in front of the old head.
    auto *e = new RegistryEntry{h, hash, Buckets_[hash % kBuckets], nullptr, MruHead_};
    Buckets_[hash % kBuckets] = e;
    if (MruHead_) MruHead_->MruPrev = e;
    MruHead_ = e;
    ++Count_;
  }

  // Returns true when the registry became empty.
  bool Remove(MessageHolder *h) {
    uint32_t hash = LYNKeyHash(h->Key());
    // Walking pointers to links unlinks the first entry and a later entry the same way. Entries
    // are matched by holder, not by key, so holders sharing a key are told apart.
    for (RegistryEntry **pp = &Buckets_[hash % kBuckets]; *pp; pp = &(*pp)->Chain) {
      RegistryEntry *e = *pp;
      if (e->Holder != h) continue;
      *pp = e->Chain;
      if (e->MruPrev) e->MruPrev->MruNext = e->MruNext;
      else MruHead_ = e->MruNext;
      if (e->MruNext) e->MruNext->MruPrev = e->MruPrev;
      delete e;
      --Count_;
      break;
    }
    // When this reaches zero, the destructor deletes the registry, and the next holder to register
    // makes a new one.
    return Count_ == 0;
  }

  MessageHolder *Find(const tLYNChar *key) {
    uint32_t hash = LYNKeyHash(key);
    size_t len = LYNTextLength(key);
    for (RegistryEntry *e = Buckets_[hash % kBuckets]; e; e = e->Chain) {
      if (e->Hash != hash) continue;
      const tLYNChar *k = e->Holder->Key();
      if (LYNTextLength(k) != len || std::memcmp(k, key, len * sizeof(tLYNChar)) != 0) continue;
      // A hit moves to the front of the most-recently-used order.
      Touch(e);
      return e->Holder;
    }
    return nullptr;
  }

  size_t Count() const { return Count_; }

 private:
  void Touch(RegistryEntry *e) {
    if (e == MruHead_) return;
    if (e->MruPrev) e->MruPrev->MruNext = e->MruNext;
    if (e->MruNext) e->MruNext->MruPrev = e->MruPrev;
    e->MruPrev = nullptr;
    e->MruNext = MruHead_;
    if (MruHead_) MruHead_->MruPrev = e;
    MruHead_ = e;
  }

  RegistryEntry *Buckets_[kBuckets] = {};
  RegistryEntry *MruHead_ = nullptr;
  size_t Count_ = 0;
};

}  // namespace

MessageHolder::MessageHolder(const tLYNChar *key, const tLYNChar *text) : Key_(key), Text_(text) {
  MessageRegistry *&r = MessageRegistry::Instance();
  if (!r) r = new MessageRegistry();
  r->Add(this);
}

MessageHolder::~MessageHolder() {
  MessageRegistry *&r = MessageRegistry::Instance();
  if (r && r->Remove(this)) {
    delete r;
    r = nullptr;
  }
}

// Builds the engine string on the first call and keeps it in the mutable cache, so later calls
// return the same body.
const tLYNString &MessageHolder::Text() const {
  if (Cached_.IsEmpty()) Cached_ = tLYNString(Text_);
  return Cached_;
}

// With no registry or a null key, the result is the empty string, as it is for an unknown key.
tLYNString LYNGetMessageMapMessage(const tLYNChar *key) {
  MessageRegistry *r = MessageRegistry::Instance();
  if (!r || !key) return tLYNString();
  MessageHolder *h = r->Find(key);
  return h ? h->Text() : tLYNString();
}

size_t LYNMessageCount() {
  MessageRegistry *r = MessageRegistry::Instance();
  return r ? r->Count() : 0;
}

namespace LYNMsg {
// The name becomes a UTF-16 literal, so LYN_MESSAGE(NullAccess, ...) registers under the key
// u"NullAccess".
#define LYN_MESSAGE(name, text) MessageHolder name(u"" #name, text);
#include "engine/message_table.inc"
#undef LYN_MESSAGE
}  // namespace LYNMsg

tLYNString LYNFormatMessage(const tLYNString &text, std::initializer_list<tLYNString> args) {
  tLYNString out = text;
  int n = 1;
  for (const tLYNString &a : args) {
    tLYNChar ph[8] = {u'%', 0};
    tLYNChar num[24];
    // LYNIntegerToText needs room for at least 21 units; num has 24.
    size_t len = LYNIntegerToText(n++, num);
    for (size_t i = 0; i < len; ++i) ph[1 + i] = num[i];
    // Each placeholder is replaced across the whole text in turn: "%1 of %2" with "a" and "b"
    // gives "a of %2", then "a of b".
    out = out.Replace(std::u16string_view(ph, 1 + len), a.View(), true);
  }
  return out;
}
