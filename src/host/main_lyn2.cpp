// lyn2: runs a LYN2 script (source text or bytecode) named on the command line, with the same
// start-up, modules, reports and exit codes as the shipped program's start script; or compiles a
// script to a bytecode file (-c).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/storage_hooks.h"
#include "host/fprintf_console.h"
#include "host/command_line.h"
#include "host/program_entry.h"
#include "host/script_engine.h"
#include "storage/binary_file_stream.h"
#include "storage/local_media.h"
#include "storage/memory_stream.h"
#include "storage/storage_media.h"

namespace {
const tLYNProgramString kStrings[] = {
    {LYNBaseStorageStringId, u"local://./"},
};
const tLYNProgramResources kResources = {kStrings, sizeof kStrings / sizeof kStrings[0], nullptr, 0};

void Usage(std::FILE *to) {
  std::fputs(
      "usage: lyn2 FILE [ARG...]\n"
      "       lyn2 -c OUT [-g] FILE\n"
      "Runs the LYN2 script FILE (source text or compiled bytecode). FILE is a path relative to the\n"
      "current directory, an absolute path, or a storage name such as local://./dir/script.lyn.\n"
      "The script's result (or its System.exit code) is the exit status.\n"
      "  -c OUT     compile FILE to the bytecode file OUT instead of running it (a compile error\n"
      "             gives the same report and exit status as when running)\n"
      "  -g         with -c: store the source positions in OUT\n"
      "  --help     show this text\n"
      "  --version  show the engine version\n",
      to);
}

// The storage name of FILE: a plain relative path gets "./" so that reports name the file itself.
tLYNString StorageName(const char *file) {
  std::string name(file);
  bool hasScheme = name.find("://") != std::string::npos;
  bool hasDrive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
  if (!hasScheme && !hasDrive && name[0] != '/' && name.find('/') == std::string::npos) name = "./" + name;
  return tLYNString::FromNarrow(name);
}

// The part of a storage name after its last slash or backslash (how running names a script in reports).
tLYNString DisplayName(const tLYNString &storage) {
  std::u16string_view s = storage.View();
  size_t p = s.find_last_of(u"/\\");
  return p == std::u16string_view::npos ? storage : tLYNString(s.substr(p + 1));
}

// lyn2 -c: reads FILE as script text (decoded as when running it), compiles it for a result like the
// start script, and writes OUT only when the whole file was built.
int CompileFile(const char *out, const char *file, bool debuginfo) {
  LYNInstallLocalFileOpener(&LYNOpenLocalFileStream);
  LYNRegisterLocalMedia(0);
  LYNGetStorageMediaManager().setCurrentLocation(tLYNString(u"local://./"));
  const tLYNStorageHooks &hooks = LYNStorageHooks();
  const tLYNString source = StorageName(file);
  const tLYNString target = StorageName(out);

  const tLYNRef<tLYN> engine = tLYNRef<tLYN>::Adopt(new tLYN());
  engine->SetOutput(LYNGetProcessConsole());
  int status = 0;
  try {
    std::unique_ptr<iLYNTextReadStream> in(hooks.OpenTextRead ? hooks.OpenTextRead(source, tLYNString()) : nullptr);
    if (!in) RaiseError(u"lyn2: cannot read: " + source);
    tLYNString text;
    in->Read(text, 0);
    in.reset();
    BinaryMemoryStream compiled;
    const tLYNString name = DisplayName(source);
    engine->CompileToBytecode(text, &compiled, true, debuginfo, false, &name, 0);
    const std::string bytes = compiled.Contents();
    std::unique_ptr<tLYNBinaryStream> file_out(hooks.OpenBinaryWrite ? hooks.OpenBinaryWrite(target) : nullptr);
    if (!file_out) RaiseError(u"lyn2: cannot write: " + target);
    if (file_out->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size() || !file_out->Commit())
      RaiseError(u"lyn2: cannot write: " + target);
  } catch (eLYNCompileError &) {
    status = LYNExitCompileError;  // the compile errors were reported as they were found
  } catch (eLYN &e) {
    engine->PrintErrorLine(e.GetMessage());
    status = LYNExitNotLoaded;
  }
  engine->ShutDownEngine();
  return status;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    Usage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", tLYN::GetVersionString().ToNarrow().c_str());
    return 0;
  }
  if (!LYNCheckProcessCodePage("lyn2")) return LYNExitUnusableCodePage;
  if (std::strcmp(argv[1], "-c") == 0 || std::strcmp(argv[1], "-g") == 0) {
    // lyn2 -c OUT [-g] FILE, the options in any order.
    const char *out = nullptr;
    bool debuginfo = false;
    int i = 1;
    for (; i < argc; ++i) {
      if (std::strcmp(argv[i], "-g") == 0)
        debuginfo = true;
      else if (std::strcmp(argv[i], "-c") == 0 && i + 1 < argc)
        out = argv[++i];
      else
        break;
    }
    if (!out || i != argc - 1) {
      Usage(stderr);
      return 2;
    }
    return CompileFile(out, argv[i], debuginfo);
  }
  // The script sees its own name as argument 0, then its arguments.
  LYNSetProcessArguments(argc - 1, argv + 1);
  tLYNString start = StorageName(argv[1]);
  return LYNProgramMain(&kResources, &start);
}
