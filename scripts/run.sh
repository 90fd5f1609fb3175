#!/usr/bin/env bash
# Builds smear (release) after installing what is missing, then runs it with the given options.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
cmake --preset release >/dev/null
cmake --build --preset release --target smear
exec ./build/release/smear "$@"
