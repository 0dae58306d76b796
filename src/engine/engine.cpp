/*
 * Implements the tLYN engine object, which holds the global object, the conditional-compilation
 * values, a cache of compiled expressions and the list of script blocks. The constructor registers
 * the engine as a user of the shared register stack, string heaps and lexer, then builds the
 * global object and fills it with the global classes; ShutDownEngine undoes this once, from the
 * destructor or from a failed constructor. Entry points that take script text compile it through
 * CompileText into a tLYNScriptBlock, then run its top level, return it or write it out as
 * bytecode. RunBinary first decides whether a stream holds bytecode or structured binary data.
 * Output, error, diagnostic and dump lines all reach the host through Output_.
 */
#include "engine/engine.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "builtins/struct_binary_format.h"
#include "builtins/struct_binary_reader.h"
#include "bytecode/bytecode_format.h"
#include "bytecode/bytecode_reader.h"
#include "bytecode/bytecode_writer.h"
#include "compiler/disassembler.h"
#include "compiler/lexer.h"
#include "compiler/script_compiler.h"
#include "engine/custom_object.h"
#include "engine/errors.h"
#include "engine/global_classes.h"
#include "engine/global_string_map.h"
#include "engine/messages.h"
#include "engine/storage_hooks.h"
#include "vm/code_context.h"
#include "vm/dump_hook.h"
#include "vm/register_stack.h"
#include "vm/script_block.h"

namespace {
const char kBuildDate[] = "Oct 27 2021 15:40:46";
constexpr int32_t kScriptCacheLimit = 64;

// The disassembly of register dumps (see vm/dump_hook.h).
void DisassembleForDump(tLYNInterCodeContext *context, tLYN *engine, int32_t start, int32_t end) {
  // Registered by the constructor through LYNSetDumpDisassembler; lines go through PrintDumpLine,
  // so DumpsDropped_ silences them like every other dump line.
  LYNDisassemble(context, [engine](const tLYNString &line) { engine->PrintDumpLine(line); }, start, end);
}
}  // namespace

// Each class in the global class table whose Create returns an object becomes a member of global
// under its name; a null result skips that class. The value takes over the reference Create
// returned. The first failing PropertySet raises through RaiseFromResultCode, and the classes
// added before it stay in place.
void LYNAddGlobalClasses(iLYNDispatch2 *global) {
  const tLYNGlobalClassTable &table = LYNGlobalClassTable();
  for (size_t i = 0; i < table.Count; ++i) {
    const tLYNGlobalClass &c = table.Classes[i];
    iLYNDispatch2 *cls = c.Create();
    if (!cls) continue;
    const tLYNVariant value = tLYNVariant::Adopt(cls, nullptr);
    RaiseFromResultCode(global->PropertySet(MemberEnsure, c.Name, nullptr, &value, global));
  }
}

// Reporter_ is pointed at the engine itself; ShutDownEngine and the destructor clear it only while
// it still points here.
tLYN::tLYN() {
  Reporter_ = this;
  LYNSetFPUMask();
  LYNAddRegisterStackUser();
  LYNAddGlobalStringMapUser();
  LYNAddStringHeapUser();
  LYNLexerAddUser();
  LYNSetDumpDisassembler(&DisassembleForDump);
  // Marks the four registrations above as held; ShutDownEngine releases them only while this is
  // true.
  UsesHeaps_ = true;
  try {
    // Major times 0x1000000 plus minor times 0x10000 plus release, so each part reads back by
    // shifting as long as minor stays below 0x100 and release below 0x10000.
    SetConditionalValue(tLYNString(u"version"),
                        LYNVersionMajor * 0x1000000 + LYNVersionMinor * 0x10000 + LYNVersionRelease);
    Global_ = tLYNObjectRef::Adopt(new tLYNCustomObject(7));
    LYNSetLineEnding(LYNGetDefaultLineEnding());
    LYNAddGlobalClasses(Global_.Get());
  } catch (...) {
    ShutDownEngine();
    throw;
  }
}

tLYN::~tLYN() {
  if (Reporter_ == this) Reporter_ = nullptr;
  ShutDownEngine();
  // Blocks that outlive the engine (held by an error object, say) must not report to it any more.
  std::vector<tLYNScriptBlock *> blocks;
  // Blocks_ is emptied before any block is detached, so a RemoveScriptBlock call made while
  // detaching finds nothing to erase, and the loop walks a vector that nothing else changes.
  blocks.swap(Blocks_);
  for (tLYNScriptBlock *b : blocks) b->DetachOwner();
}

