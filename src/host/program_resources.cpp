/*
 * Keeps one process-wide pointer to the resource tables and searches them for strings by id and
 * blobs by name.
 */
#include "host/program_resources.h"

#include <cstring>
#include <strings.h>

namespace {
const tLYNProgramResources *g_resources = nullptr;
}

void LYNSetProgramResources(const tLYNProgramResources *resources) { g_resources = resources; }
const tLYNProgramResources *LYNGetProgramResources() { return g_resources; }

size_t LYNLoadProgramString(uint32_t id, tLYNChar *buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  // Clearing the whole buffer first terminates the copied text and leaves an empty string on any
  // miss.
  std::memset(buffer, 0, capacity * sizeof(tLYNChar));
  if (!g_resources) return 0;
  for (size_t i = 0; i < g_resources->StringCount; ++i) {
    const tLYNProgramString &s = g_resources->Strings[i];
    if (s.Id != id || !s.Text) continue;
    size_t len = LYNTextLength(s.Text);
    if (len > capacity - 1) len = capacity - 1;
    std::memcpy(buffer, s.Text, len * sizeof(tLYNChar));
    return len;
  }
  return 0;
}

const tLYNProgramBlob *LYNFindProgramBlob(const char *name) {
  if (!g_resources || !name) return nullptr;
  // Blob names match ignoring case; the first match is returned.
  for (size_t i = 0; i < g_resources->BlobCount; ++i)
    if (strcasecmp(g_resources->Blobs[i].Name, name) == 0) return &g_resources->Blobs[i];
  return nullptr;
}
