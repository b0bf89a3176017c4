#!/usr/bin/env bash
# bench/record_vs_ffmpeg.sh [CPUS...]: --record against ffmpeg alone encoding the same frames
# with the same settings, on each processor list given (taskset -c; default: 0 0-1 0-3 0-7).
#
# A, the recorder: `--machine instant --keys 5,x,x,x --seed 1 --clock 12:00:00 --start-at
# RotozoomScene --record FILE.mp4` (1,930 frames, the default quality), with the real ffmpeg.
#
# B, ffmpeg alone: the recorder's own ffmpeg runs, each with its argument vector unchanged but
# for -threads (the plan's for that many processors), reading what the recorder gave it from a
# file on standard input instead of a pipe: every picture segment, as many at once as the
# recorder's plan (PlanRecording in src/backends/record/record_video.cpp: min(processors, 4)
# encoders, the processors shared out among them as threads), each encoder slot taking the next
# segment in order when it is free (xargs -P); the sound pass alongside from the start, as in
# the recorder; the last run (join the segments, copy them and the sound into the file) after
# all of them. Both sides thus include the sound and the join; the first pair's files are
# compared (the same bytes). (The recorder starts an encoder's next segment while the one before
# finishes its last frames; a slot here waits for its run to end.) The plan mirrored here is
# checked against the -threads the recorder gave at the capture's processors.
#
# The inputs are captured once, before the rounds, by a recording through a wrapper `ffmpeg`
# first on PATH that saves each run's arguments, tees its standard input into a file and runs
# the real ffmpeg (the segments' list is copied when the join runs). They are 1,930 x 2.88 MB
# (5.6 GB) and removed at the end.
#
# Then, per processor list, ROUNDS (default 5) pairs A B A B..., each side timed as a whole
# process tree by GNU time (wall, user+sys of the process and all it waited for), and printed:
# the plan, the medians of both sides, the ratios of the medians and the median of the ratios
# pair by pair, and the load (uptime) before the pairs.
#
# Environment: ZEMBROLA (default build/zembrola), ROUNDS (default 5), WORK (scratch folder,
# default a new one under /tmp; it needs 6 GB), KEEP_TIMES (a path prefix: each row's times,
# one line "wall cpu" per round, are kept in PREFIX.N.a and PREFIX.N.b for N processors).
# Needs ffmpeg, taskset, GNU time, xargs.
#
#   bench/record_vs_ffmpeg.sh
#   ROUNDS=7 bench/record_vs_ffmpeg.sh 0-1
set -euo pipefail
cd "$(dirname "$0")/.."
zembrola=$(realpath "${ZEMBROLA:-build/zembrola}")
rounds=${ROUNDS:-5}
real_ffmpeg=$(command -v ffmpeg)
[ $# -gt 0 ] || set -- 0 0-1 0-3 0-7
if [ -n "${WORK:-}" ]; then
  work=$(realpath -m "$WORK")
  mkdir -p "$work"
  made_work=0
else
  work=$(mktemp -d /tmp/record_vs_ffmpeg.XXXXXX)
  made_work=1
fi
cleanup() {
  rm -rf "${work:?}/bin" "$work/cap" "$work/time" "$work"/[ab].times "$work"/a.mp4 "$work"/show.mp4 "$work"/show.mp4.zembrola-*
  [ "$made_work" = 0 ] || rmdir "$work" 2>/dev/null || true
}
trap cleanup EXIT
out=$work/show.mp4
show=(--machine instant --keys '5,x,x,x' --seed 1 --clock 12:00:00 --start-at RotozoomScene)

# The capturing wrapper: run N's arguments (NUL-separated, without argv[0]) in cap/N.args, its
# standard input in cap/N.in when it reads a pipe, the join's segment list in cap/list.ffconcat.
mkdir -p "$work/bin" "$work/cap"
cat >"$work/bin/ffmpeg" <<EOF
#!/usr/bin/env bash
real=$(printf %q "$real_ffmpeg")
cap=$(printf %q "$work/cap")
EOF
cat >>"$work/bin/ffmpeg" <<'EOF'
set -o pipefail
n=$(mktemp -p "$cap" run.XXXXXX)
n=${n##*/}
printf '%s\0' "$@" >"$cap/$n.args"
stdin=0
prev=
for a in "$@"; do
  [ "$prev" = -i ] && [ "$a" = pipe:0 ] && stdin=1
  [ "$prev" = -i ] && case $a in *.ffconcat) cp -- "${a#file:}" "$cap/list.ffconcat" ;; esac
  prev=$a
done
rm -f "$cap/$n"
if [ "$stdin" = 1 ]; then
  tee -- "$cap/$n.in" | "$real" "$@"
else
  exec "$real" "$@"
fi
EOF
chmod +x "$work/bin/ffmpeg"

echo "capturing the encoders' input..." >&2
PATH=$work/bin:$PATH "$zembrola" "${show[@]}" --record "$out" --force >/dev/null
video=() audio='' mux=''
for f in "$work"/cap/run.*.args; do
  if grep -qz '^libx264$' "$f"; then
    video+=("$f")
  elif grep -qz '^concat$' "$f"; then
    mux=$f
  else
    audio=$f
  fi
done
if [ -z "$audio" ] || [ -z "$mux" ] || [ ${#video[@]} -eq 0 ]; then
  echo "record_vs_ffmpeg: the capture found no sound, join or picture runs" >&2
  exit 1
fi
# In segment order: each picture run names its output segment (NNNNNN.nut) last.
mapfile -t video < <(for f in "${video[@]}"; do
  printf '%s %s\n' "$(tr '\0' '\n' <"$f" | tail -n 1 | sed 's|.*/||')" "$f"
done | sort | cut -d' ' -f2)
bytes=$(for f in "${video[@]}"; do cat "${f%.args}.in"; done | wc -c)
echo "${#video[@]} segments, $bytes bytes of picture input captured" >&2
# The plan mirrored below, checked against the recorder's at the capture's processors.
plan_of() {  # PROCESSORS: "encoders threads", as PlanRecording makes them
  local n=$1 e
  e=$((n < 4 ? n : 4))
  echo "$e $(((n + e - 1) / e))"
}
read -r _ want < <(plan_of "$(nproc)")
got=$(tr '\0' '\n' <"${video[0]}" | grep -A1 -x -- -threads | tail -n 1)
[ "$got" = "$want" ] || {
  echo "record_vs_ffmpeg: the recorder ran $got threads an encoder, the plan here says $want" >&2
  exit 1
}

# One ffmpeg run from its captured arguments and input, -threads replaced by $THREADS.
cat >"$work/bin/one" <<EOF
#!/usr/bin/env bash
real=$(printf %q "$real_ffmpeg")
EOF
cat >>"$work/bin/one" <<'EOF'
set -euo pipefail
mapfile -d '' args <"$1"
for ((i = 1; i < ${#args[@]}; i++)); do
  [ "${args[i - 1]}" = -threads ] && [ -n "${THREADS:-}" ] && args[i]=$THREADS
done
in=${1%.args}.in
if [ -f "$in" ]; then "$real" "${args[@]}" <"$in"; else "$real" "${args[@]}" </dev/null; fi
EOF
chmod +x "$work/bin/one"

# B: ffmpeg alone with ENCODERS picture runs at once on THREADS threads each.
cat >"$work/bin/alone" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
bin=$(dirname "$0")
audio=$1 mux=$2 list=$3 segdir=$4
shift 4
mkdir -p "$segdir"
cp -- "$list" "$segdir/list.ffconcat"
THREADS='' "$bin/one" "$audio" &
sound=$!
printf '%s\0' "$@" | xargs -0 -P "$ENCODERS" -n 1 "$bin/one"
wait "$sound"
THREADS='' "$bin/one" "$mux"
EOF
chmod +x "$work/bin/alone"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

timed() {  # CPUS OUTPUT-TIMES COMMAND...: appends "wall cpu" of the whole process tree
  local cpus=$1 times=$2
  shift 2
  /usr/bin/time -f '%e %U %S' -o "$work/time" taskset -c "$cpus" "$@" >/dev/null
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time" >>"$times"
}

clear_outputs() { rm -rf "$out" "$out".zembrola-*; }

printf '| CPUs | plan | recorder wall / CPU s | ffmpeg alone wall / CPU s | wall ratio | CPU ratio | pair ratios wall / CPU (median) | load |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for cpus in "$@"; do
  n=$(taskset -c "$cpus" nproc)
  read -r encoders threads < <(plan_of "$n")
  load=$(uptime | sed 's/.*load average: //')
  a=$work/a.times b=$work/b.times
  : >"$a"
  : >"$b"
  for ((r = 0; r < rounds; r++)); do
    clear_outputs
    timed "$cpus" "$a" "$zembrola" "${show[@]}" --record "$out" --force
    [ "$r" = 0 ] && mv -- "$out" "$work/a.mp4"
    clear_outputs
    ENCODERS=$encoders THREADS=$threads timed "$cpus" "$b" "$work/bin/alone" "$audio" "$mux" \
      "$work/cap/list.ffconcat" "$out.zembrola-segments" "${video[@]}"
    # Both sides did the same work: x264 is deterministic, so the files are the same.
    # (The join writes the file the recorder then renames.)
    if [ "$r" = 0 ] && ! cmp -s -- "$out.zembrola-mux.mp4" "$work/a.mp4"; then
      echo "record_vs_ffmpeg: ffmpeg alone wrote another file than the recorder" >&2
      exit 1
    fi
    rm -f "$work/a.mp4"
  done
  clear_outputs
  aw=$(cut -d' ' -f1 "$a" | median) ac=$(cut -d' ' -f2 "$a" | median)
  bw=$(cut -d' ' -f1 "$b" | median) bc=$(cut -d' ' -f2 "$b" | median)
  pw=$(paste -d' ' "$a" "$b" | awk '{ print $1 / $3 }' | median)
  pc=$(paste -d' ' "$a" "$b" | awk '{ print $2 / $4 }' | median)
  printf '| %s | %d x %d | %.2f / %.2f | %.2f / %.2f | %.3f | %.3f | %.3f / %.3f | %s |\n' \
    "$n" "$encoders" "$threads" "$aw" "$ac" "$bw" "$bc" "$(echo "$aw $bw" | awk '{ print $1 / $2 }')" \
    "$(echo "$ac $bc" | awk '{ print $1 / $2 }')" "$pw" "$pc" "$load"
  if [ -n "${KEEP_TIMES:-}" ]; then
    cp "$a" "$KEEP_TIMES.$n.a"
    cp "$b" "$KEEP_TIMES.$n.b"
  fi
  rm -f "$a" "$b"
done
echo "($rounds pairs per row)" >&2
