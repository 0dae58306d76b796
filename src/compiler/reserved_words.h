// The reserved-word table: one process-wide map from word to token kind, shared by every lexer.
// It lives while anybody uses it: engines register as users, and each lexer holds a reference.
#pragma once
#include "engine/lyn_types.h"
#include "engine/ref.h"

class tLYNCustomObject;

// Registers a user (an engine); the first builds the table when it does not exist yet.
void LYNReservedWordsAddUser();
// Unregisters a user; the table is released when the last user goes (lexers keep their reference).
void LYNReservedWordsReleaseUser();

// The table, held by the caller's handle; built on first use.
tLYNRef<tLYNCustomObject> LYNAcquireReservedWords();

// Token kind of a reserved word (zero-terminated text), or 0 when the word is not reserved.
int LYNLookUpReservedWord(tLYNCustomObject *table, const tLYNChar *word, size_t len);
