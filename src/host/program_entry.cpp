#include "host/program_entry.h"

#include "host/fprintf_console.h"
#include "host/script_engine.h"

int LYNProgramMain(const tLYNProgramResources *resources) {
  LYNSetProgramResources(resources);

  // Registrations are process-wide and outlive the engine.
  LYNRegisterConsoleOutput(LYNGetProcessConsole());

  // The base storage and the start script from the program's string table.
  tLYNChar base[260];
  tLYNChar start[260];
  LYNLoadProgramString(LYNBaseStorageStringId, base, 260);
  LYNLoadProgramString(LYNStartScriptStringId, start, 260);

  int32_t exitcode = 0;
  ScriptEngine *engine = GetScriptEngine(true, true);
  if (engine) {
    engine->initialize();
    exitcode = engine->runStorage(tLYNString(start), tLYNString(), nullptr);
    engine->ShutDownEngine();
    engine->Release();
  }
  return exitcode;
}
