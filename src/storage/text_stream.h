// Text over binary streams: code-page conversion of byte streams, the text read and write
// adaptors the storage hooks hand to the engine, whole-string conversions, and a standard
// stream buffer reading a binary stream.
//
// Text is converted with the incremental code-page decoder and encoder (platform/codepage.h):
// code page 0 is the process code page; a byte that does not decode becomes U+DC00 + byte and is
// written back as the same byte; a character the code page cannot represent is written as its '?'.
// No byte-order mark is looked for or written.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "engine/storage_hooks.h"
#include "platform/codepage.h"

// Reads bytes from a source buffer in large pieces and decodes them. A character whose bytes are
// split between two chunks is decoded whole; one still incomplete when the source runs dry is
// kept for the next Read until Finish.
class StringConvertReader {
 public:
  static constexpr size_t kChunkSize = 1024;
  static constexpr size_t kReadSize = size_t{1} << 16;  // bytes asked of the source at once

  StringConvertReader(std::streambuf *source, unsigned codepage = 0) : Source_(source), Decoder_(codepage) {}

  void SetSource(std::streambuf *source) { Source_ = source; }
  // Appends the text of every byte the source gives until it runs dry; answers the bytes taken.
  uint64_t Read(std::u16string &out);
  // As Read, but the text of each chunk goes to `piece` (emptied first) and then to `take`, so a long
  // text needs no second buffer of its own size.
  template <class tTake>
  uint64_t ReadPieces(std::u16string &piece, tTake &&take);
  // Appends what is kept back (bytes of an incomplete character become U+DC00 + byte) and starts
  // a new text.
  void Finish(std::u16string &out) { Decoder_.finish(out); }

 private:
  std::streambuf *Source_;
  tLYNCodePageDecoder Decoder_;
};

template <class tTake>
uint64_t StringConvertReader::ReadPieces(std::u16string &piece, tTake &&take) {
  std::unique_ptr<char[]> chunk(new char[kReadSize]);
  uint64_t total = 0;
  for (;;) {
    const std::streamsize n = Source_->sgetn(chunk.get(), kReadSize);
    if (n <= 0) break;
    piece.clear();
    Decoder_.feed(chunk.get(), static_cast<size_t>(n), piece);
    take(piece);
    total += static_cast<uint64_t>(n);
  }
  return total;
}

// Encodes text into a target buffer a chunk of code units at a time. A high surrogate ending one Write
// is kept until the next so a pair split between calls stays one character.
class StringConvertWriter {
 public:
  // Code units encoded in one call: their bytes exceed the byte buffer of StdLYNBinaryStreamWriteBuf, so
  // ASCII text goes to the stream without being copied there.
  static constexpr size_t kChunkSize = size_t{1} << 17;

  StringConvertWriter(std::streambuf *target, unsigned codepage = 0) : Target_(target), Encoder_(codepage) {}

  void Write(std::u16string_view text);
  // Writes what is kept back (a lone high surrogate as '?', the return to the initial shift
  // state of a stateful code page).
  void Flush();
  // False once the target took fewer bytes than given.
  bool Good() const { return Good_; }

 private:
  void Put(const std::string &bytes);

  std::streambuf *Target_;
  tLYNCodePageEncoder Encoder_;
  bool Good_ = true;
};

// A standard input stream buffer over a binary stream (not owned), reading from the stream's
// current position through its Read. Seeking moves the binary stream.
class StdLYNBinaryStreamReadBuf : public std::streambuf {
 public:
  static constexpr uint64_t kNoLimit = UINT64_MAX;

  explicit StdLYNBinaryStreamReadBuf(tLYNBinaryStream *stream, uint64_t limit = kNoLimit)
      : Stream_(stream), Left_(limit) {}
  StdLYNBinaryStreamReadBuf(const StdLYNBinaryStreamReadBuf &) = delete;
  StdLYNBinaryStreamReadBuf &operator=(const StdLYNBinaryStreamReadBuf &) = delete;
  // Reads at most `limit` further bytes from the binary stream (the buffer must be empty).
  void SetLimit(uint64_t limit) { Left_ = limit; }

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char *s, std::streamsize n) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  uint32_t Pull(char *to, uint64_t n);

  tLYNBinaryStream *Stream_;
  uint64_t Left_;
  char Buffer_[4096];
};

