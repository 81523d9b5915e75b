#!/usr/bin/env bash
# Soak: the bot plays many games in a row in one process against the simulated host in
# lockstep, first under AddressSanitizer/UBSan with leak checking, then in the normal build
# while its resident memory is sampled; fails on any error, leak or memory growth.
set -euo pipefail
cd "$(dirname "$0")/.."

games=50
frames=1000
rss_bound_kb=1024  # allowed growth of the bot's resident memory after the first game
usage() {
    cat <<'TEXT'
Usage: tools/soak.sh [--games N] [--frames N] [--skip-asan] [--skip-rss]
Plays N games (default 50) of one felsbot process (-nN) against felshost (--lockstep
--games N --frames FRAMES, default 1000 frames of play per game):
  1. in build-asan (AddressSanitizer, UBSan, leak checking) on 127.0.3.1: fails on any
     sanitizer report, an error line of the bot or a non-zero exit;
  2. in build (RelWithDebInfo) on 127.0.3.2, sampling the bot's VmRSS once a second:
     prints per game the first, last and highest sample and the verdict "flat" when no
     game's highest sample exceeds the first game's by more than 1024 kB.
  --skip-asan / --skip-rss  leave out the first or the second run
Logs are in build/soak/. Exit status 0 only if every run passed.
TEXT
}
run_asan=1
run_rss=1
while [ $# -gt 0 ]; do
    case "$1" in
        --games) games=${2:?--games needs a value}; shift 2 ;;
        --frames) frames=${2:?--frames needs a value}; shift 2 ;;
        --skip-asan) run_asan=0; shift ;;
        --skip-rss) run_rss=0; shift ;;
        -h|--help) usage; exit 0 ;;
        *) echo "soak.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
done
for v in "$games" "$frames"; do
    [[ "$v" =~ ^[1-9][0-9]*$ ]] || { echo "soak.sh: counts must be positive numbers" >&2; exit 2; }
done

logs=build/soak
# A game takes about frames x 8.5 ms of play and some 10 s around it; a bot still running
# after three times that has hung.
limit=$((games * (frames * 3 / 100 + 30)))

# Starts the host and the bot of BUILD on ADDRESS; the bot's pid is in $bot, the host's in $host.
start_pair() {
    local build=$1 address=$2 name=$3
    "$build/felshost" --address "$address" --lockstep --seed 1 --games "$games" --frames "$frames" \
        >"$logs/$name.host.out" 2>"$logs/$name.host.err" &
    host=$!
    sleep 0.5
    timeout "$limit" "$build/felsbot" "$address" -n"$games" >"$logs/$name.bot.out" \
        2>"$logs/$name.bot.err" &
    bot=$!
}

# Waits for both; checks exit codes, sanitizer reports, error lines and the games played.
finish_pair() {
    local name=$1 failed=0 botrc=0 hostrc=0
    wait "$bot" || botrc=$?
    wait "$host" || hostrc=$?
    if [ "$botrc" -ne 0 ]; then
        local why=""
        [ "$botrc" -eq 124 ] && why=" (still running after $limit s: stopped)"
        echo "soak.sh: $name: felsbot exited with $botrc$why" >&2
        failed=1
    fi
    if [ "$hostrc" -ne 0 ]; then
        echo "soak.sh: $name: felshost exited with $hostrc" >&2
        failed=1
    fi
    if grep -lE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|^Error:' \
        "$logs/$name".*.err "$logs/$name".*.out >/dev/null 2>&1; then
        echo "soak.sh: $name: error reports:" >&2
        grep -hE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|^Error:' \
            "$logs/$name".*.err "$logs/$name".*.out | head -5 >&2
        failed=1
    fi
    local played
    played=$(grep -c '^game [0-9]*:' "$logs/$name.host.out" || true)
    local errors
    errors=$(grep -c 'Fehler in' "$logs/$name.bot.out" || true)
    echo "soak.sh: $name: $played of $games games played, $errors caught errors, bot exit $botrc, host exit $hostrc"
    if [ "$played" -ne "$games" ] || [ "$errors" -ne 0 ]; then
        failed=1
    fi
    return "$failed"
}

mkdir -p build
cmake_quiet() { cmake "$@" >/dev/null; }
passed=1

if [ "$run_asan" -eq 1 ]; then
    echo "soak.sh: building build-asan"
    cmake_quiet -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFELSBOT_SANITIZE=ON
    cmake --build build-asan -j2 --target felsbot felshost >/dev/null
    mkdir -p "$logs"
    echo "soak.sh: $games games of $frames frames under the sanitizers on 127.0.3.1"
    start=$SECONDS
    export ASAN_OPTIONS=detect_leaks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    start_pair build-asan 127.0.3.1 asan
    finish_pair asan || passed=0
    unset ASAN_OPTIONS UBSAN_OPTIONS
    echo "soak.sh: asan: $((SECONDS - start)) s"
fi

if [ "$run_rss" -eq 1 ]; then
    echo "soak.sh: building build"
    cmake_quiet -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build -j2 --target felsbot felshost >/dev/null
    mkdir -p "$logs"
    echo "soak.sh: $games games of $frames frames in the normal build on 127.0.3.2, sampling RSS"
    start=$SECONDS
    start_pair build 127.0.3.2 rss
    # One sample a second, tagged with the game the host's newest progress line names
    # (they come every 5 s; a game's end shows as its last sample).
    samples=$logs/rss.samples
    : >"$samples"
    # The bot runs under timeout: sample the child, the bot itself.
    sleep 0.2
    botpid=$(cat "/proc/$bot/task/$bot/children" 2>/dev/null | cut -d' ' -f1)
    botpid=${botpid:-$bot}
    echo "soak.sh: sampling $(cat "/proc/$botpid/comm" 2>/dev/null || echo '?') (pid $botpid)"
    while kill -0 "$bot" 2>/dev/null; do
        rss=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$botpid/status" 2>/dev/null || true)
        game=$(grep -o 'game [0-9]*' "$logs/rss.host.err" 2>/dev/null | tail -1 | cut -d' ' -f2 || true)
        [ -n "$rss" ] && echo "${game:-0} $rss" >>"$samples"
        sleep 1
    done
    finish_pair rss || passed=0
    echo "soak.sh: rss: $((SECONDS - start)) s"
    # Per game: first, last and highest sample; the verdict compares every later game's
    # highest sample with the first game's.
    if ! awk -v bound="$rss_bound_kb" '
        $1 > 0 {
            g = $1
            if (!(g in first)) { first[g] = $2; order[++n] = g }
            last[g] = $2
            if ($2 > max[g]) max[g] = $2
        }
        END {
            if (n == 0) { print "soak.sh: no RSS samples"; exit 1 }
            printf "%6s %10s %10s %10s   (VmRSS, kB)\n", "game", "first", "last", "max"
            worst = 0
            for (i = 1; i <= n; ++i) {
                g = order[i]
                printf "%6d %10d %10d %10d\n", g, first[g], last[g], max[g]
                if (i > 1 && max[g] - max[order[1]] > worst) worst = max[g] - max[order[1]]
            }
            verdict = worst <= bound ? "flat" : "GROWING"
            printf "soak.sh: RSS after the first game grows by at most %d kB (bound %d kB): %s\n",
                worst, bound, verdict
            exit verdict == "flat" ? 0 : 1
        }' "$samples"; then
        passed=0
    fi
fi

if [ "$passed" -ne 1 ]; then
    echo "soak.sh: FAILED (logs in $logs/)" >&2
    exit 1
fi
echo "soak.sh: passed"
