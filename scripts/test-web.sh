#!/usr/bin/env bash
# scripts/test-web.sh [--native BUILD_DIR] [SITE_DIR]: the page in headless Chromium. Builds the
# site with scripts/build-web.sh (default build-web/, kept between runs; the fonts and pack come
# from BUILD_DIR, default build/, whose zembrola gives the native trace to compare with), serves
# it on 127.0.0.1 and runs tests/backends/web/browser_test.js. Installs Chromium and Debian's
# node-ws (and nodejs when there is no node) through scripts/deps.sh. Exits 77 (a skip) when
# Emscripten or Chromium cannot be had.
set -euo pipefail
cd "$(dirname "$0")/.."
native=build
if [ "${1:-}" = "--native" ]; then
  native=$2
  shift 2
fi
site=$(realpath -m "${1:-build-web}")
native=$(realpath -m "$native")

need=(chromium node-ws)
command -v node >/dev/null || need+=(nodejs)
./scripts/deps.sh "${need[@]}" || echo "could not install ${need[*]}" >&2
if ! command -v chromium >/dev/null || ! command -v node >/dev/null; then
  echo "SKIP: no Chromium or node, and they could not be installed" >&2
  exit 77
fi
log=$(mktemp)
if ! ZB_NATIVE_BUILD=$native ./scripts/build-web.sh "$site" >"$log" 2>&1; then
  if ! command -v emcc >/dev/null; then
    cat "$log" >&2
    rm -f "$log"
    echo "SKIP: no Emscripten, and it could not be installed" >&2
    exit 77
  fi
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
# The served folder holds the site's files only: no build cache, no hidden file.
stray=$(find "$site" -mindepth 1 \( -type d -o -name '.*' \) -print)
if [ -n "$stray" ]; then
  echo "FAIL the site folder holds more than the site: $stray" >&2
  exit 1
fi

# A port of the system's choosing, served until the test is done.
port_file=$(mktemp)
python3 - "$site" "$port_file" <<'PY' &
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[2], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
PY
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$port_file"' EXIT
for _ in $(seq 100); do
  [ -s "$port_file" ] && break
  sleep 0.05
done
port=$(cat "$port_file")

keys="5,x,x,x"
for n in $(seq 30 30 660); do keys="$keys,@$n:x"; done
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} node tests/backends/web/browser_test.js \
  --chromium "$(command -v chromium)" --site "http://127.0.0.1:$port" \
  --zembrola "$native/zembrola" --keys "$keys" --pack "$native/generated/pack"
