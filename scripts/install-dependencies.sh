#!/usr/bin/env bash
# Installs the Debian packages smear needs, the ones that are missing only.
#   install-dependencies.sh            what building and running need
#   install-dependencies.sh --tests    also what the tests need (window tests under Xvfb, fuzzing,
#                                      the web page's build and its browsers, the installed files)
#   install-dependencies.sh --web      also what building and serving the web page need
#   install-dependencies.sh --package  also what making the Debian package needs
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libcli11-dev console-data
          libchafa-dev libsixel-dev imagemagick
          libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev)
packages+=(libwebp-dev)  # the recordings' WebP
packages+=(libgif-dev)   # the tests read the recordings' GIF back with the GIF library
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(xvfb xdotool imagemagick x11-apps x11-utils libx11-dev clang libclang-rt-14-dev time)
  # The terminal host in real terminals: emulators under Xvfb, multiplexers.
  packages+=(xterm mlterm kitty tmux screen)
  packages+=(man-db desktop-file-utils appstream libxml2-utils dpkg-dev file mmdebstrap)
  packages+=(bash-completion zsh fish)  # the completions, tried in each shell
  packages+=(gifsicle)  # scripts/gif-size.sh: the GIF against the optimiser's
fi
web_packages=(emscripten nodejs python3)
if [[ "${1:-}" == "--web" ]]; then
  packages+=("${web_packages[@]}")
fi
if [[ "${1:-}" == "--tests" ]]; then
  packages+=("${web_packages[@]}" chromium firefox-esr)
  packages+=(python3-numpy python3-pil)  # the flash counter (scripts/flash-count.py)
  # npm comes with NodeSource's Node.js; Debian's has it in a package of its own.
  command -v npm >/dev/null || packages+=(npm)
fi
if [[ "${1:-}" == "--package" ]]; then
  packages+=(dpkg-dev file)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
