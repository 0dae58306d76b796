#include "storage/mem_media.h"

#include <string_view>
#include <utility>

#include "storage/binary_file_stream.h"

namespace {

// Seeking both the get and the put position keeps reading and writing at one shared position.
constexpr auto kBoth = std::ios_base::in | std::ios_base::out;

// Domain "." and path "/a/b.txt" give the key "./a/b.txt".
std::u16string Key(const tLYNString &domain, const tLYNString &path) {
  std::u16string key(domain.View());
  key += path.View();
  return key;
}

// The text after the last "/" (the whole text when it has none).
std::u16string_view LastSegment(std::u16string_view text) {
  size_t slash = text.find_last_of(u'/');
  return slash == std::u16string_view::npos ? text : text.substr(slash + 1);
}

StorageEntry DirectoryEntry(std::u16string_view name) {
  StorageEntry entry;
  entry.Name = tLYNString(name);
  entry.Flags = LYN_SE_DIRECTORY;
  return entry;
}

}  // namespace

uint64_t MemoryFile::Size() {
  // Measured through a temporary stream over the same buffer; a negative answer counts as 0.
  int64_t size = BasicBinaryStream(&Data).GetSize();
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

void MemoryMediaScheme::getInfo(StorageSchemeInfo &info) {
  info.Flags = 0;
  info.Name = u"mem://";
  info.Description = u"Memory Storage Scheme";
}

template <class F>
void MemoryMediaScheme::ForEachInside(std::u16string_view prefix, F each) {
  // Keys sharing a prefix sort together, so the scan starts at lower_bound and stops at the first
  // key without it. With prefix "./a/", "./a/b.txt" is visited and "./a/c/d.txt" skipped.
  for (auto it = Files_.lower_bound(prefix); it != Files_.end() && it->first.starts_with(prefix); ++it)
    if (it->first.find(u'/', prefix.size()) == std::u16string::npos) each(it->first, *it->second);
}

tLYNBinaryStream *MemoryMediaScheme::open(const tLYNString &domain, const tLYNString &path, uint32_t mode) {
  std::u16string key = Key(domain, path);
  uint32_t access = mode & LYN_BS_ACCESS_MASK;
  auto found = Files_.find(key);
  std::shared_ptr<MemoryFile> file;
  if (found != Files_.end()) {
    file = found->second;
    if (access == LYN_BS_WRITE)
      file->Data.str(std::string());
    else if (access == LYN_BS_APPEND)
      file->Data.pubseekoff(0, std::ios_base::end, kBoth);
    else
      file->Data.pubseekpos(0, kBoth);
  } else {
    // Read, update and any unknown mode need an existing file.
    if (access != LYN_BS_WRITE && access != LYN_BS_APPEND) return nullptr;
    file = std::make_shared<MemoryFile>();
    // The name is taken from the key before the key is moved into the map.
    file->Entry.Name = tLYNString(LastSegment(key));
    Files_.emplace(std::move(key), file);
  }
  return new MemoryMediaStream(std::move(file));
}

bool MemoryMediaScheme::getFileInfo(const tLYNString &domain, const tLYNString &path, StorageEntry &entry) {
  std::u16string key = Key(domain, path);
  if (auto found = Files_.find(key); found != Files_.end()) {
    entry = found->second->Entry;
    entry.Size = found->second->Size();
    return true;
  }
  // A directory exists while some key lies directly inside it.
  if (key.empty() || key.back() != u'/') key += u'/';
  bool any = false;
  ForEachInside(key, [&](const std::u16string &, MemoryFile &) { any = true; });
  if (!any) return false;
  std::u16string_view dir = path.View();
  if (!dir.empty() && dir.back() == u'/') dir.remove_suffix(1);
  std::u16string_view name = LastSegment(dir);
  // Named from the path, not the domain: "/a/" gives "a", and "/" gives "" and so ".".
  entry = DirectoryEntry(name.empty() ? u"." : name);
  return true;
}

bool MemoryMediaScheme::listNames(const tLYNString &domain, const tLYNString &path, std::vector<tLYNString> &names) {
  std::vector<StorageEntry> entries;
  listEntries(domain, path, entries);
  // The leading "." entry is shown as "./"; when listEntries returned nothing, names stays empty.
  for (size_t i = 0; i < entries.size(); ++i) names.push_back(i == 0 ? tLYNString(u"./") : entries[i].Name);
  return true;
}

bool MemoryMediaScheme::listEntries(const tLYNString &domain, const tLYNString &path,
                                    std::vector<StorageEntry> &entries) {
  std::u16string prefix = Key(domain, path);
  if (prefix.empty() || prefix.back() != u'/') prefix += u'/';
  std::vector<StorageEntry> found;
  ForEachInside(prefix, [&](const std::u16string &, MemoryFile &file) {
    found.push_back(file.Entry);
    found.back().Size = file.Size();
  });
  // The root is listed also while empty; another directory only while it has files.
  if (found.empty() && path.View() != u"/") return true;
  entries.push_back(DirectoryEntry(u"."));
  entries.insert(entries.end(), found.begin(), found.end());
  return true;
}

bool MemoryMediaScheme::getSize(const tLYNString &domain, const tLYNString &path, uint64_t &size) {
  auto found = Files_.find(Key(domain, path));
  // Only stored keys count, so a directory answers false.
  if (found == Files_.end()) return false;
  size = found->second->Size();
  return true;
}

int32_t MemoryMediaScheme::operate(const tLYNString &domain, const tLYNString &path, int32_t code) {
  switch (code) {
    case LYN_SM_MEM_QUERY:
      return 21;
    case LYN_SM_MEM_DELETE_FILE:
      return Files_.erase(Key(domain, path)) ? 1 : 0;
    case LYN_SM_MEM_DELETE_INSIDE: {
      std::vector<std::u16string> doomed;
      // Keys are collected first because erasing while ForEachInside walks the map would
      // invalidate its iterator. The prefix gets no "/" appended: key "./a/" removes "./a/x" but
      // not "./a/y/z".
      ForEachInside(Key(domain, path), [&](const std::u16string &key, MemoryFile &) { doomed.push_back(key); });
      for (const std::u16string &key : doomed) Files_.erase(key);
      return static_cast<int32_t>(doomed.size());
    }
    default:
      return 0;
  }
}

bool LYNRegisterMemoryMedia() {
  // Built on the first call; later calls register the same object again.
  static MemoryMediaScheme scheme;
  return LYNGetStorageMediaManager().registerScheme(&scheme);
}
