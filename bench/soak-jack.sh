#!/usr/bin/env bash
# A long run of the built standalone program on a JACK server with its dummy
# backend, fed continuous audio for longer than its ring holds, on a fresh X
# server with a fresh home folder. Every few seconds it samples the program's
# resident memory; at the end it reports the memory once the ring was full, the
# JACK xruns (at start-up and afterwards) and the program's CPU time per second
# of audio, in all and per thread. Not run by CI: it takes minutes, and its
# figures mean something only on an otherwise idle machine.
#
#   bench/soak-jack.sh STANDALONE [MINUTES]
#
# MINUTES defaults to 12, longer than the 10-minute ring. Environment:
#   SOAK_BUFFER_SECONDS  the buffer length set before the start (120, 300 or 600; default 600)
#   SOAK_SAMPLE_SECONDS  seconds between memory samples (default 5)
#   SOAK_OUT             folder for the samples (memory.csv) and jackd's output (default: a temporary one, kept)
#
# Exits 1 when the memory grew by more than 4 MiB after the ring was full, or
# when JACK reported an xrun after start-up.
set -euo pipefail

if [ "${1:-}" != "--inside-xvfb" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" --inside-xvfb "$@"
fi
shift

binary=$1
minutes=${2:-12}
buffer_seconds=${SOAK_BUFFER_SECONDS:-600}
interval=${SOAK_SAMPLE_SECONDS:-5}
out=${SOAK_OUT:-$(mktemp -d /tmp/mirrowell-soak.XXXXXX)}
mkdir -p "$out"

rate=48000
work=$(mktemp -d)
server=mirrowell-soak-$$
export JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1

jackd_pid=
app_pid=
player_pid=

cleanup()
{
    for pid in "$player_pid" "$app_pid" "$jackd_pid"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done

    rm -rf "$work"
}
trap cleanup EXIT

fail()
{
    echo "soak: $*" >&2
    exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for()
{
    local deadline=$((SECONDS + $1))
    shift

    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

xruns() { grep -c XRun "$out/jackd.log" || true; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }

# Ten seconds of noise and a tone, never silent for the 100 ms that would end a
# capture: the ring keeps recording for the whole run, as it does under a stream.
/usr/bin/python3 - "$work/feed.wav" "$rate" <<'EOF'
import array, math, random, struct, sys

path, rate = sys.argv[1], int(sys.argv[2])
rnd = random.Random(11)
samples = array.array("f")

for i in range(10 * rate):
    tone = 0.2 * math.sin(2 * math.pi * 220 * i / rate)
    samples.append(tone + rnd.uniform(-0.1, 0.1))
    samples.append(tone * 0.5 + rnd.uniform(-0.1, 0.1))

data = samples.tobytes()
fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(path, "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
EOF

home=$work/home
mkdir -p "$home/.config/Tervanek Audio"

# JUCE's own settings: JACK, and the input unmuted (JUCE mutes it by default).
cat >"$home/.config/Mirrowell.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup"><DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" audioDeviceRate="$rate.0" audioDeviceBufferSize="512"/></VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

cat >"$home/.config/Tervanek Audio/Mirrowell.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="bufferSeconds" val="$buffer_seconds.0"/>
</PROPERTIES>
EOF

jackd -n "$server" -d dummy -r "$rate" -p 512 >"$out/jackd.log" 2>&1 &
jackd_pid=$!
wait_for 15 bash -c 'jack_lsp 2>/dev/null | grep -q system:capture_1' || fail "the JACK server did not start"

before_start=$(xruns)
HOME=$home TMPDIR=$work "$binary" >"$out/program.log" 2>&1 &
app_pid=$!

connected() { jack_lsp -c 2>/dev/null | grep -A2 '^Mirrowell:in_1$' | grep -q system:capture_1; }
wait_for 30 connected || fail "the program's JACK ports did not appear"
timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Mirrowell$' >/dev/null \
    || fail "no Mirrowell window appeared"

# jackd reports late: what it has reported by now happened while the program started.
sleep 1
startup_xruns=$(($(xruns) - before_start))

# One jack-play for the whole run: the file over and over, with no client restart between.
repeats=$(((minutes * 60 + 9) / 10 + 1))
files=()
for ((i = 0; i < repeats; ++i)); do files+=("$work/feed.wav"); done

JACK_PLAY_CONNECT_TO='Mirrowell:in_%d' jack-play -c 3 "${files[@]}" >"$out/jack-play.log" 2>&1 &
player_pid=$!

clock_ticks=$(getconf CLK_TCK)
start_ticks=$(cpu_ticks)
start_time=$(date +%s.%N)
start_xruns=$(xruns)
duration=$((minutes * 60))
full_at=$((buffer_seconds + 15))

echo "seconds,rss_kib,xruns" >"$out/memory.csv"
echo "soak: ${minutes} min of audio into a ${buffer_seconds} s ring, memory every ${interval} s; figures in $out"

elapsed=0
full_min=
full_max=
peak=0

while [ "$elapsed" -lt "$duration" ]; do
    sleep "$interval"
    kill -0 "$app_pid" 2>/dev/null || fail "the program died after ${elapsed} s: $(tail -5 "$out/program.log")"
    kill -0 "$player_pid" 2>/dev/null || fail "jack-play stopped after ${elapsed} s"

    elapsed=$(awk -v s="$start_time" -v n="$(date +%s.%N)" 'BEGIN { printf "%d", n - s }')
    rss=$(rss_kib)
    running_xruns=$(($(xruns) - start_xruns))
    echo "$elapsed,$rss,$running_xruns" >>"$out/memory.csv"
    [ "$rss" -gt "$peak" ] && peak=$rss

    # Once the ring has wrapped, nothing new should be allocated.
    if [ "$elapsed" -ge "$full_at" ]; then
        [ -z "$full_min" ] || [ "$rss" -lt "$full_min" ] && full_min=$rss
        [ -z "$full_max" ] || [ "$rss" -gt "$full_max" ] && full_max=$rss
    fi

    if [ $((elapsed % 60)) -lt "$interval" ]; then
        echo "  ${elapsed} s: RSS $((rss / 1024)) MiB, xruns since start-up ${running_xruns}"
    fi
done

end_ticks=$(cpu_ticks)
end_time=$(date +%s.%N)
running_xruns=$(($(xruns) - start_xruns))

# Where the time went, by thread: JUCE's message thread is the process's own id.
threads=$(/usr/bin/python3 - "$app_pid" "$clock_ticks" <<'EOF'
import os, sys

pid, hz = sys.argv[1], int(sys.argv[2])
rows = []

for tid in os.listdir(f"/proc/{pid}/task"):
    with open(f"/proc/{pid}/task/{tid}/stat") as f:
        text = f.read()

    name = text[text.index("(") + 1: text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    label = "message thread" if tid == pid else name
    rows.append(((int(fields[11]) + int(fields[12])) / hz, label))

print(", ".join(f"{label} {seconds:.1f} s" for seconds, label in sorted(rows, reverse=True)[:5]))
EOF
)

awk -v t0="$start_ticks" -v t1="$end_ticks" -v hz="$clock_ticks" -v s0="$start_time" -v s1="$end_time" \
    -v peak="$peak" -v fmin="${full_min:-0}" -v fmax="${full_max:-0}" -v sx="$startup_xruns" -v rx="$running_xruns" \
    -v threads="$threads" -v full="$full_at" 'BEGIN {
    audio = s1 - s0; cpu = (t1 - t0) / hz
    printf "soak: %.0f s of audio; CPU %.1f s, %.2f%% of one core per second of audio\n", audio, cpu, 100 * cpu / audio
    printf "soak: peak RSS %.1f MiB", peak / 1024
    if (fmax > 0) printf "; after the ring was full (from %d s) %.1f ... %.1f MiB (spread %.2f MiB)", full, fmin / 1024, fmax / 1024, (fmax - fmin) / 1024
    else printf "; the ring was never full (run longer than %d s)", full
    printf "\nsoak: JACK xruns: %d at start-up, %d while running\n", sx, rx
    printf "soak: CPU time by thread over the whole run: %s\n", threads
}'

status=0

if [ -n "$full_max" ] && [ $((full_max - full_min)) -gt 4096 ]; then
    echo "soak: FAIL: the memory grew by $(((full_max - full_min) / 1024)) MiB after the ring was full" >&2
    status=1
fi

if [ "$running_xruns" -gt 0 ]; then
    echo "soak: FAIL: JACK reported $running_xruns xrun(s) while the program ran" >&2
    status=1
fi

exit "$status"
