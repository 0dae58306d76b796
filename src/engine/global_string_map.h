// The global string map: maps texts to one shared body so equal constant strings share storage.
// Reference counted by its users (engines, the compiler); without a map, strings map to themselves.
#pragma once
#include "engine/lyn_string.h"

void LYNAddGlobalStringMapUser();
void LYNReleaseGlobalStringMapUser();
// The cached body for the text (new reference), or the given string after inserting it.
tLYNString LYNMapGlobalStringMap(const tLYNString &s);
// Number of entries (for tests).
size_t LYNGlobalStringMapCount();
