#!/usr/bin/env bash
# bench/record_table.sh [CANDIDATE...]: the table the H.264 settings of --record-quality are
# chosen from, measured on the whole show.
#
# For each candidate it records the whole show (--machine instant --keys 5,x,x,x --seed 1
# --clock 12:00:00) to an MP4 with the candidate's x264 settings, pinned to the processors in
# CPUS (taskset -c; default 0-14, 15 processors), and prints one row: the file's size, its SSIM
# ("All", every eighth frame) against the --record-codec ffv1 recording converted to BT.709
# 4:2:0 (ffmpeg -lavfi ssim), the recording's processor time (user+sys of the program and its
# ffmpeg children: steadier than wall time on a shared machine), the wall time, the highest
# memory of the program and its encoders together (their RSS summed, sampled every 0.2 s), the
# plan (encoders x threads, from the -threads the encoders were given) and the load (uptime)
# before the run.
#
# A candidate is `NAME=x264 options`, e.g. 'vf18=-preset veryfast -crf 18' or
# 'q=-preset veryfast -crf 18 -x264-params subme=0:8x8dct=0'; without any, the built-in
# names are measured ('standard', 'fast', 'small': the program's own settings, untouched). The
# candidate's options reach the encoders through an ffmpeg wrapper first on PATH, which puts
# them in place of the program's -preset/-tune/-crf/-x264-params (so no build is needed per
# candidate); THREADS=N also replaces the encoders' -threads.
#
# Environment: ZEMBROLA (default build/zembrola), CPUS (default 0-14), WORK (a scratch folder,
# default a new one under /tmp; the ffv1 reference, a few GB, is made there once and kept when
# WORK is given, so that later runs skip it), ROUNDS (default 1: runs of each candidate in
# turn, A B A B, one row each). Needs ffmpeg, taskset and GNU time (/usr/bin/time).
#
#   bench/record_table.sh
#   WORK=/tmp/rt ROUNDS=3 bench/record_table.sh 'old=-preset veryfast -crf 18' standard
set -euo pipefail
cd "$(dirname "$0")/.."
zembrola=$(realpath "${ZEMBROLA:-build/zembrola}")
cpus=${CPUS:-0-14}
rounds=${ROUNDS:-1}
real_ffmpeg=$(command -v ffmpeg)
if [ -n "${WORK:-}" ]; then
  work=$(realpath -m "$WORK")
  mkdir -p "$work"
  keep=1
else
  work=$(mktemp -d /tmp/record_table.XXXXXX)
  keep=0
