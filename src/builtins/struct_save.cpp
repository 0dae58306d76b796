// saveStruct of Arrays and Dictionaries and what the two structured writers share: the buffered outputs,
// the containers' callbacks and the recursion checks.
#include "builtins/struct_save.h"

#include <algorithm>
#include <memory>

#include "builtins/array_class.h"
#include "builtins/dictionary_class.h"
#include "builtins/struct_binary_format.h"
#include "engine/console_output.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "platform/native_stack.h"

namespace {
[[noreturn]] void RaiseWriteError() { RaiseError(LYNMsg::LYNWriteError.Text()); }
}  // namespace

const tLYNChar *const LYNStructNestingTooDeepText = u"Too deep nesting of structures (the native stack is exhausted)";

// ---------------------------------------------------------------------------------------------------
// Outputs

tLYNStructTextOutput::tLYNStructTextOutput(iLYNTextWriteStream &stream)
    : Stream_(stream), LineEnding_(LYNGetLineEnding()) {
  // Reserving a little past the flush threshold lets the Put that crosses it usually avoid a
  // reallocation before flushing.
  Buffer_.reserve(kFlushUnits + 256);
}

void tLYNStructTextOutput::Flush() {
  if (Buffer_.empty()) return;
  Stream_.WriteView(Buffer_);
  Buffer_.clear();
}

// Returns a view into the newest, longest string of spaces. When that string is too short, a
// longer one is appended at the greater of n, 64 and double the previous length. For example, n =
// 3 first makes 64 spaces, and a later n = 70 makes 128. The deque never moves earlier strings, so
// views taken earlier stay valid.
std::u16string_view tLYNStructTextOutput::Spaces(size_t n) {
  if (Spaces_.empty() || Spaces_.back().size() < n)
    Spaces_.emplace_back(std::max({n, size_t{64}, Spaces_.empty() ? 0 : Spaces_.back().size() * 2}), u' ');
  return std::u16string_view(Spaces_.back()).substr(0, n);
}

void tLYNStructTextOutput::Finish() {
  Flush();
  Stream_.Commit();
}

void tLYNStructBinaryOutput::Bytes(const void *p, size_t n) {
  const auto *b = static_cast<const uint8_t *>(p);
  // The queued bytes are flushed first so stream order is kept. Because Write takes a 32-bit
  // length, the payload is sent in pieces of at most UINT32_MAX bytes.
  if (n >= kFlushBytes) {  // a large payload goes to the stream as it is
    Flush();
    while (n > 0) {
      const uint32_t piece = n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
      if (Stream_.Write(b, piece) != piece) RaiseWriteError();
      b += piece;
      n -= piece;
    }
    return;
  }
  Buffer_.insert(Buffer_.end(), b, b + n);
  // Small writes are queued and sent once the buffer reaches kFlushBytes. The buffer therefore
  // stays below twice that size, which keeps the cast in Flush within 32 bits.
  if (Buffer_.size() >= kFlushBytes) Flush();
}

void tLYNStructBinaryOutput::Flush() {
  if (Buffer_.empty()) return;
  const auto n = static_cast<uint32_t>(Buffer_.size());
  const uint32_t written = Stream_.Write(Buffer_.data(), n);
  // The buffer is cleared before a short write raises, so the same bytes are not sent again.
  Buffer_.clear();
  if (written != n) RaiseWriteError();
}

void tLYNStructBinaryOutput::Finish() {
  Flush();
  if (!Stream_.Commit()) RaiseWriteError();
}

// ---------------------------------------------------------------------------------------------------
// Containers and recursion

tLYNSaveStructuredDataCallback *LYNGetSaveStructuredDataCallback(iLYNDispatch2 *obj) {
  if (!obj) return nullptr;
  // An Array counts as a container only while it is valid, and a Dictionary only while it still
  // has an owner. Anything else gets null and is written as a null object.
  if (tLYNArrayNI *array = LYNGetArrayNI(obj)) return array->IsValid() ? array : nullptr;
  if (tLYNDictionaryNI *dictionary = LYNGetDictionaryNI(obj)) return dictionary->GetOwner() ? dictionary : nullptr;
  return nullptr;
}

bool LYNIsOnStructStack(const tLYNStructStack &stack, const iLYNDispatch2 *o) {
  // This is a linear search; the stack is only as deep as the current nesting.
  return std::find(stack.begin(), stack.end(), o) != stack.end();
}

void LYNCheckStructNesting() {
  if (LYNNativeStackLow()) RaiseError(tLYNString(LYNStructNestingTooDeepText));
}

// ---------------------------------------------------------------------------------------------------
// saveStruct

void LYNSaveStructToStorage(iLYNDispatch2 *root, tLYNSaveStructuredDataCallback &callback, const tLYNString &storage,
                            const tLYNString &mode) {
  // The root is on the stack from the start, so a member that refers back to the root is written
  // as null.
  tLYNStructStack stack{root};
  const tLYNStorageHooks &hooks = LYNStorageHooks();
  // A "b" anywhere in the mode selects the binary form. A missing hook or an unopened stream is
  // the write error.
  if (mode.View().find(u'b') != std::u16string_view::npos) {
    if (!hooks.OpenBinaryWrite) RaiseWriteError();
    const std::unique_ptr<tLYNBinaryStream> stream(hooks.OpenBinaryWrite(storage));
    if (!stream) RaiseWriteError();
    tLYNStructBinaryOutput out(*stream);
    // The header goes before the root value; the reader's file entry point rejects data without
    // it.
    out.Bytes(LYNStructBinary::kHeader, sizeof LYNStructBinary::kHeader);
    callback.SaveStructuredDataBinary(stack, out);
    out.Finish();
    return;
  }
  if (!hooks.OpenTextWrite) RaiseWriteError();
  const std::unique_ptr<iLYNTextWriteStream> stream(hooks.OpenTextWrite(storage, mode));
  if (!stream) RaiseWriteError();
  tLYNStructTextOutput out(*stream);
  // The root starts at an empty indent, so its members are indented by one space.
  callback.SaveStructuredData(stack, out, std::u16string_view());
  out.Finish();
}
