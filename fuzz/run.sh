#!/usr/bin/env bash
# Builds the fuzz targets (Clang, libFuzzer with AddressSanitizer and UBSan) in build-fuzz,
# makes the seed corpus from recorded games and fuzzes each target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(fuzz_frame fuzz_frames fuzz_highscore fuzz_recording)
seconds=60
jobs=1
build=build-fuzz

usage() {
    cat <<'TEXT'
Usage: fuzz/run.sh [--time SECONDS] [--jobs N] [target ...]
Builds the fuzz targets in build-fuzz (clang++, -DFELSBOT_FUZZ=ON), records three short
games of the bot against the simulated host as the seed corpus, then runs each target
(default: all four) for SECONDS (default 60) and prints per target the executions, the
coverage at the end (libFuzzer's cov: edges, ft: features) and the crashes.
  --time SECONDS  fuzzing time per target
  --jobs N        targets fuzzed at the same time, one process each (default 1)
  --help          this text
Targets: fuzz_frame fuzz_frames fuzz_highscore fuzz_recording
The corpus grows in build-fuzz/corpus/TARGET (kept between runs), the seeds are in
build-fuzz/corpus/seeds/TARGET, logs in build-fuzz/logs/TARGET.log, and a crash, leak or
hang is written to build-fuzz/artifacts/TARGET/; run the target binary on that file to
reproduce it. Exit status 1 if any target found one.
TEXT
}

targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --time) seconds=${2:?--time needs a value}; shift 2 ;;
        --time=*) seconds=${1#--time=}; shift ;;
        --jobs) jobs=${2:?--jobs needs a value}; shift 2 ;;
        --jobs=*) jobs=${1#--jobs=}; shift ;;
        -h|--help) usage; exit 0 ;;
        -*) echo "run.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
        *)
            case " ${all_targets[*]} " in
                *" $1 "*) targets+=("$1") ;;
                *) echo "run.sh: unknown target '$1'" >&2; usage >&2; exit 2 ;;
            esac
            shift ;;
    esac
done
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "run.sh: --time needs a positive number" >&2; exit 2; }
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "run.sh: --jobs needs a positive number" >&2; exit 2; }
((${#targets[@]})) || targets=("${all_targets[@]}")

echo "run.sh: building $build"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFELSBOT_FUZZ=ON \
    -DFELSBOT_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}" fuzz_corpus felshost felsbot >/dev/null

echo "run.sh: recording the seed corpus"
fuzz/make-corpus.sh "$build" "$build/corpus/seeds"

# The longest input each target reads: one frame; a few frames (the target stops after
# 64); a small recording.
max_len() {
    case "$1" in
        fuzz_frames) echo 16416 ;;
        fuzz_recording) echo 8192 ;;
        *) echo 1026 ;;
    esac
}

fuzz_one() {
    local t=$1
    mkdir -p "$build/corpus/$t" "$build/artifacts/$t" "$build/logs"
    # A hang is a run of more than 10 s on one input; leaks are checked after every input.
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz/$t" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
        "$build/corpus/$t" "$build/corpus/seeds/$t" >"$build/logs/$t.log" 2>&1
}

echo "run.sh: fuzzing ${targets[*]} for $seconds s each, $jobs at a time"
declare -A status
running=()
for t in "${targets[@]}"; do
    rm -f "$build/artifacts/$t"/*
    fuzz_one "$t" &
    running+=("$!:$t")
    if ((${#running[@]} >= jobs)); then
        for r in "${running[@]}"; do
            rc=0; wait "${r%%:*}" || rc=$?; status[${r#*:}]=$rc
        done
        running=()
    fi
done
for r in "${running[@]}"; do
    rc=0; wait "${r%%:*}" || rc=$?; status[${r#*:}]=$rc
done

# libFuzzer calls an input slow by wall time, so a stall of the whole machine makes any input
# "slow". Such an input runs once more; quick this time, it is kept in the logs and noted,
# slow again (beyond the hang limit), it stays a failure.
declare -A notes
recheck_slow_units() {
    local t=$1 unit
    for unit in "$build/artifacts/$t"/slow-unit-*; do
        [ -e "$unit" ] || continue
        if timeout 10 "$build/fuzz/$t" "$unit" >/dev/null 2>&1; then
            mv "$unit" "$build/logs/$t.$(basename "$unit")"
            notes[$t]=" (one input slow once, quick on a re-run: a machine stall; in $build/logs/)"
        fi
    done
}

failed=0
printf '%-16s %12s %8s %8s  %s\n' target executions cov ft result
for t in "${targets[@]}"; do
    log="$build/logs/$t.log"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
    cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    recheck_slow_units "$t"
    artifacts=$(ls "$build/artifacts/$t" 2>/dev/null || true)
    result="no crashes${notes[$t]:-}"
    if [ "${status[$t]}" -ne 0 ] || [ -n "$artifacts" ]; then
        failed=1
        if [ -n "$artifacts" ]; then
            result="FAILED: reproducer $(sed "s|^|$build/artifacts/$t/|" <<<"$artifacts" | tr '\n' ' ')"
        else
            result="FAILED (exit ${status[$t]}), see $log"
        fi
    fi
    printf '%-16s %12s %8s %8s  %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
if [ "$failed" -ne 0 ]; then
    echo "run.sh: a target failed; the log of each is in $build/logs/" >&2
    exit 1
fi
echo "run.sh: all targets ran without a crash"
