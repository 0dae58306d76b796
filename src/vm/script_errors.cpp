// Script errors: the errors raised at a code position, the error that leaves an execution (one rule for
// engine, script and foreign exceptions), and the conversions between errors and script values.
#include "vm/script_errors.h"

#include "engine/engine.h"
#include "engine/foreign_error.h"
#include "engine/messages.h"
#include "vm/code_context.h"
#include "vm/vm_internal.h"

void RaiseScriptError(const tLYNString &msg, tLYNInterCodeContext *context, int32_t codepos) {
  if (!context) throw eLYNScriptError(msg, nullptr, 0);
  throw eLYNScriptError(msg, context->GetBlock(), context->CodePosToSrcPos(codepos));
}

void RaiseScriptException(const tLYNString &msg, tLYNInterCodeContext *context, int32_t codepos,
                          const tLYNVariant &value) {
  if (!context) throw eLYNScriptException(msg, nullptr, 0, value);
  throw eLYNScriptException(msg, context->GetBlock(), context->CodePosToSrcPos(codepos), value);
}

bool eLYNScriptError::AppendTrace(tLYNInterCodeContext *context, int32_t codepos) {
  if (GetTrace().Length() > 1499) return false;
  return AppendTrace(context->GetPositionDescriptionString(codepos));
}

tLYNVariant LYNConvertToScriptException(tLYN *engine, const tLYNString &message, const tLYNString *trace) {
  static uint32_t exceptionhint = 0;
  static uint32_t tracehint = 0;
  const tLYNObjectRef global = tLYNObjectRef::Adopt(engine ? engine->GlobalObject() : nullptr);
  if (!global) RaiseError(LYNMsg::LYNExceptionNotFound.Text());
  tLYNVariant cls;
  const tLYNError er = global->PropertyGet(0, u"Exception", &exceptionhint, &cls, global.Get());
  if (LYNFailed(er)) RaiseError(LYNMsg::LYNExceptionNotFound.Text());
  const tLYNVariantClosure c = cls.AsObjectClosure();
  if (!c.Object) RaiseError(LYNMsg::LYNExceptionNotFound.Text());

  tLYNVariant text(message);
  tLYNVariant *args[1] = {&text};
  iLYNDispatch2 *instance = nullptr;
  if (LYNFailed(c.Object->CreateInstance(0, nullptr, nullptr, &instance, 1, args, c.ObjThis ? c.ObjThis : c.Object)) ||
      !instance)
    RaiseError(LYNMsg::LYNExceptionNotFound.Text());
  tLYNVariant value = tLYNVariant::Adopt(instance, instance);
  if (trace) {
    const tLYNVariant tracetext(*trace);
    instance->PropertySet(MemberEnsure, u"trace", &tracehint, &tracetext, instance);
  }
  return value;
}

tLYNString LYNThrownValueMessage(const tLYNVariant &value) {
  static uint32_t hint = 0;
  if (value.IsObject() && value.RawObject()) {
    const tLYNVariant keep(value);
    const tLYNVariantClosure &c = keep.RawClosure();
    try {
      tLYNVariant message;
      if (LYNSucceeded(c.Object->PropertyGet(0, u"message", &hint, &message, c.ObjThis ? c.ObjThis : c.Object)))
        return u"script exception : " + message.AsString();
    } catch (eLYNSilent &) {
      throw;
    } catch (...) {
      // Any failure to read the message leaves the plain text.
    }
  }
  return tLYNString(u"script exception");
}

void LYNVMThrowValue(tLYNInterCodeContext *context, const tLYNVariant &value, int32_t codepos) {
  RaiseScriptException(LYNThrownValueMessage(value), context, codepos, value);
}

void LYNVMRaiseLeavingError(tLYNInterCodeContext *context, const tLYNVariant *ra, int32_t codepos) {
  tLYNString message;
  try {
    throw;
  } catch (eLYNSilent &) {
    throw;
  } catch (eLYNScriptError &e) {
    // Raised by an inner execution (or by `throw` here): this execution adds its position to the trace.
    e.AppendTrace(context, codepos);
    throw;
  } catch (eLYN &e) {
    message = e.GetMessage();
  } catch (...) {
    if (!LYNForeignExceptionMessage(message)) throw;
  }
  // The register dump must not replace the error being reported.
  try {
    LYNVMDumpRegisters(context, ra, codepos);
  } catch (...) {
  }
  RaiseScriptError(message, context, codepos);
}
