#!/usr/bin/env bash
# Makes the README's picture, docs/smear.gif, with the program itself: the first 2,000 frames
# of a run, recorded as the window would show them at its default speed. Run it again after
# any change that could change the picture; tests/end_to_end/readme_gif_test.cpp fails until
# the committed GIF is what this script makes.
#   readme-gif.sh [FILE]   FILE instead of docs/smear.gif; SMEAR=BINARY uses that binary
#                          instead of building the release one
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/smear.gif}
smear=${SMEAR:-}
if [[ -z "$smear" ]]; then
  bash scripts/install-dependencies.sh
  cmake --preset release >/dev/null
  cmake --build --preset release --target smear
  smear=build/release/smear
fi
"$smear" --headless --frames 2000 --record "$out"
