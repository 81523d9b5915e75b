#!/usr/bin/env bash
# Installs the Debian packages the project needs and this machine lacks; installs nothing
# when all are there. tools/play.sh and tools/test.sh call it first, so a fresh clone on a
# fresh machine needs no other step.
set -euo pipefail

# The project's packages, one line each: group, package, what it is for. The groups without
# a mark are installed by default; windows and fuzz only when asked for (CI asks for both).
readonly PACKAGES='
build     cmake                 the build
build     make                  the build
build     g++                   the build
build     pkg-config            finding the libraries below
tests     libgtest-dev          the test suite (GoogleTest)
tests     libgmock-dev          the test suite (GoogleMock)
bench     libbenchmark-dev      the speed benchmarks (Google Benchmark)
pictures  libcairo2-dev         felsdump pictures and the letters of the view
pictures  fonts-dejavu-core     the monospace font of the pictures
json      nlohmann-json3-dev    the JSON that felshost, felsarena and felsdump write
view      libcpp-httplib-dev    the browser view server
browser   chromium              the browser tests of the view (headless)
python    python3               tools/evaluate, tools/tune
plotting  python3-matplotlib    plots of tools/evaluate and tools/tune
python    python3-scipy         the statistics of tools/evaluate and tools/tune
python    python3-optuna        tools/tune
plotting  python3-sklearn       the importances of the settings in tools/tune --plot
python    python3-distributed   games on a Dask cluster (dask-scheduler, dask-worker)
module    python3-dev           the Python module fels (the headers of Python)
module    pybind11-dev          the Python module fels (pybind11)
module    python3-numpy         the Python module fels (the objects of a frame as arrays)
tests     python3-pytest        the tests of the Python module (pytest)
windows   g++-mingw-w64-x86-64  the Windows cross build (tools/windows-tests.sh)
windows   wine                  running the Windows build tests
windows   wine64                running the Windows build tests
fuzz      clang                 the fuzz targets (fuzz/run.sh)
fuzz      libclang-rt-14-dev    the fuzz targets runtime (libFuzzer)
'
readonly OPTIONAL_GROUPS='windows fuzz'

usage() {
    cat <<'TEXT'
Usage: tools/setup.sh [--check] [--with GROUP[,GROUP]] [--list]
Installs the Debian packages that the project needs and this machine lacks (apt-get,
through sudo when not root), and nothing when all are installed.
  --check       only report what is missing: exit 0 if nothing, 1 if anything is
  --with G,...  also the optional groups: windows (cross build and Wine), fuzz (clang and
                libFuzzer), or all
  --list        print the packages with their groups and purposes, and exit
Exit codes: 0 all installed, 1 missing (--check) or the installation failed,
2 a bad command line or no apt-get on this machine (the list is then printed).
TEXT
}

check=0
with=()
while [ $# -gt 0 ]; do
    case "$1" in
        --check) check=1; shift ;;
        --with)
            [ $# -gt 1 ] || { echo "setup.sh: --with needs a group" >&2; exit 2; }
            IFS=, read -r -a more <<<"$2"
            with+=("${more[@]}"); shift 2 ;;
        --list) printf '%s\n' "$PACKAGES" | sed '/^$/d'; exit 0 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "setup.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
done
for g in "${with[@]}"; do
    if [ "$g" = all ]; then
        read -r -a with <<<"$OPTIONAL_GROUPS"
        break
    fi
    [[ " $OPTIONAL_GROUPS " == *" $g "* ]] || { echo "setup.sh: unknown group '$g' (windows, fuzz, all)" >&2; exit 2; }
done

wanted=()
while read -r group package _; do
    [ -n "$group" ] || continue
    if [[ " $OPTIONAL_GROUPS " == *" $group "* ]] && [[ " ${with[*]} " != *" $group "* ]]; then
        continue
    fi
    wanted+=("$package")
done <<<"$PACKAGES"

# Where a machine has no apt-get: what each package is elsewhere.
elsewhere() {
    case "$1" in
        cmake) echo "CMake 3.16 or later" ;;
        make) echo "GNU make (or ninja)" ;;
        g++) echo "GCC 12 or Clang 14 with C++17" ;;
        pkg-config) echo "pkg-config or pkgconf" ;;
        libgtest-dev|libgmock-dev) echo "GoogleTest with GoogleMock (or its sources: -DFELSBOT_GTEST_SOURCE=DIR)" ;;
        libbenchmark-dev) echo "Google Benchmark (without it the benchmarks are not built)" ;;
        libcairo2-dev) echo "cairo with its headers and pkg-config file (often cairo-devel)" ;;
        fonts-dejavu-core) echo "the DejaVu fonts" ;;
        nlohmann-json3-dev) echo "nlohmann/json 3, header-only, with its CMake package" ;;
        libcpp-httplib-dev) echo "cpp-httplib, header-only, with its pkg-config file" ;;
        chromium) echo "Chromium as 'chromium' in PATH (for the browser tests)" ;;
        python3) echo "Python 3.9 or later" ;;
        python3-dev) echo "Python 3's headers for building extensions (often python3-devel)" ;;
        pybind11-dev) echo "pybind11 2.6 or later with its CMake package" ;;
        python3-*) echo "the Python package ${1#python3-} (pip install ${1#python3-})" ;;
        g++-mingw-w64-x86-64) echo "MinGW-w64 GCC for x86_64 with the posix thread model" ;;
        wine|wine64) echo "Wine with 64-bit support" ;;
        clang) echo "Clang 14 or later" ;;
        libclang-rt-14-dev) echo "Clang's runtime libraries with libFuzzer" ;;
        *) echo "$1" ;;
    esac
}

purpose() { printf '%s\n' "$PACKAGES" | awk -v p="$1" '$2 == p { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    echo "setup.sh: this machine has no apt-get; install these with its package manager or from" >&2
    echo "setup.sh: their projects (Debian's name, what it is for, what to look for elsewhere):" >&2
    for p in "${wanted[@]}"; do
        printf '  %-22s %s\n  %-22s %s\n' "$p" "$(purpose "$p")" "" "elsewhere: $(elsewhere "$p")" >&2
    done
    exit 2
fi

# One dpkg-query for the whole list keeps a run on a set-up machine in milliseconds.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null \
    | awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)
missing=()
for p in "${wanted[@]}"; do
    grep -qxF "$p" <<<"$installed" || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    ((check)) && echo "setup.sh: nothing missing"
    exit 0
fi
if ((check)); then
    echo "setup.sh: missing:"
    for p in "${missing[@]}"; do printf '  %-22s %s\n' "$p" "$(purpose "$p")"; done
    exit 1
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "setup.sh: not root and no sudo; as root run: apt-get install ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
echo "setup.sh: installing ${missing[*]}"
# Package lists that were never fetched know no candidate; stale ones may name files the
# mirror no longer has. Either way one update and a second try mend it.
install() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"; }
if ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
    "${sudo[@]}" apt-get update -q
    install
elif ! install; then
    "${sudo[@]}" apt-get update -q
    install
fi
echo "setup.sh: installed ${missing[*]}"
