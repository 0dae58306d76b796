#!/usr/bin/env python3
"""Digests, signing and checking of one large file from a LYN2 script, beside the standard command-line
tools of each job in the same run: SHA-256, SHA-512 and BLAKE2b of an octet from Storages.octetLoad beside
sha256sum, sha512sum and b2sum; RSA-PSS (SHA-256, 32-byte salt) signing and checking with a 2048-bit key
beside openssl dgst; and the same signing and checking with a progress closure called after every 1 MiB
chunk, to show what the closure costs. Every pair must agree on its output (the same digest, signatures
that the other side accepts). Prints median wall times and the ratio of LYN2 to the peer.

Usage: bench/crypto_job.py LYN2 [megabytes] [runs]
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
KEY = os.path.join(ROOT, "tests", "crypto", "fixtures", "openssl_rsa2048.pem")
PSS = ["-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:32"]

DIGEST_SCRIPT = """System.linkModule("Hash");
var o = Storages.octetLoad(System.argv[1]);
Debug.message(Scripts.getOctetHashString(o, Scripts.%s));
"""

SIGN_SCRIPT = """System.linkModule("SigKeyGen");
var k = new SigKeyGen();
k.loadPrivateKeyFromFile(System.argv[2]);
var s = %s;
var a = [s];
System.setLineEnding("\\n");
a.save(System.argv[3]);
"""

CHECK_SCRIPT = """System.linkModule("SigCheck");
var c = new SigCheck();
c.loadPublicKeyFromFile(System.argv[2]);
c.loadSignatureFromFile(System.argv[3]);
Debug.message(%s);
"""

PROGRESS = 'function(done, total) { calls++; return false; }, 1048576'


def median_time(cmd, runs, cwd):
    """Median wall time and median CPU time (user + system) of the command, and its output."""
    walls, cpus, out = [], [], None
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        proc = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
        walls.append(time.perf_counter() - t0)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
        # lyn2 reports an uncaught script error on standard error and still exits with 0.
        if proc.returncode != 0 or (cmd[0].endswith("lyn2") and proc.stderr):
            sys.exit("%s failed (%d): %s" % (" ".join(cmd), proc.returncode, proc.stderr))
        out = proc.stdout.strip()
    return (statistics.median(walls), statistics.median(cpus)), out


def script(work, name, text):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def main():
    lyn2 = os.path.abspath(sys.argv[1])
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    work = tempfile.mkdtemp()
    try:
        data = os.path.join(work, "data.bin")
        with open(data, "wb") as f:
            for _ in range(megabytes):
                f.write(os.urandom(1 << 20))
        key = os.path.join(work, "key.pem")
        shutil.copyfile(KEY, key)
        pubpem = os.path.join(work, "pub.pem")
        subprocess.run(["openssl", "rsa", "-in", key, "-pubout", "-out", pubpem], check=True, capture_output=True)
        rsapub = subprocess.run(["openssl", "rsa", "-in", key, "-RSAPublicKey_out"], check=True,
                                capture_output=True, text=True).stdout
        ourpub = os.path.join(work, "pub.txt")
        with open(ourpub, "w") as f:
            f.write(rsapub.replace("RSA PUBLIC KEY", "PUBLIC KEY"))

        rows = []
        for label, constant, tool in [("SHA-256", "htSHA256", "sha256sum"), ("SHA-512", "htSHA512", "sha512sum"),
                                      ("BLAKE2b", "htBLAKE2B", "b2sum")]:
            ours, digest = median_time([lyn2, script(work, "d.lyn", DIGEST_SCRIPT % constant), data], runs, work)
            theirs, line = median_time([tool, data], runs, work)
            if line.split()[0] != digest:
                sys.exit("%s digests differ: %s / %s" % (label, digest, line))
            rows.append((label, tool, ours, theirs))

        # Signing: our signature must verify with openssl, and openssl's with us.
        for label, call in [("sign", "k.makeSignature(System.argv[1])"),
                            ("sign+progress", "k.makeSignature(System.argv[1], %s)" % PROGRESS)]:
            text = "var calls = 0;\n" + SIGN_SCRIPT % call
            if os.path.exists(os.path.join(work, "ours.txt")):
                os.remove(os.path.join(work, "ours.txt"))
            ours, _ = median_time([lyn2, script(work, "s.lyn", text), data, key, "ours.txt"], runs, work)
            with open(os.path.join(work, "ours.txt")) as f:
                body = "".join(line.strip() for line in f if "-" not in line)
            subprocess.run(["openssl", "base64", "-d", "-A", "-out", "ours.bin"], input=body, text=True, cwd=work,
                           check=True)
            subprocess.run(["openssl", "dgst", "-sha256", *PSS, "-verify", pubpem, "-signature", "ours.bin", data],
                           cwd=work, check=True, capture_output=True)
            theirs, _ = median_time(["openssl", "dgst", "-sha256", *PSS, "-sign", key, "-out", "theirs.bin", data],
                                    runs, work)
            rows.append((label, "openssl dgst -sign", ours, theirs))

        sigtext = subprocess.run(["openssl", "base64", "-in", "theirs.bin"], cwd=work, check=True, capture_output=True,
                                 text=True).stdout
        with open(os.path.join(work, "theirs.txt"), "w") as f:
            f.write("-- SIGNATURE - SHA256/PSS/RSA --\n" + sigtext)
        for label, call in [("check", "c.checkSignature(System.argv[1])"),
                            ("check+progress", "c.checkSignature(System.argv[1], %s)" % PROGRESS)]:
            text = "var calls = 0;\n" + CHECK_SCRIPT % call
            ours, result = median_time([lyn2, script(work, "c.lyn", text), data, ourpub, "theirs.txt"], runs, work)
            if result != "1":
                sys.exit("openssl's signature was not accepted: " + result)
            theirs, _ = median_time(["openssl", "dgst", "-sha256", *PSS, "-verify", pubpem, "-signature", "theirs.bin",
                                     data], runs, work)
            rows.append((label, "openssl dgst -verify", ours, theirs))

        print("crypto job: %d MB file, median of %d runs; wall time and CPU time (user + system)" % (megabytes, runs))
        print("%-15s %-21s %8s %8s %6s   %8s %8s %6s" % ("job", "peer", "lyn2 s", "peer s", "ratio", "lyn2 cpu",
                                                         "peer cpu", "ratio"))
        for label, peer, ours, theirs in rows:
            print("%-15s %-21s %8.3f %8.3f %6.2f   %8.3f %8.3f %6.2f" % (
                label, peer, ours[0], theirs[0], ours[0] / theirs[0], ours[1], theirs[1], ours[1] / theirs[1]))
        by = {label: ours for label, _, ours, _ in rows}
        print("progress closure cost (CPU): sign %+.1f%%, check %+.1f%%" % (
            100 * (by["sign+progress"][1] / by["sign"][1] - 1), 100 * (by["check+progress"][1] / by["check"][1] - 1)))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
