// Text work of the Array class: cutting a text into lines or at delimiter characters, joining items,
// and writing items as lines. Each works on whole texts in one pass (no per-character virtual calls).
#pragma once
#include <string_view>

#include "builtins/array_class.h"
#include "engine/storage_hooks.h"

// Appends one string item per line of `text`: CR, LF and CR LF end a line; a final line without a
// terminator is an item, a terminator at the very end adds no empty item. A large text's lines take
// their buffers from `batch` when one is given.
void LYNArrayAppendLines(tLYNArrayNI &ni, std::u16string_view text, tLYNStringBatch *batch = nullptr);

// Appends one string item per line of the whole text of `stream`, read a piece at a time so that
// only the items and one piece are in memory at once (a line may span pieces).
void LYNArrayLoadLines(tLYNArrayNI &ni, iLYNTextReadStream &stream);

// Appends the pieces of `text` cut at every character that occurs in `delimiters` (empty pieces too,
// unless `purgeEmpty`). An empty delimiter set gives the whole text as one piece.
void LYNArrayAppendSplit(tLYNArrayNI &ni, std::u16string_view text, std::u16string_view delimiters,
                         bool purgeEmpty);

// The string forms of the items joined by `delimiter`; `purgeVoid` skips void items. An octet item
// raises the string conversion error.
tLYNString LYNArrayJoinItems(const tLYNArrayItems &items, std::u16string_view delimiter, bool purgeVoid);

// Writes every item followed by `lineEnding`: strings, integers and reals as their string forms,
// anything else as nothing. The text goes to the stream in large chunks.
void LYNArrayWriteLines(const tLYNArrayItems &items, iLYNTextWriteStream &stream, std::u16string_view lineEnding);