tLYNString tLYN::GetVersionString() {
  char buf[80];
  // snprintf cuts the text to the 80-byte buffer rather than writing past it.
  std::snprintf(buf, sizeof buf, "LYN version %d.%d.%d (%s)", LYNVersionMajor, LYNVersionMinor, LYNVersionRelease,
                kBuildDate);
  return tLYNString::FromUtf8(buf);
}

void tLYN::PrintLine(const tLYNString &text) {
  if (Output_) Output_->OutputLine(text.c_str());
}

void tLYN::PrintErrorLine(const tLYNString &text) {
  if (Output_) Output_->OutputErrorLine(text.c_str());
}

void tLYN::PrintDumpLine(const tLYNString &text) {
  if (!DumpsDropped_) PrintDiagnosticLine(text);
}

void tLYN::PrintDiagnosticLine(const tLYNString &text) {
  if (DiagnosticsToError_)
    PrintErrorLine(text);
  else
    PrintLine(text);
}

// Repeats text count times; a count of zero or less prints an empty line.
void tLYN::PrintSeparator(const tLYNString &text, int count) {
  tLYNString line;
  for (int i = 0; i < count; ++i) line += text;
  PrintDumpLine(line);
}

// Pads with half the spare width: a 20-character text in width 80 gets 30 spaces. A text as wide
// as width or wider, or one character narrower (1 / 2 is 0), is printed unpadded.
void tLYN::PrintCentered(const tLYNString &text, int width) {
  int pad = (width - static_cast<int>(text.Length())) / 2;
  if (pad <= 0) {
    PrintDumpLine(text);
    return;
  }
  PrintDumpLine(tLYNString(std::u16string(static_cast<size_t>(pad), u' ')) + text);
}

void tLYN::SetConditionalValue(const tLYNString &name, int32_t value) { Conditional_.Set(name, name.Hash(), value); }

// A name never set reads as 0, the same as a name set to 0.
int32_t tLYN::GetConditionalValue(const tLYNString &name) const {
  const int32_t *v = Conditional_.Find(name, name.Hash());
  return v ? *v : 0;
}

// Searches from the end and erases the first match found there; std::next(it).base() turns the
// reverse iterator into the forward iterator of that same element. A block not in the list is
// ignored.
void tLYN::RemoveScriptBlock(tLYNScriptBlock *block) {
  auto it = std::find(Blocks_.rbegin(), Blocks_.rend(), block);
  if (it != Blocks_.rend()) Blocks_.erase(std::next(it).base());
}

namespace {
// Compiles a text into a new block; the caller runs its top level.
tLYNCompiledBlock CompileText(tLYN *engine, const tLYNString &text, bool isexpression, bool resultneeded,
                              const tLYNString *name, int32_t lineoffset) {
  tLYNCompiledBlock block(new tLYNScriptBlock(engine));
  if (name) block->SetName(*name, lineoffset);
  // resultneeded tells the compiler whether the top level must produce a value. RunScriptText and
  // EvaluateExpression pass whether a result pointer was given, CompileScript always passes true,
  // and CompileToBytecode passes its own argument.
  LYNCompileScript(block.Get(), text, isexpression, resultneeded);
  return block;
}
}  // namespace

void tLYN::RunScriptText(const tLYNString &text, tLYNVariant *result, iLYNDispatch2 *objthis, const tLYNString *name,
                         int32_t lineoffset) {
  // Empty text returns before compiling and leaves *result as it was.
  if (text.IsEmpty()) return;
  LYNSetFPUMask();
  // The compiled block is a temporary that lives until the end of this statement, after its top
  // level has run.
  CompileText(this, text, false, result != nullptr, name, lineoffset)->ExecuteTopLevel(result, objthis);
}

