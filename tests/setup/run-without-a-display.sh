#!/usr/bin/env bash
# "./mirrowell.sh run" without a display (as over SSH) ends at once with one line
# that says why and what to do, before it installs or builds anything.
set -uo pipefail

script="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

for wayland in "" "wayland-0"; do
    output="$(env -u DISPLAY WAYLAND_DISPLAY="$wayland" bash "$script" run 2>&1 < /dev/null)"
    status=$?

    [ "$status" -eq 1 ] || fail "exit status $status (WAYLAND_DISPLAY='$wayland'): $output"
    [ "$(printf '%s\n' "$output" | wc -l)" -eq 1 ] || fail "more than one line (WAYLAND_DISPLAY='$wayland'): $output"
    grep -q "DISPLAY is not set" <<< "$output" || fail "the line does not say why: $output"
    echo "ok (WAYLAND_DISPLAY='$wayland'): $output"
done
