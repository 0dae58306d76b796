// The stream interfaces and the engine's four storage hooks (binary read, binary write, text read,
// text write). The storage layer installs the hooks; the engine and built-in classes open storages through them.
#pragma once
#include "engine/lyn_string.h"

// A binary stream; owned by whoever opened it and destroyed through its destructor.
class tLYNBinaryStream {
 public:
  virtual int64_t Seek(int64_t offset, int origin) = 0;  // origin: 0 start, 1 current, 2 end
  virtual uint32_t Read(void *buffer, uint32_t count) = 0;
  virtual uint32_t Write(const void *buffer, uint32_t count) = 0;
  virtual bool SetEndOfFile();  // fails with the engine's write error unless a stream supports it
  virtual int64_t GetSize() = 0;
  // Completes what was written. A stream that stores its data only at the end (a file written beside
  // its target, compressed output) stores it now. Answers false when written data could not be stored;
  // later calls answer the same. A stream destroyed without Commit stores what it can, silently.
  virtual bool Commit() { return true; }
  // True for a storage whose content can be read only once (a pipe, a terminal, a FIFO): opening its name
  // again does not give the same bytes, so a reader that wants them in another form keeps this stream.
  virtual bool IsReadOnce() { return false; }
  virtual ~tLYNBinaryStream() = default;
};

class iLYNTextReadStream {
 public:
  // Reads up to `count` units (0: everything) into `target`; answers the units read.
  virtual size_t Read(tLYNString &target, size_t count) = 0;
  // As Read, but appends the text to `out` (bulk readers reuse one buffer and skip a copy).
  virtual size_t ReadAppend(std::u16string &out, size_t count) {
    tLYNString text;
    const size_t n = Read(text, count);
    if (n > 0) out.append(text.View());
    return n;
  }
  virtual ~iLYNTextReadStream() = default;
};

class iLYNTextWriteStream {
 public:
  virtual void Write(const tLYNString &text) = 0;
  // Writes text that is not in a string body (a writer may take it without making one).
  virtual void WriteView(std::u16string_view text) { Write(tLYNString(text)); }
  // Writes what is pending and completes the storage; raises "Write error" when any of the text could
  // not be stored. Writers that must not report success for lost data call it before destroying.
  virtual void Commit() {}
  virtual ~iLYNTextWriteStream() = default;
};

using tLYNBinaryStreamHook = tLYNBinaryStream *(*)(const tLYNString &name);
using tLYNTextReadStreamHook = iLYNTextReadStream *(*)(const tLYNString &name, const tLYNString &mode);
using tLYNTextWriteStreamHook = iLYNTextWriteStream *(*)(const tLYNString &name, const tLYNString &mode);

struct tLYNStorageHooks {
  tLYNBinaryStreamHook OpenBinaryRead = nullptr;
  tLYNBinaryStreamHook OpenBinaryWrite = nullptr;
  tLYNTextReadStreamHook OpenTextRead = nullptr;
  tLYNTextWriteStreamHook OpenTextWrite = nullptr;
};

// The process-wide hooks (all null until a storage layer installs them).
tLYNStorageHooks &LYNStorageHooks();
