#!/usr/bin/env bash
# Whole-process times of vorsum beside cat and rhash from a cold cache on a model of one spinning
# disk: every command reads three folders through seekdisk, a FUSE file system given by path that
# holds back each disk access for as long as one head would take (8 ms a seek, 150 MiB/s unless
# MODEL_ARGS says otherwise) and counts the seeks. What it measures is the cost of each tool's
# access pattern on such a disk, not the digest: the data is in RAM behind the model.
#
#   SEEKDISK=path bench/seeking-disk.sh [COMMAND...]     must be run as root
#
#   SEEKDISK     the model's binary (required): a FUSE model of one disk head, see its README
#   VORSUM       the vorsum binary to time (default build-rel/vorsum)
#   COMMAND...   further commands to compare, run by bash inside each folder, e.g.
#                "VORSUM_READERS=1 $VORSUM"; their listings are checked like vorsum's
#   WINE_VORSUM  a Windows vorsum.exe, also timed under Wine (prefix of its own under WORK)
#   WORK         where the disk image, the mounts and the raw results live (default
#                /dev/shm/seekbench); the image is made once per SCALE and kept between runs
#   SCALE=1      shrinks (or grows) the folders' file counts and sizes, e.g. 0.1 for a quick check
#   RUNS=3       cold runs per folder and command, the commands in turn each round
#   FOLDERS      which folders, in this order (default "tiny mixed large")
#   PIN=10-14    the cores the timed commands run on; the model's daemon runs on 0,1
#   MODEL_ARGS   passed to the model, e.g. "--order inode" or "--seek-ms 4 --mbps 200"
#
# Folders (written in name order, so inode order is name order; contents and sizes from fixed
# seeds): large, 8 files of 256 MiB; mixed, 2,000 files of 4 KiB to 1 MiB; tiny, 20,000 files of
# 100 B to 8 KiB. The backing is an ext4 image on /dev/shm mounted -o loop,noatime; before each
# run the caches are dropped and the backing re-read directly, so only the model's side is cold.
#
# Needs python3, rhash, taskset, getfattr (attr), mkfs.ext4, fusermount3; wine for WINE_VORSUM.
set -euo pipefail

die() { echo "seeking-disk.sh: $*" >&2; exit 2; }

[[ $EUID == 0 ]] || die "must be run as root (loop mount, FUSE, drop_caches)"
seekdisk=${SEEKDISK:-}
[[ -n $seekdisk && -x $seekdisk ]] || die "SEEKDISK=path to the seekdisk binary is required"
vorsum=${VORSUM:-build-rel/vorsum}
[[ -x $vorsum ]] || die "no executable vorsum at '$vorsum' (set VORSUM)"
vorsum=$(realpath "$vorsum")
seekdisk=$(realpath "$seekdisk")
wine_vorsum=${WINE_VORSUM:-}
if [[ -n $wine_vorsum ]]; then
    [[ -f $wine_vorsum ]] || die "no file at WINE_VORSUM='$wine_vorsum'"
    wine_vorsum=$(realpath "$wine_vorsum")
    command -v wine >/dev/null || die "wine is needed for WINE_VORSUM"
fi
for tool in python3 rhash taskset getfattr mkfs.ext4 fusermount3 mountpoint; do
    command -v "$tool" >/dev/null || die "$tool is needed"
done
work=${WORK:-/dev/shm/seekbench}
scale=${SCALE:-1}
runs=${RUNS:-3}
folders=${FOLDERS:-tiny mixed large}
pin=${PIN:-10-14}
model_args=${MODEL_ARGS:-}
here=$(cd "$(dirname "$0")" && pwd)

data=$work/scale-$scale
image=$data/disk.img
backing=$data/backing
mnt=$work/mnt
empty=$work/empty
mkdir -p "$data" "$backing" "$mnt" "$empty"
stamp=$(date -u +%Y%m%dT%H%M%SZ)
raw=$work/runs-$stamp.tsv
log=$work/runs-$stamp.log
export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all

cleanup() {
    set +e
    [[ -n $wine_vorsum ]] && wineserver -k 2>/dev/null
    mountpoint -q "$mnt" && fusermount3 -u "$mnt"
    mountpoint -q "$backing" && umount "$backing"
    return 0
}
trap cleanup EXIT
# A run that was killed may have left its mounts behind.
cleanup

