#!/usr/bin/env bash
# The recordings' sizes: the GIF against what gifsicle -O3 (the best lossless optimiser we know)
# makes of it, and the WebP of the same run, at the default --record-every (20). The GIF must be
# no larger: exits 1 when one is. README.md's Recordings section has the figures.
#   gif-size.sh [FRAMES...]   runs of these lengths (default: 10000 100000)
#   SMEAR=BINARY              that binary instead of building the release one
set -euo pipefail
cd "$(dirname "$0")/.."
counts=("$@")
[[ ${#counts[@]} -eq 0 ]] && counts=(10000 100000)
smear=${SMEAR:-}
if [[ -z "$smear" ]]; then
  bash scripts/install-dependencies.sh --tests
  cmake --preset release >/dev/null
  cmake --build --preset release --target smear
  smear=build/release/smear
fi
if ! command -v gifsicle >/dev/null; then
  echo "gif-size.sh: gifsicle is missing; bash scripts/install-dependencies.sh --tests" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

thousands() { printf '%s' "$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }

printf '%-9s %12s %14s %12s %9s\n' frames GIF "gifsicle -O3" WebP "WebP/GIF"
larger=0
for frames in "${counts[@]}"; do
  "$smear" --headless --frames "$frames" --record "$work/r.gif"
  "$smear" --headless --frames "$frames" --record "$work/r.webp"
  gifsicle -O3 "$work/r.gif" -o "$work/optimised.gif"
  gif=$(stat -c %s "$work/r.gif")
  optimised=$(stat -c %s "$work/optimised.gif")
  webp=$(stat -c %s "$work/r.webp")
  printf '%-9s %12s %14s %12s %9s\n' "$(thousands "$frames")" "$(thousands "$gif")" \
    "$(thousands "$optimised")" "$(thousands "$webp")" \
    "$(awk -v w="$webp" -v g="$gif" 'BEGIN { printf "%.2f", w / g }')"
  if ((gif > optimised)); then
    echo "gif-size.sh: the GIF of $frames frames is larger than gifsicle -O3 makes it" >&2
    larger=1
  fi
done
exit "$larger"
