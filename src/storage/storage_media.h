// Storage names and the storage media manager.
//
// A storage name is scheme://domain/path. The StorageMediaManager keeps the registered schemes, the
// current location (the base storage), resolves names (relative names, drive-letter names and absolute
// local paths included) to a scheme, a domain and a canonical path, and forwards each storage operation
// to the scheme. While it lives it owns the engine's four storage hooks.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/lyn_string.h"
#include "engine/storage_hooks.h"

// Flags of a storage entry.
enum : uint32_t {
  LYN_SE_READONLY = 1,
  LYN_SE_HIDDEN = 2,
  LYN_SE_DIRECTORY = 4,
};

// One file or directory: the record of getFileInfo and listEntries. Times are milliseconds since
// 1970-01-01 00:00 UTC, -1 when unknown.
struct StorageEntry {
  tLYNString Name;  // file name without path
  uint32_t Flags = 0;
  uint64_t Size = 0;
  int64_t MTime = -1;  // last write
  int64_t ATime = -1;  // last access
  int64_t CTime = -1;  // creation
};

// What a scheme tells about itself.
struct StorageSchemeInfo {
  uint32_t Flags = 0;
  tLYNString Name;  // e.g. "local://"
  tLYNString Description;
};

// Operation codes of StorageMediaScheme::operate.
enum : int32_t {
  LYN_SM_QUERY = 0,
  LYN_SM_CREATE_FILE = 1,
  LYN_SM_DELETE_FILE = 2,
  LYN_SM_CREATE_DIRECTORY = 3,
  LYN_SM_REMOVE_DIRECTORY = 4,
};

class StorageMediaBase {
 public:
  virtual ~StorageMediaBase() = default;
};

// A storage media scheme. Domains and paths are as resolved by the manager; paths are canonical
// and begin with "/" (or are empty for the domain's root). Every boolean result is false on failure.
class StorageMediaScheme : public StorageMediaBase {
 public:
  virtual void getInfo(StorageSchemeInfo &info) = 0;
  // A binary stream owned by the caller, or null. Mode: low 4 bits, 0 read, 1 write (create or
  // truncate), 2 append, 3 update; other values read.
  virtual tLYNBinaryStream *open(const tLYNString &domain, const tLYNString &path, uint32_t mode) = 0;
  virtual bool getFileInfo(const tLYNString &domain, const tLYNString &path, StorageEntry &entry) = 0;
  // `path` names a directory and ends with "/"; directories are listed with a trailing "/".
  virtual bool listNames(const tLYNString &domain, const tLYNString &path, std::vector<tLYNString> &names) = 0;
  virtual bool reservedOperation(const tLYNString &domain, const tLYNString &path, intptr_t arg1, intptr_t arg2) = 0;
  virtual bool getLocalName(const tLYNString &domain, const tLYNString &path, tLYNString &localName) = 0;
  virtual int32_t operate(const tLYNString &domain, const tLYNString &path, int32_t code) = 0;
  // True only for an existing file (not a directory).
  virtual bool getSize(const tLYNString &domain, const tLYNString &path, uint64_t &size) = 0;
  virtual bool listEntries(const tLYNString &domain, const tLYNString &path, std::vector<StorageEntry> &entries) = 0;
};

// The result of resolving a storage name.
struct StorageLocation {
  StorageMediaScheme *Scheme = nullptr;
  tLYNString Domain;
  tLYNString Path;
};

class StorageMediaManager {
 public:
  static constexpr uint32_t BucketCount = 64;

  // Installs the engine's storage hooks (the previous ones are saved).
  StorageMediaManager();
  // Restores each saved hook that still points to the manager's function.
  ~StorageMediaManager();
  StorageMediaManager(const StorageMediaManager &) = delete;
  StorageMediaManager &operator=(const StorageMediaManager &) = delete;

  // Stores the scheme (not owned) under its lower-cased name; replaces an earlier one of that name.
  bool registerScheme(StorageMediaScheme *scheme);
  // `name` is lower case and ends with "://".
  StorageMediaScheme *findScheme(const tLYNString &name) const;