# The folders: name, count, smallest, largest (bytes), seed; SCALE applied.
specs=$(python3 - "$scale" <<'PY'
import sys
scale = float(sys.argv[1])
for name, count, lo, hi, seed in (("large", 8, 256 << 20, 256 << 20, 11),
                                  ("mixed", 2_000, 4 << 10, 1 << 20, 12),
                                  ("tiny", 20_000, 100, 8 << 10, 13)):
    print(name, max(1, round(count * scale)), max(1, round(lo * scale)), max(1, round(hi * scale)), seed)
PY
)

if [[ ! -e $data/made ]]; then
    echo "making the folders in $image (SCALE=$scale) ..."
    umount "$backing" 2>/dev/null || true
    rm -f "$image"
    # Room for the largest files the sizes allow, each rounded to a block, and ext4's own.
    read -r bytes inodes < <(awk '{b += $2 * (int($4 / 4096) + 2) * 4096; n += $2}
        END {printf "%.0f %d\n", b * 1.1 + 256 * 1048576, n + 1024}' <<<"$specs")
    truncate -s "$bytes" "$image"
    # Inodes are taken in order within a group, and a folder that runs past the last group wraps
    # to the first: the most a group can hold (32,768) keeps each folder's inodes rising.
    groups=$(( (bytes + (128 << 20) - 1) / (128 << 20) ))
    mkfs.ext4 -q -F -N $(( groups * 32768 > inodes ? groups * 32768 : inodes )) \
        -E lazy_itable_init=0,lazy_journal_init=0 "$image"
    mount -o loop,noatime "$image" "$backing"
    python3 - "$backing" "$here" "$specs" <<'PY' || exit 1
import os, random, sys
backing = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from make_files import make
for line in sys.argv[3].splitlines():
    name, count, lo, hi, seed = line.split()
    count, lo, hi, seed = int(count), int(lo), int(hi), int(seed)
    folder = f"{backing}/{name}"
    if lo == hi and lo >= 1 << 20:
        # Whole files of their own seeded bytes, in 1 MiB writes.
        os.makedirs(folder)
        fill = random.Random(seed)
        width = len(str(count - 1))
        for i in range(count):
            with open(f"{folder}/f{i:0{width}d}.dat", "wb") as f:
                left = lo
                while left:
                    n = min(left, 1 << 20)
                    f.write(fill.randbytes(n))
                    left -= n
    else:
        block = random.Random(seed * 1000).randbytes(max(2 << 20, 2 * hi))
        make(folder, count, lo, hi, seed, block)
    # The layout follows inode order; it must be name order here.
    names = sorted(os.listdir(folder))
    inodes = [os.stat(f"{folder}/{n}").st_ino for n in names]
    if inodes != sorted(inodes):
        sys.exit(f"seeking-disk.sh: {folder}: inode order is not name order")
PY
    sync -f "$backing"
    touch "$data/made"
elif ! mountpoint -q "$backing"; then
    mount -o loop,noatime "$image" "$backing"
fi

# The model, on two cores of its own; it goes to the background once mounted.
# shellcheck disable=SC2086
taskset -c 0,1 "$seekdisk" "$backing" "$mnt" $model_args 2>>"$log"
mountpoint -q "$mnt" || die "the model did not mount on $mnt (see $log)"

# The commands: names (for the table) and the bash text each runs inside a folder.
names=(cat rhash vorsum "VORSUM_THREADS=1 vorsum")
commands=("cat -- * > /dev/null" "rhash --ripemd160 *" "'$vorsum'" "VORSUM_THREADS=1 '$vorsum'")
listed=(2 3)   # the commands whose listings must agree
for extra in "$@"; do
    names+=("${extra//$vorsum/vorsum}")
    commands+=("$extra")
    listed+=($(( ${#commands[@]} - 1 )))
done
if [[ -n $wine_vorsum ]]; then
    [[ -d $WINEPREFIX ]] || { echo "making the Wine prefix $WINEPREFIX ..."; wineboot -i >/dev/null 2>&1; }
    wineserver -p   # kept up between runs, so no run pays for its start
    names+=("vorsum, Windows build under Wine")
    commands+=("wine '$wine_vorsum'")
    listed+=($(( ${#commands[@]} - 1 )))
fi

{
    echo "# $(date -u) $(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n1), $(nproc) cores"
    echo "# vorsum $vorsum${wine_vorsum:+, wine $wine_vorsum}; SCALE=$scale RUNS=$runs PIN=$pin MODEL_ARGS=$model_args"
    for i in "${!names[@]}"; do echo "# command $i: ${names[$i]}: ${commands[$i]}"; done
} | tee -a "$log"

# Every vorsum command must list each folder as the first one does (the cache warm from cat).
listings=$work/listings
mkdir -p "$listings"
for folder in $folders; do
    (cd "$mnt/$folder" && cat -- * >/dev/null)
    first=""
    for i in "${listed[@]}"; do
        out=$listings/$folder.$i.txt
        (cd "$mnt/$folder" && bash -c "${commands[$i]}" | tr -d '\r' >"$out")
        [[ -s $out ]] || die "${names[$i]} listed nothing in $folder"
        if [[ -z $first ]]; then
            first=$out
        elif ! diff -q "$first" "$out" >/dev/null; then
            echo "seeking-disk.sh: ${names[$i]} lists $folder otherwise than ${names[${listed[0]}]}:" >&2
            diff "$first" "$out" | head -n 20 >&2
            exit 1
        fi
    done
done
echo "listings agree ($listings)" | tee -a "$log"

printf 'folder\tcommand\trun\tseconds\tseeks\tshort_seeks\treads\tmeta_reads\tbusy_s\toverruns\n' >"$raw"
for folder in $folders; do
    for (( run = 1; run <= runs; run++ )); do
        for i in "${!commands[@]}"; do
            sync
            echo 3 >/proc/sys/vm/drop_caches
            # The backing warm again, and the command's own programs (run once where it finds
            # nothing), so only the model's side is cold.
            find "$backing/$folder" -type f -exec cat -- {} + >/dev/null
            (cd "$empty" && bash -c "${commands[$i]}" >/dev/null 2>&1) || true
            before=$(getfattr --absolute-names --only-values -n user.seekdisk.stats "$mnt")
            start=$(date +%s.%N)
            (cd "$mnt/$folder" && taskset -c "$pin" bash -c "${commands[$i]}" >/dev/null)
            end=$(date +%s.%N)
            after=$(getfattr --absolute-names --only-values -n user.seekdisk.stats "$mnt")
            line=$(python3 - "$folder" "${names[$i]}" "$run" "$start" "$end" "$before" "$after" <<'PY'
import sys
folder, name, run, start, end, before, after = sys.argv[1:8]
def parse(text):
    return {k: float(v) for k, v in (l.split() for l in text.splitlines() if l.strip())}
b, a = parse(before), parse(after)
d = {k: a[k] - b[k] for k in a}
print("\t".join([folder, name, run, f"{float(end) - float(start):.3f}",
                 *(f"{d[k]:.0f}" for k in ("seeks", "short_seeks", "reads", "meta_reads")),
                 f"{d['busy_s']:.3f}", f"{d['overruns']:.0f}"]))
PY
)
            echo "$line" >>"$raw"
            echo "$line" | tee -a "$log"
        done
    done
done

echo
python3 - "$raw" <<'PY' | tee -a "$log"
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
print("| folder | command | median s | median seeks | ratio to cat | model's head busy, s | overruns, all runs |")
print("|---|---|---|---|---|---|---|")
overruns = 0
order = []
for r in rows:
    if (r["folder"], r["command"]) not in order:
        order.append((r["folder"], r["command"]))
    overruns += int(r["overruns"])
def med(folder, command, key):
    return statistics.median(float(r[key]) for r in rows if r["folder"] == folder and r["command"] == command)
for folder, command in order:
    s = med(folder, command, "seconds")
    print(f"| {folder} | {command} | {s:.2f} | {med(folder, command, 'seeks'):.0f} | "
          f"{s / med(folder, 'cat', 'seconds'):.2f} | {med(folder, command, 'busy_s'):.2f} | "
          f"{sum(int(r['overruns']) for r in rows if r['folder'] == folder and r['command'] == command)} |")
if overruns:
    print(f"\nwarning: {overruns} accesses overran the model (their backing read was slower than the model"
          " allowed): where they are many, that row's times are not the model's alone")
PY
echo "raw: $raw; log: $log"
