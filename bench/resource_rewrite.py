#!/usr/bin/env python3
"""Executable resources at scale: a 50 MB executable (a 40 MB raw-data resource, two thousand small
resources and 10 MB of data after the last section) whose resources are listed and read, then one of
whose icons is rewritten by a LYN2 script; beside a plain copy of the file (the floor for rewriting it),
wrestool listing its resources and Python's pefile parsing them. Prints the median wall time of each and
its ratio to the copy, and the same for the processor time (user and system).

Usage: bench/resource_rewrite.py LYN2 [runs]
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(ROOT, "tests", "restools", "fixtures")

# Makes the large executable from the small fixture (not timed).
MAKE = r"""
System.linkModule("ResourceWriter");
var exe = System.argv[1];
var w = new ResourceWriter(exe);
w.setLang(9, 1);
w.write(rtRcData, "BLOB", System.argv[2]);
for (var i = 1; i <= 2000; i++) w.write(rtRcData, 1000 + i, <% 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f %>);
w.close();
"""

# Lists every resource and reads the icon.
READ = r"""
System.linkModule("ResourceWriter");
var r = new ResourceReader(System.argv[1]);
var count = 0;
var types = r.enumTypes();
for (var i = 0; i < types.count; i++) {
  var names = r.enumNames(types[i]);
  for (var j = 0; j < names.count; j++) count += r.enumLangs(types[i], names[j]).count;
}
r.setLang(9, 1);
var icon = r.read(rtIcon, 1);
r.close();
"""

# The same, then the icon written again with other data.
REWRITE = READ + r"""
var w = new ResourceWriter(System.argv[1]);
w.setLang(9, 1);
w.write(rtIcon, 1, Scripts.octetReplace(icon, <% ff %>, 100));
w.close();
"""

PEFILE = ("import pefile, sys\n"
          "pe = pefile.PE(sys.argv[1])\n"
          "n = sum(len(name.directory.entries) for t in pe.DIRECTORY_ENTRY_RESOURCE.entries"
          " for name in t.directory.entries)\n")


def timed(cmd, master, target, runs):
    """Median wall time and median processor time (user and system) of the command."""
    times, cpu = [], []
    for _ in range(runs):
        shutil.copyfile(master, target)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        times.append(time.perf_counter() - t0)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
        if proc.returncode != 0:
            sys.exit("%s failed (%d): %s" % (cmd[0], proc.returncode, proc.stderr.decode(errors="replace")))
    return statistics.median(times), statistics.median(cpu)


def main():
    lyn2 = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = tempfile.mkdtemp()
    try:
        master = os.path.join(work, "master.exe")
        target = os.path.join(work, "target.exe")
        blob = os.path.join(work, "blob.bin")
        shutil.copyfile(os.path.join(FIXTURES, "prog64.exe"), master)
        with open(blob, "wb") as f:
            f.write(os.urandom(40 * 1024 * 1024))
        scripts = {}
        for name, text in (("make", MAKE), ("read", READ), ("rewrite", REWRITE)):
            scripts[name] = os.path.join(work, name + ".lyn")
            with open(scripts[name], "w") as f:
                f.write(text)
        subprocess.run([lyn2, scripts["make"], master, blob], check=True)
        with open(master, "ab") as f:
            f.write(os.urandom(10 * 1024 * 1024))
        size = os.path.getsize(master)

        rows = [
            ("cp", timed(["cp", master, os.path.join(work, "copy.exe")], master, target, runs)),
            ("wrestool -l", timed(["wrestool", "-l", target], master, target, runs)),
            ("pefile", timed(["/usr/bin/python3", "-c", PEFILE, target], master, target, runs)),
            ("lyn2 read", timed([lyn2, scripts["read"], target], master, target, runs)),
            ("lyn2 rewrite", timed([lyn2, scripts["rewrite"], target], master, target, runs)),
        ]
        print("resources: %.1f MB executable, %d runs" % (size / 1e6, runs))
        # On a busy machine the wall time includes waiting for a processor; the processor time does not.
        print("%-14s %9s %8s %9s %8s" % ("program", "seconds", "x cp", "cpu s", "x cp"))
        for name, (t, c) in rows:
            print("%-14s %9.3f %8.2f %9.3f %8.2f" % (name, t, t / rows[0][1][0], c, c / max(rows[0][1][1], 1e-3)))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
