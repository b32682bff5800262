#!/usr/bin/env bash
# vorcheck's cost over vorsum's on one directory of 200,000 files of 1 to 300 bytes: vorsum listing
# it, and vorcheck checking it against that listing (every file OK, and with -q), all from inside
# the directory with output to /dev/null; then the peak memory of each, from /usr/bin/time -v, the
# two run in turn RUNS times (targets: at most 1.10 x vorsum's time and 1.10 x its peak memory). The files are made in a temporary directory that is
# removed at exit. The ratio is of hyperfine medians from one run of this script, the commands
# interleaved run by run by hyperfine's order; compare ratios, not absolute times across runs.
#
#   bench/vorcheck.sh [BUILD]    the build tree holding vorsum and vorcheck; default build
#
#   FILES=200000   how many files
#   RUNS=5         timed runs per command
#
# Needs hyperfine, python3 and GNU time (/usr/bin/time).
set -euo pipefail

build=${1:-build}
vorsum=$(cd "$build" && pwd)/vorsum
vorcheck=$(cd "$build" && pwd)/vorcheck
for tool in "$vorsum" "$vorcheck"; do
    [[ -x $tool ]] || { echo "vorcheck.sh: no executable $tool (build it, or pass the build tree)" >&2; exit 2; }
done
for tool in hyperfine python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "vorcheck.sh: $tool is needed" >&2; exit 2; }
done
files=${FILES:-200000}
runs=${RUNS:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/vorcheck-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

echo "machine: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n1), $(nproc) cores"
echo "making $files files in $work/files ..."
# One random block, and each file a slice of it at its own offset, as bench/peers.sh makes them.
python3 - "$work/files" "$files" <<'PY'
import os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
block = os.urandom(1 << 20)
os.makedirs(folder)
sizes = random.Random(7)
where = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
width = len(str(count - 1))
for i in range(count):
    size = sizes.randint(1, 300)
    start = sizes.randrange(len(block) - size)
    fd = os.open(f"f{i:0{width}d}.dat", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=where)
    os.write(fd, block[start:start + size])
    os.close(fd)
os.close(where)
PY
sync -f "$work"

cd "$work/files"
listing="$work/listing.lst"
"$vorsum" > "$listing"
# A ratio means nothing unless the check passes: every file OK, nothing else said.
status=0
"$vorcheck" -q "$listing" > "$work/check.out" 2> "$work/check.err" || status=$?
if [[ $status -ne 0 || -s $work/check.out || -s $work/check.err ]]; then
    echo "vorcheck.sh: the check of an unchanged directory did not pass (status $status)" >&2
    head -n 5 "$work/check.out" "$work/check.err" >&2
    exit 1
fi

echo
echo "== $files files of 1 to 300 bytes in one directory"
hyperfine -N --warmup 1 --runs "$runs" --output=null --export-json "$work/times.json" \
    -n vorsum "$vorsum" \
    -n vorcheck "$vorcheck $listing" \
    -n "vorcheck -q" "$vorcheck -q $listing"

echo
python3 - "$work/times.json" "$files" <<'PY'
import json, sys
with open(sys.argv[1]) as f:
    m = {r["command"]: r["median"] for r in json.load(f)["results"]}
print(f"summary: hyperfine medians of this run, {int(sys.argv[2]):,} files; target: vorcheck <= 1.10 x vorsum")
for name in ("vorcheck", "vorcheck -q"):
    ratio = m[name] / m["vorsum"]
    verdict = "met" if ratio <= 1.10 else "MISSED"
    print(f"  {name:12} {m[name]:.3f} s | vorsum {m['vorsum']:.3f} s | {name}/vorsum {ratio:.3f}: {verdict}")
PY

# Peak memory: the largest resident set of each run, the two programs in turn.
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p'; }
echo
for ((i = 0; i < runs; ++i)); do
    echo "$(peak "$vorsum") $(peak "$vorcheck" "$listing")"
done > "$work/peaks.txt"
python3 - "$work/peaks.txt" <<'PY'
import statistics, sys
pairs = [tuple(map(int, line.split())) for line in open(sys.argv[1]) if line.strip()]
vorsum = statistics.median(p[0] for p in pairs)
vorcheck = statistics.median(p[1] for p in pairs)
ratio = statistics.median(p[1] / p[0] for p in pairs)
verdict = "met" if ratio <= 1.10 else "MISSED"
print(f"peak memory, median of {len(pairs)} runs in turn: vorsum {vorsum / 1024:.1f} MiB | "
      f"vorcheck {vorcheck / 1024:.1f} MiB | vorcheck/vorsum {ratio:.3f}: {verdict}")
PY
