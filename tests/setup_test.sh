#!/usr/bin/env bash
# tools/setup.sh against a fake dpkg-query, apt-cache and apt-get: it installs exactly what
# is missing, nothing on a set-up machine, reports with --check, and without apt-get lists
# what to install and exits 2.
set -uo pipefail
setup="$(cd "$(dirname "$0")/.." && pwd)/tools/setup.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/bin"
# dpkg-query reports as installed every package it is asked about but those in $MISSING.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
for p in "$@"; do
    case "$p" in -*|'${Package} ${Status}\n') continue ;; esac
    [[ " $MISSING " == *" $p "* ]] || echo "$p install ok installed"
done
FAKE
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "apt-get $*" >>"$CALLS"
FAKE
cat >"$work/bin/apt-cache" <<'FAKE'
#!/usr/bin/env bash
exit 0
FAKE
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
chmod +x "$work/bin/"*
# Only the tools the script needs, so that removing the fake apt-get leaves none at all.
for t in bash awk grep sed cat env mktemp; do ln -sf "$(command -v $t)" "$work/bin/$t"; done

run() {  # run MISSING ARGS...: the script's output in $out, its exit code in $code
    local missing=$1
    shift
    : >"$work/calls"
    out=$(env -i PATH="$work/bin" MISSING="$missing" CALLS="$work/calls" bash "$setup" "$@" 2>&1)
    code=$?
}

run ""
[ "$code" = 0 ] || fail "a set-up machine: exit $code"
[ -s "$work/calls" ] && fail "a set-up machine: apt-get was called: $(cat "$work/calls")"

run "libcairo2-dev chromium"
[ "$code" = 0 ] || fail "two missing: exit $code: $out"
grep -qx "apt-get install -y -q libcairo2-dev chromium" "$work/calls" ||
    fail "two missing: not installed as expected: $(cat "$work/calls")"

run "libcairo2-dev" --check
[ "$code" = 1 ] || fail "--check with one missing: exit $code"
grep -q "libcairo2-dev" <<<"$out" || fail "--check does not name the missing package: $out"
[ -s "$work/calls" ] && fail "--check installed something"

run "wine" --check
[ "$code" = 0 ] || fail "an optional package missing is not asked for by default: exit $code"
run "wine" --check --with windows
[ "$code" = 1 ] || fail "--with windows checks wine: exit $code"

run "" --with nonsense
[ "$code" = 2 ] || fail "an unknown group: exit $code"

rm "$work/bin/apt-get"
run "cmake"
[ "$code" = 2 ] || fail "no apt-get: exit $code"
grep -q "libcpp-httplib-dev" <<<"$out" || fail "no apt-get: the list is not printed: $out"

if ((failures)); then
    echo "setup_test: $failures failed"
    exit 1
fi
echo "setup_test: all passed"
