#!/usr/bin/env bash
# Builds the Debian package from the install rules, after installing what is missing:
# build/package/smear_VERSION_ARCH.deb, its run-time dependencies found by dpkg-shlibdeps,
# built with the hardening flags Debian's own packages get from dpkg-buildflags (fortified
# functions, the stack protector, relocations read-only and bound at start) and stripped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh --package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build --preset package
rm -f build/package/*.deb
(cd build/package && cpack -G DEB >/dev/null)
ls build/package/*.deb
