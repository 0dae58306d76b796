// Errors and messages: the raising helpers, result-code translation, traces and the registry.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "engine/errors.h"
#include "engine/foreign_error.h"
#include "engine/messages.h"
#include "vm/script_block.h"

namespace {

// Reduces RaiseFromResultCode's outcome to a string: "(returned)" when it does not throw, a marker
// for a variant error, otherwise the error's message. The variant handler comes first, so a
// variant error is reported by kind and not by its message.
std::string Raised(tLYNError code, const tLYNChar *name) {
  try {
    RaiseFromResultCode(code, name);
  } catch (eLYNVariantError &) {
    return "(variant error)";
  } catch (eLYNError &e) {
    return e.GetMessage().ToUtf8();
  }
  return "(returned)";
}

// Codes 0, 1 and 2 return without throwing. The member name is inserted once in quotes, and a name
// of "%1" stays literal, which shows the inserted text is not expanded again. Unknown codes print
// as 8 hex digits of their 32-bit value: ErrorFail gives FFFFFFFF, and -2000 gives FFFFF830.
TEST(Errors, ResultCodesBecomeMessages) {
  struct Case {
    tLYNError code;
    const tLYNChar *name;
    const char *text;
  } cases[] = {
      {0, nullptr, "(returned)"},
      {1, nullptr, "(returned)"},
      {2, u"x", "(returned)"},
      {ErrorMemberNotFound, u"abc", "Member \"abc\" does not exist"},
      {ErrorMemberNotFound, u"%1", "Member \"%1\" does not exist"},
      {ErrorMemberNotFound, nullptr, "Member does not exist"},
      {ErrorNotImplemented, nullptr, "Called method is not implemented"},
      {ErrorInvalidParameter, nullptr, "Invalid argument"},
      {ErrorBadParameterCount, nullptr, "Invalid argument count"},
      {ErrorInvalidType, nullptr, "Not a function or invalid method/property type"},
      {ErrorInvalidObject, nullptr, "The object is already invalidated"},
      {ErrorAccessDenied, nullptr, "Invalid operation for Read-only or Write-only property"},
      {ErrorNativeClassCrash, nullptr, "Invalid object context"},
      {ErrorFail, nullptr, "Unknown failure : FFFFFFFF"},
      {-2000, nullptr, "Unknown failure : FFFFF830"},
  };
  // The failing code is streamed so a mismatch shows which case it was.
  for (const Case &c : cases) EXPECT_EQ(Raised(c.code, c.name), c.text) << c.code;
}

TEST(Errors, HelpersThrowTheirKinds) {
  // Divide-by-zero and RaiseVariantError throw the variant kind. Null access throws a plain
  // eLYNError, and its handler runs only if the variant handler before it did not catch it.
  EXPECT_THROW(LYNThrowDivideByZero(), eLYNVariantError);
  EXPECT_THROW(RaiseVariantError(tLYNString(u"v")), eLYNVariantError);
  try {
    LYNThrowNullAccess();
  } catch (eLYNVariantError &) {
    FAIL() << "null access is a plain engine error";
  } catch (eLYNError &e) {
    EXPECT_EQ(e.GetMessage().ToUtf8(), "Accessing to null object");
  }
  // The block starts with the test's own reference. The compile error must hand back this same
  // block and the position 7 it was given.
  auto *block = new tLYNScriptBlock();
  try {
    RaiseCompileError(tLYNString(u"bad"), block, 7);
  } catch (eLYNCompileError &e) {
    EXPECT_EQ(e.GetBlock(), block);
    EXPECT_EQ(e.GetPosition(), 7);
  }
  EXPECT_THROW(RaiseBlockError(tLYNString(u"x"), block, 0), eLYNScriptError);
  block->Release();  // errors held their own references; nothing leaks or dangles under the sanitizers
  // A default-constructed eLYN carries an empty message.
  EXPECT_EQ(eLYN().GetMessage().Length(), 0u);
}

// std::bad_alloc maps to a fixed text, other standard exceptions to their what() text, and UTF-16,
// wide and narrow C strings to their text. Engine exceptions and other thrown types return false,
// meaning the caller should pass them on.
TEST(Errors, ForeignFailuresReadAsEngineMessages) {
  // What LYNForeignExceptionMessage makes of each thrown thing; null: not foreign, passed on.
  const struct {
    std::function<void()> Throw;
    const char *Message;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "Insufficient memory"},
      {[] { throw std::length_error("too long"); }, "too long"},
      {[] { throw u"utf-16 text"; }, "utf-16 text"},
      {[] { throw L"wide \U0001F600"; }, "wide \U0001F600"},
      {[] { throw "narrow text"; }, "narrow text"},
      {[] { throw eLYNError(tLYNString(u"engine")); }, nullptr},
      {[] { throw 5; }, nullptr},
  };
  for (const auto &c : cases) {
    tLYNString message;
    bool foreign = false;
    try {
      c.Throw();
    } catch (...) {
      // LYNForeignExceptionMessage takes no exception argument, so it is called inside the
      // handler, where the caught exception is still current.
      foreign = LYNForeignExceptionMessage(message);
    }
    EXPECT_EQ(foreign, c.Message != nullptr) << (c.Message ? c.Message : "");
    if (c.Message) {
      EXPECT_EQ(message.ToUtf8(), c.Message);
    }
  }
}