void tLYN::EvaluateExpression(const tLYNString &text, tLYNVariant *result, iLYNDispatch2 *objthis,
                              const tLYNString *name, int32_t lineoffset) {
  if (text.IsEmpty()) return;
  LYNSetFPUMask();
  // Named expressions are never cached, so their name and lineoffset always reach the compiler.
  if (name) {
    CompileText(this, text, true, result != nullptr, name, lineoffset)->ExecuteTopLevel(result, objthis);
    return;
  }
  const bool wanted = result != nullptr;
  // The cache key holds the text and whether a result is wanted, and the hash folds that flag into
  // the text's hash. For a text hash of 0x40, wanted gives 0x40 and not wanted gives 0x41, so the
  // two compilations are kept apart.
  const uint32_t hash = text.Hash() ^ 1u ^ (wanted ? 1u : 0u);
  const CacheKey key{text, wanted};
  if (tLYNRef<tLYNScriptBlock> *hit = Cache_.Find(key, hash)) {
    const tLYNRef<tLYNScriptBlock> keep = *hit;  // the run may evict the entry
    keep->ExecuteTopLevel(result, objthis);
    return;
  }
  tLYNCompiledBlock block = CompileText(this, text, true, wanted, nullptr, 0);
  // A block of one context (the top level) without conditional compilation can run again as it is.
  if (block->GetContexts().size() == 1 && block->TopLevelContext() && !block->IsUsingPreProcessor()) {
    const tLYNRef<tLYNScriptBlock> kept = std::move(block).Keep();
    Cache_.Set(key, hash, kept);
    // ChopTo with kScriptCacheLimit (64) runs right after every insertion, before the new block
    // executes.
    Cache_.ChopTo(kScriptCacheLimit);
    kept->ExecuteTopLevel(result, objthis);
    return;
  }
  // Blocks with more contexts, or with conditional compilation, are compiled afresh on every call
  // and are not kept.
  block->ExecuteTopLevel(result, objthis);
}

tLYNCompiledBlock tLYN::CompileScript(const tLYNString &text, bool isexpression, const tLYNString *name,
                                      int32_t lineoffset) {
  LYNSetFPUMask();
  return CompileText(this, text, isexpression, true, name, lineoffset);
}

void tLYN::CompileToBytecode(const tLYNString &text, tLYNBinaryStream *output, bool resultneeded, bool debuginfo,
                             bool isexpression, const tLYNString *name, int32_t lineoffset) {
  LYNSetFPUMask();
  LYNWriteByteCode(CompileText(this, text, isexpression, resultneeded, name, lineoffset).Get(), output, debuginfo);
}

bool tLYN::RunBinary(tLYNBinaryStream *stream, tLYNVariant *result, iLYNDispatch2 *objthis, const tLYNString *name) {
  const int64_t size = stream->GetSize();
  // Fewer than 8 bytes cannot hold the header, so the stream is declined with false before
  // anything is read.
  if (size < 8) return false;
  uint8_t head[8];
  // Reading starts from offset 0 whatever the stream's position was.
  stream->Seek(0, 0);
  if (stream->Read(head, 8) != 8) return false;
  const bool bytecode = LYNIsByteCode(head);
  // Structured binary data is read only for a caller that takes a value; anything else is left to the caller.
  if (!bytecode && !(result && LYNStructBinary::IsHeader(head))) return false;
  // Only bytecode is limited to INT32_MAX bytes, and exceeding the limit throws rather than
  // returning false.
  if (bytecode && size > INT32_MAX) throw eLYNScriptError(LYNMsg::LYNByteCodeBroken.Text(), nullptr, 0);
  // The 8 header bytes already read are copied in. The rest is read in chunks of at most
  // UINT32_MAX bytes, because Read takes a 32-bit count, and a read that returns 0 ends the loop
  // early.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::copy(head, head + 8, bytes.begin());
  size_t got = 8;
  while (got < bytes.size()) {
    const size_t want = std::min<size_t>(bytes.size() - got, UINT32_MAX);
    const uint32_t n = stream->Read(bytes.data() + got, static_cast<uint32_t>(want));
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);  // a stream shorter than its size fails the file's own checks
  LYNSetFPUMask();
  // result is non-null on this path, because reaching it needs both a result and a structured
  // header.
  if (!bytecode) {
    *result = LYNReadStructBinaryFile(bytes.data(), bytes.size());
    return true;
  }
  tLYNCompiledBlock(LYNReadByteCode(this, name, bytes.data(), bytes.size()))->ExecuteTopLevel(result, objthis);
  return true;
}

void tLYN::Compact() {
  LYNCompactRegisterStack();
  LYNCompactStringHeap();
}

namespace {
// The dump title is the block name, plus "(line +N)" when the line offset is nonzero, then the
// block's address as at least eight hex digits. A block named a.lyn at offset 10 reads "a.lyn(line
// +10) 0x" followed by the address.
tLYNString BlockTitle(const tLYNScriptBlock *block) {
  tLYNString title;
  if (block->GetName().IsEmpty()) {
    title = tLYNString(u"(no-named script block)");
  } else {
    title = block->GetName();
    if (block->GetLineOffset() != 0)
      title += u"(line +" + tLYNString::FromInteger(block->GetLineOffset()) + u")";
  }
  char addr[32];
  std::snprintf(addr, sizeof addr, " 0x%08llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
  return title + tLYNString::FromUtf8(addr);
}

// format must contain exactly one %lld conversion for n; snprintf cuts output beyond 95
// characters.
tLYNString Numbered(const char *format, long long n) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, n);
  return tLYNString::FromUtf8(buf);
}
}  // namespace

