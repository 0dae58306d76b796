// Saving trees of Arrays and Dictionaries in the structured forms: the interface through which each
// container writes itself (tLYNSaveStructuredDataCallback, implemented by the native parts of both
// classes), the buffered outputs the writers share, and saveStruct itself.
//
// A tree is written from its root down. The stack holds the containers being written at the moment (no
// references: each is kept alive by the value it was reached through); a container met again while it is
// on the stack is written as a null object, so a tree that holds itself ends.
#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage_hooks.h"
#include "engine/variant.h"

using tLYNStructStack = std::vector<iLYNDispatch2 *>;

// Text output in large pieces. The line ending is the engine-wide one, read when the output is made.
class tLYNStructTextOutput {
 public:
  explicit tLYNStructTextOutput(iLYNTextWriteStream &stream);
  tLYNStructTextOutput(const tLYNStructTextOutput &) = delete;
  tLYNStructTextOutput &operator=(const tLYNStructTextOutput &) = delete;

  void Put(std::u16string_view text) {
    Buffer_.append(text);
    if (Buffer_.size() >= kFlushUnits) Flush();
  }
  void Put(tLYNChar c) {
    Buffer_.push_back(c);
    if (Buffer_.size() >= kFlushUnits) Flush();
  }
  void LineEnd() { Put(LineEnding_.View()); }
  // Hands what is buffered to the stream.
  void Flush();
  // Flushes and commits the stream (raises "Write error" when the text could not be stored).
  void Finish();
  // A buffer for composing text that is then Put (reused to spare allocations).
  std::u16string &Scratch() { return Scratch_; }
  // An indent of n spaces; it stays valid as long as the output (deeper levels do not move it).
  std::u16string_view Spaces(size_t n);

 private:
  static constexpr size_t kFlushUnits = size_t{1} << 16;
  iLYNTextWriteStream &Stream_;
  tLYNString LineEnding_;
  std::u16string Buffer_;
  std::u16string Scratch_;
  std::deque<std::u16string> Spaces_;  // each longer than the one before; none moves or goes away
};

// Binary output in large pieces; a short write of the stream is the engine's write error.
class tLYNStructBinaryOutput {
 public:
  explicit tLYNStructBinaryOutput(tLYNBinaryStream &stream) : Stream_(stream) { Buffer_.reserve(kFlushBytes + 64); }
  tLYNStructBinaryOutput(const tLYNStructBinaryOutput &) = delete;
  tLYNStructBinaryOutput &operator=(const tLYNStructBinaryOutput &) = delete;

  void Byte(uint8_t b) {
    Buffer_.push_back(b);
    if (Buffer_.size() >= kFlushBytes) Flush();
  }
  void Bytes(const void *p, size_t n);
  // Little-endian numbers of 2, 4 and 8 bytes.
  void U16(uint32_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    Bytes(b, 4);
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Flush();
  // Flushes and commits the stream (raises "Write error" when the data could not be stored).
  void Finish();

 private:
  static constexpr size_t kFlushBytes = size_t{1} << 16;
  tLYNBinaryStream &Stream_;
  std::vector<uint8_t> Buffer_;
};

// How a container writes itself in either form.
class tLYNSaveStructuredDataCallback {
 public:
  // The text form at `indent` (the container starts on the current line; its members are indented by one
  // more space; nothing follows its closing bracket).
  virtual void SaveStructuredData(tLYNStructStack &stack, tLYNStructTextOutput &out, std::u16string_view indent) = 0;
  // The binary form.
  virtual void SaveStructuredDataBinary(tLYNStructStack &stack, tLYNStructBinaryOutput &out) = 0;

 protected:
  ~tLYNSaveStructuredDataCallback() = default;
};

// The callback of an object that is an Array or a Dictionary (its own native part); null for any other
// object and for a Dictionary that has been finalised.
tLYNSaveStructuredDataCallback *LYNGetSaveStructuredDataCallback(iLYNDispatch2 *obj);

// True when `o` is on the stack.
bool LYNIsOnStructStack(const tLYNStructStack &stack, const iLYNDispatch2 *o);

// The text of the structure nesting error.
extern const tLYNChar *const LYNStructNestingTooDeepText;
// Raises the structure nesting error when the native stack runs low (every recursion over a tree checks).
void LYNCheckStructNesting();

// saveStruct of Arrays and Dictionaries: a mode containing "b" writes the binary form (header, then the
// root) through the binary write hook, any other mode the text form through the text write hook (with
// the mode). Stream errors propagate; a partly written storage is left as it is.
void LYNSaveStructToStorage(iLYNDispatch2 *root, tLYNSaveStructuredDataCallback &callback, const tLYNString &storage,
                            const tLYNString &mode);
