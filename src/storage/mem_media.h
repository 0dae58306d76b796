// The memory scheme (mem://): a process-wide store of files held in memory.
//
// The store maps a key (domain followed by path: mem://./a/b.txt has the key ./a/b.txt) to a memory
// file, ordered by plain code-unit comparison (case-sensitive). Directories are not stored: a
// directory exists while at least one key lies directly inside it (the key starts with the
// directory's prefix and has no "/" after it). Files are created only by opening for write or
// append and removed only by operate.
//
// The scheme owns its files; every stream on a file shares the file's one buffer and position and
// keeps the file alive, so the data outlives the streams and a stream outlives the file's removal.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "storage/memory_stream.h"
#include "storage/storage_media.h"

// Operation codes of the memory scheme's operate (not those of local://).
enum : int32_t {
  LYN_SM_MEM_QUERY = 0,           // answers 21
  LYN_SM_MEM_DELETE_FILE = 4,     // 1 when the file was deleted, 0 when absent
  LYN_SM_MEM_DELETE_INSIDE = 16,  // deletes the files directly inside the path (as given); the count
};

// One memory file: its entry (name = last segment of the key, flags 0, times unknown) and its data.
struct MemoryFile {
  MemoryFile() : Data(std::ios_base::in | std::ios_base::out) {}
  // The length of the data; the position is kept.
  uint64_t Size();

  StorageEntry Entry;
  std::stringbuf Data;
};

// A stream working on a memory file's own buffer (not a copy); holds a reference to the file.
class MemoryMediaStream : public BasicBinaryStream {
 public:
  explicit MemoryMediaStream(std::shared_ptr<MemoryFile> file)
      : BasicBinaryStream(&file->Data), File_(std::move(file)) {}

 private:
  std::shared_ptr<MemoryFile> File_;
};

class MemoryMediaScheme : public StorageMediaScheme {
 public:
  void getInfo(StorageSchemeInfo &info) override;
  // Write (1) creates the file or empties it; append (2) creates it or moves to its end; every other
  // mode needs an existing file and moves to its start. The stream's size is measured.
  tLYNBinaryStream *open(const tLYNString &domain, const tLYNString &path, uint32_t mode) override;
  // A file, else a directory that has a key directly inside it (named by the path's last segment,
  // "." for the root).
  bool getFileInfo(const tLYNString &domain, const tLYNString &path, StorageEntry &entry) override;
  // "./" and the files directly inside the directory, in key order; an empty list for a directory
  // without files other than "/". Always true.
  bool listNames(const tLYNString &domain, const tLYNString &path, std::vector<tLYNString> &names) override;
  bool reservedOperation(const tLYNString &, const tLYNString &, intptr_t, intptr_t) override { return false; }
  bool getLocalName(const tLYNString &, const tLYNString &, tLYNString &) override { return false; }
  int32_t operate(const tLYNString &domain, const tLYNString &path, int32_t code) override;
  bool getSize(const tLYNString &domain, const tLYNString &path, uint64_t &size) override;
  // As listNames, with a "." entry first and each file's entry with its size.
  bool listEntries(const tLYNString &domain, const tLYNString &path, std::vector<StorageEntry> &entries) override;

 private:
  using Store = std::map<std::u16string, std::shared_ptr<MemoryFile>, std::less<>>;

  // Calls `each(key, file)` for every file directly inside the prefix, in key order.
  template <class F>
  void ForEachInside(std::u16string_view prefix, F each);

  Store Files_;
};

// Registers the process-wide memory scheme with the process-wide manager.
bool LYNRegisterMemoryMedia();
