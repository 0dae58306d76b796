// tLYNScriptBlock: one compiled script: its text, name and line offset with the line table, the reports
// of its compilation (errors, warnings, conditional compilation), its code contexts and its top-level
// context. The compiler (compiler/script_compiler.h) and the bytecode reader fill it; the virtual machine
// reads it to describe code positions.
//
// Reference counted: the engine's expression cache, error objects and every context but the top level
// hold references; the block holds its top level until DropTopLevel (see tLYNCompiledBlock below).
#pragma once
#include <unordered_map>
#include <vector>

#include "engine/variant.h"

class tLYN;
class tLYNInterCodeContext;

class tLYNScriptBlock {
 public:
  explicit tLYNScriptBlock(tLYN *owner = nullptr);
  tLYNScriptBlock(const tLYNScriptBlock &) = delete;
  tLYNScriptBlock &operator=(const tLYNScriptBlock &) = delete;

  void AddRef() { ++RefCount_; }
  void Release() {
    if (--RefCount_ == 0) delete this;
  }

  tLYN *GetOwner() const { return Owner_; }
  // The engine is going away: the block no longer reports to it.
  void DetachOwner() { Owner_ = nullptr; }
  void SetName(const tLYNString &name, int32_t lineoffset) {
    Name_ = name;
    LineOffset_ = lineoffset;
  }
  const tLYNString &GetName() const { return Name_; }
  int32_t GetLineOffset() const { return LineOffset_; }
  // Sets the script text and builds the line table.
  void SetScript(const tLYNString &text);
  const tLYNString &GetScript() const { return Script_; }

  // Compile errors: the first one is kept; every report is printed as "message at line N".
  void ReportError(const tLYNString &msg, int64_t position = -1);
  // A warning line: "Warning: message at NAME line N".
  void ReportWarning(const tLYNString &msg, int64_t position = -1);
  int32_t GetCompileErrorCount() const { return CompileErrorCount_; }
  void NoteCompileError() { ++CompileErrorCount_; }
  const tLYNString &GetFirstErrorMessage() const { return FirstErrorMessage_; }
  int64_t GetFirstErrorPosition() const { return FirstErrorPos_; }
  // Starts a new compilation: no errors reported yet.
  void ResetCompileErrors();
  // For a first compile error that is a syntax error: "near ')': expected ';'" (empty otherwise).
  const tLYNString &GetSyntaxDetail() const { return SyntaxDetail_; }
  void SetSyntaxDetail(const tLYNString &detail) {
    if (CompileErrorCount_ == 0) SyntaxDetail_ = detail;
  }

  // Conditional compilation.
  void NotifyUsingPreProcessor() { UsingPreProcessor_ = true; }
  bool IsUsingPreProcessor() const { return UsingPreProcessor_; }
  int32_t GetConditionalValue(const tLYNString &name) const;
  void SetConditionalValue(const tLYNString &name, int32_t value);

  // Zero-based line of a character position (before the line offset is added).
  int32_t SrcPosToLine(int64_t pos) const;
  // The line as reported: zero-based line plus the line offset (any offset: the sum is 64-bit).
  int64_t SrcPosToReportLine(int64_t pos) const { return int64_t{SrcPosToLine(pos)} + LineOffset_; }
  // The lexer's current position while compiling (-1 otherwise).
  int64_t GetLexerPosition() const;
  void SetLexerPositionSource(const int64_t *pos) { LexerPos_ = pos; }

  // The top-level context (null until one is set, and after DropTopLevel).
  tLYNInterCodeContext *TopLevelContext() const { return TopLevel_.Get(); }
  // Sets the top level of a block that has none yet; false when it already has one.
  bool SetTopLevel(tLYNRef<tLYNInterCodeContext> top);
  // Runs the top-level context with `this` = objthis (the global object when null).
  void ExecuteTopLevel(tLYNVariant *result, iLYNDispatch2 *objthis);
  // Gives up the block's reference to its top-level context once it has run, so that nested
  // contexts (which hold the block) and the top level (which holds them) form no cycle.
  void DropTopLevel();

  // Every compiled context of the block, in order of creation (contexts add and remove themselves).
  void AddContext(tLYNInterCodeContext *c);
  void RemoveContext(tLYNInterCodeContext *c);
  std::vector<tLYNInterCodeContext *> GetContexts() const;

 private:
  ~tLYNScriptBlock();
  void FindLines() const;

  int32_t RefCount_ = 1;
  tLYN *Owner_;
  tLYNString Name_;
  int32_t LineOffset_ = 0;
  tLYNString Script_;
  // Start offset of every line, found when a position is first turned into a line (most blocks never
  // need it, and a large text would pay for it up front).
  mutable std::vector<int64_t> LineStarts_;
  mutable bool LinesFound_ = true;  // no script: no lines
  int32_t CompileErrorCount_ = 0;
  tLYNString FirstErrorMessage_;
  int64_t FirstErrorPos_ = -1;
  tLYNString SyntaxDetail_;
  bool UsingPreProcessor_ = false;
  const int64_t *LexerPos_ = nullptr;
  tLYNRef<tLYNInterCodeContext> TopLevel_;
  std::vector<tLYNInterCodeContext *> Contexts_;  // a removed context leaves a null slot
  size_t LiveContexts_ = 0;
  std::unordered_map<tLYNString, int32_t, tLYNStringHasher> Conditionals_;  // without an engine
};

// A block just compiled or read, held by the code that runs or writes it. Going away, it gives up the
// block's top level (see DropTopLevel) and its reference, so no way out of that code leaves the block
// and its contexts holding each other. Keep() hands the block on with its top level instead.
class tLYNCompiledBlock {
 public:
  // Takes over the creator's reference.
  explicit tLYNCompiledBlock(tLYNScriptBlock *adopted) : Block_(tLYNRef<tLYNScriptBlock>::Adopt(adopted)) {}
  tLYNCompiledBlock(tLYNCompiledBlock &&) noexcept = default;
  tLYNCompiledBlock &operator=(tLYNCompiledBlock &&) = delete;
  ~tLYNCompiledBlock() {
    if (Block_) Block_->DropTopLevel();
  }

  tLYNScriptBlock *Get() const { return Block_.Get(); }
  tLYNScriptBlock *operator->() const { return Block_.Get(); }
  // The block with its top level, for a holder that runs it again (the expression cache).
  tLYNRef<tLYNScriptBlock> Keep() && { return std::move(Block_); }

 private:
  tLYNRef<tLYNScriptBlock> Block_;
};
