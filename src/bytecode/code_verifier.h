// The check a context's code must pass before a loaded file may run it: the interpreter trusts its
// code (operands are byte offsets added without bounds checks), so every register operand must lie in
// the frame, every data operand in the data area, every jump must reach an instruction start, and no
// execution may run past the last instruction. That last point follows the nested executions of
// protected blocks: `ret` and `extry` end a nested execution, and the enclosing one continues after them.
// The check only reads the caller's vectors.
#pragma once
#include <cstdint>
#include <vector>

struct tLYNCodeLimits {
  int32_t LowestRegister;   // -(reserved slots + local slots)
  int32_t HighestRegister;  // the highest temporary
  int32_t DataCount;        // entries of the data area
};

// `code` holds plain numbers classified by LYNClassifyCodeWords into `kinds`; `starts` are the positions
// where executions begin (0 for a context called as a function, the super-class getter call sites).
// False when any rule above is broken, or when following the executions takes unreasonably long.
bool LYNVerifyLoadedCode(const std::vector<int32_t> &code, const std::vector<uint8_t> &kinds,
                         const tLYNCodeLimits &limits, const std::vector<int32_t> &starts);