TEST(Errors, ScriptErrorCopiesShareTheBlock) {
  auto *block = new tLYNScriptBlock();
  block->SetScript(tLYNString(u"a\r\nb\rc\nd"));
  eLYNScriptException ex(tLYNString(u"thrown"), block, 8, tLYNVariant(int64_t{5}));
  // The test's reference is dropped at once. From here on the block lives only through the
  // exception and, after the copy, through the copy as well.
  block->Release();
  eLYNScriptException copy = ex;
  EXPECT_EQ(copy.GetBlock()->SrcPosToLine(copy.GetPosition()), 3);
  EXPECT_EQ(copy.GetValue().AsInteger(), 5);
}

// Frames are joined with " <-- ". Once the trace reaches its limit, AppendTrace returns false and
// leaves the trace unchanged. With 100-character frames the loop stops after the trace has passed
// 1499 characters.
TEST(Errors, TraceStopsGrowingPastItsLimit) {
  eLYNScriptError e(tLYNString(u"m"), nullptr, 0);
  EXPECT_TRUE(e.AppendTrace(tLYNString(u"f1")));
  EXPECT_TRUE(e.AppendTrace(tLYNString(u"f2")));
  EXPECT_EQ(e.GetTrace().ToUtf8(), "f1 <-- f2");
  tLYNString frame(std::u16string(100, u'x'));
  while (e.AppendTrace(frame)) {
  }
  size_t len = e.GetTrace().Length();
  EXPECT_GT(len, 1499u);
  EXPECT_FALSE(e.AppendTrace(frame));
  EXPECT_EQ(e.GetTrace().Length(), len);
}

// The registry holds 69 messages. An unknown key or a null key yields an empty string, and LYNMsg
// entries hand back the raw template with %1 unfilled.
TEST(Messages, RegistryHoldsTheWholeTable) {
  EXPECT_EQ(LYNMessageCount(), 69u);
  EXPECT_EQ(LYNGetMessageMapMessage(u"LYNInternalError").ToUtf8(), "Internal error");
  EXPECT_EQ(LYNGetMessageMapMessage(u"LYNUnknownFailure").ToUtf8(), "Unknown failure : %08X");
  EXPECT_EQ(LYNGetMessageMapMessage(u"LYNNotSupportedUnpackP").ToUtf8(), "Not supported unpack 'P'");
  EXPECT_TRUE(LYNGetMessageMapMessage(u"NoSuchKey").IsEmpty());
  EXPECT_TRUE(LYNGetMessageMapMessage(nullptr).IsEmpty());
  EXPECT_EQ(LYNMsg::LYNSyntaxError.Text().ToUtf8(), "Syntax error (%1)");
}

TEST(Messages, PlaceholdersFillOneAfterTheOther) {
  // Each placeholder is replaced everywhere in one pass, in number order: "%1 and %2, %1" becomes
  // "%2 and %2, %2" after the %1 pass, then "B and B, B" after the %2 pass.
  tLYNString t = LYNFormatMessage(tLYNString(u"%1 and %2, %1"), {tLYNString(u"%2"), tLYNString(u"B")});
  // Text inserted for %1 is examined by the %2 pass, never by its own.
  EXPECT_EQ(t.ToUtf8(), "B and B, B");
  // With a single argument, the "%1" put in by the only pass is never replaced again.
  EXPECT_EQ(LYNFormatMessage(tLYNString(u"Expected %1"), {tLYNString(u"%1")}).ToUtf8(), "Expected %1");
}

}  // namespace
