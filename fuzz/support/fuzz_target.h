// What the fuzz targets share: the entry point every target defines, and one engine per process whose
// console drops every line. A target is one .cpp in fuzz/ defining LLVMFuzzerTestOneInput; it is built
// twice: with libFuzzer for campaigns (clang builds with LYN_FUZZ) and with the replay driver of
// support/replay_main.cpp, which runs the target's kept corpus as a test in every build.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/console_output.h"
#include "engine/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// The engine shared by every input of a run. It is never destroyed (it stays reachable, so leak checks
// only see what one input left behind).
inline tLYN *LYNFuzzEngine() {
  struct QuietConsole : iLYNConsoleOutput {
    void OutputErrorLine(const tLYNChar *) override {}
    void OutputLine(const tLYNChar *) override {}
  };
  static QuietConsole console;
  static tLYN *engine = [] {
    auto *e = new tLYN();
    e->SetOutput(&console);
    return e;
  }();
  return engine;
}

// A finding that is not a crash (a wrong answer): the target stops the process so that the fuzzer
// keeps the input.
#define LYN_FUZZ_CHECK(condition)                                                          \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)
