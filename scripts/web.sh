#!/usr/bin/env bash
# The web page, after installing what is missing:
#   web.sh          builds it and serves build/web on http://127.0.0.1:PORT/ (PORT, default
#                   8000), printing the address; Ctrl-C ends it
#   web.sh build    only builds it: build/web/ holds index.html, its script and style, and
#                   smear.js with the WebAssembly module inside (it also runs opened from disk)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh --web
cmake --preset web >/dev/null
cmake --build --preset web --target smear_web
if [[ "${1:-}" == build ]]; then
  echo "The page is in build/web/: open build/web/index.html, or serve the folder."
  exit 0
fi
port="${PORT:-8000}"
echo "The page: http://127.0.0.1:$port/ (Ctrl-C ends the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory build/web "$port"
