// The program entry shared by the shipped programs: registrations, the start script named by string 1,
// the base storage named by string 2, the run and the exit code.
#pragma once
#include "host/program_resources.h"

constexpr uint32_t LYNStartScriptStringId = 1;
constexpr uint32_t LYNBaseStorageStringId = 2;

int LYNProgramMain(const tLYNProgramResources *resources);
