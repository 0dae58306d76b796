// lyn2: runs a LYN2 script (source text or bytecode) named on the command line, with the same
// start-up, modules, reports and exit codes as the shipped program's start script.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "host/program_entry.h"

namespace {
const tLYNProgramString kStrings[] = {
    {LYNBaseStorageStringId, u"local://./"},
};
const tLYNProgramResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], nullptr, 0};

void Usage(std::FILE *to) {
  std::fputs(
      "usage: lyn2 FILE [ARG...]\n"
      "Runs the LYN2 script FILE (source text or compiled bytecode). FILE is a path relative to the\n"
      "current directory, an absolute path, or a storage name such as local://./dir/script.lyn.\n"
      "The script's result (or its System.exit code) is the exit status.\n"
      "  --help     show this text\n"
      "  --version  show the engine version\n",
      to);
}

// The storage name of FILE: a plain relative path gets "./" so that reports name the file itself.
tLYNString StorageName(const char *file) {
  std::string name(file);
  bool hasScheme = name.find("://") != std::string::npos;
  bool hasDrive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
  if (!hasScheme && !hasDrive && name[0] != '/' && name.find('/') == std::string::npos) name = "./" + name;
  return tLYNString::FromNarrow(name);
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    Usage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", tLYN::GetVersionString().ToNarrow().c_str());
    return 0;
  }
  tLYNString start = StorageName(argv[1]);
  return LYNProgramMain(&kResources, &start);
}
