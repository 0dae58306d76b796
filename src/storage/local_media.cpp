#include "storage/local_media.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "storage/binary_file_stream.h"

namespace {

// Null until LYNInstallLocalFileOpener succeeds; while null, open answers null, and so does
// create-file in operate (-1).
tLYNLocalFileOpener g_opener = nullptr;

// Whole milliseconds, with the nanoseconds truncated: 2 s and 1,500,000 ns give 2001.
int64_t Milliseconds(const struct statx_timestamp &t) { return t.tv_sec * 1000 + t.tv_nsec / 1000000; }

// Fills the entry from the file system; `at` is a directory descriptor or AT_FDCWD. A dangling symbolic
// link is described by the link itself.
bool ReadEntry(int at, const char *path, const tLYNString &name, StorageEntry &entry) {
  struct statx sx;
  const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  // The first call follows symbolic links; only when it fails (a dangling link) is the link itself
  // described.
  if (statx(at, path, 0, mask, &sx) != 0 && statx(at, path, AT_SYMLINK_NOFOLLOW, mask, &sx) != 0) return false;
  entry = StorageEntry();
  entry.Name = name;
  bool directory = S_ISDIR(sx.stx_mode);
  if (directory) entry.Flags |= LYN_SE_DIRECTORY;
  // Only the owner's write bit decides read-only; group and other bits are not consulted.
  if (!(sx.stx_mode & S_IWUSR)) entry.Flags |= LYN_SE_READONLY;
  std::u16string_view n = name.View();
  // "." and ".." stay visible; any other dot-name is hidden.
  if (n.size() > 0 && n[0] == u'.' && n != u"." && n != u"..") entry.Flags |= LYN_SE_HIDDEN;
  entry.Size = directory ? 0 : sx.stx_size;
  entry.MTime = Milliseconds(sx.stx_mtime);
  entry.ATime = Milliseconds(sx.stx_atime);
  // Creation time where the file system keeps it, else the last status change.
  entry.CTime = Milliseconds((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime);
  return true;
}

// Calls `each(dirfd, name)` for every entry of the directory; false when it cannot be read.
template <class F>
bool ForEachEntry(const std::string &directory, F each) {
  // closedir runs on every return. Passing dirfd lets ReadEntry resolve each bare name inside this
  // directory rather than the current directory.
  std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(directory.c_str()), &closedir);
  if (!dir) return false;
  while (const dirent *d = readdir(dir.get())) each(dirfd(dir.get()), d->d_name);
  return true;
}

}  // namespace

bool LYNInstallLocalFileOpener(tLYNLocalFileOpener opener) {
  // A second installation, or a null opener, is refused and the first opener stays.
  if (g_opener || !opener) return false;
  g_opener = opener;
  return true;
}

tLYNLocalFileOpener LYNGetLocalFileOpener() { return g_opener; }

// ---- local:// ----

void LocalMediaScheme::getInfo(StorageSchemeInfo &info) {
  info.Flags = 0;
  info.Name = u"local://";
  info.Description = u"Local File Access Scheme";
}

bool LocalMediaScheme::getLocalName(const tLYNString &domain, const tLYNString &path, tLYNString &localName) {
  // Domain "." and path "/dir/a.txt" give "./dir/a.txt"; with a backslash delimiter,
  // ".\dir\a.txt".
  tLYNString name = domain + path;
  if (Delimiter_ != u'/') {
    const tLYNChar delimiter[2] = {Delimiter_, 0};
    name = name.Replace(u"/", delimiter, true);
  }
  localName = name;
  return true;
}

std::string LocalMediaScheme::NativeName(const tLYNString &domain, const tLYNString &path) {
  tLYNString name;
  getLocalName(domain, path, name);
  return name.ToNarrow();
}

tLYNBinaryStream *LocalMediaScheme::open(const tLYNString &domain, const tLYNString &path, uint32_t mode) {
  if (!g_opener) return nullptr;
  uint32_t access = mode & LYN_BS_ACCESS_MASK;
  // Access values 4 to 15 fall back to read: mode 0x15 masks to 5 and opens for reading.
  if (access > LYN_BS_UPDATE) access = LYN_BS_READ;
  return g_opener(NativeName(domain, path), access);
}

bool LocalMediaScheme::getFileInfo(const tLYNString &domain, const tLYNString &path, StorageEntry &entry) {
  // The name is looked up exactly as given: a name ending in a delimiter names no file.
  const std::u16string_view p = path.View();
  if (!p.empty() && (p.back() == u'/' || p.back() == u'\\')) return false;
  std::string native = NativeName(domain, path);
  if (native.empty()) return false;
  // The entry is named by the last segment of the local name.
  std::string_view last = native;
  while (last.size() > 1 && last.back() == '/') last.remove_suffix(1);
  size_t slash = last.find_last_of('/');
  if (slash != std::string_view::npos && slash + 1 < last.size()) last.remove_prefix(slash + 1);
  return ReadEntry(AT_FDCWD, native.c_str(), tLYNString::FromNarrow(last), entry);
}

