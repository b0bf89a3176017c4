#!/usr/bin/env bash
# scripts/build.sh DIR [cmake options...]: configures (once) and builds everything into DIR.
# The first configure uses RelWithDebInfo unless the options name a -DCMAKE_BUILD_TYPE.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f "$dir/CMakeCache.txt" ]; then
  build_type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  for arg in "$@"; do
    case $arg in -DCMAKE_BUILD_TYPE=* | -DCMAKE_BUILD_TYPE:*=*) build_type=() ;; esac
  done
  cmake -S . -B "$dir" "${build_type[@]}" "$@"
elif [ $# -gt 0 ]; then
  cmake -S . -B "$dir" "$@"
fi
cmake --build "$dir" -j"$jobs"
