// Keys and signatures against the standard tool of the field: the DER inside our key texts is what
// OpenSSL reads, our signatures verify with it, and its keys and signatures (brought into our text layout
// here) load and verify with us, while a signature of a changed file does not.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/sig_check_class.h"
#include "crypto/sig_keygen_class.h"
#include "engine/errors.h"
#include "engine/ref.h"
#include "host/script_engine.h"
#include "storage/binary_file_stream.h"
#include "storage/local_media.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(LYN_TEST_SOURCE_DIR) / "tests/crypto/fixtures";

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A script string literal of an ASCII text.
std::string Literal(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out + "\"";
}

// The lines of a text without its marker lines (those with a dash).
std::string Body(const std::string &text) {
  std::istringstream in(text);
  std::string line, body;
  while (std::getline(in, line))
    if (line.find('-') == std::string::npos) body += line + "\n";
  return body;
}

struct Interop : ::testing::Test {
  tLYNRef<ScriptEngine> engine;
  fs::path dir;

  Interop() {
    static const bool once = [] {
      LYNInstallLocalFileOpener(&LYNOpenLocalFileStream);
      LYNRegisterLocalMedia(0);
      LYNRegisterSigKeyGenModule();
      LYNRegisterSigCheckModule();
      return true;
    }();
    (void)once;
    char templ[] = "/tmp/lyn-interop-XXXXXX";
    dir = mkdtemp(templ);
    engine = tLYNRef<ScriptEngine>::Adopt(new ScriptEngine());
    EXPECT_TRUE(engine->linkModule(tLYNString(u"SigKeyGen"), 0));
    EXPECT_TRUE(engine->linkModule(tLYNString(u"SigCheck"), 0));
    // A file to sign: a few blocks of bytes of every value.
    std::string data;
    for (int i = 0; i < 5000; ++i) data += static_cast<char>(i * 7 % 256);
    WriteFile(dir / "data.bin", data);
    data[1234] ^= 0x20;
    WriteFile(dir / "changed.bin", data);
  }
  ~Interop() override {
    engine->ShutDownEngine();
    fs::remove_all(dir);
  }

  std::string Storage(const char *name) const { return Literal("local://" + (dir / name).string()); }

  // The script's result as text, or "error: " and the message.
  std::string Run(const std::string &text) {
    tLYNVariant result;
    try {
      engine->RunScriptText(tLYNString::FromUtf8(text), &result, nullptr, nullptr, 0);
    } catch (eLYN &e) {
      return "error: " + e.GetMessage().ToUtf8();
    }
    return result.AsString().ToUtf8();
  }

