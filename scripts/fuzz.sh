#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60), starting from its seed corpus in fuzz/corpus/<target>. New inputs go to
# build/fuzz/corpus/<target>; a crash is written to build/fuzz/findings/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DSMEAR_FUZZ=ON >/dev/null
cmake --build build/fuzz
mkdir -p build/fuzz/findings
status=0
for target in build/fuzz/fuzz/fuzz_*; do
  [[ -x "$target" && ! -d "$target" ]] || continue
  name=$(basename "$target")
  mkdir -p "build/fuzz/corpus/$name"
  echo "== $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=3 \
      -artifact_prefix="build/fuzz/findings/$name-" \
      "build/fuzz/corpus/$name" "fuzz/corpus/$name" 2>"build/fuzz/$name.log"; then
    echo "$name found a failure:"; tail -n 40 "build/fuzz/$name.log"; status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "build/fuzz/$name.log" || true
done
exit $status
