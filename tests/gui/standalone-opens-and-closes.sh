#!/usr/bin/env bash
# Starts the built standalone program on a fresh X server with a fresh home
# folder, checks its window shows the editor at the default 900 x 420, closes it
# as a window manager does for a user's close, and checks it quits cleanly and
# its destructor stored the editor size.
#
#   standalone-opens-and-closes.sh STANDALONE_BINARY SCREENSHOT_FOLDER
set -euo pipefail

# -noreset: the atoms interned below must outlive their short-lived client.
if [ "${1:-}" != "--inside-xvfb" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" --inside-xvfb "$@"
fi
shift

binary=$1
screenshot=$2/standalone-window.png

# Debian's python3-xlib is for Debian's own interpreter, not one found on PATH.
python=/usr/bin/python3

work=$(mktemp -d)
app_pid=

cleanup()
{
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill -KILL "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail()
{
    echo "FAIL: $*" >&2
    echo "--- program output ---" >&2
    cat "$work/program.log" >&2 2>/dev/null || true
    exit 1
}

# JUCE looks these atoms up without creating them, and a bare X server has none
# until a window manager makes them: without them the window takes no
# WM_DELETE_WINDOW.
"$python" -c '
from Xlib import display
d = display.Display()
for name in ("WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS"):
    d.intern_atom(name)
d.sync()'

mkdir "$work/home"

# No JACK server is started or joined: the program must cope with no audio.
HOME=$work/home JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=mirrowell-gui-test-none \
    "$binary" >"$work/program.log" 2>&1 &
app_pid=$!

window=$(timeout 30 xdotool search --sync --all --onlyvisible --pid "$app_pid" --name '^Mirrowell$' | head -n 1) \
    || fail "no Mirrowell window appeared within 30 s"

# JUCE draws its own frame: a 4-pixel resizable border all round, a 26-pixel
# title bar, and the 30-pixel "audio input is muted" bar above the editor.
read -r width height < <(xwininfo -id "$window" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }')
editor_width=$((width - 2 * 4))
editor_height=$((height - 2 * 4 - 26 - 30))
[ "$editor_width" -eq 900 ] && [ "$editor_height" -eq 420 ] \
    || fail "window is ${width} x ${height}, so the editor is ${editor_width} x ${editor_height}, not 900 x 420"

# The first paint comes after the window is mapped: an editor area of a single
# colour means it has not been drawn (yet).
editor_area=900x420+4+60
deadline=$((SECONDS + 10))
while :; do
    import -window "$window" "$screenshot"
    colours=$(convert "$screenshot" -crop "$editor_area" +repage -format '%k' info:)
    [ "$colours" -gt 16 ] && break
    [ "$SECONDS" -lt "$deadline" ] || fail "the editor area still has only $colours colours after 10 s"
    sleep 0.2
done

# What a window manager sends when the user clicks a window's close button.
"$python" - "$window" <<'EOF' || fail "could not send WM_DELETE_WINDOW"
import sys
from Xlib import X, display
from Xlib.protocol import event

d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")

if delete not in (window.get_wm_protocols() or []):
    sys.exit("the window does not take WM_DELETE_WINDOW")

window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                  event_mask=X.NoEventMask)
d.sync()
EOF

# It must quit on its own, within a few seconds.
timeout 10 tail --pid="$app_pid" -s 0.1 -f /dev/null || true
kill -0 "$app_pid" 2>/dev/null && fail "the program did not quit within 10 s of WM_DELETE_WINDOW"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the program exited with status $status"

settings="$work/home/.config/Tervanek Audio/Mirrowell.settings"
[ -f "$settings" ] || fail "no settings file at $settings"
grep -q '<VALUE name="editorWidth" val="900"/>' "$settings" \
    && grep -q '<VALUE name="editorHeight" val="420"/>' "$settings" \
    || fail "the settings file does not hold editorWidth 900 and editorHeight 420: $(cat "$settings")"

echo "window ${width} x ${height}, editor 900 x 420, closed cleanly; screenshot: $screenshot"
