#!/usr/bin/env bash
# Drags a selection out of the editor onto another program's window, as a user
# does with the mouse, on a fresh X server with no window manager: the press on
# the selection must write one WAV file to the temporary folder and start a real
# XDND file drag, the drop target must receive that file's path, and the file
# must hold the selected stretch of the signal, bit for bit.
#
#   file-drag-reaches-a-drop-target.sh DRAG_SOURCE_HOST DROP_TARGET
set -euo pipefail

if [ "${1:-}" != "--inside-xvfb" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" bash "$0" --inside-xvfb "$@"
fi
shift

source_binary=$1
target_binary=$2

# Where the drop target stands: right of the source's 900-pixel-wide window.
target_x=1100
target_y=140
target_width=400
target_height=300

work=$(mktemp -d)
source_pid=
target_pid=

stop()
{
    local pid=$1

    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}

cleanup()
{
    # A button left down would keep the pointer grabbed for whatever runs next.
    xdotool mouseup 1 2>/dev/null || true
    stop "$source_pid"
    stop "$target_pid"
    rm -rf "$work"
}
trap cleanup EXIT

fail()
{
    echo "FAIL: $*" >&2
    echo "--- drag source output ---" >&2
    cat "$work/source.log" >&2 2>/dev/null || true
    echo "--- drop target output ---" >&2
    cat "$work/target.log" >&2 2>/dev/null || true
    exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for()
{
    local deadline=$((SECONDS + $1))
    shift

    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The value of one key of the source's info file.
info()
{
    local value
    value=$(sed -n "s/^$1=//p" "$work/info")
    [[ "$value" =~ ^[0-9]+$ ]] || fail "the source's info file has no number for $1: $(cat "$work/info")"
    echo "$value"
}

# The exports go to the source's own temporary folder, which must start empty.
mkdir "$work/home" "$work/source-tmp" "$work/target-tmp"

HOME=$work/home TMPDIR=$work/source-tmp "$source_binary" "$work/info" >"$work/source.log" 2>&1 &
source_pid=$!

HOME=$work/home TMPDIR=$work/target-tmp \
    "$target_binary" "$work/dropped" "$work/entered" "$target_x" "$target_y" "$target_width" "$target_height" >"$work/target.log" 2>&1 &
target_pid=$!

# The visible window of a program with this name; fails at once when the program
# has ended.
find_window()
{
    local pid=$1 name=$2 window deadline=$((SECONDS + 30))

    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        window=$(xdotool search --onlyvisible --pid "$pid" --name "^$name\$" 2>/dev/null | head -n 1) || true

        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi

        sleep 0.1
    done

    return 1
}

source_window=$(find_window "$source_pid" "Mirrowell drag source") || fail "no drag source window appeared"
target_window=$(find_window "$target_pid" "Mirrowell drop target") || fail "no drop target window appeared"

wait_for 10 test -s "$work/info" || fail "the source wrote no info file within 10 s"

first=$(info first_selected)
last=$(info last_selected)
rate=$(info sample_rate)
press_x=$(info press_x)
press_y=$(info press_y)

# Where X put the windows is where the programs asked for them: with no window
# manager nothing moves them, and the press lands where the host says.
geometry()
{
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                             /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }'
}

expected="$(info window_x) $(info window_y) $(info window_width) $(info window_height)"
actual=$(geometry "$source_window")
[ "$actual" = "$expected" ] || fail "the source window is at '$actual' (x y w h), not '$expected'"

expected="$target_x $target_y $target_width $target_height"
actual=$(geometry "$target_window")
[ "$actual" = "$expected" ] || fail "the drop target window is at '$actual' (x y w h), not '$expected'"

# A window can be mapped before it can take events: wait until the source's
# first paint has drawn something other than one colour.
source_area="$(info window_width)x$(info window_height)+0+0"
wait_for 10 bash -c "[ \$(import -window '$source_window' png:- | convert - -crop '$source_area' +repage -format '%k' info:) -gt 16 ]" \
    || fail "the source window was not drawn within 10 s"

[ -z "$(ls -A "$work/source-tmp")" ] || fail "files were exported before the drag: $(ls -A "$work/source-tmp")"

# Press on the selection, move a little within the source (the first movement
# starts the export and the drag), then in steps over to the target, wiggle
# there until the target has taken the drag (it has then told the source it
# accepts the drop), and release.
target_centre_x=$((target_x + target_width / 2))
target_centre_y=$((target_y + target_height / 2))

xdotool mousemove "$press_x" "$press_y"
sleep 0.2
xdotool mousedown 1
sleep 0.2

for step in 1 2 3 4 5; do
    xdotool mousemove "$((press_x + 2 * step))" "$press_y"
    sleep 0.05
done

steps=20
start_x=$((press_x + 10))

for ((step = 1; step <= steps; ++step)); do
    xdotool mousemove "$((start_x + (target_centre_x - start_x) * step / steps))" \
                      "$((press_y + (target_centre_y - press_y) * step / steps))"
    sleep 0.05
done

deadline=$((SECONDS + 10))
wiggle=0

until [ -e "$work/entered" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the drag did not enter the drop target within 10 s of reaching it"
    wiggle=$((1 - wiggle))
    xdotool mousemove "$((target_centre_x + 3 * wiggle))" "$target_centre_y"
    sleep 0.1
done

[ -e "$work/dropped" ] && fail "the drop target took a drop before the release"
xdotool mouseup 1

wait_for 15 test -s "$work/dropped" || fail "the drop target received no drop within 15 s of the release"

timeout 10 tail --pid="$target_pid" -s 0.1 -f /dev/null || true
kill -0 "$target_pid" 2>/dev/null && fail "the drop target did not quit within 10 s of the drop"
status=0
wait "$target_pid" || status=$?
target_pid=
[ "$status" -eq 0 ] || fail "the drop target exited with status $status"

export_file=$work/source-tmp/MirrowellExport.wav
dropped=$(cat "$work/dropped")
[ "$dropped" = "$export_file" ] || fail "the drop carried '$dropped', not '$export_file'"

# One press exports once, whatever number of drag events follow it.
exports=$(ls -A "$work/source-tmp")
[ "$exports" = "MirrowellExport.wav" ] || fail "the source's temporary folder holds '$exports', not just MirrowellExport.wav"

# The source survives the drag and quits cleanly when asked (JUCE quits on SIGINT).
kill -0 "$source_pid" 2>/dev/null || fail "the drag source died during the drag"
kill -INT "$source_pid"
timeout 10 tail --pid="$source_pid" -s 0.1 -f /dev/null || true
kill -0 "$source_pid" 2>/dev/null && fail "the drag source did not quit within 10 s of SIGINT"
status=0
wait "$source_pid" || status=$?
source_pid=
[ "$status" -eq 0 ] || fail "the drag source exited with status $status"

# The file is read here with nothing of JUCE: its RIFF chunks by hand, its
# samples as raw bits, against the signal the host fed (see DragSourceHost.cpp).
/usr/bin/python3 - "$export_file" "$first" "$last" "$rate" <<'EOF' || fail "the exported file does not hold the selection"
import array, struct, sys

path, first, last, rate = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
data = open(path, "rb").read()

if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
    sys.exit("not a RIFF WAVE file")

chunks = {}
offset = 12

while offset + 8 <= len(data):
    name, size = struct.unpack_from("<4sI", data, offset)
    chunks.setdefault(name, data[offset + 8 : offset + 8 + size])
    offset += 8 + size + (size & 1)

fmt, samples = chunks.get(b"fmt "), chunks.get(b"data")

if fmt is None or samples is None:
    sys.exit("no fmt or data chunk")

tag, channels, file_rate, _, block_align, bits = struct.unpack_from("<HHIIHH", fmt)

# WAVE_FORMAT_EXTENSIBLE names the sample format in the first two bytes of its GUID.
if tag == 0xFFFE:
    tag = struct.unpack_from("<H", fmt, 24)[0]

if (tag, channels, file_rate, bits, block_align) != (3, 2, rate, 32, 8):
    sys.exit(f"format {tag}, {channels} channels, {file_rate} Hz, {bits} bits, block {block_align}: "
             f"not 32-bit float stereo at {rate} Hz")

got = array.array("I")
got.frombytes(samples[: len(samples) // 4 * 4])

if sys.byteorder != "little":
    got.byteswap()

count = last - first + 1

if len(got) != 2 * count:
    sys.exit(f"{len(got) // 2} frames, not the {count} selected")

# The host's signal: left p * 2^-23, right -0.25 - p * 2^-24 at ring position p,
# both exact in single precision.
expected = array.array("f")

for p in range(first, last + 1):
    expected.append(p * 2.0 ** -23)
    expected.append(-0.25 - p * 2.0 ** -24)

expected_bits = array.array("I", expected.tobytes())

for i, (a, b) in enumerate(zip(got, expected_bits)):
    if a != b:
        sys.exit(f"frame {i // 2} (ring position {first + i // 2}), channel {i % 2}: "
                 f"bits {a:#010x}, expected {b:#010x}")

print(f"{count} frames of 32-bit float stereo at {file_rate} Hz, equal bit for bit to ring positions {first} ... {last}")
EOF

echo "dropped $dropped"
