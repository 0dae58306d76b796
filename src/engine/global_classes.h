// The seam through which a new engine gives its global object its classes. The engine walks the table
// without knowing the classes: the built-in library provides the process-wide table with its own classes
// (builtins/builtin_classes.cpp), and a host or test may put another table in its place before it creates
// an engine, as the storage layer does with the storage hooks.
#pragma once
#include <cstddef>

#include "engine/dispatch.h"

struct tLYNGlobalClass {
  const tLYNChar *Name;        // the name in the global object
  iLYNDispatch2 *(*Create)();  // a new class object with one reference; null leaves the name out
};

struct tLYNGlobalClassTable {
  const tLYNGlobalClass *Classes = nullptr;
  size_t Count = 0;
};

// The process-wide table (the built-in classes until replaced).
tLYNGlobalClassTable &LYNGlobalClassTable();

// Stores a new object of every class of the table in `global`, under its name, as an object value whose
// context is null (MemberEnsure); `global` holds the only reference to each.
void LYNAddGlobalClasses(iLYNDispatch2 *global);
