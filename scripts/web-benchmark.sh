#!/usr/bin/env bash
# The web page's figures in headless Chromium (bench/web_page_benchmark.mjs): frames a second
# with no cap, the time to the first picture, the module's size, the CPU at the default speed.
# Writes them into README.md's web section and prints them. FRAMES, RUNS and CPU_SECONDS change
# how long it measures. BEFORE=COMMIT also builds that commit's page (from its files, under
# build/) and measures its CPU at the default speed, taking turns with this one's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh --tests
cmake --preset web >/dev/null
cmake --build --preset web --target smear_web
export SMEAR_NPM_DIR="$PWD/build/npm" SMEAR_WEB_DIR="$PWD/build/web"
if [[ -n "${BEFORE:-}" ]]; then
  before_tree="$PWD/build/web-before-tree"
  rm -rf "$before_tree"
  mkdir -p "$before_tree"
  git archive "$BEFORE" | tar -x -C "$before_tree"
  (cd "$before_tree" && cmake --preset web >/dev/null && cmake --build --preset web --target smear_web >/dev/null)
  export SMEAR_WEB_BEFORE="$before_tree/build/web" SMEAR_WEB_BEFORE_NAME="$(git rev-parse --short "$BEFORE")"
fi
bash tests/web/npm-packages.sh "$SMEAR_NPM_DIR"
table=$(node bench/web_page_benchmark.mjs)
if [[ -n "${BEFORE:-}" ]]; then rm -rf "$before_tree"; fi
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
{
  echo "<!-- web benchmark figures: written by scripts/web-benchmark.sh -->"
  echo "Measured on $(nproc) cores of $cpu, $(chromium --version 2>/dev/null | head -1), $(date -u +%Y-%m-%d)."
  echo
  echo "$table"
  echo "<!-- end of web benchmark figures -->"
} > build/web-benchmark-figures.md
python3 - <<'PY'
import re
readme = open("README.md").read()
figures = open("build/web-benchmark-figures.md").read().strip()
block = re.compile(r"<!-- web benchmark figures:.*?<!-- end of web benchmark figures -->", re.S)
if block.search(readme):
    readme = block.sub(lambda m: figures, readme)
    open("README.md", "w").write(readme)
PY
cat build/web-benchmark-figures.md
