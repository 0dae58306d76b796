// A minimal "Exception" class object, used until the full Exception class is registered: new
// Exception(message) makes an ordinary object whose member "message" holds the message text and
// which is an instance of "Exception". The interpreter's catch conversion finds it as the global
// object's member "Exception".
#pragma once
#include "engine/dispatch.h"

// A new class object with one reference.
iLYNDispatch2 *LYNCreateFallbackExceptionClass();
