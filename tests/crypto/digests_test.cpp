// The digests against their published test vectors (the standards' and the authors' own, with the
// empty-input and one-million-"a" messages where they are published), and SHAKE256 at output lengths
// around its 136-byte block.
#include "crypto/digests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/byte_text.h"
#include "engine/lyn_string.h"

namespace {

const std::string kMillionA(1000000, 'a');

std::string Hex(const std::vector<uint8_t> &bytes) {
  return LYNUtf16ToUtf8(LYNHexText(bytes.data(), bytes.size(), false));
}

std::string Digest(int32_t type, const std::string &message) {
  return Hex(LYNDigest(type, reinterpret_cast<const uint8_t *>(message.data()), message.size()));
}

struct Vector {
  int32_t Type;
  const std::string *Message;  // null: the text below
  const char *Text;
  const char *Digest;
};

TEST(Digests, PublishedVectors) {
  const Vector vectors[] = {
      {htMD5, nullptr, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {htMD5, nullptr, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {htMD5, nullptr, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {htMD5, &kMillionA, "", "7707d6ae4e027c70eea2a935c2296f21"},
      {htSHA1, nullptr, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {htSHA1, nullptr, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {htSHA1, nullptr, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {htSHA1, &kMillionA, "", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {htSHA256, nullptr, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {htSHA256, nullptr, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {htSHA256, nullptr, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {htSHA256, &kMillionA, "", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {htSHA512, nullptr, "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd4741"
       "7a81a538327af927da3e"},
      {htSHA512, nullptr, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442364"
       "3ce80e2a9ac94fa54ca49f"},
      {htSHA512, &kMillionA, "",
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c"
       "49aa2e4eadb217ad8cc09b"},
      {htTIGER, nullptr, "", "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"},
      {htTIGER, nullptr, "abc", "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
      {htTIGER, nullptr, "Tiger", "dd00230799f5009fec6debc838bb6a27df2b9d6f110c7937"},
      {htTIGER, &kMillionA, "", "6db0e2729cbead93d715c6a7d36302e9b3cee0d2bc314b41"},
      {htRIPEMD160, nullptr, "", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {htRIPEMD160, nullptr, "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {htRIPEMD160, &kMillionA, "", "52783243c1697bdbe16d37f97f68f08325dc1528"},
      {htWHIRLPOOL, nullptr, "",
       "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a73e83be698b288febcf88e3e03c4f0757ea8964e59b"
       "63d93708b138cc42a66eb3"},
      {htWHIRLPOOL, nullptr, "abc",
       "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c7181eebdb6c57e277d0e34957114cbd6c797fc9d95"
       "d8b582d225292076d4eef5"},
      {htWHIRLPOOL, &kMillionA, "",
       "0c99005beb57eff50a7cf005560ddf5d29057fd86b20bfd62deca0f1ccea4af51fc15490eddc47af32bb2b66c34ff9ad8c6008ad67"
       "7f77126953b226e4ed8b01"},
      {htBLAKE2B, nullptr, "",
       "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b903a685b14"
       "48b755d56f701afe9be2ce"},
      {htBLAKE2B, nullptr, "abc",
       "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8db"
       "f1925ab92386edd4009923"},
      {htBLAKE2S, nullptr, "", "69217a3079908094e11121d042354a7c1f55b6482ca1a51e1b250dfd1ed0eef9"},
      {htBLAKE2S, nullptr, "abc", "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982"},
      {htSHA3_224, nullptr, "", "6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7"},
      {htSHA3_224, nullptr, "abc", "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
      {htSHA3_256, nullptr, "", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
      {htSHA3_256, nullptr, "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
      {htSHA3_256, &kMillionA, "", "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1"},
      {htSHA3_384, nullptr, "",
       "0c63a75b845e4f7d01107d852e4c2485c51a50aaaa94fc61995e71bbee983a2ac3713831264adb47fb6bd1e058d5f004"},
      {htSHA3_384, nullptr, "abc",
       "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
      {htSHA3_512, nullptr, "",
       "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558f500199d95"
       "b6d3e301758586281dcd26"},
      {htSHA3_512, nullptr, "abc",
       "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340b4cf4"
       "08d5a56592f8274eec53f0"},
  };
  for (const Vector &v : vectors) {
    const std::string message = v.Message ? *v.Message : v.Text;
    EXPECT_EQ(Digest(v.Type, message), v.Digest) << "type " << v.Type << " of \"" << message.substr(0, 20) << "\"";
  }
}

TEST(Digests, EveryTypeHasItsDigestSize) {
  int32_t expected = htMD5;
  for (const tLYNHashType &type : LYNHashTypes()) {
    EXPECT_EQ(type.Number, expected++);
    EXPECT_EQ(LYNDigest(type.Number, nullptr, 0).size(), type.DigestSize) << type.Number;
  }
  EXPECT_EQ(expected, htSHA3_512 + 1);
  EXPECT_FALSE(LYNIsHashType(0));
  EXPECT_FALSE(LYNIsHashType(14));
}

std::string Shake(const std::string &message, size_t n) {
  std::vector<uint8_t> out(n);
  LYNShake256(reinterpret_cast<const uint8_t *>(message.data()), message.size(), out.data(), n);
  return Hex(out);
}

TEST(Digests, Shake256AtSeveralLengths) {
  const std::string abc64 =
      "483366601360a8771c6863080cc4114d8db44530f8f1e1ee4f94ea37e78b5739d5a15bef186a5386c75744c0527e1faa9f8726e462"
      "a12a4feb06bd8801e751e4";
  EXPECT_EQ(Shake("", 32), "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f");
  EXPECT_EQ(Shake("abc", 1), "48");
  EXPECT_EQ(Shake("abc", 32), abc64.substr(0, 64));
  EXPECT_EQ(Shake("abc", 64), abc64);
  // Past the first 136-byte block of output: the sponge is permuted between blocks.
  EXPECT_EQ(Shake("abc", 137),
            abc64 +
                "1385141204f329979fd3047a13c5657724ada64d2470157b3cdc288620944d78dbcddbd912993f0913f164fb2ce95131a2d09a"
                "3e6d51cbfc622720d7a75c6334e8a2d7ec71a7cc29cf");
}

}  // namespace
