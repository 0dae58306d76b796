#include "plugins/export_types.h"
#include "plugins/function_exporter.h"

namespace {

// In the order of the list; the addresses are the thunks of the same names.
const tLYNExportedFunction kExportedFunctions[] = {
#define LYN_EXPORT(name, text, result, params) {text, reinterpret_cast<void *>(&LYNExportThunk::name)},
#include "../../include/lyn2plugin_exports.inc"
#undef LYN_EXPORT
};

}  // namespace

std::span<const tLYNExportedFunction> LYNExportedFunctions() { return kExportedFunctions; }
