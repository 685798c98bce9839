#!/usr/bin/env python3
"""Profiles one side of benchmark rows with perf and prints where the time goes.

    bench/profile.py ROW [--side=vlx] [--rounds=10] [--batch-ms=200]

ROW is a --filter of vlxfile_bench (see --list). Run `make bench` once first (it
installs the packages and generates the data). This builds a Release tree with frame
pointers and debug information in build/bench-perf (with JOBS compile jobs, 4 by
default), runs its vlxfile_bench under `perf record` with DWARF call graphs, keeps only the samples taken while a measure ran
(under RunRows), and prints the top self costs and the top inclusive costs of vlxfile's
own functions (and of minizip and zlib, whose Debian builds carry no symbols).
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def samples(data):
    out = subprocess.run(["perf", "script", "-i", data, "-F", "ip,sym,dso"],
                         capture_output=True, text=True, check=True).stdout
    stack = []
    for line in out.splitlines() + [""]:
        line = line.strip()
        if not line:
            if stack:
                yield stack
            stack = []
            continue
        parts = line.split(None, 1)
        rest = parts[1] if len(parts) > 1 else "[unknown]"
        sym, _, dso = rest.rpartition(" (")
        dso = os.path.basename(dso.rstrip(")"))
        if sym.startswith("[unknown]") or not sym:
            sym = "?? in " + dso
        stack.append(sym.split("+0x")[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("row")
    parser.add_argument("--side", default="vlx")
    parser.add_argument("--rounds", default="10")
    parser.add_argument("--batch-ms", default="200")
    parser.add_argument("--top", type=int, default=12)
    args = parser.parse_args()
    build = os.path.join(ROOT, "build/bench-perf")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_CXX_FLAGS=-g -fno-omit-frame-pointer", "-DVLXFILE_BUILD_BENCH=ON",
                    "-DVLXFILE_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "vlxfile_bench", "-j",
                    os.environ.get("JOBS", "4")], check=True, stdout=subprocess.DEVNULL)
    exe = os.path.join(build, "bench/vlxfile_bench")
    data_dir = os.path.join(ROOT, "build/bench/bench-data")
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "perf.data")
        subprocess.run(["perf", "record", "-q", "--call-graph", "dwarf,32768", "-F", "1999",
                        "-o", data, exe, "--data=" + data_dir, "--filter=" + args.row,
                        "--only=" + args.side, "--rounds=" + args.rounds,
                        "--batch-ms=" + args.batch_ms],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self_cost = collections.Counter()
        inclusive = collections.Counter()
        total = 0
        for stack in samples(data):
            if not any("RunRows" in f for f in stack):
                continue
            total += 1
            self_cost[stack[0]] += 1
            for f in set(stack):
                if f.startswith("vlxfile::") or "unz" in f or "inflate" in f or "crc32" in f:
                    inclusive[f] += 1
    if not total:
        sys.exit("no samples under RunRows")
    print(f"{args.row} ({args.side}): {total} samples while measuring")
    print("  self:")
    for f, n in self_cost.most_common(args.top):
        print(f"    {100 * n / total:5.1f}%  {f[:110]}")
    print("  inclusive (library, minizip, zlib):")
    for f, n in inclusive.most_common(args.top):
        print(f"    {100 * n / total:5.1f}%  {f[:110]}")


if __name__ == "__main__":
    main()
