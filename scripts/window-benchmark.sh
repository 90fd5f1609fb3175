#!/usr/bin/env bash
# The window at the default speed (1,000 frames a second) under an Xvfb of its own: how often
# the program wakes (the voluntary context switches of all its threads, from /proc) and how
# much of a core it uses, in a window of its own and in the root window (as a screen saver's
# hack), and how soon the window acts on a key (scripts/window_key_latency.cpp: a new title
# for Ctrl-Up and Ctrl-Down, the end of the process for Esc).
#   bash scripts/window-benchmark.sh [COMMIT] [SECONDS]
# With COMMIT, that commit's program is built too (in build/window-benchmark/COMMIT) and the
# two take turns, three rounds of SECONDS (default 10) each; the median of each is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=${1:-}
seconds=${2:-10}
rounds=3
bash scripts/install-dependencies.sh --tests
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
cmake --preset release >/dev/null
cmake --build --preset release --target smear >/dev/null
work=$PWD/build/window-benchmark
mkdir -p "$work"
g++ -std=c++20 -O2 -Wall -Wextra -o "$work/window_key_latency" scripts/window_key_latency.cpp -lX11

builds=()
names=()
if [[ -n "$commit" ]]; then
  before=$work/$commit
  if [[ ! -x "$before/build/smear" ]]; then
    rm -rf "$before"
    mkdir -p "$before/source"
    git archive "$commit" | tar -x -C "$before/source"
    cmake -S "$before/source" -B "$before/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DSMEAR_TESTS=OFF -DSMEAR_BENCHMARKS=OFF >/dev/null
    cmake --build "$before/build" --target smear >/dev/null
  fi
  builds+=("$before/build/smear")
  names+=("$commit")
fi
builds+=("$PWD/build/release/smear")
names+=("$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src || echo +)")

# An X server of its own, on a display number it picks; the server's own work is not counted.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
export DISPLAY=:$(head -n 1 "$work/display")
unset WAYLAND_DISPLAY

# Voluntary context switches and nanoseconds on a processor of all the process's threads.
counters() {
  local switches=0 time=0 task
  for task in /proc/"$1"/task/*; do
    switches=$((switches + $(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")))
    time=$((time + $(cut -d' ' -f1 "$task/schedstat")))
  done
  echo "$switches $time"
}

# measure BINARY ARGUMENTS...: "WAKEUPS_PER_SECOND CPU_PERCENT" after two seconds of warming up.
measure() {
  local binary=$1
  shift
  "$binary" "$@" --stdin console --stdout console </dev/null >/dev/null 2>&1 &
  local pid=$!
  sleep 2
  local s0 t0 s1 t1 begin end
  read -r s0 t0 < <(counters $pid)
  begin=$(date +%s.%N)
  sleep "$seconds"
  read -r s1 t1 < <(counters $pid)
  end=$(date +%s.%N)
  kill $pid
  wait $pid 2>/dev/null || true
  awk -v s=$((s1 - s0)) -v t=$((t1 - t0)) -v b="$begin" -v e="$end" \
    'BEGIN { printf "%.1f %.2f\n", s / (e - b), 100 * t / 1e9 / (e - b) }'
}

# "TITLE_MEDIAN TITLE_MAX END" in milliseconds, from one run of 40 keys and an Esc.
keys() {
  local binary=$1
  "$binary" --scale 2 --stdin console --stdout console </dev/null >/dev/null 2>&1 &
  local pid=$!
  local window
  window=$(xdotool search --sync --onlyvisible --pid $pid | head -n 1)
  "$work/window_key_latency" "$window" $pid 40 >"$work/keys.txt"
  wait $pid 2>/dev/null || true
  awk '/^title/ { m = $2; x = $3 } /^end/ { e = $2 } END { print m, x, e }' "$work/keys.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A results
for round in $(seq 1 $rounds); do
  for i in "${!builds[@]}"; do
    read -r w c < <(measure "${builds[$i]}" --scale 2)
    results[$i,window,wakeups]+="$w "
    results[$i,window,cpu]+="$c "
    read -r w c < <(measure "${builds[$i]}" --root)
    results[$i,root,wakeups]+="$w "
    results[$i,root,cpu]+="$c "
    read -r m x e < <(keys "${builds[$i]}")
    results[$i,title]+="$m "
    results[$i,titlemax]+="$x "
    results[$i,end]+="$e "
  done
done

pick() { tr ' ' '\n' <<<"${results[$1]}" | grep -v '^$' | median; }
worst() { tr ' ' '\n' <<<"${results[$1]}" | grep -v '^$' | sort -g | tail -n 1; }
header="| the window at 1,000 frames a second, Xvfb, median of $rounds × ${seconds} s |"
line="|---|"
for name in "${names[@]}"; do
  header+=" $name |"
  line+="---|"
done
echo "Measured on $(nproc) cores of $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(date +%F), load average $(cut -d' ' -f1 /proc/loadavg) at the end."
echo
echo "$header"
echo "$line"
row() {
  local text="| $1 |" i
  for i in "${!builds[@]}"; do text+=" $($3 "$i,$2")$4 |"; done
  echo "$text"
}
row "wake-ups a second, own window (--scale 2)" window,wakeups pick ""
row "CPU, own window" window,cpu pick " %"
row "wake-ups a second, root window (--root)" root,wakeups pick ""
row "CPU, root window" root,cpu pick " %"
row "a key to the new title, median" title pick " ms"
row "a key to the new title, slowest of $((rounds * 40))" titlemax worst " ms"
row "Esc to the end of the process, median" end pick " ms"
