// The Exception class: the class of the objects scripts throw and catch for errors. An instance is an
// ordinary object with the members "message" and "trace" set by the constructor.
#pragma once
#include "engine/dispatch.h"

// A new Exception class object with one reference (the engine stores it as the global "Exception").
iLYNDispatch2 *LYNCreateExceptionClass();
