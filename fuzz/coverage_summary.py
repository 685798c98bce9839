#!/usr/bin/env python3
"""Sums the edge coverage that a libFuzzer target prints with -print_coverage=1 by
source file, for the library's sources and minizip's unzip:

    build/fuzz/fuzz_pack -runs=0 -print_coverage=1 build/fuzz/corpus/fuzz_pack 2>&1 |
        python3 fuzz/coverage_summary.py
"""
import re
import sys
from collections import defaultdict

LINE = re.compile(r"^(?:UN)?COVERED_FUNC: hits: \d+ edges: (\d+)/(\d+) .* (\S+):\d+$")


def area(path):
    if "/src/" in path:
        return "src/" + path.split("/src/", 1)[1]
    if "/minizip-" in path:
        return "minizip/" + path.rsplit("/", 1)[1]
    return None


def main():
    covered = defaultdict(int)
    total = defaultdict(int)
    for line in sys.stdin:
        match = LINE.match(line.strip())
        if not match:
            continue
        name = area(match.group(3))
        if name:
            covered[name] += int(match.group(1))
            total[name] += int(match.group(2))
    for name in sorted(total):
        print("%-40s %5d / %5d edges" % (name, covered[name], total[name]))
    print("%-40s %5d / %5d edges" % ("all of the above", sum(covered.values()),
                                     sum(total.values())))


if __name__ == "__main__":
    main()
