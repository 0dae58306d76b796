#include "platform/memory_reserve.h"

#include <sys/mman.h>

#include <cstddef>

namespace {
// Room for a few string pages and the C heap's growth while an error is handled.
constexpr size_t kReserveBytes = size_t{8} << 20;
void *g_reserve = nullptr;
}  // namespace

void LYNArmMemoryReserve() {
  if (g_reserve) return;
  void *p = ::mmap(nullptr, kReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p != MAP_FAILED) g_reserve = p;
}

void LYNReleaseMemoryReserve() {
  if (!g_reserve) return;
  ::munmap(g_reserve, kReserveBytes);
  g_reserve = nullptr;
}
