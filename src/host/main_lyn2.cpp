// lyn2: the command-line runner. Runs a LYN2 script (source text or bytecode) from a file, standard input
// or the command line with the same start-up, modules and reports as the shipped program's start script;
// compiles a script to a bytecode file (-c); lists the VM code of a script (-l); or reads statements and
// expressions at an interactive prompt. Standard output holds what scripts write: reports, compile
// errors and dumps go to standard error. Exit status: the script's result or System.exit code, 1 for an
// uncaught error or a script that cannot be read, the compile-error status for a script that does not
// compile, 2 for a usage error.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bytecode/bytecode_format.h"
#include "bytecode/bytecode_reader.h"
#include "compiler/disassembler.h"
#include "vm/script_block.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/storage_hooks.h"
#include "host/command_line.h"
#include "host/fprintf_console.h"
#include "host/lyn2_prompt.h"
#include "host/program_entry.h"
#include "host/script_engine.h"
#include "storage/memory_stream.h"
#include "storage/text_stream.h"

namespace {
const tLYNProgramString kStrings[] = {
    {LYNBaseStorageStringId, u"local://./"},
};
const tLYNProgramResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], nullptr, 0};

constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;
// The engine runs on a thread of its own with this much stack, taken from memory only as it is used, so
// that deep recursion through native code (getters, native methods calling scripts, finalizers) has room.
// LYN2_STACK_MB chooses another size (tests of the stack guard use a small one).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kEngineStackSize = size_t{32} << 20;  // AddressSanitizer cannot unwind larger stacks
#else
constexpr size_t kEngineStackSize = size_t{256} << 20;
#endif

size_t EngineStackSize() {
  const char *mb = std::getenv("LYN2_STACK_MB");
  if (!mb || !*mb) return kEngineStackSize;
  char *end = nullptr;
  const unsigned long long n = std::strtoull(mb, &end, 10);
  if (*end || n == 0 || n > (size_t{1} << 20)) return kEngineStackSize;
  return static_cast<size_t>(n) << 20;
}

const char kUsage[] =
    "usage: lyn2 [OPTION...] [FILE | - | -e TEXT] [ARG...]\n"
    "       lyn2 -c OUT [-g] FILE\n"
    "       lyn2 -l FILE\n"
    "Runs the LYN2 script FILE (source text or compiled bytecode) with the arguments ARG; the script sees\n"
    "FILE as argument 0. FILE is a path as the shell means it, or a storage name such as mem://./x.lyn.\n"
    "With - the script is read from standard input; with no FILE it is too, unless standard input is a\n"
    "terminal: then lyn2 reads statements and expressions at a prompt.\n"
    "  -e TEXT    run TEXT as the script (argument 0 is -e)\n"
    "  -i         read statements and expressions at a prompt (after running FILE, when one is given)\n"
    "  -c OUT     compile FILE to the bytecode file OUT instead of running it\n"
    "  -g         with -c: store the source positions in OUT\n"
    "  -l         list the VM code of every context of FILE (source text or bytecode) without running it\n"
    "  --no-dump  leave out the register dumps that follow a runtime error\n"
    "  --crlf     end the lines of the console and of written text files with CR LF instead of LF\n"
    "  -h, --help     show this text\n"
    "  -v, --version  show the engine version\n"
    "  --         end of options: the next argument is FILE\n"
    "The engine runs on a thread with a stack of 256 MiB (LYN2_STACK_MB sets another size in MiB).\n"
    "Exit status: the script's result or its System.exit code; 1 when the script ends with an uncaught\n"
    "error or cannot be read; 47 when it does not compile; 2 for a usage error.\n";

struct tOptions {
  const char *CompileOut = nullptr;  // -c
  bool DebugInfo = false;            // -g
  bool List = false;                 // -l
  bool Prompt = false;               // -i
  bool NoDump = false;
  bool CrLf = false;
  const char *Text = nullptr;        // -e
  const char *File = nullptr;        // FILE or "-"
  std::vector<std::string> Args;     // what the script sees: argument 0, then its arguments
};

