#include "host/input_console_module.h"

#include <cstdio>
#include <string>

#include "engine/errors.h"
#include "host/module_registry.h"
#include "host/simple_binder.h"

namespace {

// Argument i as a string: `fallback` when missing or void, the conversion error for any other kind.
tLYNString TextArgument(int32_t i, int32_t numparams, tLYNVariant **param, const tLYNChar *fallback) {
  if (i >= numparams || !param[i] || param[i]->IsVoid()) return tLYNString(fallback);
  if (!param[i]->IsString()) RaiseConversionError(*param[i], u"string");
  return tLYNString(param[i]->RawString());
}

void Write(const tLYNString &text) {
  const std::string bytes = text.ToNarrow();
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// One line of standard input without its line feed (and a carriage return before it); false at the
// end of input or on a read error with nothing read.
bool ReadLine(std::string &line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

bool InputConsoleModule::link(iLYNDispatch2 *global) {
  return global && ensureObject(u"System", global) && bindAll(global, true);
}

bool InputConsoleModule::unlink(iLYNDispatch2 *global) { return global && bindAll(global, false); }

bool InputConsoleModule::bindAll(iLYNDispatch2 *global, bool link) {
  return BindUtil(this, global, u"System", link).Function(u"inputString", &InputConsoleModule::inputString).succeeded();
}

tLYNError InputConsoleModule::inputString(tLYNVariant *result, int32_t numparams, tLYNVariant **param) {
  const tLYNString message = TextArgument(0, numparams, param, u"");
  const tLYNString prompt = TextArgument(1, numparams, param, u"? ");
  const tLYNString fallback = TextArgument(2, numparams, param, u"");
  if (!message.IsEmpty()) {
    Write(message);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  if (!fallback.IsEmpty()) {
    std::fputc('[', stdout);
    Write(fallback);
    std::fputc(']', stdout);
  }
  if (!prompt.IsEmpty()) Write(prompt);
  std::fflush(stdout);
  std::string line;
  if (!ReadLine(line)) {
    if (result) result->Clear();
    return ResultOk;
  }
  if (result) *result = line.empty() ? tLYNVariant(fallback) : tLYNVariant(tLYNString::FromNarrow(std::string_view(line)));
  return ResultOk;
}

void LYNRegisterInputConsoleModule() { LYNRegisterModule<InputConsoleModule>(u"InputConsole"); }
