// The process command line as scripts see it: the argument vector the program hands over at start
// (for the lyn2 runner: the script name, then its arguments), else the process's own argument vector.
// Arguments are decoded with the process code page; bytes that do not decode are kept.
#pragma once
#include <vector>

#include "engine/lyn_string.h"

// Stores the arguments (copied); later reads of the command line answer them.
void LYNSetProcessArguments(int argc, const char *const *argv);
// The arguments: those stored, else the process's own from the system. False when neither is available.
bool LYNGetProcessArguments(std::vector<tLYNString> &out);
// The full path and name of the program file; empty when the system cannot tell.
tLYNString LYNGetProgramFileName();
