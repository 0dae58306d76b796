#include "platform/native_stack.h"

#include <pthread.h>

const char *LYNFindNativeStackLow() {
  const char *low = reinterpret_cast<const char *>(1);
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) low = static_cast<const char *>(addr);
    pthread_attr_destroy(&attr);
  }
  gLYNNativeStackLow = low;
  return low;
}
