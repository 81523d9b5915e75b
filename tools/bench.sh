#!/usr/bin/env bash
# Builds the speed benchmarks in build-bench (RelWithDebInfo) and runs them all in one run
# of felsbench; arguments after the options go to felsbench (Google Benchmark flags).
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=5
usage() {
    cat <<'TEXT'
Usage: tools/bench.sh [--repetitions N] [--quick] [--bot-output] [benchmark flags...]
       tools/bench.sh --python [bench/fels_step.py options...]
Builds felsbench in build-bench/ (RelWithDebInfo) and runs every speed benchmark on the
recorded frames in bench/data: the screen decoder on a quiet, a busy and a letter-entry
frame next to a bare read of the same 512 words, the tracker and motion updates and the
player's turn on the busy frame, and whole turns over a busy sequence.
  --repetitions N  runs of each benchmark; the table adds mean, median, spread and cv
                   (default 5). The summary after the table uses the medians.
  --quick          one run of each, shorter (for a first look)
  --bot-output     keep the bot's own console lines (calibrations, escapes), normally
                   discarded while it is measured
  --python         instead: the module fels in build-bench, a Python loop of its steps
                   (bench/fels_step.py; --help there tells its options)
Other flags go to Google Benchmark, e.g. --benchmark_filter=Decode or
--benchmark_out=bench.json --benchmark_out_format=json. The table is printed on
standard error.
TEXT
}
extra=()
if [ "${1:-}" = --python ]; then
    shift
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFELSBOT_TESTS=OFF \
        -DFELSBOT_PYTHON=ON >/dev/null
    cmake --build build-bench -j2 --target fels
    python=$(sed -n 's/^FELSBOT_PYTHON_EXECUTABLE:[A-Z]*=//p' build-bench/CMakeCache.txt)
    PYTHONPATH=build-bench/python exec "${python:-/usr/bin/python3}" bench/fels_step.py "$@"
fi
while [ $# -gt 0 ]; do
    case "$1" in
        --repetitions) repetitions=$2; shift 2 ;;
        --quick) repetitions=1; extra+=(--benchmark_min_time=0.05); shift ;;
        -h|--help) usage; exit 0 ;;
        *) extra+=("$1"); shift ;;
    esac
done

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFELSBOT_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target felsbench
if [ ! -x build-bench/bench/felsbench ]; then
    echo "bench.sh: felsbench was not built (is Google Benchmark, libbenchmark-dev, installed?)" >&2
    exit 1
fi

flags=(--benchmark_repetitions="$repetitions")
if [ "$repetitions" -gt 1 ]; then
    flags+=(--benchmark_report_aggregates_only=true)
fi
exec build-bench/bench/felsbench "${flags[@]}" "${extra[@]}"
