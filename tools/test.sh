#!/usr/bin/env bash
# Installs what the machine lacks (tools/setup.sh), then configures, builds and runs every
# test of the suite in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
jobs=$(nproc)
setup=1
ctest_args=()
usage() {
    cat <<'TEXT'
Usage: tools/test.sh [--build-dir DIR] [--jobs N] [--no-setup] [-- CTEST-ARGS...]
Installs the packages this machine lacks (tools/setup.sh), configures and builds the project
(RelWithDebInfo) and runs the whole test suite with CTest.
  --build-dir DIR  the build folder (default build)
  --jobs N         compile jobs and tests at a time (default: the cores)
  --no-setup       skip tools/setup.sh (a machine set up by hand)
  -- ARGS          passed on to ctest, e.g. -- -R Pilot to run some tests only
Exit code: 0 when every test passed, else non-zero.
TEXT
}
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) [ $# -gt 1 ] || { usage >&2; exit 2; }; build=$2; shift 2 ;;
        --jobs) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "test.sh: --jobs needs a positive number" >&2; exit 2; }
                jobs=$2; shift 2 ;;
        --no-setup) setup=0; shift ;;
        --) shift; ctest_args=("$@"); break ;;
        -h|--help) usage; exit 0 ;;
        *) echo "test.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
done

if ((setup)); then
    tools/setup.sh
fi
# The suite was set up to run the browser tests: a missing browser then fails them instead of
# skipping them quietly.
export FELSBOT_REQUIRE_CHROMIUM=1
# The Python module and its tests too: after tools/setup.sh a missing package is a fault.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFELSBOT_PYTHON=ON
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs" "${ctest_args[@]}"
