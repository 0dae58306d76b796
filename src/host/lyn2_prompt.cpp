#include "host/lyn2_prompt.h"

#include <dlfcn.h>
#include <editline/readline.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "vm/script_block.h"
#include "engine/errors.h"
#include "host/script_engine.h"

namespace {

constexpr int kHistoryLength = 1000;
constexpr size_t kValueLength = 4096;  // characters of a printed value

// Swallows the lines of a trial compile.
class tQuiet final : public iLYNConsoleOutput {
 public:
  void OutputErrorLine(const tLYNChar *) override {}
  void OutputLine(const tLYNChar *) override {}
};

enum class tKind { Expression, Statements, Incomplete, Wrong };

// Whether the failed compile of `text` ran into the end of the text: then more lines may complete it.
bool EndsEarly(const eLYNScriptError &e, std::u16string_view text) {
  const tLYNScriptBlock *block = e.GetBlock();
  if (!block) return false;
  if (block->GetSyntaxDetail().View().substr(0, 26) == u"near the end of the script") return true;
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == u'\n' || text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  return block->GetFirstErrorPosition() >= static_cast<int64_t>(end);
}

// Compiles without running and without reports; true when the text compiles.
bool Compiles(ScriptEngine *engine, const tLYNString &text, bool expression, bool &early) {
  early = false;
  try {
    engine->CompileScript(text, expression, nullptr, 0);
    return true;
  } catch (eLYNScriptError &e) {
    early = EndsEarly(e, text.View());
  } catch (eLYN &) {
  }
  return false;
}

// What the collected lines are: an expression (its value is printed), statements, the start of
// something longer, or wrong (run anyway, for the report).
tKind Classify(ScriptEngine *engine, const std::string &lines, tLYNString &expression) {
  tQuiet quiet;
  iLYNConsoleOutput *output = engine->Output();
  engine->SetOutput(&quiet);
  std::string trimmed = lines;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' ' || trimmed.back() == '\t' ||
                              trimmed.back() == ';'))
    trimmed.pop_back();
  expression = tLYNString::FromNarrow(trimmed);
  bool early = false;
  tKind kind = tKind::Wrong;
  if (!trimmed.empty() && Compiles(engine, expression, true, early))
    kind = tKind::Expression;
  else if (Compiles(engine, tLYNString::FromNarrow(lines), false, early))
    kind = tKind::Statements;
  else if (early)
    kind = tKind::Incomplete;
  engine->SetOutput(output);
  return kind;
}

// The line editor (libedit), loaded when the prompt opens: linked to the program, it and the libraries it
// needs would be loaded and relocated on every run, a good part of the start-up of a script.
struct tLineEditor {
  decltype(&::readline) Readline = nullptr;
  decltype(&::using_history) UsingHistory = nullptr;
  decltype(&::stifle_history) StifleHistory = nullptr;
  decltype(&::read_history) ReadHistory = nullptr;
  decltype(&::write_history) WriteHistory = nullptr;
  decltype(&::add_history) AddHistory = nullptr;

  // False when the library or one of its functions cannot be found: the prompt then reads plain lines.
  bool Load() {
    void *lib = ::dlopen("libedit.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;  // kept loaded for the rest of the process once found
    auto find = [lib](auto &fn, const char *name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      return fn != nullptr;
    };
    return find(Readline, "readline") && find(UsingHistory, "using_history") &&
           find(StifleHistory, "stifle_history") && find(ReadHistory, "read_history") &&
           find(WriteHistory, "write_history") && find(AddHistory, "add_history");
  }
};

// One line of input without its line end (null at the end of input); the caller frees it.
char *ReadLine(const tLineEditor *editor, const char *prompt) {
  if (editor) return editor->Readline(prompt);
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  // Standard input through stdio: a C++ stream here would make every start of the program set up the
  // C++ standard streams.
  char *line = nullptr;
  size_t room = 0;
  const ssize_t n = ::getline(&line, &room, stdin);
  if (n < 0) {
    std::free(line);
    return nullptr;
  }
  if (n > 0 && line[n - 1] == '\n') line[n - 1] = 0;
  return line;
}

std::string HistoryFile() {
  const char *home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.lyn2_history" : std::string();
}

}  // namespace

int LYNRunPrompt(ScriptEngine *engine) {
  tLineEditor loaded;
  const tLineEditor *editor = loaded.Load() ? &loaded : nullptr;
  const std::string history = editor ? HistoryFile() : std::string();
  if (editor) {
    editor->UsingHistory();
    editor->StifleHistory(kHistoryLength);
    if (!history.empty()) editor->ReadHistory(history.c_str());
  }
  if (::isatty(0)) {
    std::printf("%s (end with Ctrl-D)\n", tLYN::GetVersionString().ToNarrow().c_str());
  }

  int status = 0;
  std::string lines;
  for (;;) {
    std::fflush(stdout);
    char *read = ReadLine(editor, lines.empty() ? "> " : ">> ");
    if (!read) {
      if (::isatty(0)) std::putchar('\n');
      break;
    }
    const std::string line(read);
    std::free(read);
    if (editor && !line.empty()) editor->AddHistory(line.c_str());
    lines += line;
    lines += '\n';

    tLYNString expression;
    const tKind kind = Classify(engine, lines, expression);
    if (kind == tKind::Incomplete) continue;
    const tLYNString text = kind == tKind::Expression ? expression : tLYNString::FromNarrow(lines);
    lines.clear();
    if (text.IsEmpty()) continue;

    RunRequest req;
    req.StorageName = tLYNString(u"prompt");
    req.SourceText = &text;
    req.IsExpression = kind == tKind::Expression;
    req.Result = tLYNVariant();
    req.KeepResult = true;
    const int32_t code = engine->runRequest(req);
    if (req.ExitRequested) {
      status = static_cast<uint8_t>(code);
      break;
    }
    if (kind == tKind::Expression && !req.FailureReported && !req.Result.IsVoid())
      engine->PrintLine(LYNVariantToReadableString(req.Result, kValueLength));
  }
  if (!history.empty()) editor->WriteHistory(history.c_str());
  std::fflush(stdout);
  return status;
}
