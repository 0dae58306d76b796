// Runs script text or an expression through an engine for tests: the result's readable text, or
// "error: " and the message of what the run raised.
#pragma once
#include <string>

#include "engine/engine.h"
#include "engine/errors.h"

inline std::string LYNTestRun(tLYN *engine, const std::string &text, bool expression = false,
                              const tLYNString *name = nullptr) {
  tLYNVariant result;
  try {
    if (expression)
      engine->EvaluateExpression(tLYNString::FromUtf8(text), &result, nullptr, name, 0);
    else
      engine->RunScriptText(tLYNString::FromUtf8(text), &result, nullptr, name, 0);
  } catch (eLYN &e) {
    return "error: " + e.GetMessage().ToUtf8();
  }
  return LYNVariantToReadableString(result).ToUtf8();
}
