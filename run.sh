#!/usr/bin/env bash
# Installs what is missing, builds, and runs the show. Arguments go to the program. The build's
# output is shown only when something was built or the build failed.
# ./run.sh --web [PORT]: builds the browser version (scripts/build-web.sh) and serves it on
# 127.0.0.1:PORT (default 8086) until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--web" ]; then
  port=${2:-8086}
  ./scripts/build-web.sh build-web
  echo "zembrola in a browser: http://127.0.0.1:$port/ (Ctrl+C stops the server)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web
fi
./scripts/deps.sh
log=$(mktemp)
if ! ./scripts/build.sh build >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
if grep -qE '(Building|Linking|Generating|Configuring)' "$log"; then cat "$log" >&2; fi
rm -f "$log"
exec ./build/zembrola "$@"
