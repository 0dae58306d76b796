// The layout constants of bytecode files: the signature, the chunk and record tags, the data entry
// types and the 16-bit range of code words and data-entry indices. Shared by the writer and the reader.
//
// A file is: "LYN2" "100" NUL, int32 total size; the "DATA" chunk (tag, int32 size including its 8-byte
// header, the seven constant pools); the "OBJS" chunk (tag, int32 size including its header, int32
// top-level index, int32 record count, the context records). All integers are little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lynbc {

constexpr uint8_t kSignature[8] = {'L', 'Y', 'N', '2', '1', '0', '0', 0};
constexpr uint8_t kDataTag[4] = {'D', 'A', 'T', 'A'};
constexpr uint8_t kObjectsTag[4] = {'O', 'B', 'J', 'S'};
constexpr uint8_t kRecordTag[4] = {'L', 'Y', 'N', '2'};

constexpr size_t kHeaderSize = 12;       // signature and total size
constexpr size_t kChunkHeaderSize = 8;   // tag and size
constexpr size_t kRecordFixedSize = 48;  // parent ... super-class getter, after the tag and size

// Data entry types: (int16 type, int16 pool index).
enum tDataType : int16_t {
  dtVoid = 0,
  dtObject = 1,   // only a null object is stored
  dtContext = 2,  // a context of the file, as an object value without context object
  dtString = 3,
  dtOctet = 4,
  dtReal = 5,
  dtByte = 6,
  dtShort = 7,
  dtInt = 8,
  dtLong = 9,
  dtContextAlt = 10,  // read like dtContext, never written
};

// Code words and data-entry indices are stored as int16 and sign-extended when read.
constexpr int32_t kWordMin = -32768;
constexpr int32_t kWordMax = 32767;
constexpr bool FitsWord(int64_t v) { return v >= kWordMin && v <= kWordMax; }

}  // namespace lynbc

// True when the first eight bytes are the bytecode signature "LYN2" "100" NUL.
bool LYNIsByteCode(const uint8_t *first8);
