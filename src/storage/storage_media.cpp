#include "storage/storage_media.h"

#include <memory>
#include <string>

#include "engine/errors.h"
#include "engine/name_hash.h"
#include "storage/text_stream.h"

namespace {

bool IsAsciiLetter(tLYNChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The manager whose hooks are installed (the one constructed last and still alive).
StorageMediaManager *g_hookOwner = nullptr;

// Both binary hooks end here. With no live manager, or with a scheme that answers null, RaiseError
// is called with the storage name.
tLYNBinaryStream *OpenOrRaise(const tLYNString &name, uint32_t mode) {
  tLYNBinaryStream *stream = g_hookOwner ? g_hookOwner->open(name, mode) : nullptr;
  if (!stream) RaiseError(u"StoragesMedia: open failed: " + name);
  return stream;
}

tLYNBinaryStream *HookOpenBinaryRead(const tLYNString &name) { return OpenOrRaise(name, 0); }

tLYNBinaryStream *HookOpenBinaryWrite(const tLYNString &name) { return OpenOrRaise(name, 1); }

// The text hooks ignore their second argument and wrap the opened binary stream with code page 0.
// A failed open has already gone through OpenOrRaise.
iLYNTextReadStream *HookOpenTextRead(const tLYNString &name, const tLYNString &) {
  return LYNCreateTextReadAdaptor(HookOpenBinaryRead(name), 0);
}

iLYNTextWriteStream *HookOpenTextWrite(const tLYNString &name, const tLYNString &) {
  return LYNCreateTextWriteAdaptor(HookOpenBinaryWrite(name), 0);
}

}  // namespace

// ---- name grammar ----

tLYNString LYNCanonicalizeStoragePath(std::u16string_view path) {
  // Worked example: "/a/b/../c" builds "/a/b/..". The ".." segment is cut back to "/a/b/" and then
  // past "b" to "/a/", and "c" then gives "/a/c".
  std::u16string out;
  out.reserve(path.size());
  size_t segStart = 0;    // where the current segment begins in `out`
  bool ordinary = true;   // the first segment of the text is ordinary
  size_t dots = 0;        // dots of a segment made only of dots so far

  // Ends the current segment; `atEnd` for the end of the text. Answers whether a "/" may follow.
  auto endSegment = [&](bool atEnd) {
    if (out.size() == segStart && !ordinary) return out.empty() || out.back() != u'/';  // "//" collapses
    if (ordinary) return true;
    // A segment of n dots removes itself and the n - 1 segments before it.
    out.resize(segStart);
    // The loop runs dots - 1 times, so "." removes only itself and "..." climbs two segments.
    for (size_t n = 1; n < dots; ++n) {
      if (out.size() <= 1) break;  // never in front of the start of the text
      // Searching from size - 2 skips the slash that ends `out`, so it finds the slash before the
      // last segment.
      size_t p = out.find_last_of(u'/', out.size() - 2);
      out.resize(p == std::u16string::npos ? 0 : p + 1);
    }
    // Only the end of the text drops the slash that a removal leaves behind: "/a/b/.." ends as
    // "/a", and "/.." ends as the empty root path.
    if (atEnd && !out.empty() && out.back() == u'/') out.pop_back();
    return false;
  };

  for (tLYNChar c : path) {
    if (c == u'\\') c = u'/';
    if (c == u'/') {
      if (endSegment(false)) out.push_back(u'/');
      segStart = out.size();
      ordinary = false;
      dots = 0;
      continue;
    }
    out.push_back(c);
    // A segment after a slash stays not ordinary while it holds only dots. The first other
    // character makes it ordinary, so "..a" is kept as a name.
    if (!ordinary) {
      if (c == u'.')
        ++dots;
      else
        ordinary = true;
    }
  }
  endSegment(true);
  return tLYNString(std::u16string_view(out));
}

bool LYNSplitStorageName(const tLYNString &name, tLYNString &scheme, tLYNString &domain, tLYNString &path) {
  std::u16string_view s = name.View();
  size_t colon = s.find(u':');
  if (colon == std::u16string_view::npos) return false;
  for (size_t i = 0; i < colon; ++i)
    if (!IsAsciiLetter(s[i])) return false;
  if (s.substr(colon + 1, 2) != u"//") return false;
  size_t domainStart = colon + 3;
  size_t delimiter = s.find_first_of(u"/\\", domainStart);
  if (delimiter == std::u16string_view::npos) return false;
  scheme = tLYNString(s.substr(0, domainStart));
  domain = tLYNString(s.substr(domainStart, delimiter - domainStart));
  path = LYNCanonicalizeStoragePath(s.substr(delimiter));
  return true;
}

// ---- manager ----

StorageMediaManager &LYNGetStorageMediaManager() {
  static StorageMediaManager manager;
  return manager;
}

// SavedHooks_ and SavedHookOwner_ are copied in the initializer list, before the body overwrites
// the hooks, so the destructor can put back what was there.
StorageMediaManager::StorageMediaManager() : SavedHooks_(LYNStorageHooks()), SavedHookOwner_(g_hookOwner) {
  tLYNStorageHooks &hooks = LYNStorageHooks();
  hooks.OpenBinaryRead = &HookOpenBinaryRead;
  hooks.OpenBinaryWrite = &HookOpenBinaryWrite;
  hooks.OpenTextRead = &HookOpenTextRead;
  hooks.OpenTextWrite = &HookOpenTextWrite;
  g_hookOwner = this;
}

StorageMediaManager::~StorageMediaManager() {
  tLYNStorageHooks &hooks = LYNStorageHooks();
  // A hook that someone else replaced after this manager installed its own is left alone.
  if (hooks.OpenBinaryRead == &HookOpenBinaryRead) hooks.OpenBinaryRead = SavedHooks_.OpenBinaryRead;
  if (hooks.OpenBinaryWrite == &HookOpenBinaryWrite) hooks.OpenBinaryWrite = SavedHooks_.OpenBinaryWrite;
  if (hooks.OpenTextRead == &HookOpenTextRead) hooks.OpenTextRead = SavedHooks_.OpenTextRead;
  if (hooks.OpenTextWrite == &HookOpenTextWrite) hooks.OpenTextWrite = SavedHooks_.OpenTextWrite;
  // If this manager still owns the hooks, ownership reverts to the manager saved at construction,
  // which may be null.
  if (g_hookOwner == this) g_hookOwner = SavedHookOwner_;
}

bool StorageMediaManager::registerScheme(StorageMediaScheme *scheme) {
  StorageSchemeInfo info;
  scheme->getInfo(info);
  tLYNString key = info.Name.ToLowerAscii();
  std::vector<Node> &bucket = Buckets_[LYNKeyHash(key.c_str(), key.Length()) % BucketCount];
  for (Node &n : bucket) {
    if (n.Key == key) {
      n.Scheme = scheme;
      return true;
    }
  }
  bucket.push_back(Node{key, scheme});
  return true;
}

StorageMediaScheme *StorageMediaManager::findScheme(const tLYNString &name) const {
  for (const Node &n : Buckets_[LYNKeyHash(name.c_str(), name.Length()) % BucketCount])
    if (n.Key == name) return n.Scheme;
  return nullptr;
}

bool StorageMediaManager::setCurrentLocation(const tLYNString &name) {
  tLYNString scheme, domain, path;
  if (!LYNSplitStorageName(name, scheme, domain, path)) return false;
  scheme = scheme.ToLowerAscii();
  StorageMediaScheme *found = findScheme(scheme);
  if (!found) return false;
  if (path.Length() == 0 || path[path.Length() - 1] != u'/') path += u"/";
  CurrentScheme_ = found;
  CurrentSchemeName_ = scheme;
  CurrentDomain_ = domain;
  CurrentPath_ = path;
  return true;
}

bool StorageMediaManager::getCurrentLocation(tLYNString &schemeName, tLYNString &domain, tLYNString &path) const {
  if (!CurrentScheme_) {
    schemeName = domain = path = tLYNString();
    return false;
  }
  schemeName = CurrentSchemeName_;
  domain = CurrentDomain_;
  path = CurrentPath_;
  return true;
}

bool StorageMediaManager::resolve(const tLYNString &name, StorageLocation &location) const {
  // A name with a NUL character names nothing: the system would act on the name cut at the NUL.
  if (name.View().find(u'\0') != std::u16string_view::npos) return false;
  tLYNString scheme, domain, path;
  if (LYNSplitStorageName(name, scheme, domain, path)) {
    // An unregistered scheme is not an error yet: the name falls through to the other forms.
    if (StorageMediaScheme *found = findScheme(scheme.ToLowerAscii())) {
      location = StorageLocation{found, domain, path};
      return true;
    }
  }
  std::u16string_view s = name.View();
  // A drive-letter name (c:\dir\file.txt).
  if (s.size() >= 2 && IsAsciiLetter(s[0]) && s[1] == u':') {
    StorageMediaScheme *drives = findScheme(tLYNString(u"windrv://"));
    if (!drives) return false;
    // The drive letter becomes the domain, and the rest is passed on without canonicalizing:
    // "c:\dir\f.txt" gives domain "c" and path "\dir\f.txt".
    location = StorageLocation{drives, tLYNString(s.substr(0, 1)), tLYNString(s.substr(2))};
    return true;
  }
  // An absolute local path (/dir/file.txt).
  if (!s.empty() && s[0] == u'/') {
    if (StorageMediaScheme *local = findScheme(tLYNString(u"local://"))) {
      location = StorageLocation{local, tLYNString(), LYNCanonicalizeStoragePath(s)};
      return true;
    }
  }
  if (!CurrentScheme_) return false;
  // The joined text is canonicalized, so with current path "/rcdata/" the name "../x" resolves to
  // "/x".
  location = StorageLocation{CurrentScheme_, CurrentDomain_, LYNCanonicalizeStoragePath((CurrentPath_ + name).View())};
  return true;
}

bool StorageMediaManager::resolveDirectory(const tLYNString &name, StorageLocation &location) const {
  if (!resolve(name, location)) return false;
  // Listing schemes expect a directory path ending with "/", so one is added when the resolved
  // path lacks it.
  if (location.Path.Length() == 0 || location.Path[location.Path.Length() - 1] != u'/') location.Path += u"/";
  return true;
}

tLYNBinaryStream *StorageMediaManager::open(const tLYNString &name, uint32_t mode) {
  StorageLocation at;
  // Each forwarding member answers null, false or 0 when the name does not resolve, and then calls
  // no scheme.
  return resolve(name, at) ? at.Scheme->open(at.Domain, at.Path, mode) : nullptr;
}

bool StorageMediaManager::getFileInfo(const tLYNString &name, StorageEntry &entry) {
  StorageLocation at;
  return resolve(name, at) && at.Scheme->getFileInfo(at.Domain, at.Path, entry);
}

bool StorageMediaManager::listNames(const tLYNString &name, std::vector<tLYNString> &names) {
  StorageLocation at;
  return resolveDirectory(name, at) && at.Scheme->listNames(at.Domain, at.Path, names);
}

bool StorageMediaManager::listEntries(const tLYNString &name, std::vector<StorageEntry> &entries) {
  StorageLocation at;
  return resolveDirectory(name, at) && at.Scheme->listEntries(at.Domain, at.Path, entries);
}

bool StorageMediaManager::getLocalName(const tLYNString &name, tLYNString &localName) {
  StorageLocation at;
  return resolve(name, at) && at.Scheme->getLocalName(at.Domain, at.Path, localName);
}

bool StorageMediaManager::getSize(const tLYNString &name, uint64_t &size) {
  StorageLocation at;
  return resolve(name, at) && at.Scheme->getSize(at.Domain, at.Path, size);
}

int32_t StorageMediaManager::operate(const tLYNString &name, int32_t code) {
  StorageLocation at;
  return resolve(name, at) ? at.Scheme->operate(at.Domain, at.Path, code) : 0;
}

// ---- redirect scheme ----

RedirectMediaScheme::RedirectMediaScheme(const tLYNChar *targetName, StorageMediaManager &manager)
    : TargetName_(targetName ? tLYNString(targetName) : tLYNString()),
      Target_(targetName ? manager.findScheme(TargetName_) : nullptr),
      Manager_(manager) {}

template <class R, class F>
R RedirectMediaScheme::forward(const tLYNString &domain, const tLYNString &path, R failed, F call) {
  // A call made while this scheme is already forwarding fails at once instead of recursing, for
  // example when the target redirects back here.
  if (Busy_) return failed;
  struct BusyGuard {
    bool &flag;
    explicit BusyGuard(bool &f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
  } guard(Busy_);
  tLYNString newDomain = domain, newPath = path, targetName;
  // redirect works on copies, so the caller's domain and path stay as they were.
  if (!redirect(newDomain, newPath, targetName)) return failed;
  StorageMediaScheme *target = Target_;
  // A scheme without a fixed target names it per call.
  if (!target && TargetName_.IsEmpty() && !targetName.IsEmpty()) target = Manager_.findScheme(targetName.ToLowerAscii());
  if (!target) return failed;
  return call(target, newDomain, newPath);
}

tLYNBinaryStream *RedirectMediaScheme::open(const tLYNString &domain, const tLYNString &path, uint32_t mode) {
  return forward(domain, path, static_cast<tLYNBinaryStream *>(nullptr),
                 [&](StorageMediaScheme *t, const tLYNString &d, const tLYNString &p) { return t->open(d, p, mode); });
}

bool RedirectMediaScheme::getFileInfo(const tLYNString &domain, const tLYNString &path, StorageEntry &entry) {
  return forward(domain, path, false, [&](StorageMediaScheme *t, const tLYNString &d, const tLYNString &p) {
    return t->getFileInfo(d, p, entry);
  });
}

bool RedirectMediaScheme::listNames(const tLYNString &domain, const tLYNString &path,
                                    std::vector<tLYNString> &names) {
  return forward(domain, path, false, [&](StorageMediaScheme *t, const tLYNString &d, const tLYNString &p) {
    return t->listNames(d, p, names);
  });
}

bool RedirectMediaScheme::reservedOperation(const tLYNString &domain, const tLYNString &path, intptr_t arg1,
                                            intptr_t arg2) {
  return forward(domain, path, false, [&](StorageMediaScheme *t, const tLYNString &d, const tLYNString &p) {
    return t->reservedOperation(d, p, arg1, arg2);
  });
}

bool RedirectMediaScheme::getLocalName(const tLYNString &domain, const tLYNString &path, tLYNString &localName) {
  return forward(domain, path, false, [&](StorageMediaScheme *t, const tLYNString &d, const tLYNString &p) {
    return t->getLocalName(d, p, localName);
  });
}

int32_t RedirectMediaScheme::operate(const tLYNString &, const tLYNString &, int32_t) { return 0; }

bool RedirectMediaScheme::getSize(const tLYNString &domain, const tLYNString &path, uint64_t &size) {
  return forward(domain, path, false, [&](StorageMediaScheme *t, const tLYNString &d, const tLYNString &p) {
    return t->getSize(d, p, size);
  });
}

bool RedirectMediaScheme::listEntries(const tLYNString &domain, const tLYNString &path,
                                      std::vector<StorageEntry> &entries) {
  return forward(domain, path, false, [&](StorageMediaScheme *t, const tLYNString &d, const tLYNString &p) {
    return t->listEntries(d, p, entries);
  });
}