fi
cleanup() {
  rm -rf "${work:?}/bin" "$work"/*.mp4 "$work"/*.mp4.zembrola-* "$work/log" "$work/time"
  [ "$keep" = 1 ] || rm -rf "${work:?}"
}
trap cleanup EXIT
show=(--machine instant --keys '5,x,x,x' --seed 1 --clock 12:00:00)
every=8

# The wrapper: the program's ffmpeg runs, with a candidate's x264 options in place of its own.
mkdir -p "$work/bin" "$work/log"
cat >"$work/bin/ffmpeg" <<EOF
#!/usr/bin/env bash
real=$(printf %q "$real_ffmpeg")
log=$(printf %q "$work/log")
EOF
cat >>"$work/bin/ffmpeg" <<'EOF'
args=()
x264=0
while [ $# -gt 0 ]; do
  case $1 in
    -preset | -tune | -crf | -x264-params)
      if [ "$x264" = 1 ] && [ -n "${BENCH_X264+x}" ]; then shift 2; continue; fi ;;
    -threads)
      if [ "$x264" = 1 ]; then
        echo "$2" >"$log/threads.$$"
        if [ -n "${THREADS:-}" ]; then args+=(-threads "$THREADS"); shift 2; continue; fi
      fi ;;
    libx264)
      x264=1
      args+=("$1")
      # Word-split on purpose: the candidate is a list of options.
      # shellcheck disable=SC2206
      [ -n "${BENCH_X264+x}" ] && args+=($BENCH_X264)
      shift
      continue ;;
  esac
  args+=("$1")
  shift
done
exec "$real" "${args[@]}"
EOF
chmod +x "$work/bin/ffmpeg"

# Highest summed RSS (MB) of a process and all its descendants, while it runs.
peak_rss() {
  local pid=$1 peak=0 now
  while kill -0 "$pid" 2>/dev/null; do
    now=$(ps -e -o pid=,ppid=,rss= | awk -v root="$pid" '
      { parent[$1] = $2; rss[$1] = $3 }
      END { for (p in parent) { q = p; while (q != "" && q != root && q in parent && q != 1) q = parent[q];
              if (q == root) s += rss[p] } print int(s / 1024) }')
    [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.2
  done
  echo "$peak"
}

# The reference: the lossless recording, every eighth frame in BT.709 4:2:0 limited range
# (the program's own conversion for H.264), as raw frames.
ref=$work/reference_every${every}.yuv
if [ ! -s "$ref" ]; then
  echo "making the reference (ffv1, then every ${every}th frame to 4:2:0)..." >&2
  taskset -c "$cpus" "$zembrola" "${show[@]}" --record "$work/reference.mkv" --record-codec ffv1 \
    --force >/dev/null
  ffmpeg -hide_banner -loglevel error -nostdin -i "file:$work/reference.mkv" -map 0:v:0 \
    -vf "select='not(mod(n,$every))',scale=out_color_matrix=bt709:out_range=tv:flags=bicubic,format=yuv420p" \
    -fps_mode passthrough -f rawvideo -y "file:$ref"
  rm -f "$work/reference.mkv"
fi

ssim_of() {
  # Both streams numbered 0, 1, 2... on one time base, so that frame k meets frame k.
  ffmpeg -hide_banner -nostdin -i "file:$1" -f rawvideo -pix_fmt yuv420p -s 1600x1200 -i "file:$ref" \
    -lavfi "[0:v]select='not(mod(n,$every))',settb=1/70,setpts=N[a];[1:v]settb=1/70,setpts=N[b];[a][b]ssim" \
    -f null - 2>&1 | grep -o 'All:[0-9.]*' | cut -d: -f2
}

run() {  # NAME [x264 options]
  local name=$1 file=$work/$1.mp4 load t0 t1 pid peak
  rm -f "$work/log"/threads.*
  load=$(uptime | sed 's/.*load average: //')
  if [ $# -gt 1 ]; then
    export BENCH_X264=$2
    quality=()
  else
    unset BENCH_X264
    quality=(--record-quality "$name")
  fi
  t0=$(date +%s.%N)
  PATH=$work/bin:$PATH /usr/bin/time -f "%U %S" -o "$work/time" \
    taskset -c "$cpus" "$zembrola" "${show[@]}" --record "$file" "${quality[@]}" --force \
    >/dev/null &
  pid=$!
  peak=$(peak_rss "$pid")
  wait "$pid"
  t1=$(date +%s.%N)
  local encoders threads
  encoders=$(grep -c . "$work/log"/threads.* /dev/null | awk -F: '$2 > 0' | wc -l)
  threads=${THREADS:-$(cat "$work/log"/threads.* | sort -u | head -1)}
  printf '| %s | %s | %.1f MB | %s | %.1f s | %.1f s | %d MB | %s segments x %s threads | %s |\n' \
    "$name" "${2:-built in}" "$(($(stat -c %s "$file") / 100000))e-1" "$(ssim_of "$file")" \
    "$(awk '{ print $1 + $2 }' "$work/time")" "$(echo "$t1 - $t0" | bc)" "$peak" \
    "$encoders" "$threads" "$load"
  rm -f "$file"
}

[ $# -gt 0 ] || set -- standard fast small
echo "| candidate | x264 options | size | SSIM | CPU (user+sys) | wall ($cpus) | memory | encoder runs | load before |"
echo "|---|---|---|---|---|---|---|---|---|"
for ((r = 0; r < rounds; ++r)); do
  for c in "$@"; do
    if [[ $c == *=* ]]; then run "${c%%=*}" "${c#*=}"; else run "$c"; fi
  done
done
