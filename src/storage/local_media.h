// The file-system schemes: local:// (files by domain + path), file:// and windrv:// (both forward
// to local://).
//
// local://./dir/a.txt is the file ./dir/a.txt, local:///tmp/a.txt the file /tmp/a.txt.
// file:///tmp/a.txt is /tmp/a.txt; file://./c/tmp/a.txt is the drive form of the same file.
// Drive-letter names (c:\tmp\a.txt, c:/tmp/a.txt) go through windrv://, which maps every drive to
// the file-system root; a drive-relative name (c:a.txt) is taken from the current directory.
//
// Operating-system failures are answered with false, null or -1, never raised.
#pragma once
#include <string>

#include "storage/storage_media.h"

// Opens a local file by its native name in an open mode (0 read, 1 write, 2 append, 3 update);
// null when the file cannot be opened.
using tLYNLocalFileOpener = tLYNBinaryStream *(*)(const std::string &path, uint32_t mode);

// Installs the opener local:// opens its files with; only the first installation is accepted.
bool LYNInstallLocalFileOpener(tLYNLocalFileOpener opener);
// The installed opener, or null.
tLYNLocalFileOpener LYNGetLocalFileOpener();

class LocalMediaScheme : public StorageMediaScheme {
 public:
  // `delimiter` goes between the segments of local names; 0 selects the system's own ("/").
  explicit LocalMediaScheme(tLYNChar delimiter = 0) : Delimiter_(delimiter ? delimiter : u'/') {}

  void getInfo(StorageSchemeInfo &info) override;
  // Uses the installed opener; null without one.
  tLYNBinaryStream *open(const tLYNString &domain, const tLYNString &path, uint32_t mode) override;
  bool getFileInfo(const tLYNString &domain, const tLYNString &path, StorageEntry &entry) override;
  // Lists in the directory's own order, "./" and "../" included.
  bool listNames(const tLYNString &domain, const tLYNString &path, std::vector<tLYNString> &names) override;
  bool reservedOperation(const tLYNString &, const tLYNString &, intptr_t, intptr_t) override { return false; }
  // Domain followed by path, "/" replaced by the delimiter; always true.
  bool getLocalName(const tLYNString &domain, const tLYNString &path, tLYNString &localName) override;
  // 0 query (31); 1 create the file when missing, 2 delete the file, 3 create the directory, 4 remove
  // the empty directory (1 success, -1 failure); 0 for other codes.
  int32_t operate(const tLYNString &domain, const tLYNString &path, int32_t code) override;
  bool getSize(const tLYNString &domain, const tLYNString &path, uint64_t &size) override;
  bool listEntries(const tLYNString &domain, const tLYNString &path, std::vector<StorageEntry> &entries) override;

 private:
  std::string NativeName(const tLYNString &domain, const tLYNString &path);

  tLYNChar Delimiter_;
};

// file://: "." with a drive path (/c/dir/a.txt) or an empty domain with an absolute path.
class FileMediaScheme : public RedirectMediaScheme {
 public:
  explicit FileMediaScheme(StorageMediaManager &manager = LYNGetStorageMediaManager())
      : RedirectMediaScheme(u"local://", manager) {}
  void getInfo(StorageSchemeInfo &info) override;
  bool redirect(tLYNString &domain, tLYNString &path, tLYNString &targetName) override;
};

// windrv://: the domain is a drive letter, mapped to the file-system root.
class WinDrvMediaScheme : public RedirectMediaScheme {
 public:
  explicit WinDrvMediaScheme(StorageMediaManager &manager = LYNGetStorageMediaManager())
      : RedirectMediaScheme(u"local://", manager) {}
  void getInfo(StorageSchemeInfo &info) override;
  bool redirect(tLYNString &domain, tLYNString &path, tLYNString &targetName) override;
};

// Registration with the process-wide manager (each scheme is one static object). file:// and
// windrv:// look local:// up when first registered, so local:// comes first.
bool LYNRegisterLocalMedia(tLYNChar delimiter = 0);
bool LYNRegisterFileMedia();
bool LYNRegisterWinDrvMedia();
