// Test support for the virtual machine: an engine with a captured console, code contexts filled with
// hand-assembled VM code, and small script-visible objects (a native function, an Array stand-in).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/captured_console.h"
#include "engine/custom_object.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "vm/code_context.h"
#include "vm/register_stack.h"

namespace vmtest {

inline std::string Text(const tLYNVariant &v) { return LYNVariantToReadableString(v).ToUtf8(); }
inline std::string Utf8(const tLYNString &s) { return s.ToUtf8(); }

// A native function running a test lambda; it records the arguments and context of its last call.
using tBody = std::function<tLYNError(tLYNVariant *result, int32_t argc, tLYNVariant **args, iLYNDispatch2 *self)>;
class NativeFunction : public tLYNDispatch {
 public:
  explicit NativeFunction(tBody body) : Body_(std::move(body)) {}
  tLYNError FuncCall(uint32_t, const tLYNChar *membername, uint32_t *, tLYNVariant *result, int32_t argc,
                     tLYNVariant **args, iLYNDispatch2 *self) override {
    if (membername) return ErrorMemberNotFound;
    LastArgs.clear();
    for (int32_t i = 0; i < argc; ++i) LastArgs.push_back(*args[i]);
    LastThis = self;
    ++Calls;
    return Body_ ? Body_(result, argc, args, self) : ResultOk;
  }
  std::vector<tLYNVariant> LastArgs;
  iLYNDispatch2 *LastThis = nullptr;
  int Calls = 0;

 private:
  tBody Body_;
};

// A stand-in for the Array class: items by index, "count".
class TestArray : public tLYNCustomObject {
 public:
  std::vector<tLYNVariant> Items;
  tLYNError PropertyGet(uint32_t flag, const tLYNChar *name, uint32_t *hint, tLYNVariant *result,
                        iLYNDispatch2 *self) override {
    if (name && std::u16string_view(name) == u"count") {
      *result = tLYNVariant(static_cast<int64_t>(Items.size()));
      return ResultOk;
    }
    return tLYNCustomObject::PropertyGet(flag, name, hint, result, self);
  }
  tLYNError PropertyGetByIndex(uint32_t, int32_t i, tLYNVariant *result, iLYNDispatch2 *) override {
    *result = i >= 0 && static_cast<size_t>(i) < Items.size() ? Items[static_cast<size_t>(i)] : tLYNVariant();
    return ResultOk;
  }
  tLYNError PropertySetByIndex(uint32_t, int32_t i, const tLYNVariant *v, iLYNDispatch2 *) override {
    if (i < 0) return ErrorMemberNotFound;
    if (static_cast<size_t>(i) >= Items.size()) Items.resize(static_cast<size_t>(i) + 1);
    Items[static_cast<size_t>(i)] = *v;
    return ResultOk;
  }
};

class TestArrayClass : public tLYNCustomObject {
 public:
  tLYNError CreateInstance(uint32_t flag, const tLYNChar *name, uint32_t *hint, iLYNDispatch2 **result, int32_t argc,
                           tLYNVariant **args, iLYNDispatch2 *self) override {
    if (name) return tLYNCustomObject::CreateInstance(flag, name, hint, result, argc, args, self);
    *result = new TestArray();
    return ResultOk;
  }
};

// Operands of hand-assembled instructions.
struct Operand {
  enum Kind { Reg, Dat, Jump, Count } K;
  int32_t V;
};
inline Operand R(int32_t r) { return {Operand::Reg, r}; }
inline Operand D(int32_t d) { return {Operand::Dat, d}; }
inline Operand J(int32_t label) { return {Operand::Jump, label}; }
inline Operand N(int32_t n) { return {Operand::Count, n}; }

// Fills a context's code and data area in memory form (scaled operands); jumps go to labels.
class Asm {
 public:
  explicit Asm(tLYNInterCodeContext *c) : C_(c) {
    C_->Code.clear();
    C_->Data.clear();
    C_->SourcePositions.clear();
  }
  Asm(const Asm &) = delete;
  Asm &operator=(const Asm &) = delete;

  int32_t Data(const tLYNVariant &v) {
    C_->Data.push_back(v);
    return static_cast<int32_t>(C_->Data.size()) - 1;
  }
  int32_t Name(const char16_t *name) { return Data(tLYNVariant(name)); }
  int32_t Here() const { return static_cast<int32_t>(C_->Code.size()); }
  int32_t NewLabel() {
    Labels_.push_back(-1);
    return static_cast<int32_t>(Labels_.size()) - 1;
  }
  void Bind(int32_t label) {
    Labels_[static_cast<size_t>(label)] = Here();
    for (const Fixup &f : Fixups_)
      if (f.Label == label) C_->Code[static_cast<size_t>(f.Word)] = (Here() - f.Start) * LYNVMCodeSize;
  }
  // Records that the following code comes from this source position.
  void At(int64_t srcpos) { C_->SourcePositions.push_back({Here(), srcpos}); }

