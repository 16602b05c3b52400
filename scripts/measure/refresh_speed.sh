#!/bin/sh
# Speed of kuvra-refresh on a full 91-day log (26,208 records + 3,000 repeated keys) against
# kuvra-move-bytes, a process that only moves the same bytes (reads the log, writes page-size,
# swap-size and log-size bytes, with the same fsyncs and rename). Both start from the same freshly
# copied log. Medians over three alternating hyperfine rounds; then the Google Benchmark figures.
#
# usage: scripts/measure/refresh_speed.sh [BUILD_DIR] [RUNS_PER_ROUND]
# needs: hyperfine, python3; eatmydata (optional: the "no fsync" rows on disk)
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-100}
here=$(cd "$(dirname "$0")" && pwd)
refresh="$build/bin/kuvra-refresh"
move="$build/bin/kuvra-move-bytes"
bench="$build/bin/kuvra_bench_refresh"
for program in "$refresh" "$move"; do
    [ -x "$program" ] || { echo "missing $program: build the project first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/kuvra-speed-XXXXXX")
shm=""
[ -d /dev/shm ] && shm=$(mktemp -d /dev/shm/kuvra-speed-XXXXXX)
trap 'rm -rf "$work" $shm' EXIT

echo "date: $(date -u +%Y-%m-%d)  cores: $(nproc)  cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "disk: $(df -T "$work" | awk 'NR==2 {print $2}') at $work"

# measure LABEL DIR WRAPPER MOVE_FLAGS
measure() {
    label=$1 dir=$2 wrapper=$3 flags=$4
    python3 "$here/make_full_log.py" "$dir/full.log"
    cp "$dir/full.log" "$dir/Kuvra.log"
    $wrapper "$refresh" "$dir" >/dev/null
    for round in 1 2 3; do
        hyperfine -N -w 5 -r "$runs" --export-json "$dir/r$round.json" \
            --prepare "cp $dir/full.log $dir/Kuvra.log" "$wrapper $refresh $dir" >/dev/null 2>&1
        hyperfine -N -w 5 -r "$runs" --export-json "$dir/m$round.json" \
            --prepare "cp $dir/full.log $dir/Kuvra.log" "$wrapper $move $dir $flags" >/dev/null 2>&1
    done
    python3 - "$label" "$dir" <<'PY'
import json, os, statistics, sys
label, d = sys.argv[1], sys.argv[2]
def times(prefix):
    out = []
    for r in (1, 2, 3):
        out += json.load(open(os.path.join(d, "%s%d.json" % (prefix, r))))["results"][0]["times"]
    return out
size = lambda name: os.path.getsize(os.path.join(d, name))
moved = size("full.log") + size("Kuvra.html") + 2 * size("Kuvra.swp")
r, m = statistics.median(times("r")), statistics.median(times("m"))
print("%-28s refresh %6.2f ms (%5.0f MB/s)   move-bytes %6.2f ms (%5.0f MB/s)   ratio %.2f   [%d runs each, %d bytes moved]"
      % (label, r * 1e3, moved / r / 1e6, m * 1e3, moved / m / 1e6, r / m, len(times("r")), moved))
PY
}

measure "disk, with fsync" "$work" "" ""
if command -v eatmydata >/dev/null; then
    measure "disk, fsync off (eatmydata)" "$work" "eatmydata" "--no-fsync"
fi
[ -n "$shm" ] && measure "tmpfs (fsync is free)" "$shm" "" "--no-fsync"

# kuvra-report on the same full log: the same loading as the refresh, and nothing written.
report="$build/bin/kuvra-report"
if [ -x "$report" ]; then
    python3 "$here/make_full_log.py" "$work/Kuvra.log"
    hyperfine -N -w 5 -r "$runs" --export-json "$work/report.json" "$report $work" >/dev/null 2>&1
    hyperfine -N -w 5 -r "$runs" --export-json "$work/refresh.json" \
        --prepare "cp $work/full.log $work/Kuvra.log" "$refresh $work" >/dev/null 2>&1
    python3 - "$work" <<'PY'
import json, os, statistics, sys
d = sys.argv[1]
med = lambda name: statistics.median(json.load(open(os.path.join(d, name)))["results"][0]["times"])
rep, ref = med("report.json"), med("refresh.json")
print("%-28s report  %6.2f ms   refresh %6.2f ms   report/refresh %.2f" % ("disk, the report", rep * 1e3, ref * 1e3, rep / ref))
PY
fi

if [ -x "$bench" ]; then
    echo "Google Benchmark, median of 5 repetitions (working folder: $work):"
    (cd "$work" && "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
        grep -E '_median|^Benchmark')
fi
