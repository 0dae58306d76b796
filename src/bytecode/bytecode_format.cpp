/*
 * Compares the first eight bytes with the kSignature bytes.
 */
#include "bytecode/bytecode_format.h"

#include <cstring>

bool LYNIsByteCode(const uint8_t *first8) { return std::memcmp(first8, lynbc::kSignature, 8) == 0; }
