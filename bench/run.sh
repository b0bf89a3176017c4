#!/usr/bin/env bash
# bench/run.sh [FILTER]: builds the benchmarks at Release -O2 and -O3 (kernel timings swing
# with code layout) into build-bench-O2 / build-bench-O3 and runs each with 7 repetitions,
# printing the min and median of every benchmark (x_copy: the kernel's time over a vector copy
# of as many bytes, in the same run; the prototypes of bench/*_proto.cpp beside the forms in
# use). Without a FILTER it then runs the whole-process figures once, at -O2, on the instant
# machine: the whole show headless (x_realtime: show seconds per wall-clock second;
# x_copy_bound: its time over one vector copy of a frame per display frame), the show from a
# data folder on disk against the built-in pack (x_pack), --trace-frames against a plain traced
# run (x_plain), and --wav against openmpt123 rendering the same module (x_openmpt123, and
# mix_x_openmpt123: what --wav adds to the plain run; with two processors or more the music is
# mixed beside the show). Pin it to a few processors on a shared machine, e.g.
# `taskset -c 11-14 bench/run.sh`.
set -euo pipefail
cd "$(dirname "$0")/.."
whole='BM_WholeShow|BM_DataFolder|BM_TraceFrames|BM_WavAgainst'
filter=${1:--$whole}
for opt in O2 O3; do
  dir=build-bench-$opt
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DZB_BENCH=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-$opt -DNDEBUG" >/dev/null
  fi
  cmake --build "$dir" -j8 --target zembrola_bench zembrola zembrola-packgen >/dev/null
  echo "== Release -$opt"
  "$dir/zembrola_bench" --benchmark_filter="$filter" --benchmark_repetitions=7 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_(min|median) '
done
if [ $# -eq 0 ]; then
  echo "== whole process, Release -O2"
  build-bench-O2/zembrola_bench --benchmark_filter="$whole" 2>/dev/null | grep -E '^BM_'
fi
