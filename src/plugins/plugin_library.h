// The platform layer for plug-in libraries: shared objects opened with dlopen, entry points looked up
// by their C names. Libraries are never closed: a plug-in's code and data stay in the process until it
// ends, whatever the plug-in answered.
#pragma once
#include "engine/lyn_string.h"

// The library at a local file name (in the process code page), or null when it cannot be loaded. A name
// without a slash is taken relative to the current directory, never searched on the library path.
void *LYNLoadPluginLibrary(const tLYNString &localname);
// The address exported under the C name, or null.
void *LYNFindPluginEntry(void *library, const char *name);
