// The program's own resources, compiled into the executable: its string table and its raw-data blobs.
// Each program sets its table once at start; the res:// scheme and start-up read them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/lyn_types.h"

struct tLYNProgramString {
  uint32_t Id;
  const tLYNChar *Text;
};

struct tLYNProgramBlob {
  const char *Name;  // lower-case resource name, e.g. "fixsavepath.lyb"
  const uint8_t *Data;
  size_t Size;
};

struct tLYNProgramResources {
  const tLYNProgramString *Strings;
  size_t StringCount;
  const tLYNProgramBlob *Blobs;
  size_t BlobCount;
};

void LYNSetProgramResources(const tLYNProgramResources *resources);
const tLYNProgramResources *LYNGetProgramResources();
// Copies string `id` into a zero-filled buffer of `capacity` units (at most capacity - 1 units of text).
// Answers the length copied; 0 and an empty buffer when the string is missing.
size_t LYNLoadProgramString(uint32_t id, tLYNChar *buffer, size_t capacity);
// The blob of that name (compared without case), or null.
const tLYNProgramBlob *LYNFindProgramBlob(const char *name);
