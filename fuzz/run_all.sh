#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz for SECONDS each on JOBS cores and
# prints, per target, executions, executions per second, corpus size and
# crashes. Seeds come from fuzz/corpus/<target>/; the growing corpus and any
# crashing inputs stay under build/fuzz/work/ (copy a finding into
# fuzz/corpus/<target>/ once it is fixed, so the test build replays it).
# Usage: fuzz/run_all.sh SECONDS JOBS TARGET...
set -euo pipefail
seconds=$1 jobs=$2
shift 2
work=build/fuzz/work
printf '%-20s %14s %10s %8s %8s\n' target executions exec/s corpus crashes
status=0
for target in "$@"; do
    corpus=$work/$target/corpus findings=$work/$target/findings
    mkdir -p "$corpus" "$findings"
    log=$work/$target/log.txt
    # -fork keeps going after a crash, so one finding does not end the run.
    build/fuzz/fuzz/"$target" "$corpus" "fuzz/corpus/$target" -fork="$jobs" -ignore_crashes=1 \
        -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" >"$log" 2>&1 || true
    executions=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    executions=${executions:-0}
    elapsed=$(grep -oE 'time: [0-9]+s' "$log" | tail -n 1 | grep -oE '[0-9]+')
    elapsed=${elapsed:-$seconds}
    ((elapsed > 0)) || elapsed=1
    crashes=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' \) | wc -l)
    printf '%-20s %14s %10s %8s %8s\n' "$target" "$executions" $((executions / elapsed)) \
        "$(find "$corpus" -type f | wc -l)" "$crashes"
    ((crashes == 0)) || status=1
done
exit $status