void tLYN::WriteContextDump(int width) {
  PrintSeparator(tLYNString(u"#"), width);
  PrintCentered(tLYNString(u"LYN Context Dump"), width);
  PrintSeparator(tLYNString(u"#"), width);
  PrintDumpLine(GetVersionString());
  PrintDumpLine(tLYNString());
  if (Blocks_.empty()) {
    PrintDumpLine(tLYNString());
    PrintDumpLine(tLYNString(u"There are no script blocks in the system."));
    return;
  }
  // The dump walks a copy of Blocks_, so blocks added or removed while lines are printed do not
  // disturb either loop.
  const std::vector<tLYNScriptBlock *> blocks = Blocks_;
  PrintDumpLine(Numbered("Total %lld script block(s)", static_cast<long long>(blocks.size())));
  PrintDumpLine(tLYNString());
  // Totals are long long sums of each block's per-context code and data sizes, printed after the
  // per-block lines.
  long long totalContexts = 0, totalCode = 0, totalData = 0;
  for (tLYNScriptBlock *b : blocks) {
    long long code = 0, data = 0;
    const auto contexts = b->GetContexts();
    for (const auto *c : contexts) {
      code += static_cast<long long>(c->Code.size());
      data += static_cast<long long>(c->Data.size());
    }
    PrintDumpLine(BlockTitle(b));
    PrintDumpLine(Numbered("\tCount of contexts      : %lld", static_cast<long long>(contexts.size())));
    PrintDumpLine(Numbered("\tVM code area size      : %lld words", code));
    PrintDumpLine(Numbered("\tVM constant data count : %lld", data));
    PrintDumpLine(tLYNString());
    totalContexts += static_cast<long long>(contexts.size());
    totalCode += code;
    totalData += data;
  }
  PrintDumpLine(Numbered("Total count of contexts      : %lld", totalContexts));
  PrintDumpLine(Numbered("Total VM code area size      : %lld words", totalCode));
  PrintDumpLine(Numbered("Total VM constant data count : %lld", totalData));
  PrintDumpLine(tLYNString());
  for (tLYNScriptBlock *b : blocks) {
    PrintSeparator(tLYNString(u"-"), width);
    PrintCentered(BlockTitle(b), width);
    PrintSeparator(tLYNString(u"-"), width);
    LYNDumpScriptBlock(b, [this](const tLYNString &line) { PrintDumpLine(line); });
    PrintDumpLine(tLYNString());
    PrintDumpLine(tLYNString());
  }
}

void tLYN::ShutDownEngine() {
  // ShutDown_ makes the teardown run at most once, however often it is called.
  if (ShutDown_) return;
  ShutDown_ = true;
  // Finalizers run by the teardown work against a global object that is being emptied; their failures
  // are not reported.
  if (Reporter_ == this) Reporter_ = nullptr;
  // Done while UsesHeaps_ still holds the register stack user, before that user is released below.
  if (UsesHeaps_) LYNCompactRegisterStack();
  if (Global_) {
    // Invalidating first clears every member, so cycles through the global object do not keep it alive.
    // Finalizers that run meanwhile still find the global object; it is dropped afterwards, also when
    // one of them fails.
    iLYNDispatch2 *g = Global_.Get();
    try {
      g->Invalidate(0, nullptr, nullptr, g);
    } catch (...) {
      // A finalizer that fails while the engine shuts down cannot be reported to any script.
    }
    Global_.Clear();
  }
  // The conditional values and the expression cache are dropped after the global object, so
  // finalizers run by the invalidation still find them.
  Conditional_.Clear();
  Cache_.Clear();
  if (UsesHeaps_) {
    // Cleared before releasing, so no later call can release the four users a second time.
    UsesHeaps_ = false;
    LYNLexerReleaseUser();
    LYNReleaseRegisterStackUser();
    LYNReleaseStringHeapUser();
    LYNReleaseGlobalStringMapUser();
  }
}

// Must be called while an exception is being handled: the bare throw rethrows it, and with none
// active std::terminate is called. eLYNSilent is matched first and prints nothing, any other eLYN
// prints its message through PrintErrorLine, and every other exception is dropped without output.
void tLYN::ReportDetachedFailure() {
  try {
    throw;
  } catch (eLYNSilent &) {
  } catch (eLYN &e) {
    PrintErrorLine(e.GetMessage());
  } catch (...) {
  }
}
