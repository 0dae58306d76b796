// Random corruption and truncation of valid files (fixed seed, bounded time): every damaged file either
// loads or is refused with the broken-bytecode error; none may crash, read out of bounds, allocate
// without limit, leak or hang the reader (the sanitizer build checks the memory side). A file that
// loads is also disassembled, which walks its code, data and source positions once more.
#include <chrono>
#include <random>

#include "bytecode_fixture.h"
#include "compiler/disassembler.h"

namespace {

using Fuzz = ByteCodeFixture;

const char *const kSeeds[] = {
    "var s = 0; for (var i = 0; i < 10; i++) { try { if (i == 3) continue; s += i; } catch (e) { break; } }"
    "switch (s) { case 1: s = <% 01 02 %>; default: s = \"text\" + 1.5; } return s;",
    "function g(a, b = 2, r*) { function inner(x) { return x; } return inner(a) + b + g(*) + g(r*); }"
    "var fe = function(x) { return x * 2; }; return g(1, fe(2), 3);",
    "class A { var a = 1; function m() { return 1; } }"
    "class B extends A { function B() { super.m(); } property p { getter { return 1; } setter(v) { } } }"
    "class C extends A, B { class Inner { } } var c = new C(); return c.p;",
};

TEST_F(Fuzz, DamagedFilesLoadOrAreRefused) {
  std::vector<std::string> files;
  for (const char *text : kSeeds)
    for (bool debuginfo : {false, true}) files.push_back(Compile(text, debuginfo));

  std::mt19937 rng(0x4C594E32);
  auto below = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
  const int32_t interesting[] = {-32768, -3, -2, -1, 0, 1, 2, 3, 4, 7, 8, 10, 120, 127, 128, 32767};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  size_t loaded = 0, refused = 0;
  for (int round = 0; round < 6000 && std::chrono::steady_clock::now() < deadline; ++round) {
    std::string b = files[below(files.size())];
    switch (below(4)) {
      case 0:  // flip a few bits anywhere
        for (size_t n = 1 + below(4); n > 0; --n) b[below(b.size())] ^= static_cast<char>(1 << below(8));
        break;
      case 1: {  // cut, mostly with a matching size field
        b.resize(below(b.size()));
        const auto size = static_cast<int32_t>(b.size());
        if (b.size() >= 12 && below(4)) b.replace(8, 4, reinterpret_cast<const char *>(&size), 4);
        break;
      }
      case 2: {  // a 16-bit word (a code word or data entry) set to a telling value
        const size_t at = below(b.size() / 2) * 2;
        const auto v = static_cast<int16_t>(below(3) ? interesting[below(16)] : static_cast<int32_t>(rng()));
        b.replace(at, 2, reinterpret_cast<const char *>(&v), 2);
        break;
      }
      default: {  // a 32-bit field (a count, index or size) set to a telling value
        const size_t at = below(b.size() / 4) * 4;
        const int32_t v = below(3) ? interesting[below(16)] : static_cast<int32_t>(rng());
        b.replace(at, 4, reinterpret_cast<const char *>(&v), 4);
        break;
      }
    }
    try {
      LoadedBlock block(engine, b);
      LYNDumpScriptBlock(block.Get(), [](const tLYNString &) {});
      ++loaded;
    } catch (eLYNScriptError &e) {
      ASSERT_EQ(e.GetMessage().ToUtf8(), kBrokenMessage) << "round " << round;
      ++refused;
    }
  }
  // Both outcomes occur: damage to constants keeps a file loadable, most other damage does not.
  EXPECT_GT(loaded, 0u);
  EXPECT_GT(refused, 0u);
}

}  // namespace
