#!/usr/bin/env bash
# The Windows bot as a program: felsbot.exe, run by an emulator (Wine), plays a lockstep game
# against the POSIX felshost on loopback, and the same game is played by the POSIX felsbot.
# Both bots decode the same frames and must press the same keys, so the host's summaries of
# the two games must agree figure for figure. Then the Windows bot's error line and exit
# code for an address it refuses.
#
# Usage: tests/windows_e2e.sh FELSHOST FELSBOT FELSBOT_EXE WORKDIR EMULATOR...
# FELS_E2E_SEED and FELS_E2E_FRAMES choose another game (default seed 7, 1200 frames).
set -uo pipefail

if [ $# -lt 5 ]; then
    echo "usage: $0 FELSHOST FELSBOT FELSBOT_EXE WORKDIR EMULATOR..." >&2
    exit 2
fi
host_binary=$1
posix_bot=$2
windows_bot=$3
workdir=$4
shift 4
emulator=("$@")

address=127.0.4.1  # the hosts of the other tests use 127.0.0.x
seed=${FELS_E2E_SEED:-7}
frames=${FELS_E2E_FRAMES:-1200}
game_limit=300  # seconds for one game; a Wine start alone can take half a minute

mkdir -p "$workdir"
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The host's port 1979 (07BB) on $address in /proc/net/udp: "0104007F:07BB".
wait_for_host() {
    for _ in $(seq 100); do
        if grep -q "0104007F:07BB" /proc/net/udp 2>/dev/null; then
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# play NAME BOT...: one game of the bot against a fresh host; leaves NAME.json, NAME.out,
# NAME.err and the bot's exit code in NAME.rc.
play() {
    local name=$1
    shift
    "$host_binary" --address "$address" --lockstep --seed "$seed" --games 1 --frames "$frames" \
        --quiet --json "$workdir/$name.json" &
    local host=$!
    if ! wait_for_host; then
        fail "$name: felshost did not open $address:1979"
        kill "$host" 2>/dev/null
        return
    fi
    timeout "$game_limit" "$@" "$address" -n1 >"$workdir/$name.out" 2>"$workdir/$name.err"
    echo $? >"$workdir/$name.rc"
    # A bot that died leaves the host waiting for keys.
    if ! timeout 10 tail --pid="$host" -f /dev/null; then
        kill "$host" 2>/dev/null
    fi
    wait "$host"
    local host_rc=$?
    [ "$host_rc" -eq 0 ] || fail "$name: felshost exit code $host_rc"
}

# The host's one game of a summary as a line of JSON, without the seed of the game's random
# source.
game_line() {
    python3 -c 'import json, sys
game = json.load(open(sys.argv[1]))["games"][0]
game.pop("gameSeed", None)
print(json.dumps(game))' "$workdir/$1.json" 2>/dev/null
}

play windows "${emulator[@]}" "$windows_bot"
play posix "$posix_bot"

rc=$(cat "$workdir/windows.rc")
[ "$rc" -eq 0 ] || fail "felsbot.exe exit code $rc, standard error: $(cat "$workdir/windows.err")"
if grep -q "^Error: " "$workdir/windows.err"; then
    fail "felsbot.exe reported an error: $(grep "^Error: " "$workdir/windows.err")"
fi
if grep -q "Fehler" "$workdir/windows.out"; then
    fail "felsbot.exe printed a failure: $(grep "Fehler" "$workdir/windows.out" | head -3)"
fi
windows_game=$(game_line windows)
posix_game=$(game_line posix)
echo "felsbot.exe: $windows_game"
echo "felsbot:     $posix_game"
case "$windows_game" in
    *'"ended": "time limit"'*) ;;
    *) fail "the Windows bot's game did not run to the time limit" ;;
esac
[ "$windows_game" = "$posix_game" ] || fail "the two bots played different games"

# A Windows console program ends its lines with CR LF.
if [ -s "$workdir/windows.out" ] && grep -qv $'\r$' "$workdir/windows.out"; then
    fail "felsbot.exe wrote a line without CR LF"
fi

# A refused address: the error line on standard error, nothing sent, exit code 1.
timeout "$game_limit" "${emulator[@]}" "$windows_bot" 1.2.3.4.5 >"$workdir/refused.out" \
    2>"$workdir/refused.err"
rc=$?
[ "$rc" -eq 1 ] || fail "refused address: exit code $rc"
grep -q "^Error: Ungueltige IP-Adresse: '1.2.3.4.5'" "$workdir/refused.err" ||
    fail "refused address: standard error was: $(cat "$workdir/refused.err")"

if [ "$failures" -ne 0 ]; then
    echo "windows_e2e: $failures check(s) failed; files in $workdir" >&2
    exit 1
fi
echo "windows_e2e: passed"
