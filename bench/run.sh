#!/usr/bin/env bash
# bench/run.sh [FILTER]: builds the benchmarks at Release -O2 and -O3 (kernel timings swing
# with code layout) into build-bench-O2 / build-bench-O3 and runs each with 7 repetitions,
# printing the min and median of every benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:--BM_WholeShow}
for opt in O2 O3; do
  dir=build-bench-$opt
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DZB_BENCH=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-$opt -DNDEBUG" >/dev/null
  fi
  cmake --build "$dir" -j8 --target zembrola_bench zembrola >/dev/null
  echo "== Release -$opt"
  "$dir/zembrola_bench" --benchmark_filter="$filter" --benchmark_repetitions=7 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_(min|median) '
done
