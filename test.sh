#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Under CI=true it also builds
# with warnings as errors and runs the tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ "${CI:-}" = "true" ]; then
  ./scripts/build.sh build -DZEMBROLA_WERROR=ON
else
  ./scripts/build.sh build
fi
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 900
if [ "${CI:-}" = "true" ]; then
  ./scripts/build.sh build-asan -DZEMBROLA_WERROR=ON -DZEMBROLA_SANITIZE=ON -DZEMBROLA_BENCH=OFF
  ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 1800
fi
