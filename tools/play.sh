#!/usr/bin/env bash
# Builds everything, then plays one game of the bot against the simulated host on this
# machine (lockstep, a fixed seed) and prints the host's summary of the game at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

address=127.0.0.1
seed=1
frames=18000
usage() {
    cat <<'TEXT'
Usage: tools/play.sh [--address A] [--seed S] [--frames N]
Builds the project in build/ and plays one game of felsbot against felshost.
  --address A   loopback address for the host (default 127.0.0.1)
  --seed S      the host's seed (default 1); the same seed plays the same game
  --frames N    time limit of the game in frames (default 18000, five minutes)
TEXT
}
while [ $# -gt 0 ]; do
    case "$1" in
        --address) address=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --frames) frames=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "play.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
done

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

echo "play.sh: felsbot against felshost on $address, seed $seed, at most $frames frames"
build/felshost --address "$address" --lockstep --seed "$seed" --games 1 --frames "$frames" --quiet &
host=$!
trap 'kill "$host" 2>/dev/null || true' EXIT
sleep 0.3
build/felsbot "$address" -n1
wait "$host"
trap - EXIT
