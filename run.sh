#!/usr/bin/env bash
# Installs what is missing, builds, and runs the show. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
./scripts/build.sh build >&2
exec ./build/zembrola "$@"
