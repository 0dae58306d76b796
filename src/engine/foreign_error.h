// The one rule that turns a foreign exception (one not of the eLYN family) into an engine message, for
// every place where such an exception must become an engine error: the interpreter, protected blocks and
// the host's run of a script.
#pragma once
#include "engine/lyn_string.h"

// Called in an exception handler: the engine message of the exception being handled when it is a foreign
// one, that is a standard-library exception (LYNForeignErrorMessage) or a thrown text (UTF-16, wide or
// narrow). False for anything else, engine exceptions included, which the caller passes on.
bool LYNForeignExceptionMessage(tLYNString &message);