int UsageError(const std::string &message) {
  std::fflush(stdout);
  std::fprintf(stderr, "lyn2: %s\n%s", message.c_str(), kUsage);
  return kStatusUsage;
}

// Parses the command line; answers -1 to go on, else the exit status.
int ParseOptions(int argc, char **argv, tOptions &o) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "-" || a[0] != '-') break;
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "-v" || a == "--version") {
      std::printf("%s\n", tLYN::GetVersionString().ToNarrow().c_str());
      return 0;
    }
    if (a == "-c" || a == "-e") {
      if (i + 1 >= argc) return UsageError("option " + a + " needs an argument");
      if (a == "-c") {
        o.CompileOut = argv[++i];
      } else {
        o.Text = argv[++i];
        ++i;
        break;  // what follows is the script's
      }
    } else if (a == "-g") {
      o.DebugInfo = true;
    } else if (a == "-l") {
      o.List = true;
    } else if (a == "-i") {
      o.Prompt = true;
    } else if (a == "--no-dump") {
      o.NoDump = true;
    } else if (a == "--crlf") {
      o.CrLf = true;
    } else {
      return UsageError("unknown option: " + a);
    }
  }
  if (o.Text) {
    o.Args.emplace_back("-e");
  } else if (i < argc) {
    o.File = argv[i];
  } else {
    o.Args.emplace_back("-");  // standard input or the prompt
  }
  for (; i < argc; ++i) o.Args.emplace_back(argv[i]);

  const bool compileOrList = o.CompileOut || o.List;
  if (o.CompileOut && o.List) return UsageError("-c and -l cannot be combined");
  if (o.DebugInfo && !o.CompileOut) return UsageError("-g goes with -c");
  if (compileOrList && (o.Text || o.Prompt)) return UsageError("-c and -l take a FILE, not -e or -i");
  if (compileOrList && !o.File) return UsageError("missing FILE");
  if (compileOrList && o.Args.size() > 1) return UsageError("-c and -l take one FILE and no arguments");
  if (o.Text && o.Prompt) return UsageError("-e and -i cannot be combined");
  return -1;
}

bool IsStorageName(const std::string &name) { return name.find("://") != std::string::npos; }

// A command-line path as the operating system means it, made absolute (a relative storage name would
// resolve below the current location, where ".." cannot climb). The directory part is resolved;
// the last part stays as given, so a report names the file as the user did.
std::string AbsolutePath(const std::string &path) {
  std::string dir, base;
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    dir = ".";
    base = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    base = path.substr(slash + 1);
  }
  char resolved[PATH_MAX];
  std::string absdir;
  if (::realpath(dir.c_str(), resolved)) {
    absdir = resolved;
  } else if (path[0] == '/') {
    absdir = dir;
  } else {
    char cwd[PATH_MAX];
    absdir = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + dir : dir;
  }
  if (base.empty() || base == "." || base == "..") return absdir + "/" + base;
  return absdir == "/" ? "/" + base : absdir + "/" + base;
}

// The storage name of a command-line FILE: "-" is standard input; a storage name stays as it is.
tLYNString StorageName(const std::string &file) {
  if (file == "-") return tLYNString(u"/dev/stdin");
  if (IsStorageName(file)) return tLYNString::FromNarrow(file);
  return tLYNString::FromNarrow(AbsolutePath(file));
}

// The part of a storage name after its last slash or backslash (how running names a script in reports).
tLYNString DisplayName(const tLYNString &storage) {
  std::u16string_view s = storage.View();
  size_t p = s.find_last_of(u"/\\");
  return p == std::u16string_view::npos ? storage : tLYNString(s.substr(p + 1));
}

