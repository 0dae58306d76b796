// The kinds of code contexts, as the compiler makes them, bytecode files store them and reports name them.
#pragma once
#include "engine/lyn_types.h"

enum tLYNContextType : int {
  ctTopLevel = 0,
  ctFunction = 1,
  ctExprFunction = 2,
  ctProperty = 3,
  ctPropertySetter = 4,
  ctPropertyGetter = 5,
  ctClass = 6,
  ctSuperClassGetter = 7,
};

// The name of a kind in reports and dumps ("top level script", ..., "unknown" for any other value).
const tLYNChar *LYNContextTypeName(int kind);
