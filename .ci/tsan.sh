#!/usr/bin/env bash
# CI: ThreadSanitizer over the walk on several threads: the unit tests (the threaded layer test
# among them), the fault suite and the end-to-end suites, each with eight workers. Any race fails
# the test that showed it. The file over 4 GiB (label slow) is left to the other builds.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages cmake g++ googletest libgtest-dev pkg-config liburing-dev

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORSUM_SANITIZE=thread
cmake --build build-tsan -j"$(nproc)"
VORSUM_THREADS=8 ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" -LE slow
