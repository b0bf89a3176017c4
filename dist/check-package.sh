#!/usr/bin/env bash
# dist/check-package.sh BUILD_DIR: makes the Debian package with cpack, unpacks it into a fresh
# root and checks what it holds and what it depends on.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/out/zembrola_*.deb)
dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/zembrola usr/share/man/man6/zembrola.6 \
  usr/share/applications/zembrola.desktop usr/share/icons/hicolor/64x64/apps/zembrola.png; do
  [ -s "$work/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
"$work/root/usr/bin/zembrola" --version | grep -q '^zembrola ' || { echo "the packed program does not run"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libopenmpt libpng libdeflate; do
  [[ $depends == *$lib* ]] || { echo "Depends lacks $lib: $depends"; exit 1; }
done
if [[ $depends == *-dev* ]]; then echo "Depends names a development package: $depends"; exit 1; fi
[ "$(dpkg-deb -f "$deb" Suggests)" = ffmpeg ] || { echo "ffmpeg is not suggested"; exit 1; }
echo "package ok: $(basename "$deb")"
