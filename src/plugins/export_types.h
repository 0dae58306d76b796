// The exported function table as the engine implements it: the type names of the signature texts
// mapped to the engine's own types, and the declarations of the C-callable thunks, one per entry of
// include/lyn2plugin_exports.inc (declared from that list, so a thunk of another type does not link).
// The thunks live in export_host.cpp (host functions) and export_engine.cpp (engine operations); each
// one hands over to the engine's own code, so re-pointing an entry touches only its thunk.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/native_class.h"
#include "engine/variant.h"

namespace LYNExportThunk {

using lyn_char = tLYNChar;
using lyn_nchar = char;
using lyn_int = int32_t;
using lyn_uint = uint32_t;
using lyn_int32 = int32_t;
using lyn_uint32 = uint32_t;
using lyn_int64 = int64_t;
using lyn_uint64 = uint64_t;
using lyn_uint8 = uint8_t;
using lyn_real = double;
using tTVInteger = int64_t;
using tTVReal = double;
using ttstr = tLYNString;
// The length argument of the string constructor that makes a buffer to fill.
struct tLYNStringBufferLength {
  lyn_int Length;
};

#define LYN_EXPORT(name, text, result, params) result name params;
#include "../../include/lyn2plugin_exports.inc"
#undef LYN_EXPORT

}  // namespace LYNExportThunk

// The layouts plug-ins are built against (include/lyn2plugin.h declares the same).
static_assert(sizeof(tLYNVariant) == 24 && sizeof(tLYNVariantClosure) == 16 && sizeof(tLYNVariantType) == 4);
static_assert(sizeof(tLYNString) == sizeof(void *));
static_assert(sizeof(tLYNVariantString) == 72 && offsetof(tLYNVariantString, Hint) == 68 &&
              offsetof(tLYNVariantString, Length) == 60 && offsetof(tLYNVariantString, HeapBuffer) == 8);
static_assert(sizeof(tLYNVariantOctet) == 16 && offsetof(tLYNVariantOctet, Data) == 8);
