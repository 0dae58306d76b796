/*
 * Builds the Scripts object's functions and binds or unbinds them in one BindUtil chain, so link
 * and unlink touch the same names. Text functions pass the text, optional name, line offset and
 * context object to the engine; storage functions go through ScriptEngine::loadStorageScript;
 * compileStorage reads the input through the text-read hook and writes compiled code through the
 * binary-write hook. Failures the engine raises leave these functions as exceptions; only a
 * missing engine becomes the error code ErrorFail.
 */
#include "host/scripts_module.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "builtins/array_class.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/storage_hooks.h"
#include "host/host_arguments.h"
#include "host/module_registry.h"
#include "host/script_engine.h"
#include "host/simple_binder.h"
#include "vm/executing_frames.h"

namespace {

void SetResult(tLYNVariant *result, tLYNVariant value) {
  // A null result means the caller wants no value; the value is then dropped.
  if (result) *result = std::move(value);
}

// The optional context object at `i`: null (the global object) when missing or void.
iLYNDispatch2 *ContextArgument(int32_t numparams, tLYNVariant **param, int32_t i) {
  const tLYNVariant *value = LYNOptionalArgument(numparams, param, i);
  return value ? LYNObjectArgument(value) : nullptr;
}

// The class names an object reports, by index until it refuses one; a null object fails.
tLYNResult<tLYNVariant> GetClassNames(const tLYNVariant &object) {
  iLYNDispatch2 *target = LYNObjectArgument(&object);
  if (!target) return tLYNFailure{ErrorFail};
  tLYNVariant array = LYNCreateArrayValue();
  tLYNArrayNI *items = LYNGetArrayNI(array.RawObject());
  // Indices are asked from 0 until the first refusal: an object that answers for 0 and 1 and
  // refuses 2 gives a two-element array, and one refusing 0 gives an empty array.
  for (int32_t i = 0;; ++i) {
    tLYNVariant name;
    if (LYNFailed(target->ClassInfo(ClassInfoGetClassName, i, &name))) break;
    items->Add(std::move(name));
  }
  return array;
}

tLYNError SetCallMissing(tLYNVariant *, tLYNVariant *object) {
  if (iLYNDispatch2 *target = LYNObjectArgument(object)) {
    tLYNVariant name(u"missing");
    // The answer of ClassInfo is ignored and a non-object argument is skipped, so this always
    // reports ResultOk.
    target->ClassInfo(ClassInfoSetMissingName, 0, &name);
  }
  return ResultOk;
}

tLYNString GetTraceString(std::optional<int64_t> limit) {
  const int64_t n = limit.value_or(0);
  // A missing, non-positive or too large limit is passed as 0: 5 gives 5, while -1 and 2^31 give
  // 0.
  return LYNGetExecutingTrace(n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0);
}

// ---------------------------------------------------------------------------------------------------
// Octet utilities.

// (octet, pattern, start = 0, step = 1): the first position from start, advancing by step, where the
// pattern matches; -1 when none. A negative start or step, and a step of 0, are invalid.
tLYNError OctetIndexOf(tLYNVariant *result, tLYNVariant *data, tLYNVariant *pattern, int32_t numparams,
                       tLYNVariant **param) {
  const tLYNVariantOctet *octet = nullptr;
  const tLYNVariantOctet *sought = nullptr;
  if (const tLYNError er = LYNOctetArgument(data, octet); LYNFailed(er)) return er;
  if (const tLYNError er = LYNOctetArgument(pattern, sought); LYNFailed(er)) return er;
  int64_t found = -1;
  // A pattern longer than the data answers -1 without reading or checking start and step.
  if (sought->Length <= octet->Length) {
    const tLYNVariant *startarg = LYNOptionalArgument(numparams, param, 0);
    const tLYNVariant *steparg = LYNOptionalArgument(numparams, param, 1);
    const int64_t start = startarg ? startarg->AsInteger() : 0;
    const int64_t step = steparg ? steparg->AsInteger() : 1;
    if (start < 0 || step <= 0) return ErrorInvalidParameter;
    // last is the final start position where the pattern still fits: 10 bytes of data and a 3-byte
    // pattern give 7; a start beyond it finds nothing.
    const int64_t last = static_cast<int64_t>(octet->Length) - sought->Length;
    for (int64_t p = start; p <= last; p += step) {
      // An empty pattern matches at once, so it answers the start whenever start does not exceed
      // the data length.
      if (std::memcmp(octet->Data + p, sought->Data, sought->Length) == 0) {
        found = p;
        break;
      }
      // Stopping before p + step passes last keeps p from overflowing with a huge step: start 0,
      // step 5, last 7 tests 0 and 5, then stops.
      if (step > last - p) break;
    }
  }
  SetResult(result, tLYNVariant(found));
  return ResultOk;
}

// (octet, data, position): a copy of the octet with data laid over it at the position, zero-filled where
// the data starts beyond the end; data before position 0 is dropped.
tLYNError OctetReplace(tLYNVariant *result, tLYNVariant *data, tLYNVariant *overlay, tLYNVariant *position) {
  const tLYNVariantOctet *octet = nullptr;
  const tLYNVariantOctet *laid = nullptr;
  if (const tLYNError er = LYNOctetArgument(data, octet); LYNFailed(er)) return er;
  if (const tLYNError er = LYNOctetArgument(overlay, laid); LYNFailed(er)) return er;
  const int64_t pos = position->AsInteger();
  const auto laidlen = static_cast<int64_t>(laid->Length);
  if (pos < -laidlen) {  // the data lies wholly before the start
    // This hands back the original value itself rather than a new octet.
    SetResult(result, *data);
    return ResultOk;
  }
  if (pos > static_cast<int64_t>(UINT32_MAX)) return ErrorInvalidParameter;  // beyond any octet's size
  // The result reaches the end of whichever is longer: a 4-byte octet with 2 bytes laid at 6 gives
  // 8 bytes, with bytes 4 and 5 zero.
  const int64_t length = std::max<int64_t>(octet->Length, laidlen + pos);
  // An empty octet with an empty overlay at 0 gives length 0 and is refused.
  if (length <= 0 || length > static_cast<int64_t>(UINT32_MAX)) return ErrorInvalidParameter;
  const auto block = tLYNRef<tLYNVariantOctet>::Adopt(LYNAllocateOctet(static_cast<size_t>(length)));
  std::memset(block->Data, 0, static_cast<size_t>(length));
  std::memcpy(block->Data, octet->Data, octet->Length);
  // A negative position drops that many leading overlay bytes: 5 bytes at -2 put bytes 2 to 4 at
  // positions 0 to 2.
  const int64_t skip = pos < 0 ? -pos : 0;
  std::memcpy(block->Data + (pos < 0 ? 0 : pos), laid->Data + skip, static_cast<size_t>(laidlen - skip));
  SetResult(result, tLYNVariant(block.Get()));
  return ResultOk;
}

}  // namespace

