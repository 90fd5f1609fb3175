#!/usr/bin/env bash
# Before and after: the whole program and the frame's parts, measured in an earlier build
# (BASELINE, a build directory of an older commit, e.g. made with `git worktree add` and the
# release preset) and in this one, the two taking turns on the same cores so that the machine's
# drifting speed meets both alike. Prints a table of medians. The program runs on two cores
# (CORES, by default the last two), the second for the frames' arithmetic made ahead; the
# benchmarks on the first of them. SMEAR_VECTOR_CODE=avx2 in the environment measures the code
# of processors without AVX-512 on one that has it (both builds must know the variable).
#   benchmark-compare.sh BASELINE_BUILD_DIR [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=${1:?usage: benchmark-compare.sh BASELINE_BUILD_DIR [ROUNDS]}
rounds=${2:-7}
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
cores=${CORES:-$(( $(nproc) - 2 )),$(( $(nproc) - 1 ))}
core=${cores%%,*}
parts='^(BM_Frame|HardwareFrames|SoftwareFrames|Sine<Soft>|Sine<Hard>|BM_DrawCircle11|BM_PaintDisc11|BM_PaintDiscsOnThePicture|BM_OutlineAndFill|BM_Disc|BM_GetBlock51/0|BM_PutBlock51/0|BM_BlockPairAtRandomPlaces/code:[0-2]|BM_BlockPairFloor|BM_MoveBlock51/code:[0-2]|BM_MoveBlock51)$'
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for round in $(seq "$rounds"); do
  for side in before after; do
    build=$([[ $side == before ]] && echo "$baseline" || echo build/release)
    TIMEFORMAT=%R
    { time taskset -c "$cores" "$build/smear" --headless --keys 1000000:Esc </dev/null >/dev/null 2>&1; } \
      2>>"$results/$side-program"
    { time NO87= taskset -c "$cores" "$build/smear" --headless --keys 1000000:Esc </dev/null >/dev/null 2>&1; } \
      2>>"$results/$side-no87"
    { time taskset -c "$core" "$build/smear" --headless --keys 1000000:Esc </dev/null >/dev/null 2>&1; } \
      2>>"$results/$side-one"
    taskset -c "$core" "$build/bench/smear_bench" --benchmark_filter="$parts" \
      --benchmark_format=json --benchmark_min_time=0.2 2>/dev/null >"$results/$side-parts-$round.json"
  done
done
python3 - "$results" "$rounds" <<'PY'
import json, statistics, sys
results, rounds = sys.argv[1], int(sys.argv[2])
def times(name):
    return [float(line) for line in open(f"{results}/{name}") if line.strip()]
def parts(side):
    found = {}
    for r in range(1, rounds + 1):
        for b in json.load(open(f"{results}/{side}-parts-{r}.json"))["benchmarks"]:
            found.setdefault(b["name"], []).append(b["real_time"])
    return {k: statistics.median(v) for k, v in found.items()}
print(f"| before and after, taking turns, median of {rounds}: the program on two cores and on "
      f"one, the benchmarks on one | before | after |")
print("|---|---|---|")
for label, name in (("whole program, frames per second", "program"),
                    ("whole program, software arithmetic (NO87), frames per second", "no87"),
                    ("whole program on one core, frames per second", "one")):
    b, a = (statistics.median(times(f"{s}-{name}")) for s in ("before", "after"))
    print(f"| {label} | {1e6 / b:,.0f} | {1e6 / a:,.0f} |")
before, after = parts("before"), parts("after")
for name in before:
    if name in after:
        print(f"| {name} | {before[name]:.1f} ns | {after[name]:.1f} ns |")
PY
