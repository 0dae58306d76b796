// The eLYN exception family through which the engine reports every failure, and the raising helpers.
#pragma once
#include <exception>

#include "engine/lyn_string.h"
#include "engine/variant.h"

class tLYNScriptBlock;
class tLYNInterCodeContext;

class eLYN {
 public:
  virtual ~eLYN() = default;
  virtual tLYNString GetMessage() const { return tLYNString(); }
};

class eLYNError : public eLYN {
 public:
  explicit eLYNError(tLYNString msg) : Message_(std::move(msg)) {}
  tLYNString GetMessage() const override { return Message_; }
  void SetMessage(tLYNString msg) { Message_ = std::move(msg); }

 private:
  tLYNString Message_;
};

class eLYNVariantError : public eLYNError {
 public:
  using eLYNError::eLYNError;
};

// An error that arose in a script block at a source position; carries the call trace.
class eLYNScriptError : public eLYNError {
 public:
  eLYNScriptError(tLYNString msg, tLYNScriptBlock *block, int64_t position);
  eLYNScriptError(const eLYNScriptError &o);
  eLYNScriptError &operator=(const eLYNScriptError &o);
  ~eLYNScriptError() override;

  tLYNScriptBlock *GetBlock() const { return Block_.Get(); }
  int64_t GetPosition() const { return Position_; }
  const tLYNString &GetTrace() const { return Trace_; }
  void SetTrace(tLYNString t) { Trace_ = std::move(t); }
  // Adds one frame description to the trace ("a <-- b"); false when the trace has grown past its
  // limit and tracing stopped.
  bool AppendTrace(const tLYNString &frame);
  // Adds the frame of a code context at a VM code position (the position description of the context).
  bool AppendTrace(tLYNInterCodeContext *context, int32_t codepos);

 private:
  tLYNRef<tLYNScriptBlock> Block_;
  int64_t Position_;
  tLYNString Trace_;
};

class eLYNCompileError : public eLYNScriptError {
 public:
  using eLYNScriptError::eLYNScriptError;
};

// A value thrown by a script and not caught.
class eLYNScriptException : public eLYNScriptError {
 public:
  eLYNScriptException(tLYNString msg, tLYNScriptBlock *block, int64_t position, const tLYNVariant &value)
      : eLYNScriptError(std::move(msg), block, position), Value_(value) {}
  const tLYNVariant &GetValue() const { return Value_; }

 private:
  tLYNVariant Value_;
};

// Ends the running script without any report.
class eLYNSilent {
 public:
  virtual ~eLYNSilent() = default;
};

// Raising helpers; none returns.
[[noreturn]] void RaiseError(const tLYNString &msg);
[[noreturn]] void RaiseVariantError(const tLYNString &msg);
[[noreturn]] void LYNThrowNullAccess();
[[noreturn]] void LYNThrowDivideByZero();
// Target kind words: "int", "real", "string", "octet", "int/real"; null or "Object" gives the object form.
[[noreturn]] void RaiseConversionError(const tLYNVariant &value, const tLYNChar *target);
// Errors at a VM code position of a code context: the exception carries the context's script block
// and the source position the code position maps to.
[[noreturn]] void RaiseScriptError(const tLYNString &msg, tLYNInterCodeContext *context, int32_t codepos);
[[noreturn]] void RaiseScriptException(const tLYNString &msg, tLYNInterCodeContext *context, int32_t codepos,
                                       const tLYNVariant &value);
[[noreturn]] void RaiseCompileError(const tLYNString &msg, tLYNScriptBlock *block, int64_t position);
[[noreturn]] void RaiseBlockError(const tLYNString &msg, tLYNScriptBlock *block, int64_t position);
// Turns a failing interface result code into the exception of the same meaning; returns for codes >= 0.
inline void RaiseFromResultCode(tLYNError code, const tLYNChar *membername = nullptr);
[[noreturn]] void LYNRaiseResultCode(tLYNError code, const tLYNChar *membername);

inline void RaiseFromResultCode(tLYNError code, const tLYNChar *membername) {
  if (code < 0) LYNRaiseResultCode(code, membername);
}

// Message text of an interface result code (the text RaiseFromResultCode would raise).
tLYNString LYNResultCodeMessage(tLYNError code, const tLYNChar *membername);
// The message of a foreign (standard library) failure: a failed allocation reads as the engine's
// insufficient-memory message, anything else as its own text.
tLYNString LYNForeignErrorMessage(const std::exception &e);
