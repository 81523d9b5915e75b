#!/usr/bin/env bash
# Installs what the machine lacks (tools/setup.sh), builds everything, then plays one game of the bot against the simulated host on this
# machine (lockstep, a fixed seed) and prints the host's summary of the game at the end.
# With --view the host runs at the game's own rate and shows the game in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."

address=127.0.0.1
seed=1
frames=18000
view=0
usage() {
    cat <<'TEXT'
Usage: tools/play.sh [--view [PORT]] [--address A] [--seed S] [--frames N]
Installs the packages this machine lacks (tools/setup.sh), builds the project in build/
and plays one game of felsbot against felshost.
  --view [PORT] watch the game in a browser at http://A:PORT/ (default port 8080); the
                host then runs in real time, at the game's own 61.5 frames a second,
                instead of in lockstep
  --address A   loopback address for the host and the view (default 127.0.0.1)
  --seed S      the host's seed (default 1); the same seed plays the same game
  --frames N    time limit of the game in frames (default 18000, five minutes)
TEXT
}
while [ $# -gt 0 ]; do
    case "$1" in
        --view)
            view=8080
            if [ $# -gt 1 ] && [[ $2 =~ ^[0-9]+$ ]]; then view=$2; shift; fi
            shift ;;
        --address) address=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --frames) frames=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "play.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
done

tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target felsbot felshost

clock=(--lockstep)
if [ "$view" != 0 ]; then
    clock=(--view "$view" --view-address "$address")
fi
echo "play.sh: felsbot against felshost on $address, seed $seed, at most $frames frames"
build/felshost --address "$address" "${clock[@]}" --seed "$seed" --games 1 --frames "$frames" --quiet &
host=$!
trap 'kill "$host" 2>/dev/null || true' EXIT
sleep 0.3
if [ "$view" != 0 ]; then
    kill -0 "$host" 2>/dev/null || { wait "$host" || true; exit 1; }
    echo "play.sh: open http://$address:$view/ in a browser to watch the game"
    if [ -t 0 ]; then
        read -r -p "play.sh: press Enter to start the bot " _
    fi
fi
build/felsbot "$address" -n1
wait "$host"
trap - EXIT
