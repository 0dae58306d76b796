/*
 * Turns binary streams into text streams and back. On the read side, StringConvertReader decodes
 * chunks into UTF-16 on top of StdLYNBinaryStreamReadBuf, which buffers reads from a
 * tLYNBinaryStream and can cap the bytes taken. On the write side, StringConvertWriter encodes
 * text into StdLYNBinaryStreamWriteBuf, which buffers writes. The adaptors hold these layers for
 * one stream and push written bytes through after every Write, and Commit reports a failure from
 * any layer through RaiseError. The whole-string functions run the same converters over memory.
 */
#include "storage/text_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/errors.h"
#include "engine/messages.h"

namespace {

// Reads a byte range in place.
class tViewBuf : public std::streambuf {
 public:
  explicit tViewBuf(std::string_view bytes) {
    // The const_cast only satisfies setg. No put area is set, so the bytes are only read.
    char *p = const_cast<char *>(bytes.data());
    setg(p, p, p + bytes.size());
  }
};

const std::streampos kBadPos = std::streampos(std::streamoff(-1));

}  // namespace

// ---- StringConvertReader / StringConvertWriter ----

uint64_t StringConvertReader::Read(std::u16string &out) {
  // The decoder completes characters split between chunks, so reading more at once changes nothing
  // but the number of calls.
  std::unique_ptr<char[]> chunk(new char[kReadSize]);
  // The total counts bytes taken from the source, not UTF-16 units produced, and the loop stops at
  // the first sgetn that yields nothing.
  uint64_t total = 0;
  for (;;) {
    std::streamsize n = Source_->sgetn(chunk.get(), kReadSize);
    if (n <= 0) break;
    Decoder_.feed(chunk.get(), static_cast<size_t>(n), out);
    total += static_cast<uint64_t>(n);
  }
  return total;
}

void StringConvertWriter::Put(const std::string &bytes) {
  if (bytes.empty()) return;
  // A short write clears Good_ for good, but later writes are still attempted.
  if (Target_->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size())) !=
      static_cast<std::streamsize>(bytes.size()))
    Good_ = false;
}

void StringConvertWriter::Write(std::u16string_view text) {
  std::string bytes;
  // Text is encoded kChunkSize units at a time, and each piece is sent before the next, so the
  // byte string stays bounded for long texts.
  for (size_t at = 0; at < text.size(); at += kChunkSize) {
    bytes.clear();
    Encoder_.feed(text.data() + at, std::min(kChunkSize, text.size() - at), bytes);
    Put(bytes);
  }
}

void StringConvertWriter::Flush() {
  std::string bytes;
  Encoder_.finish(bytes);
  Put(bytes);
}

// ---- StdLYNBinaryStreamWriteBuf ----

StdLYNBinaryStreamWriteBuf::StdLYNBinaryStreamWriteBuf(tLYNBinaryStream *stream)
    : Stream_(stream), Buffer_(new char[kBufferSize]) {
  setp(Buffer_.get(), Buffer_.get() + kBufferSize);
}

void StdLYNBinaryStreamWriteBuf::Put(const char *p, size_t n) {
  while (n > 0 && !Failed_) {
    // Write takes a 32-bit count, so larger runs go in pieces. After the first short write the
    // remaining bytes are dropped and Failed_ stays set.
    const auto k = static_cast<uint32_t>(std::min<size_t>(n, std::numeric_limits<uint32_t>::max()));
    if (Stream_->Write(p, k) != k) Failed_ = true;
    p += k;
    n -= k;
  }
}

void StdLYNBinaryStreamWriteBuf::Empty() {
  Put(pbase(), static_cast<size_t>(pptr() - pbase()));
  setp(Buffer_.get(), Buffer_.get() + kBufferSize);
}

StdLYNBinaryStreamWriteBuf::int_type StdLYNBinaryStreamWriteBuf::overflow(int_type c) {
  Empty();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize StdLYNBinaryStreamWriteBuf::xsputn(const char *s, std::streamsize n) {
  const auto len = static_cast<size_t>(n);
  if (len <= static_cast<size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, len);
    pbump(static_cast<int>(len));
    return n;
  }
  Empty();
  // len >= kBufferSize is the cut-off: a piece of exactly the buffer size also bypasses the
  // buffer, while smaller pieces are copied into the emptied buffer, which now has room.
  if (len >= kBufferSize) {
    Put(s, len);  // large pieces go straight to the stream
  } else {
    std::memcpy(pptr(), s, len);
    pbump(static_cast<int>(len));
  }
  return n;
}

