// tLYN: the engine object that ties one script world together: the global object, the conditional-
// compilation values, the console output and the script blocks. Reference counted; the host derives from it.
#pragma once
#include <vector>

#include "engine/console_output.h"
#include "engine/mru_table.h"
#include "engine/ref.h"
#include "engine/variant.h"

class tLYNBinaryStream;
class tLYNScriptBlock;
class tLYNCompiledBlock;

class tLYN {
 public:
  tLYN();
  tLYN(const tLYN &) = delete;
  tLYN &operator=(const tLYN &) = delete;

  void AddRef() { ++RefCount_; }
  void Release() {
    if (--RefCount_ == 0) delete this;
  }

  // The global object with one added reference.
  iLYNDispatch2 *GlobalObject() {
    if (Global_) Global_->AddRef();
    return Global_.Get();
  }
  // The global object without a reference, for callers that run while the engine holds it.
  iLYNDispatch2 *BorrowedGlobal() const { return Global_.Get(); }
  void SetOutput(iLYNConsoleOutput *out) { Output_ = out; }
  iLYNConsoleOutput *Output() const { return Output_; }
  void PrintLine(const tLYNString &text);
  void PrintErrorLine(const tLYNString &text);
  // Lines of the register and context dumps (PrintSeparator and PrintCentered write such lines too):
  // ordinary lines unless the host sends diagnostics to the error output or drops the dumps.
  void PrintDumpLine(const tLYNString &text);
  void PrintSeparator(const tLYNString &text, int count);
  void PrintCentered(const tLYNString &text, int width);
  // Lines of compile errors and warnings: ordinary lines unless the host sends diagnostics to the error output.
  void PrintDiagnosticLine(const tLYNString &text);
  // Host choices for a runner whose standard output must hold only what scripts write: compile reports
  // and dumps as error lines, and dumps left out.
  void SetDiagnosticsToErrorOutput(bool toError) { DiagnosticsToError_ = toError; }
  void SetDumpsDropped(bool dropped) { DumpsDropped_ = dropped; }

  void SetConditionalValue(const tLYNString &name, int32_t value);
  int32_t GetConditionalValue(const tLYNString &name) const;

  // Runs script text as statements (or evaluates it as one expression) with `this` = objthis
  // (the global object when null); the result receives the script's value when given.
  void RunScriptText(const tLYNString &text, tLYNVariant *result, iLYNDispatch2 *objthis, const tLYNString *name,
                     int32_t lineoffset);
  void EvaluateExpression(const tLYNString &text, tLYNVariant *result, iLYNDispatch2 *objthis, const tLYNString *name,
                          int32_t lineoffset);
  // Compiles the text (statements, or one expression) into a new script block and writes it to the stream
  // as a bytecode file; `resultneeded` compiles for a result, `debuginfo` stores the source positions.
  void CompileToBytecode(const tLYNString &text, tLYNBinaryStream *output, bool resultneeded, bool debuginfo,
                         bool isexpression, const tLYNString *name, int32_t lineoffset);
  // Compiles the text into a new script block without running it (for listings).
  tLYNCompiledBlock CompileScript(const tLYNString &text, bool isexpression, const tLYNString *name,
                                  int32_t lineoffset);
  // Runs a compiled script or reads structured data from a binary stream; false when the content is neither.
  bool RunBinary(tLYNBinaryStream *stream, tLYNVariant *result, iLYNDispatch2 *objthis, const tLYNString *name);

  void Compact();
  // The context dump: header, version, a summary of every live script block and its disassembly.
  void WriteContextDump(int width);
  void ShutDownEngine();
  bool IsShutDown() const { return ShutDown_; }

  // Script blocks alive now, in order of creation (blocks add and remove themselves).
  void AddScriptBlock(tLYNScriptBlock *block) { Blocks_.push_back(block); }
  void RemoveScriptBlock(tLYNScriptBlock *block);
  const std::vector<tLYNScriptBlock *> &GetScriptBlocks() const { return Blocks_; }
  size_t GetScriptCacheCount() const { return Cache_.Count(); }

  // "LYN version 2.4.28 (build date)".
  static tLYNString GetVersionString();

  // Reports the failure being handled (call it inside a catch block) that script code run by an object's
  // implicit destruction raised: a finalize or missing method that throws while the last reference to its
  // object goes cannot reach the script that dropped the object, so the failure is printed on the error
  // output instead. An exit requested there is ignored.
  virtual void ReportDetachedFailure();
  // The engine that reports such failures: the most recently created one that is not shut down.
  static tLYN *DetachedFailureReporter() { return Reporter_; }

 protected:
  virtual ~tLYN();

 private:
  static inline tLYN *Reporter_ = nullptr;
  uint32_t RefCount_ = 1;
  iLYNConsoleOutput *Output_ = nullptr;
  tLYNObjectRef Global_;
  struct StringEqual {
    bool operator()(const tLYNString &a, const tLYNString &b) const { return a == b; }
  };
  mutable tLYNMRUHashTable<tLYNString, int32_t, StringEqual> Conditional_;
  std::vector<tLYNScriptBlock *> Blocks_;

  // The cache of compiled unnamed expressions: key (text, result wanted) to a referenced block.
  struct CacheKey {
    tLYNString Text;
    bool ResultWanted;
  };
  struct CacheKeyEqual {
    bool operator()(const CacheKey &a, const CacheKey &b) const {
      return a.ResultWanted == b.ResultWanted && a.Text == b.Text;
    }
  };
  tLYNMRUHashTable<CacheKey, tLYNRef<tLYNScriptBlock>, CacheKeyEqual> Cache_;
  bool ShutDown_ = false;
  bool UsesHeaps_ = false;
  bool DiagnosticsToError_ = false;
  bool DumpsDropped_ = false;
};

// The engine version.
constexpr int LYNVersionMajor = 2;
constexpr int LYNVersionMinor = 4;
constexpr int LYNVersionRelease = 28;
