#!/usr/bin/env bash
# Whole-process timings of vorsum beside its peers, rhash and openssl, on data made here in a
# temporary directory that is removed at exit. Ratios are of hyperfine medians from one run of
# this script; the machine may be noisy, so compare ratios, not absolute times across runs.
#
#   bench/peers.sh [VORSUM]      the tool to time; default $VORSUM, else build/vorsum
#
#   CORES=0-4        the cores every timed command is pinned to with `taskset -c` (default: the
#                    first five the script may run on, or all when fewer); both tools get the same
#                    ones. vorsum runs with its default threads and again with VORSUM_THREADS=1.
#   RUNS=10          timed runs per command; the 20,000- and 200,000-file cases take MANY_RUNS
#                    (default 5)
#   MILLION=1        also a million files of 1 to 100 bytes on tmpfs, in SHM (default /dev/shm),
#                    timed MILLION_RUNS times (default 3). Slow, and tmpfs keeps a page per file:
#                    it needs about 4.5 GiB free there.
#   COLD=1           also the 10,000 files from a cold cache: each run after sync and
#                    `echo 3 > /proc/sys/vm/drop_caches` (needs root), COLD_RUNS times in turn
#                    (default 5)
#   FILEACCESS_BENCH the per-file cost benchmark (walk, read, map); default vorsum_fileaccess_bench
#                    in bench/ beside the tool's build. Without it that cost is not reported.
#   TREES=1          the trees (default 1; TREES=only times them alone, TREES=0 leaves them out):
#                    LIB_TREE (default /usr/lib/x86_64-linux-gnu), cached, vorsum 'LIB_TREE/**/*'
#                    beside `rhash --ripemd160 -r LIB_TREE` and `find LIB_TREE -type f -print0 |
#                    xargs -0 -n 256 -P N rhash --ripemd160` (N: the cores' count); and a tree made
#                    in TREE_DIR (default $SHM) of 2,000 directories of 50 files of 1 to 4,000 bytes,
#                    vorsum '**/*' beside `rhash --ripemd160 -r .` from inside it. TREE_RUNS rounds
#                    (default 11), each running every command once, in turn. First the file sets are
#                    compared, path and digest; a vorsum that walks no tree leaves the peers alone
#                    timed.
#
# Needs hyperfine, rhash, openssl and python3, find and xargs; GNU time (/usr/bin/time) for the
# peak memory.
set -euo pipefail

vorsum=${1:-${VORSUM:-build/vorsum}}
if [[ ! -x $vorsum ]]; then
    echo "peers.sh: no executable vorsum at '$vorsum' (build it, or pass its path)" >&2
    exit 2
fi
vorsum=$(cd "$(dirname "$vorsum")" && pwd)/$(basename "$vorsum")
bench_dir=$(cd "$(dirname "$0")" && pwd)
fileaccess_bench=${FILEACCESS_BENCH:-$(dirname "$vorsum")/bench/vorsum_fileaccess_bench}
runs=${RUNS:-10}
many_runs=${MANY_RUNS:-5}
million=${MILLION:-0}
million_runs=${MILLION_RUNS:-3}
cold=${COLD:-0}
cold_runs=${COLD_RUNS:-5}
shm=${SHM:-/dev/shm}
trees=${TREES:-1}
lib_tree=${LIB_TREE:-/usr/lib/x86_64-linux-gnu}
tree_dir=${TREE_DIR:-$shm}
tree_runs=${TREE_RUNS:-11}

for tool in hyperfine rhash openssl python3 taskset find xargs; do
    command -v "$tool" >/dev/null || { echo "peers.sh: $tool is needed" >&2; exit 2; }
done
# The first five cores this process may run on, as a list taskset takes.
if [[ -z ${CORES:-} ]]; then
    CORES=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:5])))')