bool ScriptsCoreModule::link(iLYNDispatch2 *global) {
  // ensureObject keeps a Scripts object other modules may have made, and the functions are bound
  // into it.
  return global && ensureObject(u"Scripts", global) && bindAll(global, true);
}

// Only the names bound here are removed; the Scripts object itself stays for the other modules.
bool ScriptsCoreModule::unlink(iLYNDispatch2 *global) { return global && bindAll(global, false); }

bool ScriptsCoreModule::bindAll(iLYNDispatch2 *global, bool link) {
  return BindUtil(this, global, u"Scripts", link)
      .Function(u"eval", &ScriptsCoreModule::eval)
      .Function(u"exec", &ScriptsCoreModule::exec)
      .Function(u"evalStorage", &ScriptsCoreModule::evalStorage)
      .Function(u"execStorage", &ScriptsCoreModule::execStorage)
      .Function(u"compileStorage", &ScriptsCoreModule::compileStorage)
      .Function(u"getClassNames", &GetClassNames)
      .Function(u"setCallMissing", &SetCallMissing)
      .Function(u"getTraceString", &GetTraceString)
      .Function(u"dump", &ScriptsCoreModule::dump)
      .Function(u"octetIndexOf", &OctetIndexOf)
      .Function(u"octetReplace", &OctetReplace)
      .succeeded();
}

tLYNError ScriptsCoreModule::eval(tLYNVariant *result, tLYNVariant *text, int32_t numparams, tLYNVariant **param) {
  return runText(true, result, text, numparams, param);
}

tLYNError ScriptsCoreModule::exec(tLYNVariant *result, tLYNVariant *text, int32_t numparams, tLYNVariant **param) {
  return runText(false, result, text, numparams, param);
}

