// Room left on the current thread's native stack, for code that recurses on it (script calls, the code
// generator, structure copies, object destruction) and must stop with an error before the stack runs out.
#pragma once
#include <cstddef>

// The lowest address of the current thread's stack, found on first use (1 when it cannot be found).
inline thread_local const char *gLYNNativeStackLow = nullptr;
// Room kept free below the deepest recursion: native code between the levels (getters, sort callbacks,
// host functions, a compile) and the error path itself need it. A quarter of the thread's stack, at most
// LYNNativeStackReserveLimit, so that a small stack (a low `ulimit -s`) still leaves room for scripts.
inline thread_local size_t gLYNNativeStackReserve = 0;
constexpr size_t LYNNativeStackReserveLimit = 1024 * 1024;
// Finds the stack of the current thread and sets both values above.
const char *LYNFindNativeStackLow();

inline size_t LYNNativeStackReserve() {
  if (!gLYNNativeStackLow) LYNFindNativeStackLow();
  return gLYNNativeStackReserve;
}

// Bytes left on the current thread's stack below the caller's frame.
inline size_t LYNNativeStackLeft() {
  const char *low = gLYNNativeStackLow;
  if (!low) low = LYNFindNativeStackLow();
  const char *here = static_cast<const char *>(__builtin_frame_address(0));
  return here > low ? static_cast<size_t>(here - low) : 0;
}

// True when a recursion should stop before it exhausts the stack.
inline bool LYNNativeStackLow() { return LYNNativeStackLeft() < LYNNativeStackReserve(); }
