// Shared by the bytecode tests: an engine with a captured console, compiling text to bytecode bytes,
// loading bytes into a block, running bytes through the engine's binary loader, and reading a file's
// header and pools back.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/captured_console.h"
#include "bytecode/byte_io.h"
#include "bytecode/bytecode_reader.h"
#include "bytecode/constant_pools.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "storage/memory_stream.h"
#include "vm/code_context.h"
#include "vm/script_block.h"

inline const std::string kBrokenMessage = "Bytecode read error. File is broken or it's not bytecode file.";

struct ByteCodeFixture : ::testing::Test {
  CapturedConsole console;
  tLYN *engine = new tLYN();
  ByteCodeFixture() { engine->SetOutput(&console); }
  ~ByteCodeFixture() override {
    engine->ShutDownEngine();
    engine->Release();
  }

  // The bytecode file of a script text (statements, compiled for a result).
  std::string Compile(const std::string &text, bool debuginfo = false, bool expression = false) {
    BinaryMemoryStream out;
    engine->CompileToBytecode(tLYNString::FromUtf8(text), &out, true, debuginfo, expression, nullptr, 0);
    return out.Contents();
  }

  // Runs a file through the binary loader: the result as readable text, "error: message", or
  // "not bytecode" when the loader leaves the content to the caller.
  std::string RunBytes(const std::string &bytes) {
    BinaryMemoryStream in(bytes);
    tLYNVariant result;
    try {
      if (!engine->RunBinary(&in, &result, nullptr, nullptr)) return "not bytecode";
    } catch (eLYN &e) {
      return "error: " + e.GetMessage().ToUtf8();
    }
    return LYNVariantToReadableString(result).ToUtf8();
  }
};

// A block read from bytes, released (after its top level) at the end of the scope.
class LoadedBlock {
 public:
  LoadedBlock(tLYN *engine, const std::string &bytes)
      : Block_(LYNReadByteCode(engine, nullptr, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size())) {}
  ~LoadedBlock() {
    Block_->DropTopLevel();
    Block_->Release();
  }
  LoadedBlock(const LoadedBlock &) = delete;
  LoadedBlock &operator=(const LoadedBlock &) = delete;
  tLYNScriptBlock *Get() const { return Block_; }
  std::vector<tLYNInterCodeContext *> Contexts() const { return Block_->GetContexts(); }

 private:
  tLYNScriptBlock *Block_;
};

// The constant pools of a file (its DATA chunk) and its chunk sizes.
struct FileView {
  int32_t TotalSize = 0, DataSize = 0, ObjectsSize = 0, Top = 0, Records = 0;
  tLYNConstantPools Pools;

  explicit FileView(const std::string &bytes) {
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.data());
    tLYNByteInput in(b, bytes.size());
    in.Skip(8);
    TotalSize = in.Int32();
    in.Skip(4);
    DataSize = in.Int32();
    tLYNByteInput pools(b + 20, static_cast<size_t>(DataSize) - 8);
    Pools.Read(pools);
    in.MoveTo(12 + static_cast<size_t>(DataSize) + 4);
    ObjectsSize = in.Int32();
    Top = in.Int32();
    Records = in.Int32();
  }
};
