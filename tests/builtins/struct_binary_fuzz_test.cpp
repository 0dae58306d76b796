// Mutations of valid structured binary data (fixed seed, bounded time): every damaged input is either read
// as a tree or refused with the read error; none may crash, read out of bounds, allocate without limit,
// leak or hang the reader (the sanitizer build checks the memory side). A tree that is read is written
// again and must read back the same, so the reader makes nothing the writer cannot express.
// LYN_FUZZ_ROUNDS sets the number of inputs for a longer campaign.
#include <chrono>
#include <cstdlib>
#include <random>

#include "struct_support.h"

namespace {

using StructBinaryFuzz = StructForms;

const char *const kSeeds[] = {
    R"(%["a" => 1, "bb" => [2, -3, 300, -70000, 5000000000, -5000000000, 1.5, "text", <% 01 02 %>, void, null],)"
    R"( "c" => %["d" => %[], "e" => []]])",
    R"([[[[[]]]], %["x" => %["y" => %["z" => "w".repeat(40)]]], "s".repeat(300), <% 00 01 02 03 04 05 06 %>])",
    R"((function() { var a = []; for (var i = 0; i < 20; i++) a.add(i * 1000); return [a, %["k" => a]]; })())",
    R"((function() { var d = %[]; for (var i = 0; i < 20; i++) d["n" + i] = i; return d; })())",
};

// Type bytes at the edges of their ranges and values that make counts and lengths telling.
const uint8_t kTypeBytes[] = {0x00, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x91, 0x9F, 0xA0, 0xA1, 0xBF, 0xC0, 0xC1, 0xC2,
                              0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
                              0xD3, 0xD4, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xFF};
const uint32_t kFieldValues[] = {0, 1, 2, 15, 16, 31, 32, 255, 256, 0x7FFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000,
                                 0xFFFFFFFE, 0xFFFFFFFF};

TEST_F(StructBinaryFuzz, DamagedDataIsReadOrRefused) {
  std::vector<std::string> seeds;
  for (const char *expression : kSeeds) seeds.push_back(Binary(Eval(expression)));

  size_t rounds = 30000;
  if (const char *env = std::getenv("LYN_FUZZ_ROUNDS")) rounds = std::strtoull(env, nullptr, 10);
  const bool campaign = std::getenv("LYN_FUZZ_ROUNDS") != nullptr;
  std::mt19937 rng(0x4B424144);
  auto below = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(campaign ? 86400 : 20);
  size_t read = 0, refused = 0;
  for (size_t round = 0; round < rounds && std::chrono::steady_clock::now() < deadline; ++round) {
    std::string b = seeds[below(seeds.size())];
    for (size_t n = 1 + below(3); n > 0 && !b.empty(); --n) {
      switch (below(6)) {
        case 0:  // flip a bit
          b[below(b.size())] ^= static_cast<char>(1 << below(8));
          break;
        case 1:  // a telling type byte
          b[below(b.size())] = static_cast<char>(kTypeBytes[below(sizeof kTypeBytes)]);
          break;
        case 2: {  // a 16- or 32-bit field set to a telling value
          const uint32_t v = kFieldValues[below(sizeof kFieldValues / sizeof kFieldValues[0])];
          const size_t width = below(2) ? 2 : 4;
          const size_t at = below(b.size());
          for (size_t k = 0; k < width && at + k < b.size(); ++k) b[at + k] = static_cast<char>(v >> (8 * k));
          break;
        }
        case 3:  // cut
          b.resize(below(b.size()));
          break;
        case 4: {  // a piece copied elsewhere (nesting and counts that do not match)
          const size_t from = below(b.size());
          const size_t len = 1 + below(std::min<size_t>(16, b.size() - from));
          b.insert(below(b.size() + 1), b.substr(from, len));
          break;
        }
        default:  // a byte removed
          b.erase(below(b.size()), 1);
          break;
      }
    }
    std::string tree;
    try {
      tree = DescribeTree(LYNReadStructBinary(reinterpret_cast<const uint8_t *>(b.data()), b.size()), true);
    } catch (eLYN &e) {
      ASSERT_EQ(e.GetMessage().ToUtf8(), "Read error") << "round " << round << ": " << Hex(b);
      ++refused;
      continue;
    }
    ++read;
    const tLYNVariant again = LYNReadStructBinary(reinterpret_cast<const uint8_t *>(b.data()), b.size());
    ASSERT_EQ(Read(Binary(again)), tree) << "round " << round << ": " << Hex(b);
  }
  // Both outcomes occur: damage to values keeps data readable, damage to counts and types mostly does not.
  EXPECT_GT(read, 0u);
  EXPECT_GT(refused, 0u);
}

}  // namespace
