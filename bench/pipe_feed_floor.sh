#!/usr/bin/env bash
# bench/pipe_feed_floor.sh [CPU]: what feeding an encoder through a pipe costs on one processor,
# whoever feeds it: the floor under --record's figure on one processor.
#
# One picture segment of a recording (the first from the rotozoom: 150 frames of 1600x1200
# 4:2:0, 432 MB) is captured once through a wrapper `ffmpeg` first on PATH, with the recorder's
# argument vector. Then, on processor CPU (default 0; taskset -c), in turns A B A B... (ROUNDS,
# default 7): A, a feeder that does nothing but read the captured frames and write them to a
# pipe of 1 MiB (the recorder's size) that the encoder reads, both on that processor; B, the
# same encoder reading the file itself. Printed: both medians (wall, user+sys of the process
# tree) and the median of the ratios pair by pair. The recorder's own work (the show, the 4:2:0
# frames) comes on top of A's. Needs ffmpeg, python3, taskset, GNU time. ZEMBROLA (default
# build/zembrola).
set -euo pipefail
cd "$(dirname "$0")/.."
zembrola=$(realpath "${ZEMBROLA:-build/zembrola}")
cpu=${1:-0}
rounds=${ROUNDS:-7}
real_ffmpeg=$(command -v ffmpeg)
work=$(mktemp -d /tmp/pipe_feed_floor.XXXXXX)
trap 'rm -rf "${work:?}"' EXIT
mkdir "$work/bin"

# The first picture segment's input and arguments (one thread, the output in the work folder).
cat > "$work/bin/ffmpeg" <<WRAP
#!/usr/bin/env bash
if [[ " \$* " == *" rawvideo "* ]] && mkdir "$work/claimed" 2>/dev/null; then
  printf '%s\0' "\$@" > "$work/args"
  tee "$work/in.yuv" | "$real_ffmpeg" "\$@"
  exit \${PIPESTATUS[1]}
fi
exec "$real_ffmpeg" "\$@"
WRAP
chmod +x "$work/bin/ffmpeg"
PATH=$work/bin:$PATH "$zembrola" --machine instant --keys 5,x,x,x --seed 1 --clock 12:00:00 \
  --start-at RotozoomScene --record "$work/show.mp4" >/dev/null 2>&1
python3 - "$work" "$real_ffmpeg" <<'PY'
import sys
work, ffmpeg = sys.argv[1], sys.argv[2]
a = open(work + '/args', 'rb').read().split(b'\0')[:-1]
a = [x.decode() for x in a]
a[a.index('-threads') + 1] = '1'
a[-1] = 'file:' + work + '/out.nut'
open(work + '/argv', 'w').write('\n'.join([ffmpeg] + a))
PY
cat > "$work/feed.py" <<'PY'
import fcntl, os, subprocess, sys
work = sys.argv[1]
argv = open(work + '/argv').read().split('\n')
r, w = os.pipe()
fcntl.fcntl(w, 1031, 1 << 20)  # F_SETPIPE_SZ
p = subprocess.Popen(argv, stdin=r)
os.close(r)
with open(work + '/in.yuv', 'rb', buffering=0) as f:
    while True:
        block = f.read(1600 * 1200 * 3 // 2)
        if not block:
            break
        view = memoryview(block)
        while view:
            view = view[os.write(w, view):]
os.close(w)
sys.exit(p.wait())
PY
cat > "$work/file.sh" <<'SH'
#!/usr/bin/env bash
mapfile -t argv < "$1/argv"
exec "${argv[@]}" < "$1/in.yuv"
SH
chmod +x "$work/file.sh"
cat "$work/in.yuv" >/dev/null
timed() {  # wall and user+sys of the command's whole process tree
  /usr/bin/time -f '%e %U %S' -o "$work/t" taskset -c "$cpu" "$@" >/dev/null 2>&1
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/t"
}
echo "load: $(uptime)"
: > "$work/a"; : > "$work/b"
for _ in $(seq "$rounds"); do
  timed python3 "$work/feed.py" "$work" >> "$work/a"
  timed "$work/file.sh" "$work" >> "$work/b"
done
python3 - "$work" <<'PY'
import statistics, sys
work = sys.argv[1]
a = [tuple(map(float, l.split())) for l in open(work + '/a')]
b = [tuple(map(float, l.split())) for l in open(work + '/b')]
med = lambda v: statistics.median(v)
print('fed through a pipe: wall %.2f s, cpu %.2f s' % (med(x[0] for x in a), med(x[1] for x in a)))
print('reading the file:   wall %.2f s, cpu %.2f s' % (med(x[0] for x in b), med(x[1] for x in b)))
print('pipe over file, pair by pair: wall %.3f, cpu %.3f' % (
    med(x[0] / y[0] for x, y in zip(a, b)), med(x[1] / y[1] for x, y in zip(a, b))))
PY
