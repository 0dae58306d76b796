// Runs one LYN2 script file (UTF-8) through the engine and prints its result: the LYN2 side of the
// benchmarks. The System, Scripts and Storages modules are linked (for benchmarks that evaluate storages).
#include <cstdio>
#include <fstream>
#include <sstream>

#include <cstring>

#include "compiler/disassembler.h"
#include "compiler/script_compiler.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/ref.h"
#include "host/fprintf_console.h"
#include "host/regexp_module.h"
#include "host/script_engine.h"
#include "host/scripts_module.h"
#include "host/storages_module.h"
#include "host/system_module.h"
#include "storage/binary_file_stream.h"
#include "storage/local_media.h"
#include "storage/storage_media.h"
#include "vm/script_block.h"

int main(int argc, char **argv) {
  bool dump = argc > 2 && std::strcmp(argv[1], "--dump") == 0;
  if (dump) ++argv, --argc;
  if (argc < 2) {
    std::fprintf(stderr, "usage: lyn2bench [--dump] SCRIPT.lyn\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lyn2bench: cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  // File-based benchmarks (Array.load, Array.save) reach files relative to the current directory.
  LYNInstallLocalFileOpener(&LYNOpenLocalFileStream);
  LYNRegisterLocalMedia(0);
  LYNGetStorageMediaManager().setCurrentLocation(tLYNString(u"local://./"));
  LYNRegisterRegExpModule();
  LYNRegisterSystemCoreModule();
  LYNRegisterScriptsCoreModule();
  LYNRegisterStoragesCoreModule();
  const auto engine = tLYNRef<ScriptEngine>::Adopt(GetScriptEngine(true, true));
  engine->SetOutput(LYNGetProcessConsole());
  engine->initialize();
  int status = 0;
  try {
    tLYNVariant result;
    tLYNString name = tLYNString::FromUtf8(argv[1]);
    if (dump) {
      // Prints the compiled code instead of running it.
      const tLYNCompiledBlock block(new tLYNScriptBlock(engine.Get()));
      block->SetName(name, 0);
      LYNCompileScript(block.Get(), tLYNString::FromUtf8(text.str()), false, false);
      LYNDumpScriptBlock(block.Get(), [](const tLYNString &line) { std::printf("%s\n", line.ToUtf8().c_str()); });
      engine->ShutDownEngine();
      return 0;
    }
    engine->RunScriptText(tLYNString::FromUtf8(text.str()), &result, nullptr, &name, 0);
    std::printf("%s\n", result.AsString().ToUtf8().c_str());
  } catch (eLYN &e) {
    std::fprintf(stderr, "lyn2bench: %s\n", e.GetMessage().ToUtf8().c_str());
    status = 1;
  }
  engine->ShutDownEngine();
  return status;
}
