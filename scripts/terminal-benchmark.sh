#!/usr/bin/env bash
# The terminal host's cost at the default speed in a terminal of 100 x 40 cells: the share of
# one core that the program takes, the share that the terminal emulator takes to show what it
# sends, and the bytes it sends a second. Each case runs in a real emulator under an Xvfb of
# its own (xterm for character cells and sixels, kitty for kitty's graphics) where one is
# installed; without one, a pseudo-terminal reader that drains and answers as a terminal would
# (bench/terminal_drain.py) stands for it.
#
#   terminal-benchmark.sh [SECONDS]   measure each case for SECONDS (default 20) after a
#                                     warm-up, and print the table
#   SMEAR=path                        the binary measured (default build/release/smear)
#   BEFORE=path                       also measure this older binary, the two taking turns,
#                                     and print both
#   WRITE=1                           put the table into README.md's terminal section
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
warmup=3
smear="$(realpath "${SMEAR:-build/release/smear}")"
before="${BEFORE:+$(realpath "$BEFORE")}"
[[ -x "$smear" ]] || { echo "no binary at $smear: build the release preset first" >&2; exit 1; }
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of our own, on whichever display is free.
have_emulators=1
for tool in Xvfb xterm kitty; do command -v "$tool" >/dev/null || have_emulators=0; done
if ((have_emulators)); then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
fi

ticks=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
written() { awk '/^wchar/ { print $2 }' "/proc/$1/io" 2>/dev/null || echo 0; }
now() { date +%s.%N; }

# measure CASE BINARY: one run; prints "program% emulator% MB/s".
measure() {
  local case=$1 binary=$2 dir
  dir=$(mktemp -d -p "$work")
  # The program's pid is the script's: it execs the binary (a second run in the same emulator
  # writes the pid again).
  local modes
  case $case in
    symbols-after-sixel) modes="sixel symbols" ;;
    *) modes=${case%%-*} ;;
  esac
  {
    echo '#!/bin/sh'
    local mode last=""
    for mode in $modes; do last=$mode; done
    for mode in $modes; do
      if [[ $mode == "$last" ]]; then
        echo "echo \$\$ > '$dir/pid'; exec '$binary' --terminal=$mode 2>'$dir/err'"
      else
        echo "'$binary' --terminal=$mode --keys 3000:x 2>/dev/null"
      fi
    done
  } >"$dir/run"
  chmod +x "$dir/run"
  local emulator
  if ((have_emulators)); then
    case $case in
      kitty*)
        kitty --config NONE -o initial_window_width=100c -o initial_window_height=40c \
          "$dir/run" >/dev/null 2>&1 &
        ;;
      *)
        xterm -ti vt340 -geometry 100x40 -fa 'DejaVu Sans Mono' -fs 12 -e "$dir/run" \
          >/dev/null 2>&1 &
        ;;
    esac
  else
    python3 bench/terminal_drain.py "$case" "$dir/run" &
  fi
  emulator=$!
  for _ in $(seq 300); do [[ -s "$dir/pid" ]] && break; sleep 0.1; done
  local program
  program=$(cat "$dir/pid")
  sleep "$warmup"
  local p0 e0 w0 t0 p1 e1 w1 t1
  p0=$(cpu_ticks "$program") e0=$(cpu_ticks "$emulator") w0=$(written "$program") t0=$(now)
  sleep "$seconds"
  p1=$(cpu_ticks "$program") e1=$(cpu_ticks "$emulator") w1=$(written "$program") t1=$(now)
  kill -TERM "$program" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$emulator" 2>/dev/null || break; sleep 0.1; done
  kill "$emulator" 2>/dev/null || true
  wait "$emulator" 2>/dev/null || true
  awk -v p="$((p1 - p0))" -v e="$((e1 - e0))" -v w="$((w1 - w0))" -v t0="$t0" -v t1="$t1" \
    -v hz="$ticks" 'BEGIN { t = t1 - t0; printf "%.1f %.1f %.2f\n",
      100 * p / hz / t, 100 * e / hz / t, w / t / 1e6 }'
}

cases=(symbols sixel kitty symbols-after-sixel)
describe() {
  case $1 in
    symbols) echo "symbols (xterm)" ;;
    sixel) echo "sixel (xterm -ti vt340)" ;;
    kitty) echo "kitty (kitty)" ;;
    symbols-after-sixel) echo "symbols after a sixel run (same xterm)" ;;
  esac
}
((have_emulators)) || echo "no xterm or kitty here: a draining pseudo-terminal reads instead" >&2

table="$work/table"
{
  if [[ -n "$before" ]]; then
    echo "| case | program, % of a core | emulator, % | MB/s | before: program | before: emulator | before: MB/s |"
    echo "|---|---|---|---|---|---|---|"
  else
    echo "| case | program, % of a core | emulator, % | MB/s |"
    echo "|---|---|---|---|"
  fi
} >"$table"
for case in "${cases[@]}"; do
  read -r p e m < <(measure "$case" "$smear")
  line="| $(describe "$case") | $p | $e | $m |"
  if [[ -n "$before" ]]; then
    read -r bp be bm < <(measure "$case" "$before")
    line+=" $bp | $be | $bm |"
  fi
  echo "$line" >>"$table"
done
# How often auto finds kitty's graphics in kitty, started with the program as its command (it
# answers once its window is up, which may be after the first wait).
detected=""
if ((have_emulators)); then
  found=0
  for _ in $(seq 20); do
    rm -f "$work/dump"
    timeout 60 kitty --config NONE --dump-bytes "$work/dump" -o initial_window_width=100c \
      -o initial_window_height=40c "$smear" --terminal --keys 2000:x >/dev/null 2>&1 || true
    grep -q 'a=T' "$work/dump" 2>/dev/null && found=$((found + 1))
  done
  detected="In kitty, auto chose kitty's graphics in $found of 20 runs."
fi
cat "$table"
[[ -n "$detected" ]] && echo "$detected"

if [[ "${WRITE:-}" == 1 ]]; then
  cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
  emulators="a draining pseudo-terminal"
  ((have_emulators)) && emulators="$(xterm -version), kitty $(kitty --version | awk '{print $2}')"
  {
    echo "<!-- terminal benchmark figures: written by scripts/terminal-benchmark.sh -->"
    echo "Measured by \`scripts/terminal-benchmark.sh\` over ${seconds} s at the default speed, 100 x 40 cells, in $emulators under Xvfb, on $cpu, $(date -u +%Y-%m-%d)."
    echo
    cat "$table"
    if [[ -n "$detected" ]]; then
      echo
      echo "$detected"
    fi
    echo "<!-- end of terminal benchmark figures -->"
  } >"$work/figures"
  python3 - "$work/figures" <<'PY'
import re, sys
readme = open("README.md").read()
figures = open(sys.argv[1]).read().strip()
block = re.compile(r"<!-- terminal benchmark figures:.*?<!-- end of terminal benchmark figures -->", re.S)
if block.search(readme):
    readme = block.sub(lambda m: figures, readme)
    open("README.md", "w").write(readme)
else:
    print("README.md has no place for the figures", file=sys.stderr)
PY
fi
