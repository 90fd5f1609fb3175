#!/usr/bin/env bash
# Builds the Debian package from the install rules, after installing what is missing:
# build/package/smear_VERSION_ARCH.deb, its run-time dependencies found by dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh --package
cmake --preset package >/dev/null
cmake --build --preset package
rm -f build/package/*.deb
(cd build/package && cpack -G DEB >/dev/null)
ls build/package/*.deb