tLYNError ScriptsCoreModule::runText(bool expression, tLYNVariant *result, tLYNVariant *text, int32_t numparams,
                                     tLYNVariant **param) {
  ScriptEngine *e = engine();
  // A module detached from its engine answers ErrorFail instead of running.
  if (!e) return ErrorFail;
  const tLYNString source = text->AsString();
  const tLYNVariant *namearg = LYNOptionalArgument(numparams, param, 0);
  const tLYNString name = namearg ? namearg->AsString() : tLYNString();
  const tLYNVariant *offsetarg = LYNOptionalArgument(numparams, param, 1);
  // The offset is cut to 32 bits by the cast.
  const auto lineoffset = static_cast<int32_t>(offsetarg ? offsetarg->AsInteger() : 0);
  iLYNDispatch2 *objthis = ContextArgument(numparams, param, 2);
  // An unnamed text goes without a name, so an expression may come from the engine's cache.
  const tLYNString *nameptr = name.IsEmpty() ? nullptr : &name;
  tLYNVariant value;
  // With no result wanted the engine gets null and value stays void.
  tLYNVariant *target = result ? &value : nullptr;
  if (expression)
    e->EvaluateExpression(source, target, objthis, nameptr, lineoffset);
  else
    e->RunScriptText(source, target, objthis, nameptr, lineoffset);
  SetResult(result, std::move(value));
  return ResultOk;
}

tLYNError ScriptsCoreModule::evalStorage(tLYNVariant *result, tLYNVariant *storage, int32_t numparams,
                                         tLYNVariant **param) {
  return runStorage(true, result, storage, numparams, param);
}

tLYNError ScriptsCoreModule::execStorage(tLYNVariant *result, tLYNVariant *storage, int32_t numparams,
                                         tLYNVariant **param) {
  return runStorage(false, result, storage, numparams, param);
}

tLYNError ScriptsCoreModule::runStorage(bool expression, tLYNVariant *result, tLYNVariant *storage, int32_t numparams,
                                        tLYNVariant **param) {
  ScriptEngine *e = engine();
  if (!e) return ErrorFail;
  const tLYNString name = storage->AsString();
  const tLYNVariant *modearg = LYNOptionalArgument(numparams, param, 0);
  const tLYNString mode = modearg ? modearg->AsString() : tLYNString();
  iLYNDispatch2 *objthis = ContextArgument(numparams, param, 1);
  tLYNVariant value;
  // Nothing readable (no text stream) is not reported; open failures are the storage layer's errors.
  e->loadStorageScript(name, mode, expression, result ? &value : nullptr, objthis, nullptr);
  // When nothing was readable the caller's result receives the still-void value.
  SetResult(result, std::move(value));
  return ResultOk;
}

tLYNError ScriptsCoreModule::compileStorage(tLYNVariant *, tLYNVariant *input, tLYNVariant *output, int32_t numparams,
                                            tLYNVariant **param) {
  ScriptEngine *e = engine();
  if (!e) return ErrorFail;
  const tLYNString inname = LYNStringArgument(input);
  const tLYNString outname = LYNStringArgument(output);
  const tLYNStorageHooks &hooks = LYNStorageHooks();
  // A missing text-read hook is reported the same way as a missing input file.
  std::unique_ptr<iLYNTextReadStream> in(hooks.OpenTextRead ? hooks.OpenTextRead(inname, tLYNString()) : nullptr);
  if (!in) RaiseError(u"Scripts.compileStorage: input file not found: " + inname);
  tLYNString text;
  in->Read(text, 0);
  // The input stream is closed before the output is opened.
  in.reset();
  auto flag = [&](int32_t i) {
    const tLYNVariant *value = LYNOptionalArgument(numparams, param, i);
    // A missing flag counts as false; a present one is converted to bool.
    return value && static_cast<bool>(*value);
  };
  const bool resultneeded = flag(0);
  const bool debuginfo = flag(1);
  const bool expression = flag(2);
  std::unique_ptr<tLYNBinaryStream> out(hooks.OpenBinaryWrite ? hooks.OpenBinaryWrite(outname) : nullptr);
  if (!out) RaiseError(u"Scripts.compileStorage: output failed: " + outname);
  e->CompileToBytecode(text, out.get(), resultneeded, debuginfo, expression, &inname, 0);
  // Commit is reached only when compilation returned normally; a false answer raises the write
  // error message.
  if (!out->Commit()) RaiseError(LYNMsg::LYNWriteError.Text());
  return ResultOk;
}

tLYNResult<void> ScriptsCoreModule::dump() {
  ScriptEngine *e = engine();
  if (!e) return tLYNFailure{ErrorFail};
  e->WriteContextDump(80);
  return {};
}

void LYNRegisterScriptsCoreModule() { LYNRegisterModule<ScriptsCoreModule>(u"ScriptsCore"); }
