// fixsavepath: runs the save-path fixer script stored in the program's own resources.
#include "host/command_line.h"
#include "host/program_entry.h"

namespace {
const tLYNProgramString kStrings[] = {
    {LYNStartScriptStringId, u"res://./rcdata/fixsavepath.lyb"},
    {LYNBaseStorageStringId, u"local://./"},
};
const tLYNProgramResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], nullptr, 0};
}  // namespace

int main(int argc, char **argv) {
  LYNSetProcessArguments(argc, argv);
  return LYNProgramMain(&kResources);
}
