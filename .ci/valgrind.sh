#!/usr/bin/env bash
# CI: the end-to-end suites with every run of the tool under valgrind memcheck. An invalid access
# or a definite or indirect leak makes the tool end with status 99, which fails the test.
# The file over 4 GiB (label slow) is left to the other builds: under memcheck it takes too long.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages cmake g++ googletest libgtest-dev valgrind

# Without the ring: memcheck cannot see the kernel fill the read buffers, and would take every
# byte read through it for uninitialised.
cmake -S . -B build-valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORSUM_IO_URING=OFF
cmake --build build-valgrind -j"$(nproc)"

export VORSUM_BIN="$PWD/build-valgrind/vorsum"
export VORSUM_LAUNCHER="valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect -q"
# The hostile-input suite and the general end-to-end suite; the build always makes both, so a
# missing one fails here.
for suite in build-valgrind/tests/hostile/vorsum_hostile_tests build-valgrind/tests/vorsum_cli_tests; do
  echo "== $suite under valgrind"
  "$suite"
done
