#!/usr/bin/env bash
# CI: build the libFuzzer targets with clang and run each for a bounded time (FUZZ_SECONDS, 60 by
# default) from its committed seeds. A crash, a sanitizer finding or a mismatch with the reference
# fails the script; the input that caused it is kept under build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/packages.sh
ensure_packages cmake clang libclang-rt-14-dev libssl-dev

seconds="${FUZZ_SECONDS:-60}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORSUM_FUZZ=ON -DVORSUM_BUILD_TESTS=OFF
cmake --build build-fuzz -j"$(nproc)" --target wildcard_fuzz ripemd160_fuzz listing_fuzz

mkdir -p build-fuzz/artifacts
for target in wildcard ripemd160 listing; do
  # New inputs go to a scratch corpus; the committed seeds are only read.
  scratch="build-fuzz/corpus-$target"
  mkdir -p "$scratch"
  echo "== ${target}_fuzz for ${seconds} s"
  "build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/${target}-" "$scratch" "fuzz/corpus/$target"
done
