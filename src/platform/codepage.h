// Process code page and narrow <-> wide (UTF-16) text conversion.
//
// Narrow text is bytes in a code page; wide text is UTF-16. Code page 0 is the process code page;
// any other number is a Windows code page number (932, 1252, 65001, ...), mapped to an iconv
// charset name.
//
// The process code page is taken from the environment variable LYN2_CODEPAGE when it is set to a
// charset iconv can open (a name such as "CP1252" or a number such as "1252"), otherwise from the
// character set of the user's LC_CTYPE locale. The C/POSIX locale (plain ASCII) means UTF-8.
//
// Conversions are lossless for bytes: a byte b that does not decode becomes the unpaired
// surrogate U+DC00 + b (U+DC80..U+DCFF, as ASCII bytes always decode in ASCII-based code pages),
// and such a unit encodes back to the very same byte, so decoding and re-encoding any byte string
// gives it back unchanged (for code pages whose characters map one to one). Characters the code
// page cannot represent, and other unpaired surrogates, are written as the code page's '?'.
// Code pages that are not ASCII-based (UTF-16LE, EBCDIC) also escape ASCII bytes, as
// U+DC00..U+DC7F, and encode those units back to the bytes.
//
// Not thread-safe: the engine converts on one thread. Converters are cached per code page.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// iconv name of the process code page, resolved on first use and cached.
const std::string &LYNProcessCodePageName();
// Forgets the cached process code page so the next use resolves it again.
void LYNResetProcessCodePage();
// iconv name for a code page number; 0 gives the process code page.
std::string LYNCodePageName(unsigned codePage);
// True when iconv can convert between the code page (a charset name, or a code page number in
// decimal) and UTF-16.
bool LYNIsKnownCodePage(const std::string &nameOrNumber);
// True when every ASCII character is the single byte of its own value in the code page (0: the process
// code page), both ways and without shift states: the condition for reading and writing text files,
// whose line ends and ASCII syntax are found byte by byte.
bool LYNIsAsciiCompatibleCodePage(unsigned codePage = 0);

// A code page that iconv cannot open is treated as UTF-8.
std::u16string LYNNarrowToWide(std::string_view bytes, unsigned codePage = 0);
std::string LYNWideToNarrow(std::u16string_view text, unsigned codePage = 0);
// Writes at most cap bytes to out, never part of a multibyte character, and returns the number
// of bytes written. The output is not NUL-terminated. Conversion stops at the first character
// that does not fit.
size_t LYNWideToNarrowBounded(std::u16string_view text, char *out, size_t cap, unsigned codePage = 0);

struct tLYNCodePage;
struct tLYNIconv;

// Decodes a byte stream delivered in chunks. A multibyte character split between chunks is kept
// until the next feed; finish() decodes what is left, each byte that does not decode becoming
// U+DC00 + byte. Any sequence of feeds followed by finish() gives the same text as
// LYNNarrowToWide of the concatenated bytes.
class tLYNCodePageDecoder {
public:
  explicit tLYNCodePageDecoder(unsigned codePage = 0);
  ~tLYNCodePageDecoder();
  tLYNCodePageDecoder(const tLYNCodePageDecoder &) = delete;
  tLYNCodePageDecoder &operator=(const tLYNCodePageDecoder &) = delete;

  // Appends the decoded text to out.
  void feed(const char *data, size_t n, std::u16string &out);
  // Appends the rest to out and makes the decoder ready for a new stream.
  void finish(std::u16string &out);

private:
  const tLYNCodePage *page_;
  std::unique_ptr<tLYNIconv> conv_; // own handle: its shift state lives across feeds
  std::string pending_;             // incomplete trailing sequence of the last feed
};

// Encodes UTF-16 text delivered in chunks. A high surrogate at the end of a chunk is kept until
// the next feed so a surrogate pair split between chunks still encodes as one character.
class tLYNCodePageEncoder {
public:
  explicit tLYNCodePageEncoder(unsigned codePage = 0);
  ~tLYNCodePageEncoder();
  tLYNCodePageEncoder(const tLYNCodePageEncoder &) = delete;
  tLYNCodePageEncoder &operator=(const tLYNCodePageEncoder &) = delete;

  // Appends the encoded bytes to out.
  void feed(const char16_t *data, size_t n, std::string &out);
  // Appends the rest (a dangling high surrogate becomes '?', a stateful code page returns to its
  // initial shift state) and makes the encoder ready for a new stream.
  void finish(std::string &out);

private:
  const tLYNCodePage *page_;
  std::unique_ptr<tLYNIconv> conv_;
  char16_t pendingHigh_ = 0;
};
