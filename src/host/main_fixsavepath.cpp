// fixsavepath: runs the save-path fixer script stored in the program's own resources.
#include "host/command_line.h"
#include "host/program_entry.h"

// The compiled start script, generated at build time.
extern const unsigned char kFixSavePathLyb[];
extern const unsigned long kFixSavePathLybSize;

namespace {
const tLYNProgramString kStrings[] = {
    {LYNStartScriptStringId, u"res://./rcdata/fixsavepath.lyb"},
    {LYNBaseStorageStringId, u"local://./"},
};
}  // namespace

int main(int argc, char **argv) {
  const tLYNProgramBlob blobs[] = {{"fixsavepath.lyb", kFixSavePathLyb, kFixSavePathLybSize}};
  const tLYNProgramResources resources = {kStrings, sizeof kStrings / sizeof kStrings[0], blobs, 1};
  if (!LYNCheckProcessCodePage("fixsavepath")) return LYNExitUnusableCodePage;
  LYNSetProcessArguments(argc, argv);
  return LYNProgramMain(&resources);
}
