// Basic engine types: the UTF-16 code unit, interface result codes, call flags and operation codes.
#pragma once
#include <cstddef>
#include <cstdint>

using tLYNChar = char16_t;   // one UTF-16 code unit; engine texts are zero-terminated arrays of these
using tLYNError = int32_t;   // result code of an object-interface operation (negative: failure)

// Result codes.
constexpr tLYNError ResultOk = 0;
constexpr tLYNError ResultTrue = 1;
constexpr tLYNError ResultFalse = 2;
constexpr tLYNError ErrorFail = -1;
constexpr tLYNError ErrorMemberNotFound = -1001;
constexpr tLYNError ErrorNotImplemented = -1002;
constexpr tLYNError ErrorInvalidParameter = -1003;
constexpr tLYNError ErrorBadParameterCount = -1004;
constexpr tLYNError ErrorInvalidType = -1005;
constexpr tLYNError ErrorInvalidObject = -1006;
constexpr tLYNError ErrorAccessDenied = -1007;
constexpr tLYNError ErrorNativeClassCrash = -1008;

constexpr bool LYNFailed(tLYNError e) { return e < 0; }
constexpr bool LYNSucceeded(tLYNError e) { return e >= 0; }

// Call flags, combined by bitwise or.
constexpr uint32_t MemberEnsure = 0x200;
constexpr uint32_t MemberMustExist = 0x400;
constexpr uint32_t IgnoreProperty = 0x800;
constexpr uint32_t HiddenMember = 0x1000;
constexpr uint32_t StaticMember = 0x10000;
constexpr uint32_t EnumNoValue = 0x100000;
constexpr uint32_t OperationMask = 0x1f;  // ApplyOperation takes its operation code in the low bits

// Operation codes of ApplyOperation and LYNDoVariantOperation.
enum tLYNOperation : uint32_t {
  OpBitAnd = 1,
  OpBitOr = 2,
  OpBitXor = 3,
  OpSubtract = 4,
  OpAdd = 5,
  OpModulo = 6,
  OpDivide = 7,
  OpIntDivide = 8,
  OpMultiply = 9,
  OpLogicalOr = 10,
  OpLogicalAnd = 11,
  OpShiftRight = 12,
  OpShiftLeft = 13,
  OpShiftRightUnsigned = 14,
  OpIncrement = 15,
  OpDecrement = 16,
};

// Length of a zero-terminated engine text (null counts as empty).
inline size_t LYNTextLength(const tLYNChar *s) {
  if (!s) return 0;
  const tLYNChar *p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}
