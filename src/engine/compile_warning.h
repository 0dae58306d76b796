// Compile warnings: one ordinary line to the engine's console output.
#pragma once
#include "engine/lyn_string.h"

class tLYN;
class tLYNScriptBlock;

// "Warning: " + text + " at " + block name (when it has one) + " line N" (1-based; position < 0: the end of the text).
void LYNOutputWarning(tLYN *engine, const tLYNString &text, const tLYNScriptBlock *block, int64_t position);
// The line that LYNOutputWarning prints.
tLYNString LYNFormatWarning(const tLYNString &text, const tLYNScriptBlock *block, int64_t position);
