/*
 * Keeps one process-wide argument list in a function-local static guarded by a mutex.
 * `LYNSetProcessArguments` replaces it. `LYNGetProcessArguments` copies it under the lock and
 * converts it to script strings outside the lock. When nothing was stored, or an empty list was
 * stored, the arguments are read from /proc/self/cmdline instead. The program file name comes from
 * the /proc/self/exe link.
 */
#include "host/command_line.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace {

struct tStoredArguments {
  std::mutex Lock;
  bool Set = false;
  std::vector<std::string> Args;
};

tStoredArguments &Stored() {
  static tStoredArguments s;
  return s;
}

// The process's own argument vector, NUL-separated in /proc/self/cmdline.
bool ReadSystemArguments(std::vector<std::string> &out) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return false;
  // The whole file is read in one go; its arguments are separated by NUL bytes.
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  // "a\0b\0" yields "a" and "b": the loop ends once start passes the last NUL, so the trailing NUL
  // adds no empty item. An empty argument between two NULs is kept as "".
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    out.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return !out.empty();
}

}  // namespace

void LYNSetProcessArguments(int argc, const char *const *argv) {
  tStoredArguments &s = Stored();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Args.clear();
  // A null entry in argv is stored as an empty argument, so the count stays argc.
  for (int i = 0; i < argc; ++i) s.Args.emplace_back(argv[i] ? argv[i] : "");
  s.Set = true;
}

bool LYNGetProcessArguments(std::vector<tLYNString> &out) {
  std::vector<std::string> args;
  {
    tStoredArguments &s = Stored();
    std::lock_guard<std::mutex> guard(s.Lock);
    // Only a copy is taken under the lock; the slower conversion below runs without holding it.
    if (s.Set) args = s.Args;
  }
  // An empty stored list (argc 0) also falls back to the system's list. False is returned only
  // when that read fails or finds nothing.
  if (args.empty() && !ReadSystemArguments(args)) return false;
  out.clear();
  out.reserve(args.size());
  for (const std::string &a : args) out.push_back(tLYNString::FromNarrow(std::string_view(a)));
  return true;
}

tLYNString LYNGetProgramFileName() {
  char buf[PATH_MAX + 1];
  // readlink does not add a terminating NUL, so only its returned length n is used to build the
  // string.
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return tLYNString();
  return tLYNString::FromNarrow(std::string_view(buf, static_cast<size_t>(n)));
}
