// The structured text form: a tree of Arrays and Dictionaries written as a constant expression that,
// evaluated as a script, gives back an equal tree.
//
//   (const) %[                      a Dictionary at indent I: its visible members, one per line at I
//    "a" => 1,                      plus one space, as the escaped name in quotes, " => " and the value,
//    "b" => (const) [               separated by "," and a line ending; a line ending after the last
//     "x"                           member; then I and "]"
//    ]                              an Array: each item on its own line at I plus one space, "," after
//   ]                               every item but the last; then I and "]"
//
// Values that are not objects are written as their expression text (reals in hexadecimal with the
// decimal form in a comment). An object value is written through its selected object (the context
// object when there is one): null as "null", a container on the stack as "null /* object recursion
// detected */", an Array or Dictionary as a nested container that starts on the current line, any other
// object as "null /* (object) "..." */" with the escaped object text. Line endings are the engine's.
#pragma once
#include <string_view>

#include "builtins/array_items.h"
#include "builtins/struct_save.h"

// One value on a line indented by `indent`; a container written there takes that indent (its members are
// indented by one more space).
void LYNWriteStructTextValue(const tLYNVariant &v, tLYNStructStack &stack, tLYNStructTextOutput &out,
                             std::u16string_view indent);
// The containers, for their callbacks.
void LYNWriteStructTextArray(const tLYNArrayItems &items, tLYNStructStack &stack, tLYNStructTextOutput &out,
                             std::u16string_view indent);
void LYNWriteStructTextDictionary(iLYNDispatch2 *dictionary, tLYNStructStack &stack, tLYNStructTextOutput &out,
                                  std::u16string_view indent);
