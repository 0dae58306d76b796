#include "crypto/key_text.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include <vector>

#include "engine/errors.h"
#include "storage/storage_media.h"

namespace {

std::string Base64Lines(std::string_view bytes) {
  std::string text;
  CryptoPP::StringSource source(reinterpret_cast<const CryptoPP::byte *>(bytes.data()), bytes.size(), true,
                                new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), true, 64));
  return text;  // every line, the last one included, ends with LF
}

std::string MarkerLine(const char *word, const char *label) {
  return std::string("-----") + word + " " + label + " KEY-----\n";
}

}  // namespace

std::string LYNFormatKeyText(tLYNKeyKind kind, std::string_view der) {
  const char *label = kind == tLYNKeyKind::Private ? "RSA PRIVATE" : "PUBLIC";
  return MarkerLine("BEGIN", label) + Base64Lines(der) + MarkerLine("END", label);
}

std::string LYNFormatSignatureText(std::string_view signature) {
  return "-- SIGNATURE - SHA256/PSS/RSA --\n" + Base64Lines(signature);
}

// ---------------------------------------------------------------------------------------------------
// Reading

struct tLYNArmorDecoder::Decoder {
  std::string Bytes;
  CryptoPP::Base64Decoder Base64{new CryptoPP::StringSink(Bytes)};
};

tLYNArmorDecoder::tLYNArmorDecoder(unsigned dashlimit) : Stripper_(dashlimit), Decoder_(std::make_unique<Decoder>()) {}

tLYNArmorDecoder::~tLYNArmorDecoder() = default;

bool tLYNArmorDecoder::put(std::string_view piece) {
  if (Over_) return false;
  Passed_.clear();
  Stripper_.put(piece, Passed_);
  Decoder_->Base64.Put(reinterpret_cast<const CryptoPP::byte *>(Passed_.data()), Passed_.size());
  Over_ = Decoder_->Bytes.size() > LYNMaxArmoredBytes;
  return !Over_;
}

bool tLYNArmorDecoder::finish(std::string &bytes) {
  if (Over_) return false;
  Decoder_->Base64.MessageEnd();
  if (Decoder_->Bytes.size() > LYNMaxArmoredBytes) return false;
  bytes = std::move(Decoder_->Bytes);
  return true;
}

bool LYNDecodeArmoredText(std::string_view text, unsigned dashlimit, std::string &bytes) {
  tLYNArmorDecoder decoder(dashlimit);
  // In pieces, so an oversized text stops early.
  constexpr size_t piece = 16384;
  for (size_t at = 0; at < text.size(); at += piece)
    if (!decoder.put(text.substr(at, piece))) return false;
  return decoder.finish(bytes);
}

bool LYNDecodeArmoredStorage(const tLYNString &storage, unsigned dashlimit, std::string &bytes) {
  std::unique_ptr<tLYNBinaryStream> stream(LYNGetStorageMediaManager().open(storage, 0));
  if (!stream) RaiseError(u"input file not found: " + storage);
  tLYNArmorDecoder decoder(dashlimit);
  std::vector<char> buffer(16384);
  for (;;) {
    const uint32_t n = stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (n == 0) break;
    if (!decoder.put(std::string_view(buffer.data(), n))) return false;
  }
  return decoder.finish(bytes);
}
