// The member slow paths of the interpreter loop (member_access.cpp). `target` null discards the result;
// `rb` is the frame's register 0 (for the object-register rule); `key` is a string constant for the ByName
// forms and any register value for the ByKey forms.
#pragma once
#include <cstdint>

#include "vm/vm_operands.h"

namespace lynvm {

// Reading and writing: `gpd`, `gpi`, `spd`, `spi` and their variants.
LYN_NOINLINE void GetByName(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t flags,
                            char *rb);
LYN_NOINLINE void GetByKey(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t flags,
                           char *rb);
LYN_NOINLINE void SetByName(const tLYNVariant &base, const tLYNVariant &key, const tLYNVariant &value, uint32_t flags,
                            char *rb);
LYN_NOINLINE void SetByKey(const tLYNVariant &base, const tLYNVariant &key, const tLYNVariant &value, uint32_t flags,
                           char *rb);
// `typeofd` / `typeofi`.
LYN_NOINLINE void TypeOfMember(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, bool bykey,
                               char *rb);
// Read-modify-write operations `op` with operand `param`: on a named member, a keyed member, the object itself.
LYN_NOINLINE void OperateByName(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t op,
                                const tLYNVariant *param, char *rb);
LYN_NOINLINE void OperateByKey(tLYNVariant *target, const tLYNVariant &base, const tLYNVariant &key, uint32_t op,
                               const tLYNVariant *param, char *rb);
LYN_NOINLINE void OperateOnObject(tLYNVariant *target, const tLYNVariant &base, uint32_t op, const tLYNVariant *param,
                                  char *rb);

}  // namespace lynvm
