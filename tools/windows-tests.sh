#!/usr/bin/env bash
# Cross-builds the bot and its unit tests for Windows with MinGW-w64 and runs them under
# Wine, together with the end-to-end test of felsbot.exe against the POSIX felshost.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-windows
posix_build=build
usage() {
    cat <<'TEXT'
Usage: tools/windows-tests.sh [--build-dir DIR] [--posix-build-dir DIR]
Cross-builds felsbot.exe and the unit tests with cmake/mingw-w64-x86_64.cmake and runs them
under Wine (Debian packages g++-mingw-w64-x86-64, wine, wine64).
  --build-dir DIR        the Windows build (default build-windows)
  --posix-build-dir DIR  the POSIX build whose felshost and felsbot the end-to-end test
                         uses; built first when it lacks them (default build)
TEXT
}
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build=$2; shift 2 ;;
        --posix-build-dir) posix_build=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "windows-tests.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
done

for tool in x86_64-w64-mingw32-g++-posix wine; do
    if ! command -v "$tool" >/dev/null; then
        echo "windows-tests.sh: $tool not found; install g++-mingw-w64-x86-64, wine and wine64" >&2
        exit 1
    fi
done

jobs=$(nproc)
if [ ! -x "$posix_build/felshost" ] || [ ! -x "$posix_build/felsbot" ]; then
    echo "windows-tests.sh: building felshost and felsbot in $posix_build"
    cmake -S . -B "$posix_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$posix_build" -j"$jobs" --target felshost felsbot
fi
posix_dir=$(cd "$posix_build" && pwd)

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFELSBOT_POSIX_BUILD_DIR="$posix_dir"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