fi
cores=$CORES
core_count=$(python3 -c 'import sys
n = 0
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    n += int(b or a) - int(a) + 1
print(n)' "$cores")
pin="taskset -c $cores"

work=$(mktemp -d "${TMPDIR:-/tmp}/vorsum-peers.XXXXXX")
shm_work=""
tree_work=""
trap 'rm -rf -- "$work" ${shm_work:+"$shm_work"} ${tree_work:+"$tree_work"}' EXIT

if [[ $million == 1 ]]; then
    free_kib=$(df -Pk "$shm" | awk 'NR == 2 {print $4}')
    if (( free_kib < 4718592 )); then
        echo "peers.sh: the million files need about 4.5 GiB free in $shm" >&2
        exit 2
    fi
    shm_work=$(mktemp -d "$shm/vorsum-peers.XXXXXX")
fi

# Every command of one workload once per round, in turn, the order reversed every other round, so a
# slow spell of the shared machine falls on all of them; one round first, untimed, warms the cache.
# Writes WORK/NAME.json as hyperfine would, with each command's median over the rounds.
rounds() {
    local name=$1 round args=() order=() i
    shift
    while (( $# )); do args+=("$1|$2"); shift 2; done
    for (( round = 0; round <= tree_runs; round++ )); do
        order=()
        if (( round % 2 )); then
            for (( i = ${#args[@]} - 1; i >= 0; i-- )); do order+=(-n "${args[i]%%|*}" "${args[i]#*|}"); done
        else
            for (( i = 0; i < ${#args[@]}; i++ )); do order+=(-n "${args[i]%%|*}" "${args[i]#*|}"); done
        fi
        hyperfine -N -i --style none --runs 1 --export-json "$work/$name.round$round.json" "${order[@]}"
    done
    python3 - "$work" "$name" "$tree_runs" <<'PY'
import json, statistics, sys
work, name, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = {}
for r in range(1, runs + 1):  # round 0 only warmed the cache
    with open(f"{work}/{name}.round{r}.json") as f:
        for result in json.load(f)["results"]:
            times.setdefault(result["command"], []).extend(result["times"])
with open(f"{work}/{name}.json", "w") as f:
    json.dump({"results": [{"command": c, "median": statistics.median(t), "times": t}
                           for c, t in times.items()]}, f)
for c, t in times.items():
    print(f"  {c:12} median {statistics.median(t):.3f} s  (min {min(t):.3f}, max {max(t):.3f}, {len(t)} rounds)")
PY
}

# The sets of (path, digest) each tool gives for a tree, order aside: what one has and another has
# not is told by kind, and anything not explained by a kind (or a digest that differs) fails.
# The bytes each one reads go to SIZES (JSON), for the rates.
#   compare_sets SIZES DIR VORSUM_LISTING RHASH_R_OUT [FIND_OUT]   (a missing vorsum listing: "")
compare_sets() {
    python3 - "$@" <<'PY'
import json, os, re, stat, sys
sizes, root, listing, rhash_r = sys.argv[1], sys.argv[2].encode(), sys.argv[3], sys.argv[4]
find_out = sys.argv[5] if len(sys.argv) > 5 else ""

def unescape(name):
    return re.sub(rb"\\x([0-9A-F]{2})|\\\\", lambda m: bytes([int(m[1], 16)]) if m[1] else b"\\", name)

def vorsum_set(path):
    found = {}
    with open(path, "rb") as f:
        for line in f:
            _, _, _, digest, name = line.rstrip(b"\n").lstrip().split(b"  ", 4)
            found[unescape(name)] = digest.lower()
    return found

def rhash_set(path):
    found = {}
    with open(path, "rb") as f:
        for line in f:
            digest, name = line.rstrip(b"\n").split(b"  ", 1)
            if name.startswith(root + b"/"):
                name = name[len(root) + 1:]
            elif name.startswith(b"./"):
                name = name[2:]
            found[name] = digest.lower()
    return found

def kind(name):
    full = os.path.join(root, name)
    try:
        st = os.lstat(full)
    except OSError:
        return "gone since"
    if stat.S_ISLNK(st.st_mode):
        try:
            target = os.stat(full)
        except OSError:
            return "dangling links"
        if stat.S_ISREG(target.st_mode):
            return "links to files" + (", empty" if target.st_size == 0 else "")
        return "links to others"
    if stat.S_ISREG(st.st_mode):
        if st.st_size == 0:
            return "empty files"
        return "regular files" + ("" if os.access(full, os.R_OK) else ", unreadable")
    return "others"

def size_of(name):
    try:
        return os.stat(os.path.join(root, name)).st_size
    except OSError:
        return 0

sets = {}
if listing:
    sets["vorsum"] = vorsum_set(listing)
sets["rhash -r"] = rhash_set(rhash_r)
if find_out:
    sets["find -type f"] = rhash_set(find_out)
# What each side is expected to have beyond another, by kind; all else is a fault of the run.
expected = {("vorsum", "find -type f"): {"links to files"},
            ("rhash -r", "find -type f"): {"links to files", "links to files, empty"},
            ("rhash -r", "vorsum"): {"empty files", "links to files, empty"},
            ("find -type f", "vorsum"): {"empty files"}}
read = {tool: sum(map(size_of, found)) for tool, found in sets.items()}
with open(sizes, "w") as f:
    json.dump(read, f)
for tool, found in sets.items():
    print(f"  {tool:12} {len(found):7,} files, {read[tool] / 2**30:.2f} GiB")
faults = 0
names = list(sets)
for a in names:
    for b in names:
        if a == b:
            continue
        beyond = {}
        for name in sets[a].keys() - sets[b].keys():
            beyond.setdefault(kind(name), []).append(name)
        for k, which in sorted(beyond.items()):
            ok = k in expected.get((a, b), set())
            faults += 0 if ok else len(which)
            print(f"  {a} beyond {b}: {len(which):,} {k}{'' if ok else ' (unexplained)'}, e.g. "
                  + ", ".join(n.decode(errors="backslashreplace") for n in sorted(which)[:3]))
    for b in names[names.index(a) + 1:]:
        differ = [n for n in sets[a].keys() & sets[b].keys() if sets[a][n] != sets[b][n]]
        if differ:
            faults += len(differ)
            print(f"  {a} and {b}: {len(differ):,} digests differ, e.g. " + differ[0].decode(errors="backslashreplace"))
if faults:
    print(f"peers.sh: {faults:,} differences between the tools' file sets are not explained", file=sys.stderr)
    sys.exit(1)
print("  every path two of them share has the same digest in both")
PY
}

# True when this vorsum walks trees: a file one level down is listed by its path.
walks_trees() {
    local listed
    mkdir -p "$work/probe/sub" && printf abc > "$work/probe/sub/x"
    listed=$(cd "$work/probe" && "$vorsum" '**/*' 2>/dev/null) || true
    [[ $listed == *"  sub/x" ]]
}

time_trees() {
    local timed_vorsum=1 status
    walks_trees || timed_vorsum=0
    echo
    echo "== a tree: $lib_tree, cached; load $(cut -d' ' -f1-3 /proc/loadavg)"
    (( timed_vorsum )) || echo "  (this vorsum walks no tree: the peers alone are timed)"
    rhash --ripemd160 -r "$lib_tree" > "$work/lib.rhash" 2>"$work/lib.rhash.err" || true
    # One rhash at a time here: several writing to one file may mix their buffers' lines.
    find "$lib_tree" -type f -print0 | xargs -0 -n 256 rhash --ripemd160 > "$work/lib.find" 2>/dev/null || true
    if (( timed_vorsum )); then
        status=0
        "$vorsum" "$lib_tree/**/*" > "$work/lib.vorsum" 2>"$work/lib.vorsum.err" || status=$?
        echo "  vorsum: status $status, $(wc -l < "$work/lib.vorsum.err") lines on standard error"
    fi
    compare_sets "$work/lib.sizes.json" "$lib_tree" "$( (( timed_vorsum )) && echo "$work/lib.vorsum")" "$work/lib.rhash" "$work/lib.find"
    local quoted_lib
    quoted_lib=$(printf %q "$lib_tree")
    local commands=()
    (( timed_vorsum )) && commands+=(vorsum "$pin $(printf %q "$vorsum") $(printf %q "$lib_tree/**/*")")
    commands+=(rhash "$pin rhash --ripemd160 -r $quoted_lib")
    commands+=(find-xargs "$pin bash -c 'find \"\$1\" -type f -print0 | xargs -0 -n 256 -P $core_count rhash --ripemd160' find-xargs $quoted_lib")
    rounds lib "${commands[@]}"

    echo
    echo "== a tree of 2,000 directories of 50 files of 1 to 4,000 bytes, in $tree_dir"
    tree_work=$(mktemp -d "$tree_dir/vorsum-tree.XXXXXX")
    # 40 directories, each with 49 below it; every one of the 2,000 holds 50 files of its own seed.
    python3 - "$tree_work/t" "$bench_dir" <<'PY'
import os, random, sys
root = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from make_files import make
block = random.Random(9).randbytes(1 << 21)
seed = 1000
for top in range(40):
    make(f"{root}/d{top:02d}", 50, 1, 4_000, seed, block)
    seed += 1
    for below in range(49):
        make(f"{root}/d{top:02d}/e{below:02d}", 50, 1, 4_000, seed, block)
        seed += 1
PY
    sync -f "$tree_work"
    cd "$tree_work/t"
    echo "  $(find . -type d | tail -n +2 | wc -l) directories, $(find . -type f | wc -l) files; load $(cut -d' ' -f1-3 /proc/loadavg)"
    rhash --ripemd160 -r . > "$work/made.rhash"
    commands=()
    if (( timed_vorsum )); then
        "$vorsum" '**/*' > "$work/made.vorsum"
        commands+=(vorsum "$pin $(printf %q "$vorsum") '**/*'")
    fi
    compare_sets "$work/made.sizes.json" . "$( (( timed_vorsum )) && echo "$work/made.vorsum")" "$work/made.rhash"
    commands+=(rhash "$pin rhash --ripemd160 -r .")
    rounds made "${commands[@]}"
    cd "$work"

    python3 - "$work" "$core_count" "$cores" <<'PY'
import json, sys
work, count, cores = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def medians(name):
    with open(f"{work}/{name}.json") as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}
sets = {"vorsum": "vorsum", "rhash": "rhash -r", "find-xargs": "find -type f"}
print()
print(f"trees: medians over the rounds, every command pinned to cores {cores} ({count});")
print("a ratio is the peer's median over vorsum's, above 1 when vorsum is faster; the rate is of")
print("the bytes each one reads (rhash -r and vorsum follow links to files, find -type f does not)")
for name, title, targets in (("lib", "the library tree", (("rhash", 8.0), ("find-xargs", 1.6))),
                             ("made", "2,000 directories of 50 files", (("rhash", 3.0),))):
    m = medians(name)
    with open(f"{work}/{name}.sizes.json") as f:
        read = json.load(f)
    line = f"  {title:30} " + " | ".join(f"{c} {t:.3f} s, {read[sets[c]] / t / 2**30:.2f} GiB/s"
                                         for c, t in m.items())
    if "vorsum" in m:
        for peer, target in targets:
            ratio = m[peer] / m["vorsum"]
            line += f" | {peer}/vorsum {ratio:.2f}: target >= {target:.1f} {'met' if ratio >= target else 'MISSED'}"
    print(line)
PY
}

echo "machine: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n1), $(nproc) cores"
echo "vorsum:  $vorsum"
echo "pinned:  taskset -c $cores ($core_count cores) for every timed command"
if [[ $trees == only ]]; then
    time_trees
    exit 0
fi
echo "making the data in $work ${shm_work:+and $shm_work }..."
# One random block, and each file a slice of it at its own offset: fast, and no two files alike.
python3 - "$work" "$shm_work" "$bench_dir" <<'PY'
import os, sys
work, shm_work = sys.argv[1], sys.argv[2]
sys.path.insert(0, sys.argv[3])
from make_files import make

os.makedirs(f"{work}/big")
with open(f"{work}/big/big.bin", "wb") as f:
    for _ in range(256):
        f.write(os.urandom(1 << 20))
# 32 files of 64 MiB, each its own random bytes.
os.makedirs(f"{work}/large")
for i in range(32):
    with open(f"{work}/large/l{i:02d}.bin", "wb") as f:
        for _ in range(64):
            f.write(os.urandom(1 << 20))
make(f"{work}/small", 10_000, 100, 4_000, 5)
make(f"{work}/n20k", 20_000, 1, 300, 6)
make(f"{work}/n200k", 200_000, 1, 300, 7)
if shm_work:
    make(f"{shm_work}/m1", 1_000_000, 1, 100, 8)
PY
# Written back now, not while the tools are timed.
sync -f "$work" ${shm_work:+"$shm_work"}

# A ratio means nothing unless the tools agree: vorsum's digests must match rhash's.
digests() { awk '{print tolower($4) "  " $5}' | sort; }
cd "$work/small"
if ! cmp -s <("$vorsum" '*' | digests) <(rhash --ripemd160 -- * | sort); then
    echo "peers.sh: vorsum's digests differ from rhash's (10,000 files)" >&2
    exit 1
fi
cd "$work/n200k"
if ! cmp -s <("$vorsum" | digests) <(rhash --ripemd160 -r . | sed 's|  \./|  |' | sort); then
    echo "peers.sh: vorsum's digests differ from rhash's (200,000 files)" >&2
    exit 1
fi

echo
echo "== one cached 256 MiB file"
cd "$work/big"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/big.json" \
    -n vorsum "$pin $vorsum big.bin" \
    -n vorsum1 "$pin env VORSUM_THREADS=1 $vorsum big.bin" \
    -n rhash "$pin rhash --ripemd160 big.bin" \
    -n openssl "$pin openssl dgst -ripemd160 big.bin"

echo
echo "== 32 cached files of 64 MiB"
cd "$work/large"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/large.json" \
    -n vorsum "$pin $vorsum" \
    -n vorsum1 "$pin env VORSUM_THREADS=1 $vorsum" \
    -n rhash "$pin rhash --ripemd160 -r ."

echo
echo "== 10,000 files of 100 to 4,000 bytes (the shell expands the peers' file list)"
cd "$work/small"
hyperfine --warmup 2 --runs "$runs" --export-json "$work/small.json" \
    -n vorsum "$pin '$vorsum' '*'" \
    -n vorsum1 "VORSUM_THREADS=1 $pin '$vorsum' '*'" \
    -n rhash "$pin rhash --ripemd160 *" \
    -n openssl "$pin openssl dgst -ripemd160 *"

if [[ $cold == 1 ]]; then
    echo
    echo "== the same 10,000 files from a cold cache (dropped before every run; the peers get the list)"
    # Both tools in turn, each run timed from a dropped cache; the drop itself is not timed.
    python3 - "$vorsum" "$work/cold.json" "$cores" <<'PY'
import glob, json, os, statistics, subprocess, sys, time
vorsum, out, cores = sys.argv[1], sys.argv[2], sys.argv[3]
pin = ["taskset", "-c", cores]
commands = {"vorsum": pin + [vorsum, "*"], "vorsum1": pin + ["env", "VORSUM_THREADS=1", vorsum, "*"],
            "rhash": pin + ["rhash", "--ripemd160"] + sorted(glob.glob("*"))}
times = {name: [] for name in commands}
for turn in range(int(os.environ.get("COLD_RUNS", "5"))):
    for name in (list(commands) if turn % 2 == 0 else list(commands)[::-1]):
        subprocess.run(["sync"], check=True)
        with open("/proc/sys/vm/drop_caches", "w") as drop:
            drop.write("3\n")
        start = time.perf_counter()
        subprocess.run(commands[name], stdout=subprocess.DEVNULL, check=True)
        times[name].append(time.perf_counter() - start)
with open(out, "w") as f:
    json.dump({"results": [{"command": n, "median": statistics.median(t)} for n, t in times.items()]}, f)
print({n: round(statistics.median(t), 3) for n, t in times.items()})
PY
fi

if [[ -x $fileaccess_bench ]]; then
    echo
    echo "== what each of the 10,000 files costs before the digest (µs): walk, then read or map"
    VORSUM_BENCH_DIR="$work/small" "$fileaccess_bench" --benchmark_filter='^BM_Dir' \
        --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
        --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true >"$work/access.txt" 2>&1
    grep -E '^Benchmark|_median' "$work/access.txt" || true
fi

# Both tools from inside the directory, with no file list: vorsum's default pattern, rhash's -r.
for folder in n20k n200k; do
    echo
    echo "== $([[ $folder == n20k ]] && echo 20,000 || echo 200,000) files of 1 to 300 bytes in one directory"
    cd "$work/$folder"
    hyperfine -N --warmup 1 --runs "$many_runs" --export-json "$work/$folder.json" \
        -n vorsum "$pin $vorsum" \
        -n vorsum1 "$pin env VORSUM_THREADS=1 $vorsum" \
        -n rhash "$pin rhash --ripemd160 -r ."
done

rss=""
if [[ -x /usr/bin/time ]]; then
    cd "$work/n200k"
    peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1; }
    rss="$(peak "$vorsum") $(peak rhash --ripemd160 -r .)"
fi

if [[ -n $shm_work ]]; then
    echo
    echo "== 1,000,000 files of 1 to 100 bytes on tmpfs: vorsum, rhash -r ."
    cd "$shm_work/m1"
    hyperfine -N --warmup 1 --runs "$million_runs" --export-json "$work/m1.json" \
        -n vorsum "$pin $vorsum" \
        -n vorsum1 "$pin env VORSUM_THREADS=1 $vorsum" \
        -n rhash "$pin rhash --ripemd160 -r ."
fi

echo
python3 - "$work" "$rss" "$core_count" <<'PY'
import json, os, sys
work, rss, cores = sys.argv[1], sys.argv[2].split(), int(sys.argv[3])

def medians(name):
    with open(f"{work}/{name}.json") as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}

def verdict(met):
    return "met" if met else "MISSED"

print(f"summary: hyperfine medians of this run, every command pinned to the same {cores} cores;")
print("rhash/vorsum is rhash's median over vorsum's (default threads), above 1 when vorsum is faster;")
print("threads/1 is the speed-up over VORSUM_THREADS=1, per core its share of the cores")
for name, title, target in (("big", "one cached 256 MiB file", 1.0),
                            ("large", "32 files of 64 MiB", 4.0),
                            ("small", "10,000 files of 100-4,000 B", 3.0),
                            ("n200k", "200,000 files of 1-300 B", 4.5),
                            ("m1", "1,000,000 files of 1-100 B, tmpfs", 4.5),
                            ("cold", "10,000 files, cold cache", 5.0)):
    if not os.path.exists(f"{work}/{name}.json"):
        print(f"  {title:34} not run ({'MILLION' if name == 'm1' else 'COLD'}=1 runs it)")
        continue
    m = medians(name)
    ratio = m["rhash"] / m["vorsum"]
    line = f"  {title:34} vorsum {m['vorsum']:.3f} s | rhash {m['rhash']:.3f} s"
    if "openssl" in m:
        line += f" | openssl {m['openssl']:.3f} s"
    line += f" | rhash/vorsum {ratio:.2f}: target >= {target:.2f} {verdict(ratio >= target)}"
    if "vorsum1" in m:
        speedup = m["vorsum1"] / m["vorsum"]
        line += f" | VORSUM_THREADS=1 {m['vorsum1']:.3f} s, threads/1 {speedup:.2f}, per core {speedup / cores:.2f}"
    print(line)
small, large = medians("n20k"), medians("n200k")
growth = large["vorsum"] / small["vorsum"]
print(f"  {'growth, 20,000 to 200,000 files':34} vorsum {small['vorsum']:.3f} s to {large['vorsum']:.3f} s, "
      f"x{growth:.1f} (linear 10; rhash x{large['rhash'] / small['rhash']:.1f}): "
      f"target <= 10.5 {verdict(growth <= 10.5)}")
if rss:
    print(f"  {'peak RSS, 200,000 files':34} vorsum {int(rss[0]) / 1024:.1f} MiB | rhash {int(rss[1]) / 1024:.1f} MiB")
PY

if [[ $trees == 1 ]]; then
    time_trees
fi
