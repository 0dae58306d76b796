/*
 * Implements the shared program entry: LYNProgramStartUp installs the program resources, registers
 * the media, the console and the core modules, reads the base storage and start script strings,
 * then creates and initializes the engine and registers the tool modules. LYNProgramMain builds on
 * it by running one storage and shutting the engine down. LYNCheckProcessCodePage is a separate
 * start-up guard that writes its refusal to standard error.
 */
#include "host/program_entry.h"

#include <cstdio>

#include "builtins/date_class.h"
#include "builtins/math_class.h"
#include "crypto/flex_octet_module.h"
#include "crypto/hash_module.h"
#include "crypto/sig_check_class.h"
#include "crypto/sig_keygen_class.h"
#include "host/cmdline_module.h"
#include "host/debug_module.h"
#include "host/fprintf_console.h"
#include "host/input_console_module.h"
#include "host/regexp_module.h"
#include "host/script_engine.h"
#include "host/scripts_module.h"
#include "host/storages_module.h"
#include "host/system_module.h"
#include "platform/codepage.h"
#include "plugins/plugins_module.h"
#include "restools/resource_module.h"
#include "storage/binary_file_stream.h"
#include "storage/local_media.h"
#include "storage/mem_media.h"
#include "storage/res_media.h"
#include "storage/storage_media.h"
#include "storage/zlib_media.h"

int LYNProgramMain(const tLYNProgramResources *resources, const tLYNString *startscript) {
  tLYNString start;
  int32_t exitcode = 0;
  // The engine lives only inside the if; when start-up yields no engine, nothing runs and the exit
  // code stays 0.
  if (const tLYNRef<ScriptEngine> engine = LYNProgramStartUp(resources, &start)) {
    exitcode = engine->runStorage(startscript ? *startscript : start, tLYNString(), nullptr);
    // Shut down before the reference is dropped, as LYNProgramStartUp requires of its callers.
    engine->ShutDownEngine();
  }
  return exitcode;
}

tLYNRef<ScriptEngine> LYNProgramStartUp(const tLYNProgramResources *resources, tLYNString *startscript) {
  // Resources are set first because the string loads below read them through LYNLoadProgramString.
  LYNSetProgramResources(resources);

  // Registrations are process-wide and outlive the engine; a registration that fails is ignored.
  LYNInstallLocalFileOpener(&LYNOpenLocalFileStream);
  LYNRegisterLocalMedia(0);
  LYNRegisterConsoleOutput(LYNGetProcessConsole());
  LYNRegisterDebugCoreModule();
  LYNRegisterFileMedia();
  LYNRegisterMemoryMedia();
  LYNRegisterWinDrvMedia();
  LYNRegisterResourceMedia();
  LYNRegisterZlibMedia();
  LYNRegisterDateModule();
  LYNRegisterMathModule();
  LYNRegisterRegExpModule();
  LYNRegisterSystemCoreModule();
  LYNRegisterScriptsCoreModule();
  LYNRegisterStoragesCoreModule();
  LYNRegisterInputConsoleModule();
  LYNRegisterCmdLineArgsModule();

  // The base storage and the start script from the program's string table.
  tLYNChar base[260];
  tLYNChar start[260];
  // Each buffer takes at most 259 characters plus the terminator; a string id missing from the
  // table leaves the buffer zeroed, so the name built from it is empty.
  LYNLoadProgramString(LYNBaseStorageStringId, base, 260);
  LYNLoadProgramString(LYNStartScriptStringId, start, 260);
  LYNGetStorageMediaManager().setCurrentLocation(tLYNString(base));
  if (startscript) *startscript = tLYNString(start);

  tLYNRef<ScriptEngine> engine = tLYNRef<ScriptEngine>::Adopt(GetScriptEngine(true, true));
  if (engine) {
    // initialize runs before the tool registrations below, so the auto-link list it reads does not
    // yet contain them.
    engine->initialize();
    // The tool modules, registered after the auto-link so that scripts link them on request
    // (System.linkModule), in this order: ResourceWriter, Plugins, SigKeyGen, SigCheck, Hash, FlexOctet.
    LYNRegisterResourceWriterModule();
    LYNRegisterPluginsModule();
    LYNRegisterSigKeyGenModule();
    LYNRegisterSigCheckModule();
    LYNRegisterHashModule();
    LYNRegisterFlexOctetModule();
  }
  return engine;
}

bool LYNCheckProcessCodePage(const char *program) {
  // An ASCII-compatible code page passes without output; otherwise the message names the current
  // page and the caller picks the exit status.
  if (LYNIsAsciiCompatibleCodePage()) return true;
  std::fprintf(stderr,
               "%s: the code page %s cannot be used: text files need a code page in which ASCII characters "
               "are single bytes of their own value, such as UTF-8 (65001), the Windows code pages 874, "
               "932, 936, 949, 950 and 1250 to 1258, or ISO-8859-1 to ISO-8859-16; set LYN2_CODEPAGE to one "
               "of them\n",
               program, LYNProcessCodePageName().c_str());
  return false;
}
