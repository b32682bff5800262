#!/usr/bin/env bash
# CI: the layer from several threads under ThreadSanitizer: the threaded layer test and the tests of
# the platform layer, the engine and the file access beside it, which the walk on every core calls
# from its workers. Short on purpose: only the unit test program is built. Any race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages cmake g++ googletest libgtest-dev openssl pkg-config liburing-dev

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORSUM_SANITIZE=thread
cmake --build build-tsan -j"$(nproc)" --target vorsum_tests
ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" \
  -R '^(ThreadedLayerTest|DirectoryWalkTest|ReadAheadTest|UringBatch[A-Za-z]*Test|ViewGuardTest|NameTableTest|WildcardTest|FileTime[A-Za-z]*Test|Ripemd160[A-Za-z]*Test|MappedFileTest|FileFinderTest)\.'
