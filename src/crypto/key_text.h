// Key texts and signature texts: the one reader and writer of both formats. All texts are ASCII with LF
// line ends; every line, the last Base64 line included, ends with LF.
//
//   private key   "-----BEGIN RSA PRIVATE KEY-----", the Base64 of the DER of the PKCS #1 RSAPrivateKey
//                 structure in lines of 64 characters, "-----END RSA PRIVATE KEY-----"
//   public key    the same with the label "PUBLIC" and the PKCS #1 RSAPublicKey structure (a SEQUENCE of
//                 modulus and public exponent, not the X.509 SubjectPublicKeyInfo)
//   signature     "-- SIGNATURE - SHA256/PSS/RSA --", then the Base64 of the raw signature in 64-character lines
//
// Reading: a Stripper drops the marker runs (dash limit 10 for keys, 5 for signatures) and a Base64
// decoder that skips every character outside its alphabet turns the rest into bytes; text before the
// first dash therefore only matters when it holds Base64 characters. The decoded bytes are capped at
// MaxArmoredBytes, far more than the largest key or signature the system accepts, so no input makes the
// reader hold more than that.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/stripper.h"
#include "engine/lyn_string.h"

constexpr unsigned LYNKeyTextDashLimit = 10;
constexpr unsigned LYNSignatureTextDashLimit = 5;
constexpr size_t LYNMaxArmoredBytes = 65536;

enum class tLYNKeyKind { Private, Public };

// The text of DER key bytes.
std::string LYNFormatKeyText(tLYNKeyKind kind, std::string_view der);
// The text of raw signature bytes.
std::string LYNFormatSignatureText(std::string_view signature);

// Decodes a text given in pieces.
class tLYNArmorDecoder {
 public:
  explicit tLYNArmorDecoder(unsigned dashlimit);
  ~tLYNArmorDecoder();
  tLYNArmorDecoder(const tLYNArmorDecoder &) = delete;
  tLYNArmorDecoder &operator=(const tLYNArmorDecoder &) = delete;

  // False once the decoded bytes passed MaxArmoredBytes (the text is then not a key or signature).
  bool put(std::string_view piece);
  // The decoded bytes; false when they passed the cap.
  bool finish(std::string &bytes);

 private:
  struct Decoder;
  Stripper Stripper_;
  std::unique_ptr<Decoder> Decoder_;
  std::string Passed_;
  bool Over_ = false;
};

// The bytes of a whole text; false when they pass the cap.
bool LYNDecodeArmoredText(std::string_view text, unsigned dashlimit, std::string &bytes);
// The bytes of the text in a storage; an unopenable storage raises "input file not found: " and the name.
bool LYNDecodeArmoredStorage(const tLYNString &storage, unsigned dashlimit, std::string &bytes);
