#!/usr/bin/env bash
# Records short games of the bot against the simulated host (lockstep: play, letter entry
# and the table) and cuts them into seed corpora, one directory per fuzz target.
set -euo pipefail

usage() {
    cat <<'TEXT'
Usage: fuzz/make-corpus.sh BUILD_DIR OUT_DIR
Plays three short games (seeds 1 to 3) of BUILD_DIR's felsbot against its felshost on
127.0.3.11 to 127.0.3.13, records them to OUT_DIR/recordings and cuts them with
BUILD_DIR's fuzz_corpus into OUT_DIR/fuzz_frame, fuzz_frames, fuzz_highscore and
fuzz_recording. Existing seeds in OUT_DIR are replaced; nothing else there is touched.
TEXT
}
if [ $# -ne 2 ] || [ "$1" = --help ] || [ "$1" = -h ]; then
    usage
    [ $# -eq 1 ] && { [ "$1" = --help ] || [ "$1" = -h ]; } && exit 0
    exit 2
fi
build=$1
out=$2
for program in felshost felsbot fuzz/fuzz_corpus; do
    [ -x "$build/$program" ] || { echo "make-corpus.sh: $build/$program is missing" >&2; exit 1; }
done

targets=(fuzz_frame fuzz_frames fuzz_highscore fuzz_recording)
mkdir -p "$out/recordings"
for t in "${targets[@]}"; do
    rm -rf "${out:?}/$t"
    mkdir -p "$out/$t"
done

# One game per seed, all at once: the host runs in lockstep during play and in real time
# around it, so the games wait more than they compute.
play() {
    local seed=$1 frames=$2 address=127.0.3.$((10 + $1))
    local recording="$out/recordings/seed$seed.frec"
    "$build/felshost" --address "$address" --lockstep --seed "$seed" --games 1 \
        --frames "$frames" --record "$recording" --quiet >"$out/recordings/seed$seed.host" &
    local host=$!
    sleep 0.3
    local bot=0
    timeout 120 "$build/felsbot" "$address" -n1 >/dev/null 2>"$out/recordings/seed$seed.bot" || bot=$?
    local hostrc=0
    wait "$host" || hostrc=$?
    if [ "$bot" -ne 0 ] || [ "$hostrc" -ne 0 ]; then
        echo "make-corpus.sh: game with seed $seed failed (bot $bot, host $hostrc)" >&2
        return 1
    fi
}
pids=()
play 1 600 & pids+=($!)
play 2 900 & pids+=($!)
play 3 1200 & pids+=($!)
failed=0
for p in "${pids[@]}"; do
    wait "$p" || failed=1
done
[ "$failed" -eq 0 ] || exit 1

"$build/fuzz/fuzz_corpus" "$out" "$out"/recordings/seed*.frec
# A raw frame datagram is a recording too, for the reader's second way in.
first=$(ls "$out/fuzz_frame" | head -1)
cp "$out/fuzz_frame/$first" "$out/fuzz_recording/raw-frame"
