#!/usr/bin/env bash
# Runs the benchmarks and the whole program (headless, a million frames, timed as a process,
# five runs, the median) and writes the figures as a table into docs/speed.md. The program runs
# on two cores, the second making the frames' arithmetic ahead, and on one; where the processor
# has AVX-512, also limited to the AVX2 code (SMEAR_VECTOR_CODE=avx2).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release
runs=5
frames=1000000
# Wall times, in seconds, of one run: one_run HOST-OPTION ENV-ASSIGNMENTS...
timing=$(mktemp)
one_run() {
  local host=$1
  shift
  /usr/bin/time -f '%e' -o "$timing" env "$@" taskset -c "$cores" build/release/smear $host \
    --keys "$frames:Esc" </dev/null >/dev/null 2>&1
  cat "$timing"
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
# The configurations take turns, all on the same cores, so that a change in this machine's
# speed meets each of them alike. The window runs without a frame cap, when there is a display:
# presenting must not slow the loop.
core=$(( $(nproc) - 1 ))
two=$(( $(nproc) > 1 ? $(nproc) - 2 : 0 )),$core
avx512=$(grep -qw avx512f /proc/cpuinfo && echo yes || true)
hardware_times=() software_times=() window_times=() one_times=() avx2_times=() avx2_one_times=()
record_times=()
for _ in $(seq $runs); do
  cores=$two
  hardware_times+=("$(one_run --headless -u NO87)")
  record_times+=("$(one_run "--headless --record /dev/null" -u NO87)")
  software_times+=("$(one_run --headless NO87=)")
  if [[ -n "${DISPLAY:-}" ]]; then window_times+=("$(one_run "--fps 0" -u NO87)"); fi
  if [[ -n "$avx512" ]]; then avx2_times+=("$(one_run --headless -u NO87 SMEAR_VECTOR_CODE=avx2)"); fi
  cores=$core
  one_times+=("$(one_run --headless -u NO87)")
  if [[ -n "$avx512" ]]; then
    avx2_one_times+=("$(one_run --headless -u NO87 SMEAR_VECTOR_CODE=avx2)")
  fi
done
rm -f "$timing"
hardware=$(median "${hardware_times[@]}")
software=$(median "${software_times[@]}")
record=$(median "${record_times[@]}")
one=$(median "${one_times[@]}")
window=""
if [[ ${#window_times[@]} -gt 0 ]]; then window=$(median "${window_times[@]}"); fi
fps() { awk -v n="$frames" -v s="$1" 'BEGIN { printf "%.0f", n / s }'; }

json=$(mktemp)
build/release/bench/smear_bench --benchmark_format=json --benchmark_out="$json" \
  --benchmark_out_format=json >/dev/null
table=$(python3 - "$json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
print("| benchmark | time per iteration |")
print("|---|---|")
for b in data["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    unit = b.get("time_unit", "ns")
    print(f"| {b['name']} | {b['real_time']:.1f} {unit} |")
PY
)
rm -f "$json"
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
{
  echo "<!-- benchmark figures: written by scripts/benchmark.sh -->"
  echo "Measured on $(nproc) cores of $cpu, $(date -u +%Y-%m-%d)."
  echo
  echo "| whole program, headless, $frames frames (median of $runs), on two cores | frames per second |"
  echo "|---|---|"
  echo "| coprocessor arithmetic | $(fps "$hardware") |"
  echo "| software arithmetic (NO87) | $(fps "$software") |"
  if [[ -n "$avx512" ]]; then
    echo "| coprocessor arithmetic, the AVX2 code (\`SMEAR_VECTOR_CODE=avx2\`) | $(fps "$(median "${avx2_times[@]}")") |"
  fi
  echo "| coprocessor arithmetic, on one core | $(fps "$one") |"
  if [[ -n "$avx512" ]]; then
    echo "| the AVX2 code, on one core | $(fps "$(median "${avx2_one_times[@]}")") |"
  fi
  echo "| recording, \`--record /dev/null\` (one encoding thread) | $(fps "$record") |"
  if [[ -n "$window" ]]; then
    echo "| in the window, \`--fps 0\` (coprocessor arithmetic) | $(fps "$window") |"
  fi
  echo
  echo "$table"
  echo "<!-- end of benchmark figures -->"
} > build/benchmark-figures.md
python3 - <<'PY'
import re
speed = open("docs/speed.md").read()
figures = open("build/benchmark-figures.md").read().strip()
block = re.compile(r"<!-- benchmark figures:.*?<!-- end of benchmark figures -->", re.S)
if block.search(speed):
    speed = block.sub(lambda m: figures, speed)
else:
    speed = speed.rstrip() + "\n\n" + figures + "\n"
open("docs/speed.md", "w").write(speed)
PY
cat build/benchmark-figures.md
