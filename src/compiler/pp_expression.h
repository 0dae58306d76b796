// The conditional-compilation expression language of @set and @if: 32-bit signed integers, names
// that read and write the conditional values of a script block, and C-like operators.
#pragma once
#include "engine/lyn_types.h"

class tLYNScriptBlock;

// Evaluates the expression text [begin, end). Names are read with GetConditionalValue and written
// with SetConditionalValue of the block (assignments made before a failure stay made). Returns false
// on a syntax error and on a division or remainder by zero; result is then 0.
bool LYNEvaluatePPExpression(tLYNScriptBlock *block, const tLYNChar *begin, const tLYNChar *end, int32_t &result);
