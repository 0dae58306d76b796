#!/usr/bin/env python3
"""Measures LYN2 against Lua 5.4, Python 3 and duktape in one run: for every benchmark of bench/ the median
CPU time of each and the ratios of LYN2 to each peer, an empty script's start-up beside `lua5.4 -e ''`,
`python3 -c ''` and duktape's, and the machine instructions per unit of work (callgrind, whole process,
less the instructions of an empty run) for LYN2 and Lua. Time on a shared machine is noisy; the counts
are not, so a step is judged by both.

Usage: bench/measure.py [--runs N] [--build DIR] [--count NAME,...] [--no-count] [BENCH...]

Without --build it builds build-release (as bench/run.sh does); with it, the programs of DIR are used
as they are (a RelWithDebInfo tree counts the same instructions as a Release one). --count names the
benchmarks whose instructions are counted (fib and member by default; "all" for every one with a known
unit, "startup" alone for the empty script only); the empty script is always counted.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Units of work of the benchmarks whose instructions per unit are reported.
UNITS = {
    "fib": (1664079, "call"),  # fib(29) calls itself 2 * fib(30) - 1 times
    "member": (2000000, "iteration"),
    "method": (1000000, "call"),
    "loop": (5000000, "iteration"),
    "real": (3000000, "iteration"),
}

PEERS = [("lua5.4", "lua", "lua"), ("python3", "py", "py"), ("duk", "js", "js")]


def cpu_run(cmd, cwd):
    """Runs cmd; answers (CPU seconds of the child, its output)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    proc = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), proc.returncode, proc.stdout.decode(errors="replace")))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, proc.stdout.decode(errors="replace").strip()


def median_cpu(cmd, runs, cwd):
    times, first = [], None
    for _ in range(runs):
        t, out = cpu_run(cmd, cwd)
        if first is None:
            first = out
        elif out != first:
            raise RuntimeError("%s printed different results" % " ".join(cmd))
        times.append(t)
    return statistics.median(times), first


def instructions(cmd, cwd):
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *cmd], cwd=cwd,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in proc.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1])
    raise RuntimeError("callgrind gave no count for %s:\n%s" % (" ".join(cmd), proc.stderr))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--build")
    ap.add_argument("--count", default="fib,member")
    ap.add_argument("--no-count", action="store_true")
    ap.add_argument("benches", nargs="*")
    args = ap.parse_args()

    missing = [p for p in ("lua5.4", "python3", "duk") + (() if args.no_count else ("valgrind",)) if not shutil.which(p)]
    if missing:
        sys.exit("measure: missing %s (bench/run.sh installs the peers; valgrind is a Debian package)" % " ".join(missing))
    if args.build:
        build = os.path.abspath(args.build)
    else:
        build = os.path.join(ROOT, "build-release")
        subprocess.run(["bash", os.path.join(ROOT, "tools/build.sh"), build, "-DCMAKE_BUILD_TYPE=Release"],
                       check=True, stdout=subprocess.DEVNULL)
    bench_prog = os.path.join(build, "lyn2bench")
    runner = os.path.join(build, "lyn2")

    benches = args.benches or sorted(f[:-4] for f in os.listdir(os.path.join(ROOT, "bench/lyn")) if f.endswith(".lyn"))
    work = tempfile.mkdtemp()
    try:
        empty_lyn = os.path.join(work, "empty.lyn")
        empty_js = os.path.join(work, "empty.js")
        open(empty_lyn, "w").close()
        open(empty_js, "w").close()

        print("CPU seconds, median of %d runs; ratio = lyn2 / peer" % args.runs)
        print("%-20s %8s %8s %8s %8s   %7s %7s %7s" % ("bench", "lyn2", "lua5.4", "python3", "duk", "/lua", "/py", "/duk"))
        ratios = {}

        def row(name, lyn_cmd, peer_cmds, check):
            tl, rl = median_cpu(lyn_cmd, args.runs, work)
            times, note = [], ""
            for (prog, _, _), cmd in zip(PEERS, peer_cmds):
                t, r = median_cpu(cmd, args.runs, work)
                times.append(t)
                if check and prog == "lua5.4" and r != rl:
                    note = "  (lyn2 printed %r, lua %r)" % (rl, r)
            rs = [tl / t if t > 0 else float("nan") for t in times]
            ratios[name] = rs
            print("%-20s %8.3f %8.3f %8.3f %8.3f   %7.2f %7.2f %7.2f%s" % (name, tl, *times, *rs, note), flush=True)

        for b in benches:
            row(b, [bench_prog, os.path.join(ROOT, "bench/lyn", b + ".lyn")],
                [[prog, os.path.join(ROOT, "bench", d, b + "." + ext)] for prog, d, ext in PEERS], True)
        row("startup (empty)", [runner, empty_lyn], [["lua5.4", "-e", ""], ["python3", "-c", ""], ["duk", empty_js]], False)
        core = [n for n in ("fib", "member", "method", "loop", "real") if n in ratios]
        if core:
            gm = statistics.geometric_mean([ratios[n][0] for n in core])
            print("geometric mean of %s against lua5.4: %.2f" % (", ".join(core), gm))

        if args.no_count:
            return
        wanted = list(UNITS) if args.count == "all" else [n for n in args.count.split(",") if n in UNITS]
        print()
        print("machine instructions (callgrind, whole process)")
        lyn_empty = instructions([bench_prog, empty_lyn], work)
        lua_empty = instructions(["lua5.4", "-e", ""], work)
        runner_empty = instructions([runner, empty_lyn], work)
        print("%-20s %14s %14s %7s" % ("per unit", "lyn2", "lua5.4", "ratio"))
        for n in wanted:
            units, what = UNITS[n]
            li = (instructions([bench_prog, os.path.join(ROOT, "bench/lyn", n + ".lyn")], work) - lyn_empty) / units
            ui = (instructions(["lua5.4", os.path.join(ROOT, "bench/lua", n + ".lua")], work) - lua_empty) / units
            print("%-20s %14.0f %14.0f %7.2f" % ("%s per %s" % (n, what), li, ui, li / ui), flush=True)
        print("%-20s %14d %14d %7.2f" % ("startup (empty)", runner_empty, lua_empty, runner_empty / lua_empty))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
