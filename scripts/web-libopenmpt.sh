#!/usr/bin/env bash
# scripts/web-libopenmpt.sh DIR: builds libopenmpt as a static WebAssembly library from Debian's
# own source package, of the version the native build links (libopenmpt-dev), into DIR:
# DIR/include/libopenmpt/*.h and DIR/lib/libopenmpt.a. Does nothing when DIR already holds that
# version. Needs emscripten (Debian's 3.1.6) and dpkg-dev; adds a deb-src entry for the suites
# the machine already uses when apt has none.
set -euo pipefail
dir=$(realpath -m "${1:?usage: web-libopenmpt.sh DIR}")
version=$(dpkg-query -W -f='${Version}' libopenmpt-dev)
# The library reports a damaged module by throwing inside and returning an error: it needs
# Emscripten's exception catching, which is off by default.
flags="-O2 -fexceptions"
stamp=$dir/.version
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version $flags" ] && [ -f "$dir/lib/libopenmpt.a" ]; then
  exit 0
fi
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
# A deb-src line for every suite the binary packages come from.
if ! apt-get source --print-uris "libopenmpt=$version" >/dev/null 2>&1; then
  src=/etc/apt/sources.list.d/zembrola-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee "${src%.sources}.list" >/dev/null
  fi
  $SUDO apt-get update -qq
fi

work=$dir/src
rm -rf "$work" && mkdir -p "$work"
(cd "$work" && apt-get source -qq --download-only "libopenmpt=$version" >/dev/null 2>&1 \
  && dpkg-source -x ./*.dsc tree >/dev/null)
cd "$work/tree"
CFLAGS="-O2" CXXFLAGS="$flags" LDFLAGS="-fexceptions" \
  emconfigure ./configure --host=wasm32-unknown-none --build=x86_64-pc-linux-gnu \
  --prefix="$dir" --disable-shared --enable-static --without-zlib --without-mpg123 \
  --without-ogg --without-vorbis --without-vorbisfile --without-portaudio \
  --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
  >configure.log 2>&1 || { tail -n 40 configure.log >&2; exit 1; }
emmake make -j"$(nproc 2>/dev/null || echo 2)" >make.log 2>&1 || { tail -n 40 make.log >&2; exit 1; }
emmake make install >/dev/null
rm -rf "$work"
echo "$version $flags" >"$stamp"
