#!/usr/bin/env bash
# Regenerates the benchmarks' frames in bench/data from a recorded game of the simulated
# host: lockstep, seed 1, at most 6000 frames, played by benchplayer (the bot's player,
# holding fire on small asteroids from its third counted wave on, so the screen fills
# up). benchpick then decodes the whole recording as the bot does and cuts out, by what the decoder reads:
#   quiet.rec    the first frame of play with 1 to 4 asteroids and no saucer, shot or
#                explosion;
#   letters.rec  the first frame of the letter-entry screen;
#   busy.rec     16 warm-up frames, then from the first frame with 20 or more asteroids,
#                a saucer, shots and explosions (and the ship), 120 frames of play.
# The game in lockstep is the same on every machine, so the frames are too.
set -euo pipefail
cd "$(dirname "$0")/.."

address=127.0.80.1
seed=1
frames=6000
build=build-bench
usage() {
    cat <<'TEXT'
Usage: bench/make-data.sh [--address A]
Records one lockstep game (seed 1, at most 6000 frames) of benchplayer against felshost
and writes the excerpts quiet.rec, letters.rec and busy.rec to bench/data.
  --address A   loopback address for the host (default 127.0.80.1)
TEXT
}
while [ $# -gt 0 ]; do
    case "$1" in
        --address) address=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "make-data.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFELSBOT_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target felshost benchplayer benchpick

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "make-data.sh: recording seed $seed, at most $frames frames, on $address"
"$build/felshost" --address "$address" --lockstep --seed "$seed" --games 1 --frames "$frames" \
    --quiet --record "$work/game.rec" &
host=$!
sleep 0.3
"$build/bench/benchplayer" "$address" >/dev/null
wait "$host"
"$build/bench/benchpick" "$work/game.rec" bench/data