int StdLYNBinaryStreamWriteBuf::sync() {
  Empty();
  return Failed_ ? -1 : 0;
}

// ---- StdLYNBinaryStreamReadBuf ----

uint32_t StdLYNBinaryStreamReadBuf::Pull(char *to, uint64_t n) {
  // The read is capped by the remaining limit and by Read's 32-bit count: with 10 bytes left, a
  // request for the whole buffer reads 10, and with 0 left nothing is read.
  n = std::min({n, Left_, uint64_t{std::numeric_limits<uint32_t>::max()}});
  if (n == 0) return 0;
  uint32_t got = Stream_->Read(to, static_cast<uint32_t>(n));
  // kNoLimit is never decremented, and the min keeps Left_ from wrapping below zero.
  if (Left_ != kNoLimit) Left_ -= std::min<uint64_t>(got, Left_);
  return got;
}

StdLYNBinaryStreamReadBuf::int_type StdLYNBinaryStreamReadBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  uint32_t got = Pull(Buffer_, sizeof Buffer_);
  setg(Buffer_, Buffer_, Buffer_ + got);
  return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize StdLYNBinaryStreamReadBuf::xsgetn(char *s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    std::streamsize avail = egptr() - gptr();
    if (avail > 0) {
      std::streamsize k = std::min(avail, n - done);
      std::memcpy(s + done, gptr(), static_cast<size_t>(k));
      gbump(static_cast<int>(k));
      done += k;
    } else if (n - done >= static_cast<std::streamsize>(sizeof Buffer_)) {
      // Large reads go straight to the caller.
      uint32_t got = Pull(s + done, static_cast<uint64_t>(n - done));
      // A zero from the stream ends the copy with what has been gathered so far.
      if (got == 0) break;
      done += got;
    } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
      break;
    }
  }
  return done;
}

StdLYNBinaryStreamReadBuf::pos_type StdLYNBinaryStreamReadBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                                       std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return kBadPos;
  int64_t buffered = egptr() - gptr();
  if (dir == std::ios_base::cur) {
    // The logical position is the stream's position minus the bytes read ahead but not yet handed
    // out: a stream at 4096 with 100 unread bytes gives 3996.
    int64_t here = Stream_->Seek(0, 1) - buffered;
    if (off == 0) return pos_type(here);  // telling keeps the buffer
    off += here;
  }
  // Any real move discards the read-ahead, since those bytes belong to the old position.
  setg(Buffer_, Buffer_, Buffer_);
  // cur has already been turned into an absolute offset above, so only origins 0 and 2 reach Seek.
  int64_t pos = Stream_->Seek(off, dir == std::ios_base::end ? 2 : 0);
  return pos < 0 ? kBadPos : pos_type(pos);
}

StdLYNBinaryStreamReadBuf::pos_type StdLYNBinaryStreamReadBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

// ---- Adaptors ----

TextReadStreamAdaptor::TextReadStreamAdaptor(tLYNBinaryStream *owned, unsigned codepage)
    : Stream_(owned), Bytes_(owned, 0), Reader_(&Bytes_, codepage) {}

TextReadStreamAdaptor::~TextReadStreamAdaptor() = default;

size_t TextReadStreamAdaptor::Read(tLYNString &target, size_t count) {
  if (count == 0) return ReadWhole(target);
  std::u16string text;
  if (ReadAppend(text, count) == 0 && count == 0 && Stream_->GetSize() <= 0) return 0;
  target = tLYNString(std::u16string_view(text));
  return text.size();
}

