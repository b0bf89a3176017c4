#!/usr/bin/env bash
# scripts/deps.sh [PACKAGE...]: installs the Debian packages the build, the program and the
# tests need, or only the named ones. Runs apt-get only when something is missing, so repeated
# calls are fast.
# libclang-rt-14-dev holds clang's libFuzzer and sanitizer runtimes (the fuzz build needs them;
# clang only recommends them); llvm puts llvm-symbolizer on the PATH for readable reports.
# lintian checks the Debian package (the dist.lintian test); time (GNU time) times the bench
# scripts' runs.
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config clang clang-format
  libclang-rt-14-dev llvm
  libsdl2-dev libasound2-dev libopenmpt-dev libpng-dev libcli11-dev zlib1g-dev libdeflate-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxxhash-dev
  console-setup-linux
  libxmp-dev openmpt123 ffmpeg
  imagemagick netpbm xvfb xdotool libx11-dev
  libfreetype-dev fonts-dejavu-core
  help2man lintian time
)
if (($#)); then PKGS=("$@"); fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