  Asm &Op(int32_t opcode, std::initializer_list<Operand> ops = {}) {
    const int32_t start = Here();
    C_->Code.push_back(opcode);
    for (const Operand &o : ops) {
      switch (o.K) {
        case Operand::Reg:
          C_->Code.push_back(LYNVMReg(o.V));
          break;
        case Operand::Dat:
          C_->Code.push_back(LYNVMData(o.V));
          break;
        case Operand::Count:
          C_->Code.push_back(o.V);
          break;
        case Operand::Jump: {
          const int32_t target = Labels_[static_cast<size_t>(o.V)];
          if (target < 0) Fixups_.push_back({Here(), start, o.V});
          C_->Code.push_back(target < 0 ? 0 : (target - start) * LYNVMCodeSize);
          break;
        }
      }
    }
    return *this;
  }
  void Word(int32_t w) { C_->Code.push_back(w); }

 private:
  struct Fixup {
    int32_t Word, Start, Label;
  };
  tLYNInterCodeContext *C_;
  std::vector<int32_t> Labels_;
  std::vector<Fixup> Fixups_;
};

// An engine whose global object holds the Array stand-in, and a script
// block in which contexts are made.
struct VMFixture : ::testing::Test {
  CapturedConsole console;
  tLYN *engine;
  tLYNScriptBlock *block;
  std::vector<tLYNInterCodeContext *> contexts;

  VMFixture() {
    LYNAddRegisterStackUser();
    engine = new tLYN();
    engine->SetOutput(&console);
    block = new tLYNScriptBlock(engine);
    block->SetName(tLYNString(u"test.lyn"), 0);
    block->SetScript(tLYNString(u"line one\nline two\nline three\n"));
    iLYNDispatch2 *array = new TestArrayClass();
    SetGlobal(u"Array", tLYNVariant(array, nullptr));
    array->Release();
  }
  ~VMFixture() override {
    LYNCompactRegisterStack();  // values left in returned frames go first
    for (tLYNInterCodeContext *c : contexts) c->Release();
    block->Release();
    engine->ShutDownEngine();
    engine->Release();
    LYNReleaseRegisterStackUser();
  }

  iLYNDispatch2 *Global() {
    iLYNDispatch2 *g = engine->GlobalObject();
    g->Release();  // the engine keeps it alive for the test
    return g;
  }
  void SetGlobal(const char16_t *name, const tLYNVariant &v) {
    ASSERT_GE(Global()->PropertySet(MemberEnsure, name, nullptr, &v, Global()), 0);
  }
  tLYNVariant GetGlobal(const char16_t *name) {
    tLYNVariant v;
    Global()->PropertyGet(0, name, nullptr, &v, Global());
    return v;
  }
  // A native function stored in the global object under `name`.
  NativeFunction *AddNative(const char16_t *name, tBody body = nullptr) {
    auto *f = new NativeFunction(std::move(body));
    SetGlobal(name, tLYNVariant(f, nullptr));
    f->Release();
    return f;
  }

  // A new context owned by the fixture; its frame has `locals` local slots and `temps` temporaries.
  tLYNInterCodeContext *Context(int kind = ctFunction, int32_t temps = 8, int32_t locals = 0,
                                const char16_t *name = u"f", tLYNInterCodeContext *parent = nullptr) {
    auto *c = new tLYNInterCodeContext(tLYNString(name), block, kind);
    c->SetParent(parent);
    c->TempRegisterCount = temps;
    c->LocalSlotCount = locals;
    contexts.push_back(c);
    return c;
  }

  // A function context with `params` parameters whose code `build` assembles.
  tLYNInterCodeContext *Program(const std::function<void(Asm &)> &build, int32_t params = 0, int32_t locals = 0,
                                int32_t temps = 12, const char16_t *name = u"f") {
    tLYNInterCodeContext *c = Context(ctFunction, temps, locals > params ? locals : params, name);
    c->ArgumentCount = params;
    Asm a(c);
    build(a);
    return c;
  }

  // Calls a context (FuncCall with a null name) and answers its result.
  tLYNVariant Call(tLYNInterCodeContext *c, std::vector<tLYNVariant> args = {}, iLYNDispatch2 *self = nullptr) {
    std::vector<tLYNVariant *> argv;
    for (tLYNVariant &a : args) argv.push_back(&a);
    tLYNVariant result;
    const tLYNError er =
        c->FuncCall(0, nullptr, nullptr, &result, static_cast<int32_t>(argv.size()), argv.data(), self);
    EXPECT_GE(er, 0);
    return result;
  }
  // The message of the eLYN the call raises ("" when none).
  std::string CallError(tLYNInterCodeContext *c, std::vector<tLYNVariant> args = {}, iLYNDispatch2 *self = nullptr) {
    try {
      Call(c, std::move(args), self);
    } catch (eLYN &e) {
      return e.GetMessage().ToUtf8();
    }
    return "";
  }
};

}  // namespace vmtest
