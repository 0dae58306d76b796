// The structured binary writer: values in the shortest form of the structured binary form (see
// struct_binary_format.h). An object value is written through its selected object (the context object
// when there is one): an Array or Dictionary that is not on the stack as an array or map (a map holds the
// visible members, each as its name and value), anything else as a null object.
#pragma once
#include "builtins/array_items.h"
#include "builtins/struct_save.h"

void LYNWriteStructBinaryValue(const tLYNVariant &v, tLYNStructStack &stack, tLYNStructBinaryOutput &out);
// The containers, for their callbacks.
void LYNWriteStructBinaryArray(const tLYNArrayItems &items, tLYNStructStack &stack, tLYNStructBinaryOutput &out);
void LYNWriteStructBinaryDictionary(iLYNDispatch2 *dictionary, tLYNStructStack &stack, tLYNStructBinaryOutput &out);
