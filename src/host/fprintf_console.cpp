/*
 * Writes each line with the process line ending, converted to the console's code page. The
 * optional flush of the ordinary stream comes before error lines are written. The process console
 * is created once and reused. The registered console is one plain global pointer, set and read
 * without locking.
 */
#include "host/fprintf_console.h"

#include "storage/text_stream.h"

void FPrintfConsole::Write(std::FILE *stream, const tLYNChar *text) {
  if (!stream) return;
  std::u16string line(text ? text : u"");
  line += LYNGetLineEnding().View();
  const std::string bytes = LYNTextToCodePage(line, CodePage_);
  // Written as it is, without flushing: the stream's own buffering decides.
  if (FlushBeforeErrors_ && stream == Err_ && Out_) std::fflush(Out_);
  // Bytes are written to the chosen stream as converted, without a flush of that stream.
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

FPrintfConsole *LYNGetProcessConsole() {
  // Built on the first call, in a function-local static, and reused by every later call.
  static FPrintfConsole *console = new FPrintfConsole(stdout, stderr, 0);
  return console;
}

namespace {
iLYNConsoleOutput *g_registered = nullptr;
}

void LYNRegisterConsoleOutput(iLYNConsoleOutput *out) { g_registered = out; }
iLYNConsoleOutput *LYNGetRegisteredConsoleOutput() { return g_registered; }
