/*
 * Finds the current thread's stack base and size through pthread_getattr_np and caches them per
 * thread; when they cannot be found, the low address stays 1 and the reserve keeps its full limit.
 */
#include "platform/native_stack.h"

#include <pthread.h>

#include <algorithm>

const char *LYNFindNativeStackLow() {
  const char *low = reinterpret_cast<const char *>(1);
  size_t reserve = LYNNativeStackReserveLimit;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) {
      low = static_cast<const char *>(addr);
      reserve = std::min(reserve, size / 4);
    }
    pthread_attr_destroy(&attr);
  }
  gLYNNativeStackReserve = reserve;
  gLYNNativeStackLow = low;
  return low;
}
