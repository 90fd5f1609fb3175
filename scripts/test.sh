#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: in the release build,
# and in the build with AddressSanitizer and UndefinedBehaviorSanitizer; then the web page's:
# the portable unit suite under node and the page in headless browsers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh --tests
for preset in release sanitize; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset tests"
  ctest --preset "$preset"
done
if command -v emcc >/dev/null; then
  echo "== web build"
  cmake --preset web >/dev/null
  cmake --build --preset web
  echo "== web tests"
  ctest --preset web
else
  echo "== web: skipped, no emcc (bash scripts/install-dependencies.sh --tests installs it)"
fi
