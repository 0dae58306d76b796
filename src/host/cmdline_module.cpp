/*
 * Publishes the command line and the program file on the `System` object as four read-only
 * properties. Each getter loads its data lazily on first read. `load()` copies the arguments from
 * `LYNGetProcessArguments` into a VM array created against the engine's global object, then keeps
 * that array in `Array_` and the count in `Count_`. `loadProgramName()` reads the program path
 * once and splits off its directory. `unlink` drops the array and resets the count, so a later
 * read rebuilds both.
 */
#include "host/cmdline_module.h"

#include <vector>

#include "host/command_line.h"
#include "host/module_registry.h"
#include "host/script_engine.h"
#include "host/simple_binder.h"
#include "vm/builtin_bridge.h"

bool CmdLineArgsModule::link(iLYNDispatch2 *global) {
  // `System` must exist before the properties can be bound onto it; a null global fails at once.
  return global && ensureObject(u"System", global) && bindAll(global, true);
}

bool CmdLineArgsModule::unlink(iLYNDispatch2 *global) {
  Array_.Clear();
  Count_ = -1;
  return global && bindAll(global, false);
}

bool CmdLineArgsModule::bindAll(iLYNDispatch2 *global, bool link) {
  return BindUtil(this, global, u"System", link)
      .Property(u"argc", &CmdLineArgsModule::argc)
      .Property(u"argv", &CmdLineArgsModule::argv)
      .Property(u"exeName", &CmdLineArgsModule::exeName)
      .Property(u"exePath", &CmdLineArgsModule::exePath)
      .succeeded();
}

tLYNError CmdLineArgsModule::load() {
  // A held `Array_` is the "already loaded" mark, so repeated reads of argc or argv build the
  // array only once.
  if (Array_) return ResultOk;
  std::vector<tLYNString> args;
  if (!LYNGetProcessArguments(args)) return ErrorFail;
  ScriptEngine *e = engine();
  if (!e) return ErrorFail;
  const tLYNObjectRef global = tLYNObjectRef::Adopt(e->GlobalObject());
  if (!global) return ErrorFail;
  tLYNObjectRef array = tLYNObjectRef::Adopt(LYNVMCreateArray(global.Get()));
  // Items go in at their index, so argv[0] is the first stored argument; the index is narrowed to
  // the VM's 32-bit index type.
  for (size_t i = 0; i < args.size(); ++i) LYNVMArraySet(array.Get(), static_cast<int32_t>(i), tLYNVariant(args[i]));
  Array_ = std::move(array);
  Count_ = static_cast<int32_t>(args.size());
  return ResultOk;
}

tLYNResult<int32_t> CmdLineArgsModule::argc() {
  const tLYNError er = load();
  if (LYNFailed(er)) return tLYNFailure{er};
  return Count_;
}

tLYNResult<tLYNVariant> CmdLineArgsModule::argv() {
  const tLYNError er = load();
  if (LYNFailed(er)) return tLYNFailure{er};
  // Each read answers the same kept array (as both object and context), so changes a script makes
  // to its items are seen by later reads.
  return tLYNVariant(Array_.Get(), Array_.Get());
}

void CmdLineArgsModule::loadProgramName() {
  if (NameRead_) return;
  NameRead_ = true;
  ExeName_ = LYNGetProgramFileName();
  const std::u16string_view s = ExeName_.View();
  // Both '/' and '\\' count as separators. For "/usr/bin/lyn2", p is 8 and exePath becomes
  // "/usr/bin/" with its trailing separator kept. A name with no separator gives an empty exePath,
  // and exeName is always the full name.
  const size_t p = s.find_last_of(u"/\\");
  ExePath_ = p == std::u16string_view::npos ? tLYNString() : tLYNString(s.substr(0, p + 1));
}

tLYNString CmdLineArgsModule::exeName() {
  loadProgramName();
  return ExeName_;
}

tLYNString CmdLineArgsModule::exePath() {
  loadProgramName();
  return ExePath_;
}

void LYNRegisterCmdLineArgsModule() { LYNRegisterModule<CmdLineArgsModule>(u"CmdLineArgs"); }