// The whole text goes straight into one string body, sized for the bytes (a text has no more units than
// bytes in the usual code pages; it grows otherwise): a loaded script or data text of many megabytes is
// then held once, not in a decoding buffer and a copy.
size_t TextReadStreamAdaptor::ReadWhole(tLYNString &target) {
  const int64_t size = Stream_->GetSize();
  if (size <= 0) return 0;
  // The limit keeps the reader from taking more bytes than the size measured here.
  Bytes_.SetLimit(static_cast<uint64_t>(size));
  tLYNString text = tLYNString::Adopt(LYNAllocateStringBody());
  tLYNVariantString *body = text.Body();
  body->Reserve(static_cast<size_t>(std::min<int64_t>(size, int64_t{1} << 30)));
  std::u16string piece;
  const auto take = [body](const std::u16string &units) { body->Append(units.data(), units.size()); };
  // Each decoded piece is appended to the body as it comes. Finish then yields whatever the
  // decoder still holds, and that is appended last.
  Reader_.ReadPieces(piece, take);
  piece.clear();
  Reader_.Finish(piece);
  take(piece);
  const size_t length = text.Length();
  // An empty result becomes a default tLYNString instead of the adopted body.
  if (length == 0) text = tLYNString();
  target = std::move(text);
  return length;
}

size_t TextReadStreamAdaptor::ReadAppend(std::u16string &out, size_t count) {
  uint64_t want = count;
  if (count == 0) {
    int64_t size = Stream_->GetSize();
    if (size <= 0) return 0;
    want = static_cast<uint64_t>(size);
  }
  // The limit is `want`, which is the count or, when the count is 0, the measured size. A call
  // therefore takes at most that many bytes from the stream.
  Bytes_.SetLimit(want);
  const size_t before = out.size();
  out.reserve(before + static_cast<size_t>(std::min<uint64_t>(want, uint64_t{1} << 30)) + 16);  // units <= bytes
  uint64_t got = Reader_.Read(out);
  // The text ends with the stream: only then are the bytes of an incomplete character given up on.
  if (count == 0 || got < want || Stream_->Seek(0, 1) >= Stream_->GetSize()) Reader_.Finish(out);
  return out.size() - before;
}

TextWriteStreamAdaptor::TextWriteStreamAdaptor(tLYNBinaryStream *owned, unsigned codepage)
    : Stream_(owned), Bytes_(owned), Writer_(&Bytes_, codepage) {}

TextWriteStreamAdaptor::~TextWriteStreamAdaptor() {
  // The destructor sends out pending bytes but does not call Commit, so a failure here is not
  // reported.
  Writer_.Flush();
  Bytes_.pubsync();
}

void TextWriteStreamAdaptor::Write(const tLYNString &text) { WriteView(text.View()); }

void TextWriteStreamAdaptor::WriteView(std::u16string_view text) {
  Writer_.Write(text);
  // Syncing after every write puts the encoded bytes into the binary stream at once rather than
  // leaving them in the local buffer.
  Bytes_.pubsync();
}

void TextWriteStreamAdaptor::Commit() {
  Writer_.Flush();
  Bytes_.pubsync();
  // Stream_->Commit() is evaluated first, so it runs even when an earlier layer has already
  // failed.
  if (!Stream_->Commit() || Failed_ || Bytes_.Failed() || !Writer_.Good()) RaiseError(LYNMsg::LYNWriteError.Text());
}

iLYNTextReadStream *LYNCreateTextReadAdaptor(tLYNBinaryStream *owned, unsigned codepage) {
  return owned ? new TextReadStreamAdaptor(owned, codepage) : nullptr;
}

iLYNTextWriteStream *LYNCreateTextWriteAdaptor(tLYNBinaryStream *owned, unsigned codepage) {
  return owned ? new TextWriteStreamAdaptor(owned, codepage) : nullptr;
}

// ---- Whole strings ----

std::string LYNTextToCodePage(std::u16string_view text, unsigned codepage) {
  std::stringbuf bytes(std::ios_base::out);
  StringConvertWriter writer(&bytes, codepage);
  writer.Write(text);
  writer.Flush();
  return std::move(bytes).str();
}

std::u16string LYNTextFromCodePage(std::string_view bytes, unsigned codepage) {
  tViewBuf source(bytes);
  StringConvertReader reader(&source, codepage);
  std::u16string text;
  reader.Read(text);
  reader.Finish(text);
  return text;
}
