#!/usr/bin/env bash
# What the progress line costs a whole run: vorsum with standard error on a pseudo-terminal (the
# line drawn) beside the same run with standard error to /dev/null (no line), both under
# `script`, so that the pseudo-terminal and its copying are paid by both; the listing goes to
# /dev/null in both. Data made here in a temporary directory that is removed at exit.
#
#   bench/progress.sh [VORSUM]   the tool to time; default $VORSUM, else build/vorsum
#
#   ROUNDS=15      rounds (the 4 GiB file: BIG_ROUNDS, default 7); each round runs both commands
#                  once, in turn, the order swapped every round, and gives one paired ratio
#   PIN=CPU        run both under taskset -c CPU
#
# Cases: the large-file test's fixture (4 GiB as a hole, then "tail"), 200,000 files of 1 to 300
# bytes (the clock read every 16 files), 1,000 files of 1 MiB (the clock read after each file).
# Each lasts more than a second; the summary says whether the line was drawn on the terminal, and
# the script fails if anything of it reached the terminal of the run without it.
# Needs hyperfine, python3 and script (util-linux).
set -euo pipefail

vorsum=${1:-${VORSUM:-build/vorsum}}
if [[ ! -x $vorsum ]]; then
    echo "progress.sh: no executable vorsum at '$vorsum' (build it, or pass its path)" >&2
    exit 2
fi
vorsum=$(cd "$(dirname "$vorsum")" && pwd)/$(basename "$vorsum")
rounds=${ROUNDS:-15}
big_rounds=${BIG_ROUNDS:-7}
pin=${PIN:+taskset -c $PIN }
bench=$(cd "$(dirname "$0")" && pwd)

for tool in hyperfine python3 script; do
    command -v "$tool" >/dev/null || { echo "progress.sh: $tool is needed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vorsum-progress.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

echo "machine: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n1), $(nproc) cores"
echo "vorsum:  $vorsum"
echo "making the data in $work ..."
mkdir "$work/big"
truncate -s 4294967296 "$work/big/big"
printf tail >>"$work/big/big"
python3 "$bench/make_files.py" "$work/n200k" 200000 1 300 7
python3 "$bench/make_files.py" "$work/m1k" 1000 1048576 1048576 9
sync -f "$work"

# on: standard error is the terminal; off: the same terminal, standard error elsewhere.
on="${pin}script -qec \"$vorsum >/dev/null\" $work/on.log"
off="${pin}script -qec \"$vorsum >/dev/null 2>/dev/null\" $work/off.log"

for folder in big n200k m1k; do
    cd "$work/$folder"
    n=$rounds
    [[ $folder == big ]] && n=$big_rounds
    echo "$n" >"$work/$folder.rounds"
    echo
    echo "== $folder: $n rounds"
    for ((round = 1; round <= n; ++round)); do
        if ((round % 2)); then first=(-n on "$on") second=(-n off "$off")
        else first=(-n off "$off") second=(-n on "$on"); fi
        warmup=0
        ((round == 1)) && warmup=1
        hyperfine -N --style none --warmup "$warmup" --runs 1 --export-json "$work/$folder.$round.json" \
            "${first[@]}" "${second[@]}" >/dev/null
        printf .
    done
    echo
    # The last run of each: was the line drawn, and did nothing of it reach the other terminal?
    drawn=no
    grep -q 'vorsum: ' "$work/on.log" && drawn=yes
    echo "$drawn" >"$work/$folder.drawn"
    if grep -q 'vorsum: ' "$work/off.log"; then
        echo "progress.sh: the line reached a terminal that standard error was not on ($folder)" >&2
        exit 1
    fi
done

echo
python3 - "$work" <<'PY'
import json, statistics, sys
work = sys.argv[1]
print("summary: on/off is a run with standard error on the terminal over the run without it beside")
print("it; the median of those paired ratios, their range, and the medians of the runs themselves")
for folder, title in (("big", "4 GiB file (hole + tail)"), ("n200k", "200,000 files of 1-300 B"),
                      ("m1k", "1,000 files of 1 MiB")):
    with open(f"{work}/{folder}.rounds") as f:
        rounds = int(f.read())
    wall, cpu, walls = [], [], {"on": [], "off": []}
    for r in range(1, rounds + 1):
        with open(f"{work}/{folder}.{r}.json") as f:
            results = {x["command"]: x for x in json.load(f)["results"]}
        on, off = results["on"], results["off"]
        wall.append(on["median"] / off["median"])
        cpu.append((on["user"] + on["system"]) / (off["user"] + off["system"]))
        for name in walls:
            walls[name].append(results[name]["median"])
    with open(f"{work}/{folder}.drawn") as f:
        drawn = f.read().strip()
    print(f"  {title:26} on/off wall {statistics.median(wall):.4f} ({min(wall):.3f} to {max(wall):.3f}),"
          f" cpu {statistics.median(cpu):.4f} | on {statistics.median(walls['on']):.3f} s,"
          f" off {statistics.median(walls['off']):.3f} s | {rounds} rounds | line drawn: {drawn}")
PY
