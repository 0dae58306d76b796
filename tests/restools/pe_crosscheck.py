#!/usr/bin/env python3
"""Checks an executable written by the resource tools with readers we did not write.

usage: pe_crosscheck.py FILE EXPECTED [CHECK...]

EXPECTED lists the resources FILE must hold, one per line: TYPE NAME LANG HEX, where TYPE and NAME
are "#" followed by a number or the name itself, LANG is the language number and HEX the data in
hexadecimal ("-" for no bytes). Python's pefile and icoutils' wrestool must both find exactly these
resources with these bytes; pefile must raise no warning about the headers (its guess from the share
of zero bytes is about contents, not headers, and is left out), a non-zero checksum must be right,
and the sections must be laid out as the system's loader requires. Further checks:

  icon-group=NAME:ICO      the icon group NAME, as wrestool rebuilds an icon file from it, holds the
                           images of ICO (as icotool lists and extracts them)
  version=KEY:VALUE        pefile reads the string KEY of the version resource as VALUE
  file-version=A.B.C.D     pefile reads this file version from the fixed version information

Problems are printed, and the exit status is 1 when there are any.
"""
import os
import re
import subprocess
import sys
import tempfile

import pefile


def ident(entry):
    return "#%d" % entry.id if entry.name is None else str(entry.name)


def pefile_resources(pe):
    found = []
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                found.append((ident(t), ident(n), lang.id, pe.get_data(d.OffsetToData, d.Size)))
    return found


def layout_problems(pe):
    problems = []
    oh = pe.OPTIONAL_HEADER
    sa, fa = oh.SectionAlignment, oh.FileAlignment
    expected_va = None
    end = 0
    for s in pe.sections:
        name = s.Name.rstrip(b"\0").decode(errors="replace")
        size = s.Misc_VirtualSize or s.SizeOfRawData
        if expected_va is not None and s.VirtualAddress != expected_va:
            problems.append("section %s at 0x%x, expected 0x%x" % (name, s.VirtualAddress, expected_va))
        expected_va = s.VirtualAddress + (size + sa - 1) // sa * sa
        end = expected_va
        if s.SizeOfRawData and (s.PointerToRawData % fa or s.SizeOfRawData % fa):
            problems.append("section %s raw data not aligned" % name)
        if s.PointerToRawData + s.SizeOfRawData > len(pe.__data__):
            problems.append("section %s raw data past the end of the file" % name)
    if oh.SizeOfImage != end:
        problems.append("SizeOfImage 0x%x, expected 0x%x" % (oh.SizeOfImage, end))
    if oh.SizeOfHeaders % fa or oh.SizeOfHeaders > pe.sections[0].PointerToRawData:
        problems.append("SizeOfHeaders 0x%x does not fit" % oh.SizeOfHeaders)
    return problems


def wrestool_problems(path, expected):
    problems = []
    listing = subprocess.run(["wrestool", "-l", path], capture_output=True, text=True).stdout
    listed = []
    for line in listing.splitlines():
        m = re.match(r"--type=(\S+) --name=(\S+) --language=(\d+) \[.*size=(\d+)\]", line)
        if not m:
            problems.append("wrestool line not understood: " + line)
            continue
        t = m.group(1).strip("'")
        listed.append(("#" + t if t.isdigit() else t, int(m.group(3)), int(m.group(4))))
    want = sorted((t, lang, len(data)) for t, _, lang, data in expected)
    if sorted(listed) != want:
        problems.append("wrestool lists %s, expected %s" % (sorted(listed), want))
    for t, n, lang, data in expected:
        args = ["wrestool", "-x", "--raw", "--type=" + t.lstrip("#"), "--name=" + n.lstrip("#"),
                "--language=%d" % lang, path]
        got = subprocess.run(args, capture_output=True).stdout
        if got != data:
            problems.append("wrestool reads %d bytes for %s %s %d, expected %d" % (len(got), t, n, lang, len(data)))
    return problems


def icotool_images(path):
    listing = subprocess.run(["icotool", "-l", path], capture_output=True, text=True).stdout.splitlines()
    images = []
    for i in range(1, len(listing) + 1):
        images.append(subprocess.run(["icotool", "-x", "-i", str(i), "-o", "-", path], capture_output=True).stdout)
    return listing, images


def extra_problems(pe, path, checks):
    problems = []
    strings = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for block in info:
            for table in getattr(block, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    for check in checks:
        kind, _, arg = check.partition("=")
        if kind == "icon-group":
            name, _, ico = arg.partition(":")
            with tempfile.TemporaryDirectory() as work:
                out = os.path.join(work, "group.ico")
                with open(out, "wb") as f:
                    subprocess.run(["wrestool", "-x", "--type=14", "--name=" + name, path], stdout=f)
                if icotool_images(out) != icotool_images(ico):
                    problems.append("icon group %s does not hold the images of %s" % (name, ico))
        elif kind == "version":
            key, _, value = arg.partition(":")
            if strings.get(key) != value:
                problems.append("version string %s is %r, expected %r" % (key, strings.get(key), value))
        elif kind == "file-version":
            parts = [int(p) for p in arg.split(".")]
            fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
            got = None if fixed is None else [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                              fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF]
            if got != parts:
                problems.append("file version %s, expected %s" % (got, parts))
        else:
            problems.append("unknown check " + check)
    return problems


def main():
    path, expected_path = sys.argv[1], sys.argv[2]
    expected = []
    for line in open(expected_path, encoding="utf-8"):
        if line.strip():
            t, n, lang, data = line.split()
            expected.append((t, n, int(lang), b"" if data == "-" else bytes.fromhex(data)))

    pe = pefile.PE(path)
    problems = ["pefile: " + w for w in pe.get_warnings() if not w.startswith("Byte 0x00 makes up")]
    found = pefile_resources(pe)
    if sorted(found) != sorted(expected):
        problems.append("pefile finds %s" % [(t, n, lang, len(d)) for t, n, lang, d in found])
        problems.append("expected     %s" % [(t, n, lang, len(d)) for t, n, lang, d in expected])
    if pe.OPTIONAL_HEADER.CheckSum and pe.OPTIONAL_HEADER.CheckSum != pe.generate_checksum():
        problems.append("checksum 0x%x, pefile computes 0x%x" % (pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()))
    problems += layout_problems(pe)
    problems += wrestool_problems(path, expected)
    problems += extra_problems(pe, path, sys.argv[3:])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
