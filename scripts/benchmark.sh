#!/usr/bin/env bash
# Runs the benchmarks and the whole program (headless, a million frames, timed as a process,
# five runs, the median) and writes the figures as a table into README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release
runs=5
frames=1000000
time_run() {
  local times=()
  for _ in $(seq $runs); do
    times+=("$( { /usr/bin/time -f '%e' env "$@" build/release/smear --headless --keys "$frames:Esc" </dev/null >/dev/null; } 2>&1 )")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
hardware=$(time_run -u NO87)
software=$(time_run NO87=)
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
  echo "| whole program, headless, $frames frames (median of $runs) | frames per second |"
  echo "|---|---|"
  echo "| coprocessor arithmetic | $(fps "$hardware") |"
  echo "| software arithmetic (NO87) | $(fps "$software") |"
  echo
  echo "$table"
  echo "<!-- end of benchmark figures -->"
} > build/benchmark-figures.md
python3 - <<'PY'
import re
readme = open("README.md").read()
figures = open("build/benchmark-figures.md").read().strip()
block = re.compile(r"<!-- benchmark figures:.*?<!-- end of benchmark figures -->", re.S)
if block.search(readme):
    readme = block.sub(lambda m: figures, readme)
else:
    readme = readme.rstrip() + "\n\n## Speed\n\n" + figures + "\n"
open("README.md", "w").write(readme)
PY
cat build/benchmark-figures.md