  // Runs a command in the scratch directory; its exit status (its output goes to out.txt there).
  int Sh(const std::string &command) {
    const std::string line = "cd '" + dir.string() + "' && " + command + " > out.txt 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Out() const { return ReadFile(dir / "out.txt"); }

  // Our text's Base64 body decoded by OpenSSL into `der`.
  void ToDer(const std::string &text, const char *der) {
    WriteFile(dir / "body.txt", Body(text));
    ASSERT_EQ(Sh(std::string("openssl base64 -d -in body.txt -out ") + der), 0) << Out();
  }

  int OpensslVerifies(const char *file) {
    return Sh(std::string("openssl dgst -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 ") +
              "-verify pub.pem -signature sig.bin " + file);
  }
};

TEST_F(Interop, OurKeyTextsHoldWhatOpensslReads) {
  ASSERT_EQ(Run("var k = new SigKeyGen(); k.generate(1024); global.k = k; return 1;"), "1");
  ToDer(Run("return k.getPrivateKey();"), "priv.der");
  ToDer(Run("return k.getPublicKey();"), "pub.der");
  ASSERT_EQ(Sh("openssl rsa -inform DER -in priv.der -check -noout"), 0) << Out();
  EXPECT_NE(Out().find("RSA key ok"), std::string::npos) << Out();
  ASSERT_EQ(Sh("openssl rsa -inform DER -in priv.der -noout -modulus"), 0) << Out();
  const std::string modulus = Out();
  ASSERT_EQ(Sh("openssl rsa -RSAPublicKey_in -inform DER -in pub.der -noout -modulus"), 0) << Out();
  EXPECT_EQ(Out(), modulus);
  EXPECT_NE(modulus.find("Modulus="), std::string::npos);
}

TEST_F(Interop, OurSignaturesVerifyWithOpenssl) {
  ASSERT_EQ(Run("var k = new SigKeyGen(); k.generate(1024); global.k = k; return 1;"), "1");
  ToDer(Run("return k.getPublicKey();"), "pub.der");
  ASSERT_EQ(Sh("openssl rsa -RSAPublicKey_in -inform DER -in pub.der -pubout -out pub.pem"), 0) << Out();
  // With the progress protocol in small chunks, and in one pass.
  for (const char *call : {"k.makeSignature(%s)", "k.makeSignature(%s, function { return 0; }, 1000)"}) {
    char script[512];
    std::snprintf(script, sizeof script, (std::string("return ") + call + ";").c_str(), Storage("data.bin").c_str());
    const std::string signature = Run(script);
    ASSERT_EQ(signature.rfind("-- SIGNATURE - SHA256/PSS/RSA --\n", 0), 0u) << signature;
    ToDer(signature, "sig.bin");
    EXPECT_EQ(OpensslVerifies("data.bin"), 0) << call << ": " << Out();
    EXPECT_NE(OpensslVerifies("changed.bin"), 0) << call;
  }
}

TEST_F(Interop, OpensslKeysAndSignaturesWorkHere) {
  fs::copy_file(kFixtures / "openssl_rsa2048.pem", dir / "key.pem");
  ASSERT_EQ(Sh("openssl rsa -in key.pem -RSAPublicKey_out -out rsapub.pem"), 0) << Out();
  // Our public key text is OpenSSL's PKCS #1 public key under our label.
  std::string pub = ReadFile(dir / "rsapub.pem");
  for (const char *marker : {"BEGIN RSA PUBLIC", "END RSA PUBLIC"}) {
    const size_t at = pub.find(marker);
    ASSERT_NE(at, std::string::npos);
    pub.replace(at, std::string(marker).size(), std::string(marker).substr(0, 3) == "BEG" ? "BEGIN PUBLIC" : "END PUBLIC");
  }
  ASSERT_EQ(Run("var c = new SigCheck(); global.c = c; return c.loadPublicKeyFromString(" + Literal(pub) + ");"), "1");

  struct Case {
    const char *Salt;
    const char *File;
    const char *Checks;
  } cases[] = {
      {"32", "data.bin", "1"},
      {"32", "changed.bin", "0"},
      {"max", "data.bin", "0"},  // the scheme's salt is the digest's length, nothing else
  };
  for (const Case &c : cases) {
    ASSERT_EQ(Sh(std::string("openssl dgst -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:") + c.Salt +
                 " -sign key.pem -out sig.bin data.bin && openssl base64 -in sig.bin"),
              0)
        << Out();
    const std::string sigtext = "-- SIGNATURE - SHA256/PSS/RSA --\n" + Out();
    EXPECT_EQ(Run("return c.loadSignatureFromString(" + Literal(sigtext) + ") && c.checkSignature(" +
                  Storage(c.File) + ");"),
              c.Checks)
        << c.Salt << " " << c.File;
  }

  // OpenSSL's traditional private key text is our layout: it loads, exports unchanged, and signs.
  const std::string keytext = ReadFile(dir / "key.pem");
  ASSERT_EQ(Run("var k = new SigKeyGen(); global.k = k; return k.loadPrivateKeyFromFile(" + Storage("key.pem") + ");"),
            "1");
  EXPECT_EQ(Run("return k.getPrivateKey();"), keytext);
  const std::string ourpub = Run("return k.getPublicKey();");
  EXPECT_EQ(ourpub, pub);
  ToDer(Run("return k.makeSignature(" + Storage("data.bin") + ");"), "sig.bin");
  ASSERT_EQ(Sh("openssl rsa -in key.pem -pubout -out pub.pem"), 0) << Out();
  EXPECT_EQ(OpensslVerifies("data.bin"), 0) << Out();
}

}  // namespace
