// The host functions of the exported table. This console system has no event loop, key state, timers
// or random pool to offer: those entries report "Export Function %1 not implemented." on the engine's
// error output and answer fixed values.
#include <cstdlib>

#include "engine/errors.h"
#include "engine/messages.h"
#include "host/script_engine.h"
#include "plugins/export_types.h"

namespace LYNExportThunk {
namespace {

// Implements the host entries of the exported function table. Entries that need a facility the
// console lacks call Report and then return false, zero or a fixed string. The logging, formatting
// and error entries forward to the script engine, LYNFormatMessage or RaiseError. Each use fetches
// the engine again through GetScriptEngine(false, false), and a null engine makes the logging
// entries do nothing and PXCGetScriptDispatch return null. Entries with a ttstr *result build the
// string with placement new into memory the caller provides.
ScriptEngine *Engine() { return GetScriptEngine(false, false); }

// If no script engine exists yet, the message is dropped, so the unimplemented call leaves no
// trace.
void Report(const tLYNChar *function) {
  if (ScriptEngine *e = Engine())
    e->PrintErrorLine(LYNFormatMessage(u"Export Function %1 not implemented.", {tLYNString(function)}));
}

// Joins the three version parts with dots, so major 2, minor 7 and release 1 give "2.7.1".
tLYNString VersionText() {
  return tLYNString::FromInteger(LYNVersionMajor) + u"." + tLYNString::FromInteger(LYNVersionMinor) + u"." +
         tLYNString::FromInteger(LYNVersionRelease);
}

// Marked noreturn, so both unbound-function entries end here and never return to their caller.
[[noreturn]] void RaiseUnbound(const tLYNString &name) {
  RaiseError(LYNFormatMessage(u"Export Function %1 not found.", {name}));
}

}  // namespace

void PXCBreathe() { Report(u"PXCBreathe"); }
bool PXCGetBreathing() {
  Report(u"PXCGetBreathing");
  return false;
}
void PXCSetSystemEventDisabledState(bool) { Report(u"PXCSetSystemEventDisabledState"); }
bool PXCGetSystemEventDisabledState() {
  Report(u"PXCGetSystemEventDisabledState");
  return false;
}
// Placement new constructs the string without destroying anything already in *result, and these
// two entries do not call Report.
void PXCGetPlatformName(ttstr *result) { new (result) ttstr(u"Unknown"); }
void PXCGetOSName(ttstr *result) { new (result) ttstr(u"Unknown"); }
bool PXCGetAsyncKeyState(lyn_uint, bool) {
  Report(u"PXCGetAsyncKeyState");
  return false;
}
iLYNDispatch2 *PXCGetScriptDispatch() {
  ScriptEngine *e = Engine();
  return e ? e->GlobalObject() : nullptr;
}
void PXCDumpScriptEngine() {
  if (ScriptEngine *e = Engine()) e->WriteContextDump(80);
}
// The narrow name is converted with FromNarrow, while the _2 variant already takes engine-width
// characters.
void PXCThrowPluginUnboundFunctionError(const char *name) { RaiseUnbound(tLYNString::FromNarrow(name)); }
void PXCThrowPluginUnboundFunctionError_2(const lyn_char *name) { RaiseUnbound(tLYNString(name)); }
// These wrap the C allocator directly, so a block from PXC_malloc or PXC_realloc must be released
// with PXC_free.
void *PXC_malloc(size_t size) { return std::malloc(size); }
void *PXC_realloc(void *block, size_t size) { return std::realloc(block, size); }
void PXC_free(void *block) { std::free(block); }
lyn_int PXCGetAutoLoadPluginCount() {
  Report(u"PXCGetAutoLoadPluginCount");
  return 0;
}
lyn_uint32 PXCGetCPUType() {
  Report(u"PXCGetCPUType");
  return 0;
}
lyn_int PXCGetProcessorNum() {
  Report(u"PXCGetProcessorNum");
  return 0;
}
lyn_int PXCGetThreadNum() {
  Report(u"PXCGetThreadNum");
  return 0;
}
// Ordinary log text goes to the normal output and important text to the error output; text must
// point to a valid string.
void PXCAddLog(const ttstr *text) {
  if (ScriptEngine *e = Engine()) e->PrintLine(*text);
}
void PXCAddImportantLog(const ttstr *text) {
  if (ScriptEngine *e = Engine()) e->PrintErrorLine(*text);
}
void PXCPushEnvironNoise(const void *, lyn_int) { Report(u"PXCPushEnvironNoise"); }
void PXCGetRandomBits128(void *) { Report(u"PXCGetRandomBits128"); }
lyn_uint64 PXCGetTickCount() {
  Report(u"PXCGetTickCount");
  return 0;
}
// The message's %1 takes p1, and in the _2 form %2 takes p2.
void PXCFormatMessage(const lyn_char *message, const ttstr *p1, ttstr *result) {
  new (result) ttstr(LYNFormatMessage(tLYNString(message), {*p1}));
}
void PXCFormatMessage_2(const lyn_char *message, const ttstr *p1, const ttstr *p2, ttstr *result) {
  new (result) ttstr(LYNFormatMessage(tLYNString(message), {*p1, *p2}));
}
void PXCThrowExceptionMessage(const lyn_char *message) { RaiseError(tLYNString(message)); }
void PXCThrowExceptionMessage_2(const lyn_char *message, const ttstr *p1) {
  RaiseError(LYNFormatMessage(tLYNString(message), {*p1}));
}
void PXCThrowExceptionMessage_3(const lyn_char *message, const ttstr *p1, const ttstr *p2) {
  RaiseError(LYNFormatMessage(tLYNString(message), {*p1, *p2}));
}
// number is turned into text before it fills the second placeholder.
void PXCThrowExceptionMessage_4(const lyn_char *message, const ttstr *p1, lyn_int number) {
  RaiseError(LYNFormatMessage(tLYNString(message), {*p1, tLYNString::FromInteger(number)}));
}
// These report themselves yet still return text, with a dummy core version and the real LYN2
// version from VersionText.
void PXCGetAboutString(ttstr *result) {
  Report(u"PXCGetAboutString");
  new (result) ttstr(LYNFormatMessage(u"PXC Dummy core version 0.0.0.0 ( LYN2 version %1 )", {VersionText()}));
}
void PXCGetVersionInformation(ttstr *result) {
  Report(u"PXCGetVersionInformation");
  new (result) ttstr(LYNFormatMessage(u"PXC Dummy core /0.0.0.0 LYN2/%1", {VersionText()}));
}
void PXCGetVersionString(ttstr *result) {
  Report(u"PXCGetVersionString");
  new (result) ttstr(u"0.0.0.0");
}
// All four outputs are set to zero, so every pointer must be valid.
void PXCGetSystemVersion(lyn_int *major, lyn_int *minor, lyn_int *release, lyn_int *build) {
  Report(u"PXCGetSystemVersion");
  *major = *minor = *release = *build = 0;
}
// Unlike PXCGetSystemVersion, this one returns real values and does not report.
void PXCGetLYNVersion(lyn_int *major, lyn_int *minor, lyn_int *release) {
  *major = LYNVersionMajor;
  *minor = LYNVersionMinor;
  *release = LYNVersionRelease;
}

}  // namespace LYNExportThunk
