#!/usr/bin/env bash
# The Debian package as a user gets it: made by scripts/package.sh, holding exactly the files
# that `cmake --install` puts under the prefix, and installed with apt on a clean Debian 12 (a
# minimal system bootstrapped into build/clean-debian, apt fetching the dependencies), where
# `smear --version` answers and a headless run paints the picture this build paints. Before
# that, lintian (pedantic, with its informational tags) must find no error and no warning.
# Runs as root, or as a user where unprivileged user namespaces are allowed (mmdebstrap's
# unshare mode); needs the Debian mirror that apt uses here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh --tests
bash scripts/package.sh >/dev/null
deb=$(ls build/package/smear_*.deb)
version=$(dpkg-deb --field "$deb" Version)
work=$PWD/build/package-test
rm -rf "$work"
mkdir -p "$work"

# Debian's own checks of a package; what they have to say, every tag, is shown.
if ! lintian --info --display-info --pedantic --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1; then
  cat "$work/lintian.txt" >&2
  echo "test-package: lintian finds errors or warnings in the package" >&2
  exit 1
fi
# As root lintian says that it is run as root.
tags=$(grep -v 'running with root privileges' "$work/lintian.txt" || true)
if [[ -n "$tags" ]]; then
  echo "test-package: lintian --pedantic finds no error or warning; its other tags:"
  echo "$tags"
else
  echo "test-package: lintian --pedantic finds nothing to say"
fi

# The package's files and the install's: each path with its kind (directory, file, link).
DESTDIR="$work/install" cmake --install build/package >/dev/null
(cd "$work/install" && find . -mindepth 1 -printf '%y %p\n' | sort) >"$work/installed.txt"
dpkg-deb --contents "$deb" | awk '{ sub(/\/$/, "", $6); print substr($1, 1, 1), $6 }' |
  sed 's/^-/f/' | sort >"$work/packaged.txt"
if ! diff -u "$work/installed.txt" "$work/packaged.txt"; then
  echo "test-package: the package's files are not the install's (- install, + package)" >&2
  exit 1
fi
echo "test-package: the package holds the $(wc -l <"$work/packaged.txt") entries of the install"

# The picture this build paints, to hold the installed program's to.
build/package/smear --headless --frames 1000 --stdin console --stdout stream \
  --screenshot "$work/built.png"

root=$PWD/build/clean-debian
rm -rf "$root"
trap 'rm -rf "$root"' EXIT
# Debian's sources as this machine's apt has them (else mmdebstrap's own); each hook that
# fails fails the bootstrap.
sources=()
[[ -f /etc/apt/sources.list.d/debian.sources ]] && sources=(/etc/apt/sources.list.d/debian.sources)
name=$(basename "$deb")
install='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install --yes --quiet /tmp/'$name
show='chroot "$1" dpkg-query --show --showformat="installed \${Package} \${Version}, depending on \${Depends}\n" smear'
answers='test "$(chroot "$1" smear --version)" = "smear '$version'" && chroot "$1" smear --version'
linked='test "$(readlink -f "$1/usr/libexec/xscreensaver/smear")" = "$1/usr/bin/smear"'
paints='chroot "$1" smear --headless --frames 1000 --stdin console --stdout stream --screenshot /tmp/installed.png'
mmdebstrap --variant=apt --quiet --customize-hook="copy-in $deb /tmp" \
  --customize-hook="$install >$work/apt.log" --customize-hook="$show" --customize-hook="$answers" \
  --customize-hook="$linked" --customize-hook="$paints" \
  --customize-hook="copy-out /tmp/installed.png $work" \
  bookworm "$root" "${sources[@]}"
grep -E "newly installed|^Need to get|^After this operation" "$work/apt.log"
cmp "$work/built.png" "$work/installed.png"
echo "test-package: installed on a clean Debian 12, smear $version runs and paints the same picture"
