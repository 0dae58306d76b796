// The eLYN family and the raising helpers.
#include "engine/errors.h"

#include <cstdio>
#include <new>

#include "engine/foreign_error.h"
#include "engine/messages.h"
#include "vm/script_block.h"

eLYNScriptError::eLYNScriptError(tLYNString msg, tLYNScriptBlock *block, int64_t position)
    : eLYNError(std::move(msg)), Block_(block), Position_(position) {}

// Out of line: the block's type is complete only here.
eLYNScriptError::eLYNScriptError(const eLYNScriptError &o) = default;
eLYNScriptError &eLYNScriptError::operator=(const eLYNScriptError &o) = default;
eLYNScriptError::~eLYNScriptError() = default;

// Stops once the trace is longer than 1499 units, checked before adding, so the frame that crosses
// the limit is still added whole: a trace of 1499 units takes one more frame, one of 1500 takes
// none. The separator goes only between frames, so the first frame is stored bare.
bool eLYNScriptError::AppendTrace(const tLYNString &frame) {
  if (Trace_.Length() > 1499) return false;
  if (!Trace_.IsEmpty()) Trace_ += u" <-- ";
  Trace_ += frame;
  return true;
}

void RaiseError(const tLYNString &msg) { throw eLYNError(msg); }
void RaiseVariantError(const tLYNString &msg) { throw eLYNVariantError(msg); }
void LYNThrowNullAccess() { throw eLYNError(LYNMsg::LYNNullAccess.Text()); }
void LYNThrowDivideByZero() { throw eLYNVariantError(LYNMsg::LYNDivideByZero.Text()); }

// A null target or the word "Object" picks the message that names only the value; any other target
// word fills the second placeholder of the two-value message.
void RaiseConversionError(const tLYNVariant &value, const tLYNChar *target) {
  tLYNString readable = LYNVariantToReadableString(value);
  if (!target || tLYNString(target) == u"Object")
    throw eLYNVariantError(LYNFormatMessage(LYNMsg::LYNVariantConvertErrorToObject.Text(), {readable}));
  throw eLYNVariantError(LYNFormatMessage(LYNMsg::LYNVariantConvertError.Text(), {readable, tLYNString(target)}));
}

void RaiseCompileError(const tLYNString &msg, tLYNScriptBlock *block, int64_t position) {
  throw eLYNCompileError(msg, block, position);
}

void RaiseBlockError(const tLYNString &msg, tLYNScriptBlock *block, int64_t position) {
  throw eLYNScriptError(msg, block, position);
}

tLYNString LYNResultCodeMessage(tLYNError code, const tLYNChar *membername) {
  switch (code) {
    case ErrorMemberNotFound:
      // Every "%1" in the message becomes the member name; without a name a separate message is
      // used.
      if (membername) return LYNMsg::LYNMemberNotFound.Text().Replace(u"%1", membername, true);
      return LYNMsg::LYNMemberNotFoundNoNameGiven.Text();
    case ErrorNotImplemented: return LYNMsg::LYNNotImplemented.Text();
    case ErrorInvalidParameter: return LYNMsg::LYNInvalidParam.Text();
    case ErrorBadParameterCount: return LYNMsg::LYNBadParamCount.Text();
    case ErrorInvalidType: return LYNMsg::LYNInvalidType.Text();
    case ErrorInvalidObject: return LYNMsg::LYNInvalidObject.Text();
    case ErrorAccessDenied: return LYNMsg::LYNAccessDenyed.Text();
    case ErrorNativeClassCrash: return LYNMsg::LYNNativeClassCrash.Text();
    default: {
      // Unknown codes are shown as eight uppercase hexadecimal digits of their bits, so -1 reads
      // FFFFFFFF, and these replace the first "%08X" in the message; the buffer holds the eight
      // digits and the terminator.
      char buf[16];
      std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(code));
      return LYNMsg::LYNUnknownFailure.Text().Replace(u"%08X", tLYNString::FromUtf8(buf).View(), false);
    }
  }
}

void LYNRaiseResultCode(tLYNError code, const tLYNChar *membername) {
  throw eLYNError(LYNResultCodeMessage(code, membername));
}

namespace {

// Text of a wide C string thrown by native code.
tLYNString WideText(const wchar_t *s) {
  // Code points above U+FFFF, as a 32-bit wchar_t may hold, become a surrogate pair: U+1F600 gives
  // 0xF600 after the offset, hence 0xD83D and 0xDE00. Smaller values are stored unchanged, and a
  // null pointer gives empty text.
  std::u16string out;
  for (; s && *s; ++s) {
    const auto c = static_cast<uint32_t>(*s);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return tLYNString(out);
}

}  // namespace

tLYNString LYNForeignErrorMessage(const std::exception &e) {
  // dynamic_cast also matches types derived from std::bad_alloc, such as
  // std::bad_array_new_length.
  if (dynamic_cast<const std::bad_alloc *>(&e)) return LYNMsg::LYNInsufficientMem.Text();
  return tLYNString::FromNarrow(e.what());
}

bool LYNForeignExceptionMessage(tLYNString &message) {
  try {
    // Rethrowing the exception in flight lets the order of the handlers classify it. Engine
    // exceptions are caught first so they never become text, and outside a handler this rethrow
    // ends the process.
    throw;
  } catch (const eLYN &) {
    return false;
  } catch (const std::exception &e) {
    message = LYNForeignErrorMessage(e);
  } catch (const tLYNChar *s) {
    message = tLYNString(s);
  } catch (const wchar_t *s) {
    message = WideText(s);
  } catch (const char *s) {
    message = tLYNString::FromNarrow(s);
  } catch (...) {
    return false;
  }
  return true;
}
