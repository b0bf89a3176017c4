#!/usr/bin/env bash
# dist/check-package.sh BUILD_DIR [lintian]: makes the Debian package with cpack, unpacks it
# into a fresh root and checks what it holds, where, what it depends on and how the program is
# hardened (readelf); then installs the build under two home-like prefixes and checks where
# the program goes and what the desktop entry starts. With "lintian": only makes the package
# and has lintian check it (no error or warning tag), or exits 77 (a skip) without lintian.
set -euo pipefail
build=$1
mode=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL $*"
  exit 1
}
if [ "$mode" = lintian ] && ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed (scripts/deps.sh installs it)"
  exit 77
fi
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/out/zembrola_*.deb)

if [ "$mode" = lintian ]; then
  # Info and pedantic tags are shown, not failed on. Lintian warns when it runs as root.
  if ! lintian --fail-on error,warning --display-info --pedantic "$deb" >"$work/lintian.log" \
    2>"$work/lintian.err"; then
    cat "$work/lintian.log" "$work/lintian.err"
    fail "lintian finds errors or warnings in $(basename "$deb")"
  fi
  cat "$work/lintian.log"
  echo "lintian ok: $(basename "$deb")"
  exit 0
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
doc=usr/share/doc/zembrola
for f in usr/games/zembrola usr/share/man/man6/zembrola.6.gz \
  usr/share/applications/zembrola.desktop $doc/copyright $doc/changelog.gz $doc/README.md; do
  [ -s "$root/$f" ] || fail "missing from the package: $f"
done
[ ! -e "$root/usr/bin" ] || fail "the package has a /usr/bin: $(ls "$root/usr/bin")"
"$root/usr/games/zembrola" --version | grep -q '^zembrola ' || fail "the packed program does not run"
grep -qx 'Exec=/usr/games/zembrola' "$root/usr/share/applications/zembrola.desktop" ||
  fail "the desktop entry does not start /usr/games/zembrola: $(grep Exec "$root/usr/share/applications/zembrola.desktop")"

# Every icon size, as a PNG of that width and height (IHDR: bytes 16 to 23, big-endian).
for n in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${n}x$n/apps/zembrola.png
  [ -s "$icon" ] || fail "missing from the package: the ${n}x$n icon"
  read -r -a size <<<"$(od -An -tu1 -j16 -N8 "$icon")"
  w=$((size[0] << 24 | size[1] << 16 | size[2] << 8 | size[3]))
  h=$((size[4] << 24 | size[5] << 16 | size[6] << 8 | size[7]))
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] && [ "$w" = "$n" ] &&
    [ "$h" = "$n" ] || fail "the ${n}x$n icon is ${w}x$h (or no PNG)"
done

# The changelog's newest entry is this version.
version=$(dpkg-deb -f "$deb" Version)
top=$(gzip -dc "$root/$doc/changelog.gz" | head -n 1)
[[ $top == "zembrola ($version) "* ]] || fail "the changelog's newest entry is not $version: $top"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libopenmpt libpng libdeflate; do
  [[ $depends == *$lib* ]] || fail "Depends lacks $lib: $depends"
done
if [[ $depends == *-dev* ]]; then fail "Depends names a development package: $depends"; fi
[ "$(dpkg-deb -f "$deb" Suggests)" = ffmpeg ] || fail "ffmpeg is not suggested"

# Hardened as Debian builds: relocations read-only and bound at start (full RELRO), a stack
# protector, fortified libc calls (not asked of the sanitizer build: ZB_HARDENED=0).
bin=$root/usr/games/zembrola
if [ "${ZB_HARDENED:-1}" = 1 ]; then
  readelf -lW "$bin" | grep -q GNU_RELRO || fail "no RELRO segment"
  readelf -dW "$bin" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' ||
    fail "not bound at start (BIND_NOW)"
  syms=$(readelf --dyn-syms -W "$bin")
  grep -q ' __stack_chk_fail' <<<"$syms" || fail "no stack protector (__stack_chk_fail)"
  grep -Eq ' __(memcpy|memmove|memset|snprintf|vsnprintf|fprintf|printf|sprintf|read|fread)_chk' \
    <<<"$syms" || fail "no fortified libc call (__*_chk)"
fi

# Installs elsewhere: the program in PREFIX/bin, and the desktop entry starts it there, quoted
# when the path needs it.
check_install() {
  local prefix=$1 exec=$2
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    fail "cmake --install --prefix $prefix"
  }
  [ -x "$prefix/bin/zembrola" ] && [ ! -e "$prefix/games" ] ||
    fail "--prefix $prefix: the program is not in bin/ alone"
  local got
  got=$(grep '^Exec=' "$prefix/share/applications/zembrola.desktop")
  [ "$got" = "Exec=$exec" ] || fail "--prefix $prefix: desktop entry has $got, not Exec=$exec"
  for n in 16 256; do
    [ -s "$prefix/share/icons/hicolor/${n}x$n/apps/zembrola.png" ] || fail "--prefix $prefix: no ${n}x$n icon"
  done
}
check_install "$work/home/.local" "$work/home/.local/bin/zembrola"
check_install "$work/a b\$c\"d/.local" "\"$work/a b\\\\\$c\\\\\"d/.local/bin/zembrola\""
echo "package ok: $(basename "$deb")"
