// Deep copies of trees of Arrays and Dictionaries (the assignStruct methods of both classes). Nested
// Arrays and Dictionaries are copied into new containers; every other value, objects included, is shared.
// The stack holds the source containers being copied at the moment: a container met again while it is on
// the stack becomes a null object value, so a tree that holds itself ends. The stack is shared by both
// kinds of container, and each copy pops its source again also when it fails.
#pragma once
#include <vector>

#include "builtins/array_class.h"

using tLYNStructCopyStack = std::vector<iLYNDispatch2 *>;

// Fills `target` (cleared first) with a deep copy of the Array `source`. An item is copied when its object
// (the closure's object, not its context) is an Array or a Dictionary. Raises LYNSpecifyDicOrArray when
// `source` is not an Array.
void LYNArrayAssignStructure(tLYNArrayNI *target, iLYNDispatch2 *source, tLYNStructCopyStack &stack);

// Fills the dictionary `target` (emptied first, its table grown for the source's visible members) with a
// deep copy of the visible members of the Dictionary `source`, in the source's enumeration order. Raises
// LYNSpecifyDicOrArray when `source` is not a Dictionary.
void LYNDictionaryAssignStructure(iLYNDispatch2 *target, iLYNDispatch2 *source, tLYNStructCopyStack &stack);
