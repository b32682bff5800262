#!/usr/bin/env bash
# CI: the whole test suite, the file over 4 GiB included, built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any finding fails the test that made it, and so this script.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages cmake g++ googletest libgtest-dev pkg-config liburing-dev

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORSUM_SANITIZE=address,undefined
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
