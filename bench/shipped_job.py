#!/usr/bin/env python3
"""The shipped job at scale: a configuration file of about a million lines (about 50 MB, a few thousand
datapath= lines) fixed by fixsavepath, beside sed -i doing the same replacement on the datapath= lines
and a plain copy of the file (the physical floor). Prints median wall time and peak memory of each.

Usage: bench/shipped_job.py FIXSAVEPATH [runs]
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def make_config(path):
    with open(path, "w", newline="") as f:
        for i in range(1_000_000):
            if i % 300 == 0:
                f.write("datapath=C:\\old\\saves\\slot%07d\\data\r\n" % i)
            else:
                f.write("entry%07d=some value with text, numbers %d and padding...\r\n" % (i, i * 7))


def main():
    exe = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = tempfile.mkdtemp()
    try:
        master = os.path.join(work, "master.cfg")
        target = os.path.join(work, "game.cfg")
        make_config(master)
        size = os.path.getsize(master)

        rows = []
        # Each command runs in a fresh child of a fresh interpreter so its peak memory is its own.
        for name, cmd in [
            ("cp", ["cp", master, os.path.join(work, "copy.cfg")]),
            ("sed -i", ["sed", "-i", r"/^datapath=/s/C:\\old/D:\\new/", target]),
            ("fixsavepath", [exe, "-cffile=" + target, r"-from=C:\old", r"-to=D:\new"]),
        ]:
            helper = [sys.executable, __file__, "--one", str(runs), *cmd]
            out = subprocess.run(helper, capture_output=True, text=True, cwd=work, env={**os.environ, "LYN_BENCH_MASTER": master, "LYN_BENCH_TARGET": target})
            if out.returncode != 0:
                sys.exit(out.stderr)
            t, peak = out.stdout.split()
            rows.append((name, float(t), int(peak)))
        print("shipped job: %d lines, %.1f MB" % (1_000_000, size / 1e6))
        print("%-12s %9s %12s %10s" % ("program", "seconds", "peak MB", "x file"))
        for name, t, peak in rows:
            print("%-12s %9.3f %12.1f %10.2f" % (name, t, peak / 1024, peak * 1024 / size))
        sed_t = rows[1][1]
        print("fixsavepath / sed -i time: %.2f" % (rows[2][1] / sed_t))
    finally:
        shutil.rmtree(work)


def one():
    runs = int(sys.argv[2])
    cmd = sys.argv[3:]
    master, target = os.environ["LYN_BENCH_MASTER"], os.environ["LYN_BENCH_TARGET"]
    times = []
    for _ in range(runs):
        shutil.copyfile(master, target)
        t0 = time.perf_counter()
        proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        times.append(time.perf_counter() - t0)
        if proc.returncode != 0:
            sys.exit("%s failed (%d): %s" % (cmd[0], proc.returncode, proc.stderr.decode(errors="replace")))
    print(statistics.median(times), resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--one":
        one()
    else:
        main()
