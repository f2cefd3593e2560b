#!/usr/bin/env python3
"""Instructions per call of the functions matching a pattern, and what each callee costs inside
one call, from a callgrind output file.

  valgrind --tool=callgrind --callgrind-out-file=cg.out build/bench/bin/vor_bench \\
      --benchmark_filter='^CheckPath/DenyListMiss/1000/lib$' --benchmark_repetitions=1
  bench/tools/callgrind_costs.py cg.out 'VORImmObjectDescAgent::CheckPath'

Counts are instructions (Ir), repeatable for the same binary and inputs whatever the machine does.
"""
import re
import sys
from collections import defaultdict


def parse(path):
    names = {}
    self_cost = defaultdict(int)
    edges = defaultdict(lambda: [0, 0])  # (caller, callee) -> [calls, inclusive Ir]
    fn = callee = None
    pending_calls = None

    def name_of(token):
        m = re.match(r"\((\d+)\)(?:\s+(.*))?", token)
        if not m:
            return token
        if m.group(2):
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1), token)

    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("fn="):
                fn = name_of(line[3:])
            elif line.startswith("cfn="):
                callee = name_of(line[4:])
            elif line.startswith("calls="):
                pending_calls = int(line[6:].split()[0])
            elif line and (line[0].isdigit() or line[0] in "+-*"):
                parts = line.split()
                cost = int(parts[1]) if len(parts) > 1 else 0
                if pending_calls is not None:
                    e = edges[(fn, callee)]
                    e[0] += pending_calls
                    e[1] += cost
                    pending_calls = None
                elif fn is not None:
                    self_cost[fn] += cost
    return self_cost, edges


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    self_cost, edges = parse(sys.argv[1])
    pattern = re.compile(sys.argv[2])
    calls_into = defaultdict(int)
    for (caller, callee), (count, _) in edges.items():
        calls_into[callee] += count
    for fn in sorted(f for f in set(self_cost) | set(calls_into) if pattern.search(f)):
        calls = calls_into.get(fn, 0)
        if calls == 0:
            continue
        out = [(callee, c, ir) for (caller, callee), (c, ir) in edges.items() if caller == fn]
        inclusive = self_cost.get(fn, 0) + sum(ir for _, _, ir in out)
        print(f"{fn}\n  calls {calls}, {inclusive / calls:.1f} Ir per call "
              f"({self_cost.get(fn, 0) / calls:.1f} in itself)")
        for callee, c, ir in sorted(out, key=lambda e: -e[2]):
            print(f"    {ir / calls:8.1f} Ir  {c / calls:5.2f} calls  {callee}")


if __name__ == "__main__":
    main()
