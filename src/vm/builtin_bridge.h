// What the interpreter needs from built-in classes that live elsewhere: making and reading Array objects
// (rest parameters and spread arguments) and the methods of string and octet values. Arrays are reached
// through the object interface (the global "Array" class, the "count" member and by-index access) so any
// conforming Array implementation serves.
#pragma once
#include <vector>

#include "engine/variant.h"

class tLYN;

// A new, empty Array (one reference), made through the global object's "Array" class.
iLYNDispatch2 *LYNVMCreateArray(iLYNDispatch2 *global);
// Appends a value to an array made by LYNVMCreateArray (the index is the current item count).
void LYNVMArraySet(iLYNDispatch2 *array, int32_t index, const tLYNVariant &value);
// The items of an Array value, appended to `out` in order.
void LYNVMArrayItems(const tLYNVariant &array, std::vector<tLYNVariant> &out);

// Calls a method of a string value or of an octet value; failures raise.
void LYNVMCallStringMethod(const tLYNVariant &target, const tLYNChar *name, uint32_t *hint, tLYNVariant *result,
                           int32_t numparams, tLYNVariant **param);
void LYNVMCallOctetMethod(const tLYNVariant &target, const tLYNChar *name, uint32_t *hint, tLYNVariant *result,
                          int32_t numparams, tLYNVariant **param);
