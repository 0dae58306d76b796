#include "engine/engine.h"

#include "compiler/lexer.h"
#include "compiler/script_block.h"
#include "engine/custom_object.h"
#include "engine/errors.h"
#include "engine/global_string_map.h"
#include "engine/messages.h"
#include "engine/storage_hooks.h"
#include "vm/exception_fallback.h"
#include "vm/register_stack.h"

tLYN::tLYN() {
  LYNSetFPUMask();
  LYNAddRegisterStackUser();
  LYNAddGlobalStringMapUser();
  LYNAddStringHeapUser();
  LYNLexerAddUser();
  UsesHeaps_ = true;
  try {
    SetConditionalValue(u"version", LYNVersionMajor * 0x1000000 + LYNVersionMinor * 0x10000 + LYNVersionRelease);
    Global_ = new tLYNCustomObject(7);
    LYNSetLineEnding(tLYNString(u"\r\n"));
    // The class objects of the global object (the engine drops its own reference to each).
    iLYNDispatch2 *exception = LYNCreateFallbackExceptionClass();
    tLYNVariant value(exception, nullptr);
    exception->Release();
    RaiseFromResultCode(Global_->PropertySet(MemberEnsure, u"Exception", nullptr, &value, Global_));
  } catch (...) {
    ShutDownEngine();
    throw;
  }
}

tLYN::~tLYN() { ShutDownEngine(); }

iLYNDispatch2 *tLYN::GlobalObject() {
  if (Global_) Global_->AddRef();
  return Global_;
}

void tLYN::PrintLine(const tLYNString &text) {
  if (Output_) Output_->OutputLine(text.c_str());
}

void tLYN::PrintErrorLine(const tLYNString &text) {
  if (Output_) Output_->OutputErrorLine(text.c_str());
}

void tLYN::PrintSeparator(const tLYNString &text, int count) {
  tLYNString line;
  for (int i = 0; i < count; ++i) line += text;
  PrintLine(line);
}

void tLYN::PrintCentered(const tLYNString &text, int width) {
  int pad = (width - static_cast<int>(text.Length())) / 2;
  if (pad <= 0) {
    PrintLine(text);
    return;
  }
  PrintLine(tLYNString(std::u16string(static_cast<size_t>(pad), u' ')) + text);
}

void tLYN::SetConditionalValue(const tLYNString &name, int32_t value) { Conditional_[name] = value; }

int32_t tLYN::GetConditionalValue(const tLYNString &name) const {
  auto it = Conditional_.find(name);
  return it == Conditional_.end() ? 0 : it->second;
}

namespace {
// Compiles a text into a new block; the caller runs its top level.
tLYNScriptBlock *CompileText(tLYN *engine, const tLYNString &text, bool isexpression, bool resultneeded,
                             const tLYNString *name, int32_t lineoffset) {
  auto *block = new tLYNScriptBlock(engine);
  if (name) block->SetName(*name, lineoffset);
  try {
    block->Parse(text, isexpression, resultneeded);
  } catch (...) {
    block->DropTopLevel();
    block->Release();
    throw;
  }
  return block;
}

// Runs a block's top level, then drops the block (it lives on while its contexts are referenced).
void RunAndDrop(tLYNScriptBlock *block, tLYNVariant *result, iLYNDispatch2 *objthis) {
  try {
    block->ExecuteTopLevel(result, objthis);
  } catch (...) {
    block->DropTopLevel();
    block->Release();
    throw;
  }
  block->DropTopLevel();
  block->Release();
}
}  // namespace

void tLYN::RunScriptText(const tLYNString &text, tLYNVariant *result, iLYNDispatch2 *objthis, const tLYNString *name,
                         int32_t lineoffset) {
  if (text.IsEmpty()) return;
  LYNSetFPUMask();
  tLYNScriptBlock *block = CompileText(this, text, false, result != nullptr, name, lineoffset);
  RunAndDrop(block, result, objthis);
}

void tLYN::EvaluateExpression(const tLYNString &text, tLYNVariant *result, iLYNDispatch2 *objthis,
                              const tLYNString *name, int32_t lineoffset) {
  if (text.IsEmpty()) return;
  LYNSetFPUMask();
  tLYNScriptBlock *block = CompileText(this, text, true, result != nullptr, name, lineoffset);
  RunAndDrop(block, result, objthis);
}

bool tLYN::RunBinary(tLYNBinaryStream *stream, tLYNVariant *result, iLYNDispatch2 *objthis, const tLYNString *name) {
  // No binary loader is built in yet: no content is accepted.
  return false;
}

void tLYN::Compact() {
  LYNCompactRegisterStack();
  LYNCompactStringHeap();
}

void tLYN::ShutDownEngine() {
  if (ShutDown_) return;
  ShutDown_ = true;
  if (UsesHeaps_) LYNCompactRegisterStack();
  if (Global_) {
    // Invalidating first clears every member, so cycles through the global object do not keep it alive.
    // Finalizers that run meanwhile still find the global object.
    iLYNDispatch2 *g = Global_;
    struct Drop {
      iLYNDispatch2 *&Slot;
      ~Drop() {
        iLYNDispatch2 *o = Slot;
        Slot = nullptr;
        o->Release();
      }
    } drop{Global_};
    try {
      g->Invalidate(0, nullptr, nullptr, g);
    } catch (...) {
      // A finalizer that fails while the engine shuts down cannot be reported to any script.
    }
  }
  Conditional_.clear();
  if (UsesHeaps_) {
    UsesHeaps_ = false;
    LYNLexerReleaseUser();
    LYNReleaseRegisterStackUser();
    LYNReleaseStringHeapUser();
    LYNReleaseGlobalStringMapUser();
  }
}
