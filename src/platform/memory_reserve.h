// The memory reserve: a stretch of address space held while memory is plentiful and given back the
// moment an allocation fails, so that the failure can still be handled (its error raised, a script's
// catch clause run, the report printed) under a limit such as `ulimit -v`. It holds no physical memory.
// Process-wide; used from the engine thread.
#pragma once

// Takes the reserve when it is not held; does nothing when the address space for it is not there.
void LYNArmMemoryReserve();
// Gives the reserve back (when held).
void LYNReleaseMemoryReserve();
