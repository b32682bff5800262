#!/usr/bin/env bash
# CI: the 32-bit Windows build, vorsum.com, cross-built with MinGW and tested under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The host side (the Wine checks are host programs) and the cross side; GoogleTest is built for
# the target from Debian's source package.
packages=(cmake g++ googletest libgtest-dev tzdata g++-mingw-w64-i686 wine wine32:i386)
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
if [ "${#missing[@]}" -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then $SUDO dpkg --add-architecture i386; fi
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The README's Windows test command, exactly.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake &&
  cmake --build build-win -j"$(nproc)" && ctest --test-dir build-win -j"$(nproc)" --output-on-failure
