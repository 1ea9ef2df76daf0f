#!/usr/bin/env python3
"""Runs the benchmarks and prints ratios between this library and its peers.

Every figure in the table is a ratio of medians measured in the same run, with
the benchmarks interleaved at random, so that a noisy, shared machine shifts
both sides alike. With --readme PAGE (given once or more) each table replaces
the one between its markers in the page that holds them: the benchmark table
in docs/performance.md, the per-frame table in docs/perFrameWork.md. TRANSFORM_BENCH_REPETITIONS and TRANSFORM_BENCH_MIN_TIME
in the environment set the defaults of --repetitions and --min-time.
"""
import argparse
import json
import os
import platform
import re
import statistics
import subprocess
import sys

BEGIN = "<!-- benchmark table: written by bench/report.py -->"
END = "<!-- end of benchmark table -->"
FRAME_BEGIN = "<!-- per-frame table: written by bench/report.py -->"
FRAME_END = "<!-- end of per-frame table -->"
SCENE_NODES = 10000
# One frame of the scene update, each side doing the same work.
SCENE_SIDES = (
    ("sceneUpdateInPlace", "this library, in place (`setPose`, `setProduct`)"),
    ("sceneUpdateAllocating", "this library, allocating (builders, `multiplyMatrix`)"),
    ("sceneUpdateGlm", "GLM `dmat4`"),
    ("sceneUpdateEigen", "Eigen `Affine3d`"),
)

# One frame of a glTF scene (poses, world matrices, floats out): the three
# many-matrix calls on the widest path and with the plain path forced, one
# node at a time, and GLM's loop.
GLTF_SIDES = ("gltfFrameBatch", "gltfFrameBatchPlain", "gltfFrameOneAtATime", "gltfFrameGlm")

# A glTF scene in one block (Scene::setPoses): the whole frame on the widest
# path and with the plain path forced, a frame in which 1 % of the nodes
# move, and GLM's loop over the same float arrays.
SCENE_SIZES = (1000, 10000, 100000)
SCENE_FRAME_SIDES = ("sceneFrame", "sceneFramePlain", "sceneChangedFrame", "sceneFrameGlm")

CHAIN_SIZES = (10, 1000, 100000, 1000000)
# concatenate against the larger of its two floors, with a goal.
FLOOR_GOAL_SIZES = (1000, 100000, 1000000)
POINT_COUNTS = (1000, 4000000)
LOAD_SIZES = (1000, 100000, 1000000)
# Builders timed against constructing and destroying one matrix, with a goal.
BUILDER_GOALS = {name: "≤ 1.25" for name in (
    "fromMatrix/getInverse", "fromMatrix/getCopy", "builder/getRotation", "builder/getFrustum",
    "builder/getPerspective", "builder/getOrthographic", "builder/getLookAt",
    "builder/getFrustumZeroToOne", "builder/getPerspectiveReversedInfinite",
    "builder/getOrthographicZeroToOne", "builder/getFromColumnMajor",
    "fromMatrix/getNormalMatrix")}
# How a builder benchmark's row names the call it times.
LABELS = {
    "builder/getFrustumZeroToOne": "getFrustum(…, zeroToOne)",
    "builder/getPerspectiveReversedInfinite": "getPerspective(…, +∞, oneToZero)",
    "builder/getOrthographicZeroToOne": "getOrthographic(…, zeroToOne)",
}
BUILDERS = ("getTransposed", "builder/getIdentity", "builder/getTranslation",
            "builder/getRotationX", "builder/getScale")


# Two runs, each interleaved within itself: the chains, the point buffers and
# the scenes keep over half a gigabyte alive, which would change what the allocator does
# for the one-matrix benchmarks that are compared with constructing one
# matrix. pointsPath (each path of multiplyPoints on its own) is for tuning
# and not in the table.
CHAIN_BENCHMARKS = ("concatenate|oneMatrixChain|stackWalk|eigenChain|glmChain|loadEntries|"
                    "eigenLoadEntries|multiplyPoints|eigenPoints|copyPoints|stackProduct|"
                    "sceneUpdate|gltfFrame|sceneFrame|sceneChangedFrame")
TUNING_BENCHMARKS = "pointsPath"


def run(bench, repetitions, min_time):
    medians, counters = {}, {}
    for selection in (f"-({CHAIN_BENCHMARKS}|{TUNING_BENCHMARKS})", CHAIN_BENCHMARKS):
        m, c = run_selection(bench, selection, repetitions, min_time)
        medians.update(m)
        counters.update(c)
    return medians, counters