  // Accepts only names with a registered scheme (no relative or drive-letter names).
  bool setCurrentLocation(const tLYNString &name);
  // Empties the outputs and answers false while no current location is set.
  bool getCurrentLocation(tLYNString &schemeName, tLYNString &domain, tLYNString &path) const;
  StorageMediaScheme *currentScheme() const { return CurrentScheme_; }

  // Resolves a storage name; false when it does not resolve.
  bool resolve(const tLYNString &name, StorageLocation &location) const;

  tLYNBinaryStream *open(const tLYNString &name, uint32_t mode);
  bool getFileInfo(const tLYNString &name, StorageEntry &entry);
  bool listNames(const tLYNString &name, std::vector<tLYNString> &names);
  bool listEntries(const tLYNString &name, std::vector<StorageEntry> &entries);
  bool getLocalName(const tLYNString &name, tLYNString &localName);
  bool getSize(const tLYNString &name, uint64_t &size);
  // 0 when the name does not resolve.
  int32_t operate(const tLYNString &name, int32_t code);

 private:
  struct Node {
    tLYNString Key;
    StorageMediaScheme *Scheme;
  };
  bool resolveDirectory(const tLYNString &name, StorageLocation &location) const;

  std::vector<Node> Buckets_[BucketCount];
  StorageMediaScheme *CurrentScheme_ = nullptr;
  tLYNString CurrentSchemeName_;
  tLYNString CurrentDomain_;
  tLYNString CurrentPath_;
  tLYNStorageHooks SavedHooks_;
  StorageMediaManager *SavedHookOwner_;
};

// The process-wide manager (created on first use, destroyed at process exit).
StorageMediaManager &LYNGetStorageMediaManager();

// A scheme that forwards its operations to another scheme after rewriting domain and path.
// A call arriving while a forwarded call of the same scheme runs fails at once, which stops loops.
class RedirectMediaScheme : public StorageMediaScheme {
 public:
  // `targetName` (lower case, e.g. u"local://") is looked up in the manager now, so it must be
  // registered first. Without a fixed target, redirect names the target scheme for each call.
  explicit RedirectMediaScheme(const tLYNChar *targetName,
                               StorageMediaManager &manager = LYNGetStorageMediaManager());

  // Rewrites domain and path for the target; a scheme without a fixed target also stores the target's
  // scheme name (e.g. "local://") in `targetName`. False when the name cannot be rewritten.
  virtual bool redirect(tLYNString &domain, tLYNString &path, tLYNString &targetName) = 0;

  tLYNBinaryStream *open(const tLYNString &domain, const tLYNString &path, uint32_t mode) override;
  bool getFileInfo(const tLYNString &domain, const tLYNString &path, StorageEntry &entry) override;
  bool listNames(const tLYNString &domain, const tLYNString &path, std::vector<tLYNString> &names) override;
  bool reservedOperation(const tLYNString &domain, const tLYNString &path, intptr_t arg1, intptr_t arg2) override;
  bool getLocalName(const tLYNString &domain, const tLYNString &path, tLYNString &localName) override;
  // Not forwarded: 0 for every code.
  int32_t operate(const tLYNString &domain, const tLYNString &path, int32_t code) override;
  bool getSize(const tLYNString &domain, const tLYNString &path, uint64_t &size) override;
  bool listEntries(const tLYNString &domain, const tLYNString &path, std::vector<StorageEntry> &entries) override;

 protected:
  StorageMediaManager &manager() const { return Manager_; }

 private:
  // Runs `call(target, domain, path)` on the redirected name; `failed` when busy or not redirected.
  template <class R, class F>
  R forward(const tLYNString &domain, const tLYNString &path, R failed, F call);

  tLYNString TargetName_;
  StorageMediaScheme *Target_;
  StorageMediaManager &Manager_;
  bool Busy_ = false;
};

// Name grammar, exposed for the schemes and for tests.
// Splits scheme://domain/path; the scheme keeps its case, the path is canonical.
bool LYNSplitStorageName(const tLYNString &name, tLYNString &scheme, tLYNString &domain, tLYNString &path);
// Treats "\" as "/", collapses "//", and removes "." and ".." segments ("..." removes two more, ...).
tLYNString LYNCanonicalizeStoragePath(std::u16string_view path);
