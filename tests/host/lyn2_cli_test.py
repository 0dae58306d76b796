#!/usr/bin/env python3
"""The lyn2 runner as a command-line tool: exit statuses, where its output goes, scripts from standard
input, pipes, FIFOs and the command line, compile and listing modes, paths, the native stack, and the
interactive prompt under a pseudo-terminal.

usage: lyn2_cli_test.py LYN2 FIXSAVEPATH
"""
import os
import pty
import select
import subprocess
import sys
import tempfile
import termios
import time
import unittest

LYN2 = None
FIXSAVEPATH = None


def run(args, stdin=None, cwd=None, shell=False, env=None):
    """Runs lyn2 (or a shell line) and answers (status, stdout, stderr) as texts."""
    cmd = args if shell else [LYN2] + args
    p = subprocess.run(cmd, input=stdin.encode() if stdin is not None else None, capture_output=True,
                       cwd=cwd, shell=shell, executable="/bin/bash" if shell else None, env=env, timeout=120)
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


class Lyn2Cli(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_exit_status_and_streams(self):
        # (name, arguments, script text or None, status, standard output, fragments of standard error)
        cases = [
            ("success", ["s.lyn"], 'Debug.message("ok");', 0, "ok\n", []),
            ("result", ["s.lyn"], "return 3;", 3, "", []),
            ("exit code", ["s.lyn"], "function f() { System.exit(5); } try { f(); } catch (e) {} return 1;",
             5, "", []),
            ("uncaught error", ["s.lyn"], 'Debug.message("before");\nnull.x;', 1, "before\n",
             ["s.lyn:2", "Accessing to null object", "-- Register dump --"]),
            ("uncaught throw", ["s.lyn"], "function f() { throw 5; }\nf();\nreturn 9;", 1, "",
             ["s.lyn:1", "script exception"]),
            ("object result", ["s.lyn"], "return [];", 1, "", []),
            ("compile error", ["s.lyn"], "var a = ;", 47, "",
             ["s.lyn:1", "Syntax error (syntax error)", "near ';'"]),
            ("syntax detail", ["s.lyn"], "var a = (1;", 47, "", ["near ';': expected ')'"]),
            ("missing script", ["nosuch.lyn"], None, 1, "",
             ["lyn2: cannot open nosuch.lyn: No such file or directory"]),
            ("directory", ["."], None, 1, "", ["lyn2: cannot open .: Is a directory"]),
            ("unknown option", ["-x"], None, 2, "", ["lyn2: unknown option: -x", "usage: lyn2"]),
            ("missing argument", ["-e"], None, 2, "", ["option -e needs an argument", "usage: lyn2"]),
            ("-g without -c", ["-g", "s.lyn"], "", 2, "", ["-g goes with -c"]),
            ("version", ["-v"], None, 0, None, []),
            ("caught error, no dump on stdout", ["s.lyn"],
             'try { null.x; } catch (e) { Debug.message("caught"); }', 0, "caught\n", ["-- Register dump --"]),
            ("no dump", ["--no-dump", "s.lyn"], 'try { null.x; } catch (e) { Debug.message("caught"); }', 0,
             "caught\n", []),
            ("-e with arguments", ["-e", 'Debug.message(System.argv.join("|"));', "a", "b"], None, 0,
             "-e|a|b\n", []),
            ("-e error", ["-e", "throw 1;"], None, 1, "", ["-e:1", "script exception"]),
            ("line ending LF", ["-e", 'Debug.message("a"); Debug.message(System.setLineEnding() == "\\n");'],
             None, 0, "a\n1\n", []),
            ("--crlf", ["--crlf", "-e", 'Debug.message("a");'], None, 0, "a\r\n", []),
            ("setLineEnding restores LF", ["-e", 'System.setLineEnding("\\r\\n"); Debug.message("a"); '
                                           'System.setLineEnding(); Debug.message("b");'], None, 0, "a\r\nb\n", []),
        ]
        for name, args, text, status, stdout, stderr in cases:
            with self.subTest(name):
                if text is not None:
                    self.write("s.lyn", text)
                got_status, got_out, got_err = run(args, cwd=self.dir)
                self.assertEqual(got_status, status, got_err)
                if stdout is not None:
                    self.assertEqual(got_out, stdout)
                for fragment in stderr:
                    self.assertIn(fragment, got_err)
                if name == "no dump":
                    self.assertEqual(got_err, "")

    def test_script_from_anywhere(self):
        script = 'Debug.message("ran " + System.argv.join(","));'
        self.write("s.lyn", script)
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        lyn2 = LYN2
        # (name, shell line, standard output)
        cases = [
            ("/dev/stdin", f"echo '{script}' | {lyn2} /dev/stdin x", "ran /dev/stdin,x\n"),
            ("-", f"echo '{script}' | {lyn2} - x", "ran -,x\n"),
            ("no file, piped", f"echo '{script}' | {lyn2}", "ran -\n"),
            ("here-document", f"{lyn2} - <<'END'\n{script}\nEND", "ran -\n"),
            ("redirected file", f"{lyn2} - < s.lyn", "ran -\n"),
            ("process substitution", f"{lyn2} <(cat s.lyn)", None),
            ("FIFO", f"(cat s.lyn > fifo &) ; {lyn2} fifo", "ran fifo\n"),
            ("bytecode from a pipe", f"{lyn2} -c s.lyb s.lyn && cat s.lyb | {lyn2} - y", "ran -,y\n"),
            ("compile from a pipe", f"cat s.lyn | {lyn2} -c p.lyb - && {lyn2} p.lyb", "ran p.lyb\n"),
            ("Scripts.execStorage of stdin", f"echo '{script}' | {lyn2} -e 'Scripts.execStorage(\"/dev/stdin\");'",
             "ran -e\n"),
            ("Array.load of stdin", f"printf 'a\\nb\\n' | {lyn2} -e 'var a = []; a.load(\"/dev/stdin\"); "
                                    f"Debug.message(a.count);'", "2\n"),
        ]
        for name, line, stdout in cases:
            with self.subTest(name):
                status, out, err = run(line, cwd=self.dir, shell=True)
                self.assertEqual(status, 0, err)
                if stdout is None:
                    self.assertTrue(out.startswith("ran /dev/fd/"), out)
                else:
                    self.assertEqual(out, stdout)

    def test_joined_output_keeps_order(self):
        self.write("s.lyn", 'Debug.message("one");\nDebug.notice("two");\nDebug.message("three");\nnull.x;')
        status, out, _ = run(f"{LYN2} --no-dump s.lyn 2>&1 | cat", cwd=self.dir, shell=True)
        self.assertEqual(status, 0)
        self.assertEqual(out.splitlines()[:4], ["one", "two", "three", "s.lyn:4"])

    def test_compile_paths_and_listing(self):
        self.write("src/a.lyn", "function f(x) { return x * 2; }\nreturn f(21);")
        os.makedirs(os.path.join(self.dir, "out"))
        src = os.path.join(self.dir, "src")
        # A relative path climbs above the current directory as the shell means it.
        status, _, err = run(["-c", "../out/a.lyb", "a.lyn"], cwd=src)
        self.assertEqual(status, 0, err)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "out/a.lyb")))
        self.assertEqual(run(["../out/a.lyb"], cwd=src)[0], 42)
        self.assertEqual(run(["../src/a.lyn"], cwd=os.path.join(self.dir, "out"))[0], 42)
        # The source is never overwritten, under any of its names.
        os.link(os.path.join(src, "a.lyn"), os.path.join(src, "hard.lyn"))
        for out in ["a.lyn", "./a.lyn", "hard.lyn", "../src/a.lyn"]:
            with self.subTest(out=out):
                status, _, err = run(["-c", out, "a.lyn"], cwd=src)
                self.assertEqual(status, 2)
                self.assertIn("will not write the bytecode over its own source", err)
                with open(os.path.join(src, "a.lyn")) as f:
                    self.assertTrue(f.read().startswith("function"))
        # The listing of source text and of bytecode, without running either.
        for name in ["a.lyn", "../out/a.lyb"]:
            with self.subTest(listing=name):
                status, out, err = run(["-l", name], cwd=src)
                self.assertEqual(status, 0, err)
                self.assertIn("(top level script) global", out)
                self.assertIn("(function) f", out)
                self.assertIn("mul %", out)
        status, _, err = run(["-l", "bad.lyn"], cwd=self.dir)
        self.assertEqual(status, 1)
        self.write("bad.lyn", "var = 1;")
        status, out, err = run(["-l", "bad.lyn"], cwd=self.dir)
        self.assertEqual((status, out), (47, ""))
        self.assertIn("near '='", err)

    def test_native_stack(self):
        self.write("rec.lyn", "function r(n) { return n == 0 ? 0 : 1 + r(n - 1); }\n"
                              "Debug.message(r(System.argv[1]));")
        status, out, err = run(["--no-dump", "rec.lyn", "100000"], cwd=self.dir)
        if status == 0:
            self.assertEqual(out, "100000\n")
        else:
            # A build whose frames are too large for the engine's stack stops cleanly.
            self.assertEqual(status, 1)
            self.assertIn("rec.lyn:1", err)
        # A small stack leaves room for plain scripts and nesting, in lyn2 and in the shipped program.
        status, out, err = run(f"ulimit -s 1024; {LYN2} -e 'function r(n) {{ return n ? 1 + r(n - 1) : 0; }}' "
                               f"&& {LYN2} rec.lyn 300 && {FIXSAVEPATH}", cwd=self.dir, shell=True)
        self.assertEqual(status, 0, err)
        self.assertEqual(out, "300\n")
        self.assertNotIn("native stack", err)

    def test_prompt(self):
        # Lines typed at the prompt and what must follow them in the terminal's output.
        lines = [
            ("1 + 2", "(int)3"),
            ("function f(a) {", ">> "),
            ("  return a * 10;", ">> "),
            ("}", "> "),
            ("f(4)", "(int)40"),
            ("var s = 'x' +", ">> "),
            ("  'y';", "> "),
            ("s", '(string)"xy"'),
            ("null.x", "Accessing to null object"),
            ("var = ;", "Syntax error"),
            ("s.length", "(int)2"),
        ]
        out, status = self.pty_session([line for line, _ in lines], eof=True)
        at = 0
        for line, expected in lines:
            at = out.find(line, at)
            self.assertGreaterEqual(at, 0, f"{line!r} not echoed in:\n{out}")
            at = out.find(expected, at + len(line))
            self.assertGreaterEqual(at, 0, f"{expected!r} missing after {line!r} in:\n{out}")
        self.assertEqual(status, 0, out)
        with open(os.path.join(self.dir, ".lyn2_history")) as f:
            self.assertIn("f(4)", f.read())
        # System.exit leaves with its code.
        out, status = self.pty_session(["System.exit(7);"], eof=False)
        self.assertEqual(status, 7, out)

    def pty_session(self, lines, eof):
        pid, fd = pty.fork()
        if pid == 0:
            os.environ["HOME"] = self.dir
            os.chdir(self.dir)
            os.execv(LYN2, [LYN2, "--no-dump"])
        out = b""
        typed = 0  # the length of the output when the last input was typed

        def read(until):
            # Reads until the output ends with UNTIL after what the last input brought (its echo first).
            nonlocal out
            deadline = time.time() + 30
            while time.time() < deadline and not (len(out) > typed and out.endswith(until)):
                ready, _, _ = select.select([fd], [], [], 0.2)
                if ready:
                    try:
                        data = os.read(fd, 4096)
                    except OSError:
                        return
                    if not data:
                        return
                    out += data

        def editing():
            # Types only once the line editor has the terminal: input typed earlier is taken by the
            # terminal's own line mode (an end of input there is not the editor's Ctrl-D).
            deadline = time.time() + 10
            while time.time() < deadline and termios.tcgetattr(fd)[3] & termios.ICANON:
                time.sleep(0.01)

        for line in lines:
            read(b"> ")
            editing()
            typed = len(out)
            os.write(fd, line.encode() + b"\r")
        if eof:
            read(b"> ")
            editing()
            typed = len(out)
            os.write(fd, b"\x04")
        read(b"\0")  # to the end of the output
        os.close(fd)
        _, st = os.waitpid(pid, 0)
        return out.decode(errors="replace"), os.waitstatus_to_exitcode(st)


if __name__ == "__main__":
    LYN2, FIXSAVEPATH = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
