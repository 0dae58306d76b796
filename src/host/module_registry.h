// The process-wide module registry: module name to the factory of its module type, plus the auto-link
// list that ScriptEngine::initialize links in order.
//
// Registering a module is one line per module type, made by the program entry:
//   LYNRegisterModule<SystemModule>(u"SystemCore");
#pragma once
#include <new>
#include <vector>

#include "engine/lyn_string.h"
#include "engine/name_hash.h"

class ScriptModule;

// Hash of a registry key (the empty string hashes to 0).
inline uint32_t LYNRegistryKeyHash(const tLYNString &key) { return LYNKeyHash(key.c_str(), key.Length()); }

// A table of 64 buckets from names to entries (factories of Item). The first entry of a bucket lives in
// the bucket itself, further entries are chained behind it. Entries are not owned.
template <class Item>
class ItemEntryTemplate {
 public:
  // The factory interface: create answers a new Item with one reference, or null when memory runs out.
  class Entry {
   public:
    virtual Item *create() = 0;

   protected:
    ~Entry() = default;
  };

  static constexpr uint32_t BucketCount = 64;

  ItemEntryTemplate() = default;
  ItemEntryTemplate(const ItemEntryTemplate &) = delete;
  ItemEntryTemplate &operator=(const ItemEntryTemplate &) = delete;
  ~ItemEntryTemplate() {
    for (Node &head : Buckets_) {
      Node *n = head.Next;
      while (n) {
        Node *next = n->Next;
        delete n;
        n = next;
      }
    }
  }

  // False when the name is already present (the first entry stays).
  bool add(const tLYNString &name, Entry *entry) {
    Node &head = Buckets_[LYNRegistryKeyHash(name) % BucketCount];
    if (!head.Holder) {
      head.Key = name;
      head.Holder = entry;
      return true;
    }
    Node *last = &head;
    for (Node *n = &head; n; n = n->Next) {
      if (n->Key == name) return false;
      last = n;
    }
    last->Next = new Node{name, entry, nullptr};
    return true;
  }

  Entry *find(const tLYNString &name) const {
    const Node &head = Buckets_[LYNRegistryKeyHash(name) % BucketCount];
    if (!head.Holder) return nullptr;
    for (const Node *n = &head; n; n = n->Next)
      if (n->Key == name) return n->Holder;
    return nullptr;
  }

 private:
  struct Node {
    tLYNString Key;
    Entry *Holder = nullptr;  // null marks an unused bucket head
    Node *Next = nullptr;
  };
  Node Buckets_[BucketCount];
};

using ModuleEntry = ItemEntryTemplate<ScriptModule>::Entry;

// The registry of host modules.
class ModuleRegistry {
 public:
  // False when the name is already registered; otherwise the entry is stored and the name is appended
  // to the auto-link list.
  bool registerModule(const tLYNString &name, ModuleEntry *entry);
  // A new module (one reference) with its name set, or null when the name is not registered.
  ScriptModule *createModule(const tLYNString &name) const;
  bool isRegistered(const tLYNString &name) const { return Table_.find(name) != nullptr; }
  // Names in registration order.
  const std::vector<tLYNString> &autoLinkList() const { return AutoLink_; }

 private:
  ItemEntryTemplate<ScriptModule> Table_;
  std::vector<tLYNString> AutoLink_;
};

// The process-wide registry (created on first use, destroyed at process exit).
ModuleRegistry &LYNGetModuleRegistry();

// The factory of one module type (one static instance per type).
template <class T>
class EntryHolder final : public ModuleEntry {
 public:
  ScriptModule *create() override { return new (std::nothrow) T(); }
};

inline bool LYNRegisterModule(const tLYNString &name, ModuleEntry *entry) {
  return LYNGetModuleRegistry().registerModule(name, entry);
}

template <class T>
bool LYNRegisterModule(const tLYNChar *name) {
  static EntryHolder<T> holder;
  return LYNRegisterModule(tLYNString(name), &holder);
}

inline ScriptModule *LYNCreateModule(const tLYNString &name) { return LYNGetModuleRegistry().createModule(name); }
