#include "host/program_entry.h"

#include "crypto/flex_octet_module.h"
#include "crypto/hash_module.h"
#include "crypto/sig_check_class.h"
#include "crypto/sig_keygen_class.h"
#include "host/cmdline_module.h"
#include "host/debug_module.h"
#include "host/fprintf_console.h"
#include "host/input_console_module.h"
#include "host/script_engine.h"
#include "host/scripts_module.h"
#include "host/storages_module.h"
#include "host/system_module.h"
#include "storage/binary_file_stream.h"
#include "storage/local_media.h"
#include "storage/mem_media.h"
#include "storage/res_media.h"
#include "storage/storage_media.h"
#include "storage/zlib_media.h"

int LYNProgramMain(const tLYNProgramResources *resources, const tLYNString *startscript) {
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
  LYNRegisterSystemCoreModule();
  LYNRegisterScriptsCoreModule();
  LYNRegisterStoragesCoreModule();
  LYNRegisterInputConsoleModule();
  LYNRegisterCmdLineArgsModule();

  // The base storage and the start script from the program's string table.
  tLYNChar base[260];
  tLYNChar start[260];
  LYNLoadProgramString(LYNBaseStorageStringId, base, 260);
  LYNLoadProgramString(LYNStartScriptStringId, start, 260);
  LYNGetStorageMediaManager().setCurrentLocation(tLYNString(base));

  int32_t exitcode = 0;
  ScriptEngine *engine = GetScriptEngine(true, true);
  if (engine) {
    engine->initialize();
    // The tool modules, registered after the auto-link so that scripts link them on request
    // (System.linkModule), in this order: ResourceWriter, Plugins, SigKeyGen, SigCheck, Hash, FlexOctet.
    LYNRegisterSigKeyGenModule();
    LYNRegisterSigCheckModule();
    LYNRegisterHashModule();
    LYNRegisterFlexOctetModule();
    exitcode = engine->runStorage(startscript ? *startscript : tLYNString(start), tLYNString(), nullptr);
    engine->ShutDownEngine();
    engine->Release();
  }
  return exitcode;
}
