/*
 * Holds one compiled script's text and reports. Errors and warnings are printed through the owning
 * engine with a one-based line number, which is found by binary search in a table of line starts
 * built lazily from the text. Contexts register in a slot vector under their BlockSlot. The block
 * keeps its top-level context until it is dropped or the block is destroyed. Conditional values go
 * to the owner when there is one.
 */
#include "vm/script_block.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "vm/code_context.h"

tLYNScriptBlock::tLYNScriptBlock(tLYN *owner) : Owner_(owner) {
  if (Owner_) Owner_->AddScriptBlock(this);
}

tLYNScriptBlock::~tLYNScriptBlock() {
  if (Owner_) Owner_->RemoveScriptBlock(this);
  TopLevel_.Clear();  // while the list of contexts, which the top level leaves, still exists
}

void tLYNScriptBlock::AddContext(tLYNInterCodeContext *c) {
  // The slot is the context's index in Contexts_, so RemoveContext can find its entry without a
  // search.
  c->BlockSlot = static_cast<int32_t>(Contexts_.size());
  Contexts_.push_back(c);
  ++LiveContexts_;
}

void tLYNScriptBlock::RemoveContext(tLYNInterCodeContext *c) {
  int32_t slot = c->BlockSlot;
  // A context not held here, or one already removed, is ignored, so a second removal does nothing.
  if (slot < 0 || static_cast<size_t>(slot) >= Contexts_.size() || Contexts_[static_cast<size_t>(slot)] != c) return;
  Contexts_[static_cast<size_t>(slot)] = nullptr;
  c->BlockSlot = -1;
  // When the last live context goes, the vector is emptied so null slots do not pile up, and new
  // slots start again at 0.
  if (--LiveContexts_ == 0) Contexts_.clear();
}

std::vector<tLYNInterCodeContext *> tLYNScriptBlock::GetContexts() const {
  std::vector<tLYNInterCodeContext *> live;
  live.reserve(LiveContexts_);
  for (tLYNInterCodeContext *c : Contexts_)
    if (c) live.push_back(c);
  return live;
}

void tLYNScriptBlock::SetScript(const tLYNString &text) {
  Script_ = text;
  // The table is only marked stale here; FindLines rebuilds it on the first position lookup.
  LineStarts_.clear();
  LinesFound_ = false;
}

void tLYNScriptBlock::FindLines() const {
  LinesFound_ = true;
  LineStarts_.clear();
  LineStarts_.push_back(0);
  const tLYNChar *s = Script_.c_str();
  int64_t len = static_cast<int64_t>(Script_.Length());
  for (int64_t i = 0; i < len; ++i) {
    // CRLF counts as one break, so for "a\r\nb\nc" the starts are 0, 3 and 5.
    if (s[i] == u'\r') {
      if (i + 1 < len && s[i + 1] == u'\n') ++i;
      LineStarts_.push_back(i + 1);
    } else if (s[i] == u'\n') {
      LineStarts_.push_back(i + 1);
    }
  }
}

int32_t tLYNScriptBlock::SrcPosToLine(int64_t pos) const {
  if (!LinesFound_) FindLines();
  if (LineStarts_.empty()) return 0;
  auto it = std::upper_bound(LineStarts_.begin(), LineStarts_.end(), pos);
  return static_cast<int32_t>((it == LineStarts_.begin() ? 1 : it - LineStarts_.begin()) - 1);
}

int64_t tLYNScriptBlock::GetLexerPosition() const { return LexerPos_ ? *LexerPos_ : -1; }

void tLYNScriptBlock::ResetCompileErrors() {
  CompileErrorCount_ = 0;
  FirstErrorMessage_ = tLYNString();
  FirstErrorPos_ = -1;
}

void tLYNScriptBlock::ReportError(const tLYNString &msg, int64_t position) {
  tLYNString text = msg;
  // Messages beginning with this prefix are wrapped in the syntax-error text.
  if (msg.View().substr(0, 11) == u"syntax erro")
    text = LYNFormatMessage(LYNMsg::LYNSyntaxError.Text(), {msg});
  if (position < 0) position = GetLexerPosition();
  if (position < 0) position = 0;
  // Only the first error's text and position are kept; every error is counted and printed.
  if (CompileErrorCount_ == 0) {
    FirstErrorMessage_ = text;
    FirstErrorPos_ = position;
  }
  ++CompileErrorCount_;
  if (Owner_) Owner_->PrintDiagnosticLine(text + u" at line " + tLYNString::FromInteger(SrcPosToReportLine(position) + 1));
}

void tLYNScriptBlock::ReportWarning(const tLYNString &msg, int64_t position) {
  if (position < 0) position = GetLexerPosition();
  // Unlike an error, a warning with no known position is placed at the end of the script.
  if (position < 0) position = static_cast<int64_t>(Script_.Length());
  tLYNString line = LYNMsg::LYNWarning.Text() + msg + u" at ";
  if (!Name_.IsEmpty()) line += Name_;
  line += u" line ";
  line += tLYNString::FromInteger(SrcPosToReportLine(position) + 1);
  if (Owner_) Owner_->PrintDiagnosticLine(line);
}

int32_t tLYNScriptBlock::GetConditionalValue(const tLYNString &name) const {
  if (Owner_) return Owner_->GetConditionalValue(name);
  auto it = Conditionals_.find(name);
  return it == Conditionals_.end() ? 0 : it->second;
}

void tLYNScriptBlock::SetConditionalValue(const tLYNString &name, int32_t value) {
  if (Owner_)
    Owner_->SetConditionalValue(name, value);
  else
    Conditionals_[name] = value;
}

bool tLYNScriptBlock::SetTopLevel(tLYNRef<tLYNInterCodeContext> top) {
  if (TopLevel_) return false;
  TopLevel_ = std::move(top);
  return true;
}

void tLYNScriptBlock::ExecuteTopLevel(tLYNVariant *result, iLYNDispatch2 *objthis) {
  const tLYNRef<tLYNInterCodeContext> top = TopLevel_;  // held: the run may drop the block's reference
  if (!top) return;
  RaiseFromResultCode(top->FuncCall(0, nullptr, nullptr, result, 0, nullptr, objthis));
}

void tLYNScriptBlock::DropTopLevel() { TopLevel_.Clear(); }
