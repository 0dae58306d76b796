// Key and signature texts: the Stripper, the layout of written texts, the reader's cap, and the key
// loaders on DER that is wrong in every way a text from outside can be (including a mutation loop over
// valid texts that must never crash, hang or accept garbage as the original key).
#include "crypto/key_text.h"

#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/signature_signer.h"
#include "crypto/signature_verifier.h"
#include "crypto/stripper.h"

namespace {

std::string Strip(unsigned limit, const std::vector<std::string> &pieces) {
  Stripper stripper(limit);
  std::string out;
  for (const std::string &piece : pieces) stripper.put(piece, out);
  return out;
}

TEST(Stripper, DropsMarkerRunsAcrossPieces) {
  struct Case {
    unsigned Limit;
    std::vector<std::string> Pieces;
    std::string Passed;
  } cases[] = {
      {10, {"-----BEGIN RSA PRIVATE KEY-----\nAB\n-----END RSA PRIVATE KEY-----\n"}, "\nAB\n\n"},
      {5, {"-- SIGNATURE - SHA256/PSS/RSA --\nQUJD\n"}, "\nQUJD\n"},
      {10, {"--", "---BEGIN", " K-", "----", "xy"}, "xy"},  // the count carries over
      {10, {"ab-----cd-----ef"}, "abef"},                     // text before the first dash passes
      {10, {"x---yz"}, "x"},                                  // an unfinished run swallows the rest
      {5, {"a-----b-----c"}, "abc"},
  };
  for (const Case &c : cases) EXPECT_EQ(Strip(c.Limit, c.Pieces), c.Passed) << c.Pieces[0];
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no LF>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST(KeyText, LayoutOfWrittenTexts) {
  const std::string der(100, '\x01');  // 136 Base64 characters: 64 + 64 + 8 (4 bytes, padded)
  const std::vector<std::string> priv = Lines(LYNFormatKeyText(tLYNKeyKind::Private, der));
  ASSERT_EQ(priv.size(), 5u);
  EXPECT_EQ(priv[0], "-----BEGIN RSA PRIVATE KEY-----");
  EXPECT_EQ(priv[1].size(), 64u);
  EXPECT_EQ(priv[2].size(), 64u);
  EXPECT_EQ(priv[3], "AQEBAQ==");
  EXPECT_EQ(priv[4], "-----END RSA PRIVATE KEY-----");
  const std::vector<std::string> pub = Lines(LYNFormatKeyText(tLYNKeyKind::Public, std::string("\x30\x00", 2)));
  EXPECT_EQ(pub, (std::vector<std::string>{"-----BEGIN PUBLIC KEY-----", "MAA=", "-----END PUBLIC KEY-----"}));
  const std::vector<std::string> sig = Lines(LYNFormatSignatureText("abc"));
  EXPECT_EQ(sig, (std::vector<std::string>{"-- SIGNATURE - SHA256/PSS/RSA --", "YWJj"}));
}

TEST(KeyText, ReadsBackWhatItWrites) {
  for (size_t n = 1; n <= 200; n += 13) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(i * 37 + n);
    std::string back;
    ASSERT_TRUE(LYNDecodeArmoredText(LYNFormatKeyText(tLYNKeyKind::Private, bytes), LYNKeyTextDashLimit, back));
    EXPECT_EQ(back, bytes) << n;
    ASSERT_TRUE(LYNDecodeArmoredText(LYNFormatSignatureText(bytes), LYNSignatureTextDashLimit, back));
    EXPECT_EQ(back, bytes) << n;
  }
}

TEST(KeyText, DecodedBytesAreCapped) {
  std::string back;
  const std::string atcap(LYNMaxArmoredBytes / 3 * 4, 'A');
  EXPECT_TRUE(LYNDecodeArmoredText(atcap, LYNKeyTextDashLimit, back));
  EXPECT_LE(back.size(), LYNMaxArmoredBytes);
  EXPECT_FALSE(LYNDecodeArmoredText(atcap + "AAAAAAAA", LYNKeyTextDashLimit, back));
}

// ---------------------------------------------------------------------------------------------------
// Key loading from DER.

std::string Der(const CryptoPP::InvertibleRSAFunction &key) {
  std::string der;
  CryptoPP::StringSink sink(der);
  key.DEREncodePrivateKey(sink);
  return der;
}

std::string PublicDer(const CryptoPP::Integer &n, const CryptoPP::Integer &e) {
  CryptoPP::RSAFunction key;
  key.Initialize(n, e);
  std::string der;
  CryptoPP::StringSink sink(der);
  key.DEREncodePublicKey(sink);
  return der;
}

const CryptoPP::InvertibleRSAFunction &TestKey() {
  static const CryptoPP::InvertibleRSAFunction key = [] {
    CryptoPP::InvertibleRSAFunction made;
    tLYNSeededPool pool;
    made.Initialize(pool, 768, 65537);
    return made;
  }();
  return key;
}

bool LoadsPrivate(const std::string &der) { return SignatureSigner().loadKey(der); }
bool LoadsPublic(const std::string &der) { return SignatureVerifier().loadKey(der); }

TEST(KeyLoading, PrivateKeyDerFromOutside) {
  const CryptoPP::InvertibleRSAFunction &key = TestKey();
  const std::string good = Der(key);
  CryptoPP::InvertibleRSAFunction wrongd(key);
  wrongd.SetPrivateExponent(key.GetPrivateExponent() + 2);
  CryptoPP::InvertibleRSAFunction wrongp(key);
  wrongp.SetPrime1(key.GetPrime1() + 2);
  std::string version1 = good;
  version1[version1.find("\x02\x01\x00", 0, 3) + 2] = 1;
  CryptoPP::InvertibleRSAFunction tiny;
  tLYNSeededPool pool;
  tiny.Initialize(pool, 64, 65537);

  struct Case {
    const char *What;
    std::string DerBytes;
    bool Loads;
  } cases[] = {
      {"valid", good, true},
      {"a 64-bit key", Der(tiny), true},
      {"empty", "", false},
      {"one more byte", good + '\0', false},
      {"one byte short", good.substr(0, good.size() - 1), false},
      {"half", good.substr(0, good.size() / 2), false},
      {"version 1", version1, false},
      {"inconsistent private exponent", Der(wrongd), false},
      {"inconsistent prime", Der(wrongp), false},
      {"absurd sequence length", std::string("\x30\x84\x7f\xff\xff\xff\x02\x01\x00", 9), false},
      {"absurd integer length", std::string("\x30\x0a\x02\x01\x00\x02\x85\xff\xff\xff\xff\xff", 12), false},
      {"indefinite length", std::string("\x30\x80\x02\x01\x00\x00\x00", 7), false},
      {"a public key", PublicDer(key.GetModulus(), key.GetPublicExponent()), false},
  };
  for (const Case &c : cases) EXPECT_EQ(LoadsPrivate(c.DerBytes), c.Loads) << c.What;
}

TEST(KeyLoading, PublicKeyDerFromOutside) {
  const CryptoPP::InvertibleRSAFunction &key = TestKey();
  const CryptoPP::Integer &n = key.GetModulus();
  const CryptoPP::Integer big16384 = CryptoPP::Integer::Power2(16383) + 1;  // odd, 16384 bits
  const CryptoPP::Integer big16385 = CryptoPP::Integer::Power2(16384) + 1;
  struct Case {
    const char *What;
    std::string DerBytes;
    bool Loads;
  } cases[] = {
      {"valid", PublicDer(n, 65537), true},
      {"level 1 does not test primality", PublicDer(CryptoPP::Integer(15), 7), true},
      {"largest modulus", PublicDer(big16384, 3), true},
      {"modulus too large", PublicDer(big16385, 3), false},
      {"even modulus", PublicDer(n + 1, 65537), false},
      {"exponent not below the modulus", PublicDer(n, n + 2), false},
      {"even exponent", PublicDer(n, 65536), false},
      {"exponent 1", PublicDer(n, 1), false},
      {"trailing byte", PublicDer(n, 65537) + '\x05', false},
      {"a private key", Der(key), false},
      {"absurd length", std::string("\x30\x84\xff\xff\xff\xff", 6), false},
      {"empty", "", false},
  };
  for (const Case &c : cases) EXPECT_EQ(LoadsPublic(c.DerBytes), c.Loads) << c.What;
}

// A failed load keeps the key held before.
TEST(KeyLoading, FailureKeepsTheHeldKey) {
  SignatureVerifier verifier;
  ASSERT_TRUE(verifier.loadKey(PublicDer(TestKey().GetModulus(), 65537)));
  EXPECT_FALSE(verifier.loadKey("garbage"));
  EXPECT_TRUE(verifier.hasKey());
  EXPECT_EQ(verifier.key().GetModulus(), TestKey().GetModulus());
}

// ---------------------------------------------------------------------------------------------------
// Mutations of valid texts: every loader answers; a changed private key text never passes validation as
// some other key (a public key has no such check: any odd modulus above its exponent is one).

std::string Mutate(std::string text, std::mt19937 &rng) {
  auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
  const int steps = 1 + static_cast<int>(rng() % 3);
  for (int s = 0; s < steps; ++s) {
    const size_t at = pick(text.size() + 1);
    switch (rng() % 6) {
      case 0:
        if (at < text.size()) text[at] = static_cast<char>(rng());
        break;
      case 1: text.erase(at, pick(16) + 1); break;
      case 2: text.insert(at, std::string(pick(8) + 1, "AZaz09+/=-\n"[pick(11)])); break;
      case 3: text.insert(at, text.substr(pick(text.size()), pick(64))); break;
      case 4: text.resize(at); break;
      default:
        if (at < text.size()) text[at] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[pick(64)];
        break;
    }
  }
  return text;
}

TEST(KeyLoading, MutatedTextsNeverCrash) {
  const CryptoPP::InvertibleRSAFunction &key = TestKey();
  const std::string privtext = LYNFormatKeyText(tLYNKeyKind::Private, Der(key));
  const std::string pubtext = LYNFormatKeyText(tLYNKeyKind::Public, PublicDer(key.GetModulus(), 65537));
  const std::string sigtext = LYNFormatSignatureText(std::string(96, '\x5a'));
  std::mt19937 rng(20);
  for (int i = 0; i < 1500; ++i) {
    for (const std::string *original : {&privtext, &pubtext}) {
      const std::string mutated = Mutate(*original, rng);
      std::string der;
      if (!LYNDecodeArmoredText(mutated, LYNKeyTextDashLimit, der)) continue;
      SignatureSigner signer;
      SignatureVerifier verifier;
      if (signer.loadKey(der)) {
        EXPECT_EQ(signer.key().GetModulus(), key.GetModulus()) << mutated;
      }
      verifier.loadKey(der);
    }
    std::string sig;
    LYNDecodeArmoredText(Mutate(sigtext, rng), LYNSignatureTextDashLimit, sig);
  }
}

}  // namespace
