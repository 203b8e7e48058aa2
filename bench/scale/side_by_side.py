#!/usr/bin/env python3
"""Runs two builds of a large-file benchmark (bench_scale) one after the other, at the same load,
on the same file (KV_BIGFILE), and prints each figure of the first beside the second: the
figures before and after a change, side by side from one run.

    bench/scale/side_by_side.py BEFORE AFTER [benchmark arguments...]

BEFORE and AFTER are the two executables (an older build's and this one's); the arguments, such
as --benchmark_filter=..., go to both. With KV_ROUNDS=n each build runs n times in turn and the
worst figure of each is kept, as the benchmark itself keeps the worst of its iterations.
"""
import os
import re
import subprocess
import sys

FIGURE = re.compile(r"^(.+?)\s+(-?\d+\.\d) (\S{0,3})\s+(.*?)\s*$")


def figures(executable, args):
    out = subprocess.run([executable] + args, check=False, capture_output=True, text=True).stdout
    found, load, table = {}, "", False
    for line in out.splitlines():
        if line.startswith("medida"):
            table = True
            continue
        if not table:
            continue
        if line.startswith("carga de la máquina"):
            load = line.split(":", 1)[1].strip()
            continue
        m = FIGURE.match(line)
        if m:
            name, value, unit, rest = m.groups()
            verdict = "NO CUMPLE" if rest.endswith("NO CUMPLE") else (
                "cumple" if rest.endswith("cumple") else "")
            target = rest[: len(rest) - len(verdict)].strip() if verdict else rest
            found[name] = (float(value), unit, target, verdict)
    return found, load


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    before, after, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    rounds = int(os.environ.get("KV_ROUNDS", "1"))
    runs = {"antes": {}, "después": {}}
    loads = []
    for _ in range(rounds):
        for label, exe in (("antes", before), ("después", after)):
            got, load = figures(exe, args)
            loads.append(f"{label}: {load}")
            for name, fig in got.items():
                kept = runs[label].get(name)
                if kept is None or fig[0] > kept[0]:
                    runs[label][name] = fig
    names = sorted(set(runs["antes"]) | set(runs["después"]))
    width = max([len(n) for n in names] + [6])
    print(f"{'medida':<{width}} {'antes':>10} {'después':>10}   objetivo")
    for name in names:
        b = runs["antes"].get(name)
        a = runs["después"].get(name)
        fig = a or b
        print(f"{name:<{width}} {b[0] if b else float('nan'):>10.1f} "
              f"{a[0] if a else float('nan'):>10.1f} {fig[1]:<3} {fig[2]} "
              f"{a[3] if a else ''}")
    print("carga de la máquina (1, 5, 15 min) en cada pasada: " + "; ".join(loads))
    return 0


if __name__ == "__main__":
    sys.exit(main())
