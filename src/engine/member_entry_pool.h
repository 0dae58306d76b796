// The pool of member-table chain entries. Chain entries are small, made and freed in large numbers
// (every object with more members than buckets has some), so they come from blocks of many entries and
// go back to a free list instead of taking a heap allocation each. The pool owns its blocks; an entry
// taken from it belongs to the member table that links it until it is given back. A large pool takes
// its blocks on huge pages. When no entry is in use any more, every block goes back to the system but
// the newest, when that is a small one. (Sanitizer builds take each entry from the heap, where the
// sanitizer watches it.)
#pragma once
#include "engine/custom_object.h"

// A value-initialised chain entry (as `new tLYNMemberEntry{}` gives); throws std::bad_alloc as `new`
// does when no memory is left.
tLYNMemberEntry *LYNNewMemberEntry();
// Destroys an entry taken with LYNNewMemberEntry and gives its memory back.
void LYNDeleteMemberEntry(tLYNMemberEntry *e) noexcept;

// Entries taken and not given back (for tests).
size_t LYNMemberEntriesInUse();
