#!/usr/bin/env bash
# CI: ThreadSanitizer over what runs on several threads. First the layer: the threaded layer test,
# the opens of one search's entries from several threads, and the tests of the platform layer, the
# engine and the file access, which the walk's workers call. Then the walk on several threads:
# every suite with eight workers (the file over 4 GiB, label slow, is left to the other builds).
# Any race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages cmake g++ googletest libgtest-dev openssl pkg-config liburing-dev

# allocator_may_return_null: the tests that ask for more memory than there is expect a null, as
# from the C library, not the sanitizer's abort.
# The suppressions: memory the kernel shares with the rings (.ci/tsan.supp says why).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1:suppressions=$PWD/.ci/tsan.supp"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORSUM_SANITIZE=thread
cmake --build build-tsan -j"$(nproc)"
ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" \
  -R '^(ThreadedLayerTest|DirectoryWalkTest|SearchOpenTest|ReadAheadTest|UringBatch[A-Za-z]*Test|ViewGuardTest|NameTableTest|WildcardTest|FileTime[A-Za-z]*Test|Ripemd160[A-Za-z]*Test|MappedFileTest|FileFinderTest)\.'
VORSUM_THREADS=8 ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" -LE slow
