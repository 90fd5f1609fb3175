#!/usr/bin/env bash
# A long headless run: peak memory (maximum resident set) after a thousand frames and after
# FRAMES frames (default ten million) must be the same; prints frames per second.
set -euo pipefail
cd "$(dirname "$0")/.."
frames="${1:-10000000}"
binary=build/release/smear
[[ -x $binary ]] || { cmake --preset release >/dev/null && cmake --build --preset release --target smear; }
measure() {
  local n=$1 out
  out=$( { /usr/bin/time -f '%M %e' "$binary" --headless --keys "$n:Esc" </dev/null >/dev/null; } 2>&1 )
  echo "$out"
}
read -r rss_start _ <<<"$(measure 1000)"
read -r rss_end seconds <<<"$(measure "$frames")"
fps=$(awk -v n="$frames" -v s="$seconds" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }')
echo "frames: $frames"
echo "peak memory after 1000 frames: ${rss_start} KB"
echo "peak memory after $frames frames: ${rss_end} KB"
echo "frames per second: $fps (${seconds} s)"
if (( rss_end > rss_start + 256 )); then
  echo "peak memory grew" >&2
  exit 1
fi
