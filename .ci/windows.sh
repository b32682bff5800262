#!/usr/bin/env bash
# CI: both Windows builds of vorsum.com, cross-built with MinGW and tested under Wine: the 32-bit
# one (the historic target, build-win) and the 64-bit one (build-win64, under wine64).
set -euo pipefail
cd "$(dirname "$0")/.."

# The Wine wrapper keeps each prefix's server up for a while after a run: stop both at the end,
# whatever the end; and show what Wine said in a setup step of the wrapper's, if anything.
stop_servers() {
  for build in build-win build-win64; do
    [ -s "$build/wine-prefix.setup.err" ] && echo "== $build: Wine said in the wrapper's last setup step:" &&
      cat "$build/wine-prefix.setup.err"
    [ -d "$build/wine-prefix" ] && WINEPREFIX="$PWD/$build/wine-prefix" wineserver -k 2>/dev/null
  done
  return 0
}
trap stop_servers EXIT

. .ci/packages.sh
# The host side (the Wine checks are host programs, groff renders the manual as text) and the
# cross side; GoogleTest is built for the target from Debian's source package.
ensure_packages cmake g++ groff-base googletest libgtest-dev tzdata \
  g++-mingw-w64-i686 wine wine32:i386 g++-mingw-w64-x86-64 wine64

# The README's Windows test commands, exactly.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake &&
  cmake --build build-win -j"$(nproc)" && ctest --test-dir build-win -j"$(nproc)" --output-on-failure
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake &&
  cmake --build build-win64 -j"$(nproc)" && ctest --test-dir build-win64 -j"$(nproc)" --output-on-failure

# Both builds again with the walk on one thread and on eight workers (Wine passes the setting on).
for threads in 1 8; do
  for build in build-win build-win64; do
    VORSUM_THREADS=$threads ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
  done
done
