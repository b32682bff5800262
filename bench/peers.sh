#!/usr/bin/env bash
# Whole-process timings of vorsum beside its peers, rhash and openssl, on data made here in a
# temporary directory that is removed at exit. Ratios are of hyperfine medians from one run of
# this script; the machine may be noisy, so compare ratios, not absolute times across runs.
#
#   bench/peers.sh [VORSUM]      the tool to time; default $VORSUM, else build/vorsum
#
#   RUNS=10          timed runs per command (the 100,000-file case takes MANY_RUNS, default 5)
#   FILELIST_BENCH   the FileList insertion benchmark; default vorsum_filelist_bench in bench/
#                    beside the tool's build. Without it the insertion share is not reported.
#   FILEACCESS_BENCH the per-file cost benchmark (mapping beside read); likewise optional.
#
# Needs hyperfine, rhash, openssl and python3.
set -euo pipefail

vorsum=${1:-${VORSUM:-build/vorsum}}
if [[ ! -x $vorsum ]]; then
    echo "peers.sh: no executable vorsum at '$vorsum' (build it, or pass its path)" >&2
    exit 2
fi
vorsum=$(cd "$(dirname "$vorsum")" && pwd)/$(basename "$vorsum")
filelist_bench=${FILELIST_BENCH:-$(dirname "$vorsum")/bench/vorsum_filelist_bench}
fileaccess_bench=${FILEACCESS_BENCH:-$(dirname "$vorsum")/bench/vorsum_fileaccess_bench}
runs=${RUNS:-10}
many_runs=${MANY_RUNS:-5}

for tool in hyperfine rhash openssl python3; do
    command -v "$tool" >/dev/null || { echo "peers.sh: $tool is needed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vorsum-peers.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

echo "machine: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n1), $(nproc) cores"
echo "vorsum:  $vorsum"
echo "making the data in $work ..."
python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
os.makedirs(f"{work}/big")
with open(f"{work}/big/big.bin", "wb") as f:
    for _ in range(256):
        f.write(os.urandom(1 << 20))
sizes = random.Random(5)
for folder, count in (("small", 10_000), ("many", 100_000)):
    os.makedirs(f"{work}/{folder}")
    for i in range(count):
        with open(f"{work}/{folder}/f{i:06d}.dat", "wb") as f:
            f.write(os.urandom(sizes.randint(100, 4000)))
PY

# A ratio means nothing unless the tools agree: the digests of the small files must match rhash's.
cd "$work/small"
if ! cmp -s <("$vorsum" '*' | awk '{print tolower($4) "  " $5}' | sort) \
            <(rhash --ripemd160 -- * | sort); then
    echo "peers.sh: vorsum's digests differ from rhash's" >&2
    exit 1
fi

echo
echo "== one cached 256 MiB file"
cd "$work/big"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/big.json" \
    -n vorsum "$vorsum big.bin" \
    -n rhash "rhash --ripemd160 big.bin" \
    -n openssl "openssl dgst -ripemd160 big.bin"

echo
echo "== 10,000 files of 100 to 4,000 bytes (the shell expands the peers' file list)"
cd "$work/small"
hyperfine --warmup 2 --runs "$runs" --export-json "$work/small.json" \
    -n vorsum "'$vorsum' '*'" \
    -n rhash "rhash --ripemd160 *" \
    -n openssl "openssl dgst -ripemd160 *"

if [[ -x $fileaccess_bench ]]; then
    echo
    echo "== what each of the 10,000 files costs before the digest: stat, open, read or map, close"
    VORSUM_BENCH_DIR="$work/small" "$fileaccess_bench" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true >"$work/access.txt" 2>&1
    grep -E '^Benchmark|_median' "$work/access.txt" || true
fi

echo
echo "== 100,000 files of 100 to 4,000 bytes in one directory"
cd "$work/many"
hyperfine -N --warmup 1 --runs "$many_runs" --export-json "$work/many.json" -n vorsum "$vorsum *"

insert_json=""
if [[ -x $filelist_bench ]]; then
    echo
    echo "== filing the same 100,000 names into the FileList, in the directory's order"
    VORSUM_BENCH_DIR="$work/many" "$filelist_bench" --benchmark_filter='^BM_FileListAddDirectory$' \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_out="$work/insert.json" --benchmark_out_format=json
    insert_json="$work/insert.json"
fi

echo
python3 - "$work" "$insert_json" <<'PY'
import json, sys
work, insert_json = sys.argv[1], sys.argv[2]

def medians(name):
    with open(f"{work}/{name}.json") as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}

print("summary: medians of this run; peer/vorsum is the peer's median over vorsum's, above 1 when")
print("vorsum is faster; the target is that ratio against rhash")
for name, title, target in (("big", "256 MiB file", 1.15), ("small", "10,000 files", 1.10)):
    m = medians(name)
    line = f"  {title:13} vorsum {m['vorsum']:.3f} s"
    for peer in ("rhash", "openssl"):
        line += f" | {peer} {m[peer]:.3f} s, {peer}/vorsum {m[peer] / m['vorsum']:.2f}"
    print(line + f" (target {target:.2f})")
whole = medians("many")["vorsum"]
line = f"  100,000 files vorsum {whole:.3f} s"
if insert_json:
    with open(insert_json) as f:
        runs = json.load(f)["benchmarks"]
    median = next(b for b in runs if b.get("aggregate_name") == "median")
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[median["time_unit"]]
    insert = median["real_time"] * scale
    line += f" | sorted insert {insert:.3f} s, {100 * insert / whole:.0f}% of the run"
print(line)
PY
