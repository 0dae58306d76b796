// The Array class: the script language's ordered list of values.
#pragma once
#include "engine/dispatch.h"

// A new Array class object with one reference (the engine stores it as the global "Array").
iLYNDispatch2 *LYNCreateArrayClass();
