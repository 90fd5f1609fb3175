#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60), starting from its seed corpus in fuzz/corpus/<target>. The targets run side by
# side, JOBS at a time (default: all of them at once, so the whole run takes about SECONDS);
# TARGETS picks some by name. New inputs go to build/fuzz/corpus/<target>, each target's log
# to build/fuzz/<target>.log; a failing input is written to build/fuzz/findings/ and fails the
# script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DSMEAR_FUZZ=ON >/dev/null
cmake --build build/fuzz -j 4
mkdir -p build/fuzz/findings

targets=()
for target in build/fuzz/fuzz/fuzz_*; do
  [[ -x "$target" && ! -d "$target" ]] || continue
  name=$(basename "$target")
  if [[ -n "${TARGETS:-}" && " $TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("$name")
done
jobs_at_once="${JOBS:-${#targets[@]}}"

run_target() {
  local name=$1
  # The command-line target would fill its log with --help and the refusals; the others say
  # on stderr which rule an input broke, so only their standard output is closed.
  local mask=1
  [[ "$name" == fuzz_command_line ]] && mask=3
  local corpora=("build/fuzz/corpus/$name")
  mkdir -p "${corpora[0]}"
  [[ -d "fuzz/corpus/$name" ]] && corpora+=("fuzz/corpus/$name")
  "build/fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -close_fd_mask=$mask -artifact_prefix="build/fuzz/findings/$name-" \
    "${corpora[@]}" >"build/fuzz/$name.log" 2>&1
}

declare -A pids=()
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs_at_once)); do wait -n || true; done
  echo "== $name for ${seconds}s"
  run_target "$name" &
  pids[$name]=$!
done

status=0
for name in "${targets[@]}"; do
  if wait "${pids[$name]}"; then
    echo "== $name: no failure"
  else
    echo "== $name found a failure:"
    grep -E '^rule broken|ERROR|SUMMARY|Test unit written' "build/fuzz/$name.log" || true
    tail -n 20 "build/fuzz/$name.log"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "build/fuzz/$name.log" || true
done
exit $status