// A plain path that cannot be run, said plainly. Checked without opening it: a FIFO would block here,
// and its writer must meet the one open that reads it.
bool CheckReadable(const std::string &file) {
  if (file == "-" || IsStorageName(file)) return true;
  struct stat st;
  int error = 0;
  if (::stat(file.c_str(), &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (::access(file.c_str(), R_OK) != 0)
    error = errno;
  if (error == 0) return true;
  std::fflush(stdout);
  std::fprintf(stderr, "lyn2: cannot open %s: %s\n", file.c_str(), std::strerror(error));
  return false;
}

void Say(const std::string &text) {
  std::fflush(stdout);
  std::fprintf(stderr, "lyn2: %s\n", text.c_str());
}

// The whole content of a storage through the engine's binary hook; false when it cannot be opened.
bool ReadStorage(const tLYNString &name, std::string &bytes) {
  const tLYNStorageHooks &hooks = LYNStorageHooks();
  std::unique_ptr<tLYNBinaryStream> in(hooks.OpenBinaryRead ? hooks.OpenBinaryRead(name) : nullptr);
  if (!in) return false;
  const int64_t size = in->GetSize();
  if (size < 0 || size > INT32_MAX) return false;
  bytes.resize(static_cast<size_t>(size));
  in->Seek(0, 0);
  size_t got = 0;
  while (got < bytes.size()) {
    const uint32_t n = in->Read(bytes.data() + got, static_cast<uint32_t>(bytes.size() - got));
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return true;
}

// The exit status of a failed compile: the script error report was written (with the syntax detail).
int CompileFailed(ScriptEngine *engine, const eLYNScriptError &e) {
  engine->ReportScriptError(e);
  return static_cast<uint8_t>(LYNExitCompileError);
}

// lyn2 -c: reads FILE as script text (decoded as when running it), compiles it for a result like the
// start script, and writes OUT only when the whole file was built.
int CompileFile(ScriptEngine *engine, const tOptions &o) {
  const std::string file = o.File, out = o.CompileOut;
  struct stat in_st, out_st;
  if (file != "-" && !IsStorageName(file) && !IsStorageName(out) && ::stat(file.c_str(), &in_st) == 0 &&
      ::stat(out.c_str(), &out_st) == 0 && in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino) {
    Say("will not write the bytecode over its own source: " + out);
    return kStatusUsage;
  }
  const tLYNString source = StorageName(file);
  const tLYNString target = StorageName(out);
  const tLYNStorageHooks &hooks = LYNStorageHooks();
  try {
    std::unique_ptr<iLYNTextReadStream> in(hooks.OpenTextRead ? hooks.OpenTextRead(source, tLYNString()) : nullptr);
    if (!in) {
      Say("cannot read " + file);
      return kStatusFailure;
    }
    tLYNString text;
    in->Read(text, 0);
    in.reset();
    BinaryMemoryStream compiled;
    const tLYNString name = DisplayName(source);
    engine->CompileToBytecode(text, &compiled, true, o.DebugInfo, false, &name, 0);
    const std::string bytes = compiled.Contents();
    std::unique_ptr<tLYNBinaryStream> file_out(hooks.OpenBinaryWrite ? hooks.OpenBinaryWrite(target) : nullptr);
    if (!file_out || file_out->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size() ||
        !file_out->Commit()) {
      Say("cannot write " + out);
      return kStatusFailure;
    }
  } catch (eLYNScriptError &e) {
    return CompileFailed(engine, e);
  } catch (eLYN &e) {
    engine->PrintErrorLine(e.GetMessage());
    return kStatusFailure;
  }
  return 0;
}

// lyn2 -l: the disassembly of every context of FILE, compiled from its text or read from its bytecode.
int ListFile(ScriptEngine *engine, const tOptions &o) {
  const tLYNString source = StorageName(o.File);
  const tLYNString name = DisplayName(source);
  std::string bytes;
  if (!ReadStorage(source, bytes)) {
    Say(std::string("cannot read ") + o.File);
    return kStatusFailure;
  }
  try {
    const tLYNCompiledBlock block =
        bytes.size() >= 8 && LYNIsByteCode(reinterpret_cast<const uint8_t *>(bytes.data()))
            ? tLYNCompiledBlock(
                  LYNReadByteCode(engine, &name, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()))
            : engine->CompileScript(tLYNString(LYNTextFromCodePage(bytes)), false, &name, 0);
    LYNDumpScriptBlock(block.Get(), [engine](const tLYNString &line) { engine->PrintLine(line); });
  } catch (eLYNScriptError &e) {
    return e.GetBlock() && e.GetBlock()->GetCompileErrorCount() > 0 ? CompileFailed(engine, e)
                                                                      : (engine->ReportScriptError(e), kStatusFailure);
  } catch (eLYN &e) {
    engine->PrintErrorLine(e.GetMessage());
    return kStatusFailure;
  }
  return 0;
}

// Runs FILE, standard input or -e TEXT; answers the exit status. `ended` tells whether the script
// called System.exit.
int RunScript(ScriptEngine *engine, const tOptions &o, bool &ended) {
  RunRequest req;
  const tLYNString text = o.Text ? tLYNString::FromNarrow(o.Text) : tLYNString();
  if (o.Text) {
    req.StorageName = tLYNString(u"-e");
    req.SourceText = &text;
  } else {
    req.StorageName = StorageName(o.File);
  }
  const int32_t code = engine->runRequest(req);
  ended = req.ExitRequested;
  if (req.CompileErrorSeen || req.ExitRequested) return static_cast<uint8_t>(code);
  if (req.FailureReported || code == LYNExitNotLoaded) return kStatusFailure;
  return static_cast<uint8_t>(code);
}

int Main(const tOptions &o) {
  if (o.File && !CheckReadable(o.File)) return kStatusFailure;

  LYNSetDefaultLineEnding(tLYNString(o.CrLf ? u"\r\n" : u"\n"));
  LYNGetProcessConsole()->SetFlushBeforeErrorLines(true);
  std::vector<const char *> args;
  for (const std::string &a : o.Args) args.push_back(a.c_str());
  LYNSetProcessArguments(static_cast<int>(args.size()), args.data());

  tLYNString start;
  const tLYNRef<ScriptEngine> holder = LYNProgramStartUp(&kResources, &start);
  ScriptEngine *engine = holder.Get();
  if (!engine) return kStatusFailure;
  engine->SetDiagnosticsToErrorOutput(true);
  engine->SetDumpsDropped(o.NoDump);
  engine->SetSyntaxDetailReported(true);

  int status = 0;
  bool ended = false;
  if (o.CompileOut) {
    status = CompileFile(engine, o);
  } else if (o.List) {
    status = ListFile(engine, o);
  } else {
    const bool terminal = ::isatty(0) != 0;
    if (o.Text || o.File) status = RunScript(engine, o, ended);
    else if (!o.Prompt && !terminal) {
      tOptions fromStdin = o;
      fromStdin.File = "-";
      status = RunScript(engine, fromStdin, ended);
    }
    if (!ended && (o.Prompt || (!o.Text && !o.File && terminal))) status = LYNRunPrompt(engine);
  }
  std::fflush(stdout);
  engine->ShutDownEngine();
  return status;
}

struct tEngineThread {
  const tOptions *Options;
  int Status;
};

void *EngineThread(void *arg) {
  auto *t = static_cast<tEngineThread *>(arg);
  t->Status = Main(*t->Options);
  return nullptr;
}
}  // namespace

int main(int argc, char **argv) {
  tOptions options;
  const int parsed = ParseOptions(argc, argv, options);
  if (parsed >= 0) return parsed;
  if (!LYNCheckProcessCodePage("lyn2")) return LYNExitUnusableCodePage;

  tEngineThread run{&options, 0};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attr) == 0) {
    started = pthread_attr_setstacksize(&attr, EngineStackSize()) == 0 &&
              pthread_create(&thread, &attr, &EngineThread, &run) == 0;
    pthread_attr_destroy(&attr);
  }
  if (started)
    pthread_join(thread, nullptr);
  else
    EngineThread(&run);  // no thread with a large stack: the engine runs within the process's own
  return run.Status;
}
