#!/usr/bin/env python3
"""Runs the benchmarks and prints ratios between this library and its peers.

Every figure in the table is a ratio of medians measured in the same run, with
the benchmarks interleaved at random, so that a noisy, shared machine shifts
both sides alike. With --readme the table replaces the one between the
markers in README.md.
"""
import argparse
import json
import os
import platform
import re
import subprocess
import sys

BEGIN = "<!-- benchmark table: written by bench/report.py -->"
END = "<!-- end of benchmark table -->"


def run(bench, repetitions, min_time):
    out = subprocess.run(
        [bench, "--benchmark_format=json",
         f"--benchmark_repetitions={repetitions}",
         "--benchmark_enable_random_interleaving=true",
         f"--benchmark_min_time={min_time}"],
        check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    medians, counters = {}, {}
    for b in data["benchmarks"]:
        name = b["run_name"]
        # One repetition gets no aggregates: its one run is its median.
        median = (b.get("aggregate_name") == "median"
                  or (repetitions == 1 and b.get("run_type") == "iteration"))
        if median:
            if "items_per_second" in b:
                medians[name] = 1e9 / b["items_per_second"]  # ns per matrix
            else:
                medians[name] = b["real_time"]
        if name.startswith("footprint") and median:
            counters = {k: v for k, v in b.items() if k.endswith("PerMatrix")}
    return data["context"], medians, counters


def table(medians, counters, compiler, flags):
    def t(name):
        return medians[name]

    rows = [
        ("`multiplyMatrix` ÷ construct and destroy a `Matrix`",
         t("multiplyMatrix") / t("constructDestroy"), "≤ 1.10"),
        ("`multiplyMatrix` ÷ Eigen `Matrix4d` product into `new`",
         t("multiplyMatrix") / t("eigenProduct"), ""),
        ("`multiplyMatrix` ÷ GLM `dmat4` product into `new`",
         t("multiplyMatrix") / t("glmProduct"), ""),
    ]
    for n in (10, 1000, 100000):
        ours = t(f"concatenate/{n}/manual_time")
        goal = "≤ 1.00" if n == 100000 else ""
        rows.append((f"`concatenate` per matrix ÷ Eigen chain, n = {n:,}",
                     ours / t(f"eigenChain/{n}/manual_time"), goal))
        rows.append((f"`concatenate` per matrix ÷ GLM chain, n = {n:,}",
                     ours / t(f"glmChain/{n}/manual_time"), ""))
    for n in (1000, 100000):
        rows.append((f"only reading the entries, this layout ÷ Eigen's, n = {n:,}",
                     t(f"readEntries/{n}") / t(f"eigenReadEntries/{n}"), ""))
    lines = ["| Ratio (lower is faster for this library) | Measured | Goal |",
             "|---|---|---|"]
    lines += [f"| {name} | {ratio:.2f} | {goal} |" for name, ratio, goal in rows]
    lines.append("")
    lines.append("| Absolute time (median, this machine; for scale only) | ns |")
    lines.append("|---|---|")
    for name in ("constructDestroy", "multiplyMatrix", "eigenProduct", "glmProduct",
                 "getTransposed", "builder/getIdentity", "builder/getTranslation",
                 "builder/getRotationX", "builder/getScale", "pushPull"):
        lines.append(f"| `{name}` | {t(name):.1f} |")
    for n in (10, 1000, 100000):
        for kind in ("concatenate", "eigenChain", "glmChain"):
            lines.append(f"| `{kind}` per matrix, n = {n:,} | {t(f'{kind}/{n}/manual_time'):.1f} |")
    for n in (1000, 100000):
        for kind in ("readEntries", "eigenReadEntries"):
            lines.append(f"| `{kind}` per matrix, n = {n:,} | {t(f'{kind}/{n}'):.1f} |")
    lines.append("")
    lines.append(
        f"A matrix occupies {counters['requestedBytesPerMatrix']:.0f} bytes in 6 heap blocks "
        f"({counters['heapBytesPerMatrix']:.0f} bytes of heap with the allocator's per-block "
        f"overhead); an Eigen `Matrix4d` is {counters['eigenBytesPerMatrix']:.0f} bytes.")
    lines.append("")
    lines.append(f"Compiler: {compiler}; flags: `{flags}`; machine: {platform.machine()}, "
                 f"{platform.system()}.")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bench", required=True)
    parser.add_argument("--compiler", default="unknown")
    parser.add_argument("--flags", default="")
    parser.add_argument("--repetitions", type=int,
                        default=int(os.environ.get("TRANSFORM_BENCH_REPETITIONS", "9")))
    parser.add_argument("--min-time", type=float,
                        default=float(os.environ.get("TRANSFORM_BENCH_MIN_TIME", "0.1")))
    parser.add_argument("--readme")
    args = parser.parse_args()

    _, medians, counters = run(args.bench, args.repetitions, args.min_time)
    text = table(medians, counters, args.compiler, args.flags)
    print(text)
    if args.readme:
        with open(args.readme, encoding="utf-8") as f:
            readme = f.read()
        pattern = re.compile(re.escape(BEGIN) + ".*?" + re.escape(END), re.S)
        if not pattern.search(readme):
            sys.exit(f"no benchmark table markers in {args.readme}")
        readme = pattern.sub(lambda _: f"{BEGIN}\n{text}\n{END}", readme)
        with open(args.readme, "w", encoding="utf-8") as f:
            f.write(readme)


if __name__ == "__main__":
    main()
