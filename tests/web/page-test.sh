#!/usr/bin/env bash
# The page's end-to-end test in one browser: page-test.sh chromium|firefox. Installs the npm
# packages it needs (npm ci from the committed lock file, into SMEAR_NPM_DIR, default
# build/npm), then runs page_test.mjs under node's test runner. Needs SMEAR_WEB_DIR (the built
# page) and SMEAR_NATIVE_BINARY (the native program). Without a tool a developer's machine may
# lack, it is skipped (status 77); in CI (CI=true) that is a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
browser=${1:?usage: page-test.sh chromium|firefox}
export SMEAR_NPM_DIR=${SMEAR_NPM_DIR:-$here/../../build/npm}

skip() {
  if [[ "${CI:-}" == true ]]; then
    echo "page test ($browser): $1" >&2
    exit 1
  fi
  echo "SKIPPED page test ($browser): $1"
  exit 77
}

command -v node >/dev/null || skip "node is missing (bash scripts/install-dependencies.sh --tests)"
command -v npm >/dev/null || skip "npm is missing (bash scripts/install-dependencies.sh --tests)"
[[ -f "${SMEAR_WEB_DIR:?}/smear.js" ]] || { echo "no page in $SMEAR_WEB_DIR: build the web preset" >&2; exit 1; }
[[ -x "${SMEAR_NATIVE_BINARY:?}" ]] || { echo "no native program at $SMEAR_NATIVE_BINARY: build the release preset" >&2; exit 1; }
case $browser in
  chromium) names="${SMEAR_CHROMIUM:-chromium chromium-browser}" ;;
  firefox) names="${SMEAR_FIREFOX:-firefox-esr firefox}" ;;
  *) echo "page-test.sh: chromium or firefox, not '$browser'" >&2; exit 2 ;;
esac
found=""
for name in $names; do command -v "$name" >/dev/null && found=$name && break; done
[[ -n $found ]] || skip "no $browser (bash scripts/install-dependencies.sh --tests installs it)"

bash "$here/npm-packages.sh" "$SMEAR_NPM_DIR" || skip "the npm packages could not be installed"
exec node "$here/page_test.mjs" "$browser"
