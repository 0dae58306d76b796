// The script-visible members of the Array class: the constructor, the methods and the count properties.
// The class object (array_class.cpp) registers them when it is built.
#pragma once
#include "engine/native_class.h"

// Registers every member on the Array class object, in the order scripts see them.
void LYNRegisterArrayMembers(tLYNNativeClass *cls);
