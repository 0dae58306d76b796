// tLYNScriptBlock: one compiled script (its text, name and line offset; later its code contexts).
// Reference counted: the engine, error objects and the block's contexts hold references.
#pragma once
#include "engine/lyn_string.h"

class tLYNScriptBlock {
 public:
  tLYNScriptBlock() = default;
  tLYNScriptBlock(const tLYNScriptBlock &) = delete;
  tLYNScriptBlock &operator=(const tLYNScriptBlock &) = delete;

  void AddRef() { ++RefCount_; }
  void Release() {
    if (--RefCount_ == 0) delete this;
  }

  void SetName(const tLYNString &name, int32_t lineoffset) {
    Name_ = name;
    LineOffset_ = lineoffset;
  }
  const tLYNString &GetName() const { return Name_; }
  int32_t GetLineOffset() const { return LineOffset_; }
  void SetScript(const tLYNString &text) { Script_ = text; }
  const tLYNString &GetScript() const { return Script_; }
  int32_t GetCompileErrorCount() const { return CompileErrorCount_; }
  void NoteCompileError() { ++CompileErrorCount_; }

  // Zero-based line of a character position in the script text (a CR LF pair or a lone CR or LF ends a line).
  int32_t SrcPosToLine(int64_t pos) const;

 private:
  ~tLYNScriptBlock() = default;

  int32_t RefCount_ = 1;
  tLYNString Name_;
  int32_t LineOffset_ = 0;
  tLYNString Script_;
  int32_t CompileErrorCount_ = 0;
};
