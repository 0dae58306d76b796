// tLYNString: a handle holding one reference to a string body; the null handle is the empty string.
#pragma once
#include <string>
#include <string_view>

#include "engine/string_body.h"

class tLYNString {
 public:
  tLYNString() noexcept : Body_(nullptr) {}
  tLYNString(const tLYNChar *s) : Body_(LYNCreateStringBody(s)) {}  // NOLINT: implicit from literals
  tLYNString(const tLYNChar *s, size_t len) : Body_(LYNCreateStringBody(s, len)) {}
  explicit tLYNString(std::u16string_view s) : Body_(LYNCreateStringBody(s.data(), s.size())) {}
  // Shares an existing body (adds a reference).
  explicit tLYNString(tLYNVariantString *body) noexcept : Body_(body) {
    if (Body_) Body_->AddRef();
  }
  tLYNString(const tLYNString &o) noexcept : Body_(o.Body_) {
    if (Body_) Body_->AddRef();
  }
  tLYNString(tLYNString &&o) noexcept : Body_(o.Body_) { o.Body_ = nullptr; }
  ~tLYNString() {
    if (Body_) Body_->Release();
  }
  tLYNString &operator=(const tLYNString &o) noexcept {
    if (o.Body_) o.Body_->AddRef();
    if (Body_) Body_->Release();
    Body_ = o.Body_;
    return *this;
  }
  tLYNString &operator=(tLYNString &&o) noexcept {
    if (this != &o) {
      if (Body_) Body_->Release();
      Body_ = o.Body_;
      o.Body_ = nullptr;
    }
    return *this;
  }

  // Takes over a reference the caller owns.
  static tLYNString Adopt(tLYNVariantString *body) noexcept {
    tLYNString s;
    s.Body_ = body;
    return s;
  }
  // Text in the process code page (undecodable bytes are kept as U+DC80 + byte).
  static tLYNString FromNarrow(const char *s);
  static tLYNString FromNarrow(std::string_view s);
  // Text from UTF-8 source code constants (host texts and tests).
  static tLYNString FromUtf8(std::string_view s);
  // Decimal text of a 64-bit integer.
  static tLYNString FromInteger(int64_t v);

  tLYNVariantString *Body() const noexcept { return Body_; }
  // Gives up the reference to the caller.
  tLYNVariantString *Detach() noexcept {
    tLYNVariantString *b = Body_;
    Body_ = nullptr;
    return b;
  }
  const tLYNChar *c_str() const noexcept { return Body_ ? Body_->Text() : u""; }
  size_t Length() const noexcept { return Body_ ? static_cast<size_t>(Body_->Length) : 0; }
  bool IsEmpty() const noexcept { return Body_ == nullptr; }
  std::u16string_view View() const noexcept { return {c_str(), Length()}; }
  tLYNChar operator[](size_t i) const { return c_str()[i]; }

  // Member-name hash of the text (0 for the empty string).
  uint32_t Hash() const;

  tLYNString &operator+=(const tLYNString &o);
  tLYNString &operator+=(const tLYNChar *s);
  tLYNString &Append(const tLYNChar *s, size_t len);
  friend tLYNString operator+(const tLYNString &a, const tLYNString &b);
  friend tLYNString operator+(const tLYNString &a, const tLYNChar *b);
  friend tLYNString operator+(const tLYNChar *a, const tLYNString &b);

  friend bool operator==(const tLYNString &a, const tLYNString &b) noexcept {
    return a.Body_ == b.Body_ || a.View() == b.View();
  }
  friend bool operator==(const tLYNString &a, const tLYNChar *b) noexcept {
    return a.View() == std::u16string_view(b ? b : u"");
  }

  // Replaces the first (or every) occurrence of `find`; searching resumes after the inserted text.
  tLYNString Replace(std::u16string_view find, std::u16string_view replacement, bool all) const;
  tLYNString ToUpperAscii() const;
  tLYNString ToLowerAscii() const;
  // The C-escaped form of the text (quotes, backslash, control characters).
  tLYNString Escape() const;
  // The text in the process code page.
  std::string ToNarrow() const;
  // The text as UTF-8 (for host texts and diagnostics).
  std::string ToUtf8() const;

 private:
  tLYNVariantString *Body_;
};

struct tLYNStringHasher {
  size_t operator()(const tLYNString &s) const { return s.Hash(); }
};

// Helpers on plain texts.
std::string LYNUtf16ToUtf8(std::u16string_view s);
std::u16string LYNUtf8ToUtf16(std::string_view s);
// Decimal text of a 64-bit integer into a buffer of at least 21 units; returns the length.
size_t LYNIntegerToText(int64_t v, tLYNChar *buf);
// Escapes text as EscapeC does, appending to out.
void LYNEscapeCText(std::u16string_view s, std::u16string &out);

// Lets GoogleTest and streams print engine strings.
#include <ostream>
inline std::ostream &operator<<(std::ostream &os, const tLYNString &s) { return os << s.ToUtf8(); }
