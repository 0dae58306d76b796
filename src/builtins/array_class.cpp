#include "builtins/array_class.h"

iLYNDispatch2 *LYNCreateArrayClass() { return nullptr; }