bool LocalMediaScheme::getSize(const tLYNString &domain, const tLYNString &path, uint64_t &size) {
  StorageEntry entry;
  // Directories have no size here, so they answer false rather than 0.
  if (!getFileInfo(domain, path, entry) || (entry.Flags & LYN_SE_DIRECTORY)) return false;
  size = entry.Size;
  return true;
}

bool LocalMediaScheme::listNames(const tLYNString &domain, const tLYNString &path, std::vector<tLYNString> &names) {
  return ForEachEntry(NativeName(domain, path), [&](int at, const char *name) {
    StorageEntry entry;
    tLYNString text = tLYNString::FromNarrow(name);
    // A name whose status cannot be read is listed without the directory mark.
    if (ReadEntry(at, name, text, entry) && (entry.Flags & LYN_SE_DIRECTORY)) text += u"/";
    names.push_back(text);
  });
}

bool LocalMediaScheme::listEntries(const tLYNString &domain, const tLYNString &path,
                                   std::vector<StorageEntry> &entries) {
  return ForEachEntry(NativeName(domain, path), [&](int at, const char *name) {
    StorageEntry entry;
    tLYNString text = tLYNString::FromNarrow(name);
    // An entry that vanished while listing keeps its name with unknown details.
    if (!ReadEntry(at, name, text, entry)) entry.Name = text;
    entries.push_back(entry);
  });
}

int32_t LocalMediaScheme::operate(const tLYNString &domain, const tLYNString &path, int32_t code) {
  auto result = [](bool ok) { return ok ? 1 : -1; };
  switch (code) {
    case LYN_SM_QUERY:
      return 31;
    case LYN_SM_CREATE_FILE: {
      // Append mode creates a missing file without truncating an existing one. The stream is
      // destroyed as soon as this case returns.
      std::unique_ptr<tLYNBinaryStream> stream(open(domain, path, LYN_BS_APPEND));
      return result(stream != nullptr);
    }
    case LYN_SM_DELETE_FILE:
      return result(unlink(NativeName(domain, path).c_str()) == 0);
    case LYN_SM_CREATE_DIRECTORY:
      // The permission bits are further reduced by the process umask.
      return result(mkdir(NativeName(domain, path).c_str(), 0777) == 0);
    case LYN_SM_REMOVE_DIRECTORY:
      return result(rmdir(NativeName(domain, path).c_str()) == 0);
    default:
      return 0;
  }
}

// ---- file:// ----

void FileMediaScheme::getInfo(StorageSchemeInfo &info) {
  info.Name = u"file://";
  info.Description = u"Redirect to Local File Access Scheme";
}

bool FileMediaScheme::redirect(tLYNString &domain, tLYNString &path, tLYNString &) {
  std::u16string_view p = path.View();
  // file:///abs/path
  if (domain.IsEmpty()) return !p.empty() && p[0] == u'/';
  // file://./c/dir/a.txt: the drive letter between two slashes; drives map to the root.
  if (domain == u"." && p.size() > 2 && p[0] == u'/' && p[2] == u'/') {
    domain = tLYNString();
    // "/c/dir/a.txt" becomes "/dir/a.txt": the slash and single drive character before the second
    // slash are dropped.
    path = tLYNString(p.substr(2));
    return true;
  }
  return false;
}

// ---- windrv:// ----

void WinDrvMediaScheme::getInfo(StorageSchemeInfo &info) {
  info.Name = u"windrv://";
  info.Description = u"Redirect to Local File Access Scheme (drive letter domain specific)";
}

bool WinDrvMediaScheme::redirect(tLYNString &domain, tLYNString &path, tLYNString &) {
  // The full path of drive:path, every drive being the root; a drive-relative path starts at the
  // current directory.
  tLYNString full = path;
  std::u16string_view p = path.View();
  // Either slash counts as absolute. Otherwise the name is joined to the current directory: cwd
  // "/home/u" and "a.txt" give "/home/u/a.txt" before canonicalizing.
  if (p.empty() || (p[0] != u'/' && p[0] != u'\\')) {
    // The buffer getcwd allocates is released with free.
    std::unique_ptr<char, void (*)(void *)> cwd(getcwd(nullptr, 0), &free);
    if (!cwd) return false;
    full = tLYNString::FromNarrow(cwd.get()) + u"/" + path;
  }
  path = LYNCanonicalizeStoragePath(full.View());
  // A path that canonicalizes to nothing becomes the root. The drive letter in the domain is then
  // discarded.
  if (path.IsEmpty()) path = u"/";
  domain = tLYNString();
  return true;
}

// ---- registration ----

bool LYNRegisterLocalMedia(tLYNChar delimiter) {
  // The static is built on the first call only, so the delimiter passed to later calls is ignored.
  static LocalMediaScheme scheme(delimiter);
  return LYNGetStorageMediaManager().registerScheme(&scheme);
}

bool LYNRegisterFileMedia() {
  static FileMediaScheme scheme;
  return LYNGetStorageMediaManager().registerScheme(&scheme);
}

bool LYNRegisterWinDrvMedia() {
  static WinDrvMediaScheme scheme;
  return LYNGetStorageMediaManager().registerScheme(&scheme);
}
