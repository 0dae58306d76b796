#include "host/cmdline_module.h"

#include <vector>

#include "host/command_line.h"
#include "host/module_registry.h"
#include "host/script_engine.h"
#include "host/simple_binder.h"
#include "vm/builtin_bridge.h"

CmdLineArgsModule::~CmdLineArgsModule() {
  if (Array_) Array_->Release();
}

bool CmdLineArgsModule::link(iLYNDispatch2 *global) {
  return global && ensureObject(u"System", global) && bindAll(global, true);
}

bool CmdLineArgsModule::unlink(iLYNDispatch2 *global) {
  if (Array_) {
    iLYNDispatch2 *a = Array_;
    Array_ = nullptr;
    a->Release();
  }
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
  if (Array_) return ResultOk;
  std::vector<tLYNString> args;
  if (!LYNGetProcessArguments(args)) return ErrorFail;
  ScriptEngine *e = engine();
  if (!e) return ErrorFail;
  iLYNDispatch2 *global = e->GlobalObject();
  if (!global) return ErrorFail;
  const tLYNVariant keepGlobal(global, nullptr);
  global->Release();
  iLYNDispatch2 *array = LYNVMCreateArray(global);
  try {
    for (size_t i = 0; i < args.size(); ++i) LYNVMArraySet(array, static_cast<int32_t>(i), tLYNVariant(args[i]));
  } catch (...) {
    array->Release();
    throw;
  }
  Array_ = array;
  Count_ = static_cast<int32_t>(args.size());
  return ResultOk;
}

tLYNError CmdLineArgsModule::argc(tLYNVariant *result) {
  const tLYNError er = load();
  if (LYNFailed(er)) return er;
  if (result) *result = tLYNVariant(Count_);
  return ResultOk;
}

tLYNError CmdLineArgsModule::argv(tLYNVariant *result) {
  const tLYNError er = load();
  if (LYNFailed(er)) return er;
  if (result) *result = tLYNVariant(Array_, Array_);
  return ResultOk;
}

void CmdLineArgsModule::loadProgramName() {
  if (NameRead_) return;
  NameRead_ = true;
  ExeName_ = LYNGetProgramFileName();
  const std::u16string_view s = ExeName_.View();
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
