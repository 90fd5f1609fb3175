#!/usr/bin/env bash
# npm-packages.sh DIR: the npm packages of the page's test and benchmark (package.json and its
# lock file beside this script) installed into DIR with npm ci, unless DIR has them already.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: npm-packages.sh DIR}
mkdir -p "$dir"
if cmp -s "$here/package-lock.json" "$dir/package-lock.json" && [[ -d "$dir/node_modules" ]]; then
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$dir/"
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
