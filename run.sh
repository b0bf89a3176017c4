#!/usr/bin/env bash
# Installs what is missing, builds, and runs the show. Arguments go to the program. The build's
# output is shown only when something was built or the build failed.
set -euo pipefail
cd "$(dirname "$0")"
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