def run_selection(bench, selection, repetitions, min_time):
    out = subprocess.run(
        [bench, "--benchmark_format=json", f"--benchmark_filter={selection}",
         f"--benchmark_repetitions={repetitions}",
         "--benchmark_enable_random_interleaving=true",
         f"--benchmark_min_time={min_time}"],
        check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    samples, counters = {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        if b.get("error_occurred"):
            sys.exit(f"{b['run_name']}: {b.get('error_message', 'error')}")
        name = b["run_name"]
        if "items_per_second" in b:
            value = 1e9 / b["items_per_second"]  # ns per matrix
        else:
            value = b["real_time"]
        samples.setdefault(name, []).append(value)
        if name.startswith("footprint"):
            counters = {k: v for k, v in b.items() if k.endswith("PerMatrix")}
    medians = {name: statistics.median(values) for name, values in samples.items()}
    return medians, counters


def cpu_model():
    """The processor's name, with its family and model numbers (which tell
    apart the generations a virtual machine's plain name hides) and whether it
    has AVX2 and FMA, which the angle functions' fused route needs."""
    fields = {}
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields.setdefault(key.strip(), value.strip())
    except OSError:
        pass
    name = fields.get("model name") or platform.processor() or "unknown"
    if "cpu family" in fields and "model" in fields:
        name += f", family {fields['cpu family']} model {fields['model']}"
    flags = fields.get("flags", "").split()
    if flags:
        name += ", with AVX2 and FMA" if "avx2" in flags and "fma" in flags else ", without AVX2 and FMA"
    return name


def table(medians, counters, compiler, flags):
    def t(name):
        return medians[name]

    def chain(kind, n):
        return t(f"{kind}/{n}/manual_time")

    rows = [
        ("`multiplyMatrix` ÷ construct and destroy a `Matrix`",
         t("multiplyMatrix") / t("constructDestroy"), "≤ 1.10"),
        ("`multiplyMatrix` ÷ Eigen `Matrix4d` product into `new`",
         t("multiplyMatrix") / t("eigenProduct"), ""),
        ("`multiplyMatrix` ÷ GLM `dmat4` product into `new`",
         t("multiplyMatrix") / t("glmProduct"), ""),
        ("`setProduct` ÷ Eigen `Matrix4d` product into an existing matrix (`noalias`)",
         t("setProduct") / t("eigenNoaliasProduct"), "≤ 1.50"),
        (f"scene update, {SCENE_NODES:,} nodes: in place ÷ GLM `dmat4`",
         t("sceneUpdateInPlace") / t("sceneUpdateGlm"), "≤ 1.00"),
        (f"scene update, {SCENE_NODES:,} nodes: in place ÷ Eigen `Affine3d`",
         t("sceneUpdateInPlace") / t("sceneUpdateEigen"), ""),
        (f"scene update, {SCENE_NODES:,} nodes: allocating ÷ GLM `dmat4`",
         t("sceneUpdateAllocating") / t("sceneUpdateGlm"), ""),
        (f"glTF frame, {SCENE_NODES:,} nodes: three many-matrix calls ÷ GLM `dmat4` loop",
         t("gltfFrameBatch") / t("gltfFrameGlm"), "≤ 0.50"),
        (f"glTF frame, {SCENE_NODES:,} nodes: three many-matrix calls, plain path ÷ GLM `dmat4` loop",
         t("gltfFrameBatchPlain") / t("gltfFrameGlm"), "≤ 1.00"),
        (f"glTF frame, {SCENE_NODES:,} nodes: one node at a time ÷ GLM `dmat4` loop",
         t("gltfFrameOneAtATime") / t("gltfFrameGlm"), ""),
        ("animation, 1,000 LINEAR channels of 30 keys, frames 1/60 s apart: `Animation::sample` "
         "÷ GLM `mix`, `slerp` and a binary search per channel",
         t("animationSampleOurs") / t("animationSampleGlm"), "≤ 1.00"),
    ]
    for n in SCENE_SIZES:
        glm = t(f"sceneFrameGlm/{n}")
        rows += [
            (f"scene frame, {n:,} nodes: `Scene::setPoses` ÷ GLM `dmat4` loop",
             t(f"sceneFrame/{n}") / glm, "≤ 0.35"),
            (f"scene frame, {n:,} nodes: `Scene::setPoses`, plain path ÷ GLM `dmat4` loop",
             t(f"sceneFramePlain/{n}") / glm, "≤ 1.00"),
            (f"scene frame, {n:,} nodes, 1 % of them moved: changed-node `Scene::setPoses` "
             "÷ GLM `dmat4` loop over every node", t(f"sceneChangedFrame/{n}") / glm, "≤ 0.05"),
        ]
    rows += [
        ("our sincos ÷ glibc sincos, x in [-2π, 2π]", t("ourSinCos") / t("libmSinCos"), "≤ 1.00"),
        ("our sincos ÷ glibc sincos, x in [-10⁴, 10⁴]",
         t("ourSinCosGrown") / t("libmSinCosGrown"), "≤ 1.00"),
        ("our tangent ÷ glibc tan, x in [-1.5, 1.5]", t("ourTangent") / t("libmTangent"), "≤ 1.25"),
        ("our arcTangent2 ÷ glibc atan2, points in all four quadrants",
         t("ourArcTangent2") / t("libmArcTangent2"), "≤ 1.25"),
        # The plain route, which processors without AVX2 and FMA take,
        # against glibc's best code for this processor.
        ("our sincos, plain route ÷ glibc sincos, x in [-2π, 2π]",
         t("ourSinCosPlain") / t("libmSinCos"), ""),
        ("our sincos, plain route ÷ glibc sincos, x in [-10⁴, 10⁴]",
         t("ourSinCosGrownPlain") / t("libmSinCosGrown"), ""),
        ("our tangent, plain route ÷ glibc tan, x in [-1.5, 1.5]",
         t("ourTangentPlain") / t("libmTangent"), ""),
        ("our arcTangent2, plain route ÷ glibc atan2, points in all four quadrants",
         t("ourArcTangent2Plain") / t("libmArcTangent2"), ""),
    ]
    for name, goal in BUILDER_GOALS.items():
        label = LABELS.get(name, name.split('/')[-1])
        rows.append((f"`{label}` ÷ construct and destroy a `Matrix`",
                     t(name) / t("constructDestroy"), goal))
    for n in POINT_COUNTS:
        goal = "≤ 0.60" if n == 1000 else ""
        rows.append((f"`multiplyPoints` per point ÷ Eigen `Matrix4d` × 4×n `Map`, n = {n:,}",
                     t(f"multiplyPoints/{n}") / t(f"eigenPoints/{n}"), goal))
    for n in POINT_COUNTS:
        goal = "≤ 1.10" if n == 4000000 else ""
        rows.append((f"`multiplyPoints` per point ÷ `memcpy` of the same bytes, n = {n:,}",
                     t(f"multiplyPoints/{n}") / t(f"copyPoints/{n}"), goal))
    rows.append(("`getProduct` per matrix ÷ `concatenate` per matrix, n = 1,000",
                 chain("stackProduct", 1000) / chain("concatenate", 1000), "≤ 1.05"))
    for n in CHAIN_SIZES:
        ours = chain("concatenate", n)
        walk, one = chain("stackWalk", n), chain("oneMatrixChain", n)
        goal = "≤ 1.10" if n in FLOOR_GOAL_SIZES else ""
        rows.append((f"`concatenate` per matrix ÷ the larger floor, n = {n:,}",
                     ours / max(walk, one), goal))
        rows.append((f"`concatenate` ÷ floor 1, walking its stack's nodes, n = {n:,}",
                     ours / walk, ""))
        rows.append((f"`concatenate` ÷ floor 2, a stack of one matrix repeated, n = {n:,}",
                     ours / one, ""))
        rows.append((f"`concatenate` per matrix ÷ Eigen chain, n = {n:,}",
                     ours / chain("eigenChain", n), ""))
        rows.append((f"`concatenate` per matrix ÷ GLM chain, n = {n:,}",
                     ours / chain("glmChain", n), ""))
    for n in LOAD_SIZES:
        rows.append((f"loading every entry, no arithmetic: this layout ÷ Eigen's, n = {n:,}",
                     t(f"loadEntries/{n}") / t(f"eigenLoadEntries/{n}"), ""))
    lines = ["| Ratio (lower is faster for this library) | Measured | Goal |",
             "|---|---|---|"]
    lines += [f"| {name} | {ratio:.2f} | {goal} |" for name, ratio, goal in rows]
    lines.append("")
    lines.append("| Absolute time (median, this machine; for scale only) | ns |")
    lines.append("|---|---|")
    for name in ("constructDestroy", "multiplyMatrix", "eigenProduct", "glmProduct",
                 "setProduct", "eigenNoaliasProduct", *BUILDERS, *BUILDER_GOALS, "pushPull"):
        lines.append(f"| `{name}` | {t(name):.1f} |")
    for name, _ in SCENE_SIDES:
        lines.append(f"| `{name}` per node | {t(name):.1f} |")
    for name in GLTF_SIDES:
        lines.append(f"| `{name}` per node | {t(name):.1f} |")
    for name in ("animationSampleOurs", "animationSampleGlm"):
        lines.append(f"| `{name}` per channel | {t(name):.1f} |")
    for n in SCENE_SIZES:
        for name in SCENE_FRAME_SIDES:
            lines.append(f"| `{name}` per node of the scene, n = {n:,} | {t(f'{name}/{n}'):.2f} |")
    for n in POINT_COUNTS:
        for kind in ("multiplyPoints", "eigenPoints", "copyPoints"):
            lines.append(f"| `{kind}` per point, n = {n:,} | {t(f'{kind}/{n}'):.2f} |")
    for n in CHAIN_SIZES:
        for kind in ("concatenate", "stackWalk", "oneMatrixChain", "eigenChain", "glmChain"):
            lines.append(f"| `{kind}` per matrix, n = {n:,} | {chain(kind, n):.1f} |")
    lines.append(f"| `stackProduct` per matrix, n = 1,000 | {chain('stackProduct', 1000):.1f} |")
    for n in LOAD_SIZES:
        for kind in ("loadEntries", "eigenLoadEntries"):
            lines.append(f"| `{kind}` per matrix, n = {n:,} | {t(f'{kind}/{n}'):.1f} |")
    lines.append("")
    lines.append(
        f"A matrix occupies {counters['requestedBytesPerMatrix']:.0f} bytes in 6 heap blocks "
        f"({counters['heapBytesPerMatrix']:.0f} bytes of heap with the allocator's per-block "
        f"overhead); an Eigen `Matrix4d` is {counters['eigenBytesPerMatrix']:.0f} bytes.")
    lines.append("")
    lines.append(f"Compiler: {compiler}; flags: `{flags}`; CPU: {cpu_model()} "
                 f"({platform.machine()}, {platform.system()}).")
    return "\n".join(lines)


def frame_table(medians):
    """The scene update's table for the README's "Per-frame work"."""
    glm = medians["sceneUpdateGlm"]
    lines = [f"| One frame, {SCENE_NODES:,} nodes | ms per frame | ÷ GLM `dmat4` |",
             "|---|---|---|"]
    for name, label in SCENE_SIDES:
        per_node = medians[name]  # ns
        lines.append(f"| {label} | {per_node * SCENE_NODES / 1e6:.2f} | "
                     f"{per_node / glm:.2f} |")
    lines.append("")
    lines.append("One 4×4 product into an existing matrix: `setProduct` takes "
                 f"{medians['setProduct'] / medians['eigenNoaliasProduct']:.2f} times "
                 "as long as Eigen's `Matrix4d` product with `noalias` "
                 f"({medians['setProduct']:.1f} ns against "
                 f"{medians['eigenNoaliasProduct']:.1f} ns).")
    lines.append("")
    lines.append(f"CPU: {cpu_model()} ({platform.machine()}, {platform.system()}).")
    return "\n".join(lines)


def replace_between(pages, begin, end, table):
    """Writes table between the markers begin and end in each of pages that holds them;
    exits if none does."""
    pattern = re.compile(re.escape(begin) + ".*?" + re.escape(end), re.S)
    found = False
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        if pattern.search(text):
            found = True
            with open(page, "w", encoding="utf-8") as f:
                f.write(pattern.sub(lambda _: f"{begin}\n{table}\n{end}", text))
    if not found:
        sys.exit(f"no {begin} markers in {', '.join(pages)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bench", required=True)
    parser.add_argument("--compiler", default="unknown")
    parser.add_argument("--flags", default="")
    parser.add_argument("--repetitions", type=int,
                        default=int(os.environ.get("TRANSFORM_BENCH_REPETITIONS", "15")))
    parser.add_argument("--min-time", type=float,
                        default=float(os.environ.get("TRANSFORM_BENCH_MIN_TIME", "0.1")))
    parser.add_argument("--readme", action="append", default=[],
                        help="a page whose tables to rewrite (once or more)")
    args = parser.parse_args()

    medians, counters = run(args.bench, args.repetitions, args.min_time)
    text = table(medians, counters, args.compiler, args.flags)
    frame = frame_table(medians)
    print(text)
    print()
    print(frame)
    if args.readme:
        replace_between(args.readme, BEGIN, END, text)
        replace_between(args.readme, FRAME_BEGIN, FRAME_END, frame)


if __name__ == "__main__":
    main()
