// The program entry shared by the shipped programs: registrations, the start script named by string 1
// (or given by the caller), the base storage named by string 2, the run and the exit code.
#pragma once
#include "engine/lyn_string.h"
#include "engine/ref.h"
#include "host/program_resources.h"

constexpr uint32_t LYNStartScriptStringId = 1;
constexpr uint32_t LYNBaseStorageStringId = 2;

// Runs the start-up sequence and the start script; answers the exit code. `startscript` replaces
// string 1 when given (the lyn2 runner passes the storage named on its command line).
int LYNProgramMain(const tLYNProgramResources *resources, const tLYNString *startscript = nullptr);

class ScriptEngine;
// The start-up half of LYNProgramMain for a runner that runs something else than the start script: the
// registrations, the base storage and the engine with its modules linked (null when no engine could be
// made); the caller shuts the engine down (ShutDownEngine) before dropping it. `startscript` receives
// string 1.
tLYNRef<ScriptEngine> LYNProgramStartUp(const tLYNProgramResources *resources, tLYNString *startscript);

// Start-up check of both programs: a process code page in which ASCII characters are not single bytes
// of their own value (UTF-7, UTF-16, UTF-32, EBCDIC) would make every text file read or written wrongly,
// so it is refused with a message on standard error naming what is accepted. Answers false then; the
// program ends with exit status LYNExitUnusableCodePage.
bool LYNCheckProcessCodePage(const char *program);
constexpr int LYNExitUnusableCodePage = 2;
