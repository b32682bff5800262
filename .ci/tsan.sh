#!/usr/bin/env bash
# CI: ThreadSanitizer over the walk on several threads: the unit tests (the threaded layer test
# among them), the fault suite and the end-to-end suites, each with eight workers. Any race fails
# the test that showed it. The file over 4 GiB (label slow) is left to the other builds.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages cmake g++ googletest libgtest-dev pkg-config liburing-dev

# allocator_may_return_null: the tests that ask for more memory than there is expect a null, as
# from the C library, not the sanitizer's abort.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORSUM_SANITIZE=thread
cmake --build build-tsan -j"$(nproc)"
# The sanitizer's own SIGBUS handling stands between a fault and the view guard (the guard's jump
# out of its handler, and the action it hands a fault outside every view): the guard's own tests
# are the other builds' to run.
VORSUM_THREADS=8 ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" -LE slow -E '^ViewGuardTest\.'