// A standard input stream reading a binary stream (not owned).
class StdLYNBinaryStreamForRead : public std::istream {
 public:
  explicit StdLYNBinaryStreamForRead(tLYNBinaryStream *stream) : std::istream(nullptr), Buf_(stream) { rdbuf(&Buf_); }

 private:
  StdLYNBinaryStreamReadBuf Buf_;
};

// A standard output stream buffer writing to a binary stream (not owned) in pieces of 64 KiB;
// sync writes what is buffered. A write the stream takes only in part is remembered in Failed()
// (later bytes are dropped), so a caller learns of lost data when it finishes.
class StdLYNBinaryStreamWriteBuf : public std::streambuf {
 public:
  static constexpr size_t kBufferSize = size_t{1} << 16;

  explicit StdLYNBinaryStreamWriteBuf(tLYNBinaryStream *stream);
  StdLYNBinaryStreamWriteBuf(const StdLYNBinaryStreamWriteBuf &) = delete;
  StdLYNBinaryStreamWriteBuf &operator=(const StdLYNBinaryStreamWriteBuf &) = delete;
  bool Failed() const { return Failed_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char *s, std::streamsize n) override;
  int sync() override;

 private:
  void Put(const char *p, size_t n);
  void Empty();

  tLYNBinaryStream *Stream_;
  std::unique_ptr<char[]> Buffer_;
  bool Failed_ = false;
};

// The text read stream over a binary stream (owned), decoding its bytes in a code page.
class TextReadStreamAdaptor : public iLYNTextReadStream {
 public:
  TextReadStreamAdaptor(tLYNBinaryStream *owned, unsigned codepage = 0);
  ~TextReadStreamAdaptor() override;
  TextReadStreamAdaptor(const TextReadStreamAdaptor &) = delete;
  TextReadStreamAdaptor &operator=(const TextReadStreamAdaptor &) = delete;

  // Decodes up to `count` bytes from the stream's position (0: the stream's size). When count is 0
  // and the stream is empty, answers 0 and leaves target as it is; otherwise target receives the
  // text and the answer is its length in code units. A character split by `count` is completed
  // by the next Read.
  size_t Read(tLYNString &target, size_t count) override;
  size_t ReadAppend(std::u16string &out, size_t count) override;

 private:
  size_t ReadWhole(tLYNString &target);

  std::unique_ptr<tLYNBinaryStream> Stream_;
  StdLYNBinaryStreamReadBuf Bytes_;
  StringConvertReader Reader_;
};

// The text write stream over a binary stream (owned), encoding each Write in a code page and
// writing its bytes at once.
class TextWriteStreamAdaptor : public iLYNTextWriteStream {
 public:
  TextWriteStreamAdaptor(tLYNBinaryStream *owned, unsigned codepage = 0);
  // Flushes the converter, then destroys the binary stream.
  ~TextWriteStreamAdaptor() override;
  TextWriteStreamAdaptor(const TextWriteStreamAdaptor &) = delete;
  TextWriteStreamAdaptor &operator=(const TextWriteStreamAdaptor &) = delete;

  // Short writes are not raised here; Commit reports them.
  void Write(const tLYNString &text) override;
  void WriteView(std::u16string_view text) override;
  // Flushes the converter and commits the binary stream; raises "Write error" when a write came
  // short or the binary stream could not store its data.
  void Commit() override;

 private:
  bool Failed_ = false;

  std::unique_ptr<tLYNBinaryStream> Stream_;
  StdLYNBinaryStreamWriteBuf Bytes_;
  StringConvertWriter Writer_;
};

// The adaptors as the storage hooks want them; both take ownership of the binary stream and
// answer null for a null stream.
iLYNTextReadStream *LYNCreateTextReadAdaptor(tLYNBinaryStream *owned, unsigned codepage = 0);
iLYNTextWriteStream *LYNCreateTextWriteAdaptor(tLYNBinaryStream *owned, unsigned codepage = 0);

// Whole-string conversions through the reader and writer (code page 0: the process code page).
std::string LYNTextToCodePage(std::u16string_view text, unsigned codepage = 0);
std::u16string LYNTextFromCodePage(std::string_view bytes, unsigned codepage = 0);
