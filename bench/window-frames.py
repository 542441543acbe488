#!/usr/bin/python3
# What the live window costs next to a plain JUCE window of its size. The built
# standalone program runs live on a JACK server with its dummy backend, fed
# continuous pink noise, on an X server of its own; at the same time a plain
# window of the same size (bench/PlainWindow.cpp: one full-size image drawn from
# a 60 Hz timer) runs on a second X server. Over the same seconds the script
# counts the frames each window delivers at its X server (a Damage object on the
# top-level window; one frame = one burst of damage) and reads each process's
# CPU time, and its busiest thread's, from /proc. It prints a table of
# frames/s, % of one core, CPU per frame, the ratio of CPU per frame to the
# plain window's, and the ratio of CPU time.
#
#   window-frames.py [STANDALONE PLAIN_WINDOW] [--quick] [--seconds N] [--only TEXT] [--shots DIR]
#
# STANDALONE defaults to build/release/Mirrowell_artefacts/Release/Standalone/Mirrowell,
# PLAIN_WINDOW to build/release/bench/mirrowell_plain_window. --quick leaves out the
# cases that need a full 2-minute ring (each waits 135 s for it). --only keeps
# the runs of the program with a measurement whose name holds TEXT. --shots
# saves a PNG of the program's window as each measurement begins, to see what
# was measured.
#
# Every process runs with a temporary home folder and is ended when the script
# ends, however it ends. Figures mean something only on an otherwise quiet
# machine: the table gives the load average seen at the end of each case.

import argparse
import array
import ctypes
import math
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

RATE = 48000
SCREEN = "2560x1440x24"

# JUCE's own window frame when the input is not muted (so no banner): a 4-pixel
# border and a 26-pixel title bar around the editor. The plain window has the same.
FRAME_LEFT, FRAME_TOP, FRAME_EXTRA_W, FRAME_EXTRA_H = 4, 30, 8, 34

# Damage notifications closer than this in the server's time belong to one
# frame: JUCE blits a frame's rectangles back to back. Frames come no closer
# than its 100 Hz vblank timer allows (its fallback where, as under Xvfb, the
# screen reports no refresh rate), about 10 ms.
BURST_GAP_MS = 4

# Audio before a measurement begins, and the audio a full 2-minute ring needs.
WARM_UP_SECONDS = 3
FULL_RING_SECONDS = 135

SIZES = ((900, 420), (2400, 1350))


class Failure(Exception):
    pass


def die_with_parent():
    # A child left behind by a killed run would hold its X server or the JACK server.
    ctypes.CDLL("libc.so.6").prctl(1, signal.SIGKILL)


def wait_until(timeout, what, predicate, interval=0.1):
    deadline = time.monotonic() + timeout

    while True:
        value = predicate()

        if value:
            return value

        if time.monotonic() > deadline:
            raise Failure(f"{what} (waited {timeout} s)")

        time.sleep(interval)


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


#============================================================================== the cases
class Case:
    """One run of the program: its settings before it starts, what is done to it
    before the first measurement, and one or more measurements, each after its
    own actions."""

    def __init__(self, size, buffer_seconds, warm_up, steps):
        self.size, self.buffer_seconds, self.warm_up, self.steps = size, buffer_seconds, warm_up, steps

    def names(self):
        return [name for name, _ in self.steps]


def cases(quick):
    result = []

    for size in SIZES:
        tag = f"{size[0]}x{size[1]}"
        result += [
            Case(size, 120, WARM_UP_SECONDS, [(f"{tag} 120 s ring, filling", [])]),
            Case(size, 120, WARM_UP_SECONDS, [(f"{tag} 120 s ring, filling, zoom 64", ["zoom 64"])]),
            Case(size, 120, WARM_UP_SECONDS, [(f"{tag} 120 s ring, filling, M view", ["M"])]),
            Case(size, 600, WARM_UP_SECONDS, [(f"{tag} 600 s ring, filling", [])]),
            # With Playback Capture on, as every window opens, continuous sound keeps
            # a capture running that writes into the frozen ring and moves the level;
            # with it off the frozen ring takes nothing and the level settles.
            # Switching it off resumes the view, so the freeze comes after; a run of
            # its own, so that both frozen views show the same audio.
            Case(size, 120, WARM_UP_SECONDS, [(f"{tag} frozen", ["freeze"])]),
            Case(size, 120, WARM_UP_SECONDS, [(f"{tag} frozen, Playback Capture off", ["capture off", "freeze"])]),
        ]

        if not quick:
            # Once the ring is full its content no longer grows, so one run serves
            # the three full-ring views.
            result.append(Case(size, 120, FULL_RING_SECONDS, [
                (f"{tag} 120 s ring, full", []),
                (f"{tag} 120 s ring, full, M view", ["M"]),
                (f"{tag} 120 s ring, full, zoom 64", ["L+R", "zoom 64"]),
            ]))

    return result


#============================================================================== audio
def write_pink_noise(path, seconds):
    """Stereo pink noise (white noise through a sum of one-pole filters, a
    well-known economical -3 dB/octave approximation; each channel its own),
    about -16 dBFS RMS: never silent for the 100 ms that would end a capture."""
    rnd = random.Random(7)
    frames = seconds * RATE
    channels = []

    for _ in range(2):
        b0 = b1 = b2 = b3 = b4 = b5 = b6 = 0.0
        out = array.array("f", bytes(4 * frames))

        for i in range(frames):
            white = rnd.uniform(-1.0, 1.0)
            b0 = 0.99886 * b0 + white * 0.0555179
            b1 = 0.99332 * b1 + white * 0.0750759
            b2 = 0.96900 * b2 + white * 0.1538520
            b3 = 0.86650 * b3 + white * 0.3104856
            b4 = 0.55000 * b4 + white * 0.5329522
            b5 = -0.7616 * b5 - white * 0.0168980
            out[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362
            b6 = white * 0.115926

        rms = math.sqrt(sum(v * v for v in out) / frames)
        gain = 0.16 / rms
        channels.append(array.array("f", (v * gain for v in out)))

    data = array.array("f", bytes(8 * frames))
    data[0::2], data[1::2] = channels

    if sys.byteorder != "little":
        data.byteswap()

    payload = data.tobytes()
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(payload)) + payload

    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


#============================================================================== X
class XServer:
    """An Xvfb of our own and one connection to it with the DAMAGE extension."""

    def __init__(self, run, name):
        from Xlib import display

        read_end, write_end = os.pipe()
        self.process = run.spawn(name, ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                                        "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), server=True)
        os.close(write_end)

        number = b""

        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            deadline = time.monotonic() + 15

            while not number.endswith(b"\n"):
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise Failure(f"{name} did not start")

                if select.select([pipe], [], [], 0.2)[0]:
                    chunk = pipe.read(16)

                    if not chunk:
                        raise Failure(f"{name} closed its display pipe")

                    number += chunk

        self.name = f":{int(number)}"
        self.display = display.Display(self.name)

        if not self.display.has_extension("DAMAGE"):
            raise Failure(f"{name} has no DAMAGE extension")

        self.display.damage_query_version()
        self.root = self.display.screen().root
        self.damage = None
        self.window = None

    def env(self):
        return {"DISPLAY": self.name}

    def find_window(self, process, title, timeout=30):
        def found():
            if process.poll() is not None:
                raise Failure(f"the program showing '{title}' ended with status {process.returncode}")

            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid),
                                     "--name", f"^{re.escape(title)}$"],
                                    capture_output=True, text=True, env=dict(os.environ, **self.env()))
            ids = result.stdout.split()
            return int(ids[0]) if ids else None

        return wait_until(timeout, f"no window '{title}' appeared", found)

    def watch(self, wid):
        """Damage reports for the top-level window; its children's drawing is included."""
        from Xlib.ext import damage

        self.forget()
        self.window = self.display.create_resource_object("window", wid)
        self.damage = self.window.damage_create(damage.DamageReportRawRectangles)
        self.display.sync()

    def forget(self):
        if self.damage is not None:
            try:
                self.display.damage_destroy(self.damage)
                self.display.sync()
            except Exception:
                pass  # the window went with its program

        self.damage = self.window = None

        while self.display.pending_events():
            self.display.next_event()

    def geometry(self):
        size = self.window.get_geometry()
        origin = self.window.translate_coords(self.root, 0, 0)
        return -origin.x, -origin.y, size.width, size.height

    def content_size(self):
        _, _, width, height = self.geometry()
        return width - FRAME_EXTRA_W, height - FRAME_EXTRA_H

    def save_png(self, path):
        from Xlib import X

        _, _, width, height = self.geometry()
        data = self.window.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF).data

        # Xvfb's 24-bit visual: 32 bits a pixel, blue, green, red, pad.
        n = width * height
        rgb = bytearray(3 * n)
        rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4][:n], data[1::4][:n], data[0::4][:n]
        stride = 3 * width
        raw = b"".join(b"\0" + bytes(rgb[y * stride: (y + 1) * stride]) for y in range(height))

        def chunk(kind, payload):
            return (struct.pack(">I", len(payload)) + kind + payload
                    + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class FrameCount:
    """Bursts of damage notifications on one server, grouped by the server's own
    time stamps so that a late reader here cannot merge or split frames."""

    def __init__(self, server):
        from Xlib.ext import damage

        # python-xlib registers a copy of the event class for each display: the
        # event's code is what identifies it.
        self.server = server
        self.code = server.display.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
        self.frames, self.last, self.first, self.longest = 0, None, None, 0

    def take(self):
        display = self.server.display

        while display.pending_events():
            event = display.next_event()

            if event.type != self.code:
                continue

            stamp = event.timestamp

            if self.last is None or stamp - self.last >= BURST_GAP_MS:
                if self.first is None:
                    self.first = stamp
                else:
                    self.longest = max(self.longest, stamp - self.last)

                self.frames += 1

            self.last = stamp


#============================================================================== CPU
def cpu_ticks(path):
    with open(path) as f:
        text = f.read()

    fields = text.rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12]), text[text.index("(") + 1: text.rindex(")")]


class CpuReading:
    """A process's CPU time (exited threads included) and each thread's."""

    def __init__(self, pid):
        self.pid = pid
        self.total = cpu_ticks(f"/proc/{pid}/stat")[0]
        self.threads = {}

        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                self.threads[tid] = cpu_ticks(f"/proc/{pid}/task/{tid}/stat")
            except OSError:
                pass  # a thread that has just ended

    def since(self, earlier, hz):
        """Seconds of CPU since `earlier`, and the busiest thread's name and seconds."""
        busiest, name = 0, "-"

        for tid, (ticks, comm) in self.threads.items():
            used = ticks - earlier.threads.get(tid, (0, comm))[0]

            if used > busiest:
                busiest, name = used, "message thread" if tid == str(self.pid) else comm

        return (self.total - earlier.total) / hz, name, busiest / hz


#============================================================================== one run of the script
class Run:
    def __init__(self, standalone, plain, shots):
        self.standalone, self.plain, self.shots = standalone, plain, shots
        self.work = tempfile.mkdtemp(prefix="mirrowell-frames-")
        self.processes = []
        self.servers = []
        self.logs = []
        self.server = f"mirrowell-frames-{os.getpid()}"
        self.hz = os.sysconf("SC_CLK_TCK")
        self.program_x = self.plain_x = None

    def spawn(self, name, args, env=None, pass_fds=(), server=False):
        log_path = os.path.join(self.work, f"{len(self.logs):02d}-{name}.log")

        with open(log_path, "wb") as log:
            process = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                       env=dict(os.environ, **(env or {})), pass_fds=pass_fds,
                                       preexec_fn=die_with_parent)

        self.processes.append(process)
        self.logs.append((name, log_path, process))

        if server:
            self.servers.append(process)

        return process

    def stop(self, process, gently=False):
        if process is None or process.poll() is not None:
            return

        # The programs hold nothing worth a clean exit; the servers are let go gently.
        if not gently:
            process.kill()
            process.wait()
            return

        process.terminate()

        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def cleanup(self):
        # A second Ctrl-C must not cut the cleaning short.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)

        for process in reversed(self.processes):
            self.stop(process, gently=process in self.servers)

        shutil.rmtree(self.work, ignore_errors=True)

    def log_tail(self, process):
        for name, path, p in self.logs:
            if p is process:
                with open(path, "rb") as f:
                    return f"--- {name} ---\n" + f.read()[-3000:].decode("utf-8", "replace")

        return ""

    def jack_env(self, **extra):
        return dict(JACK_DEFAULT_SERVER=self.server, JACK_NO_START_SERVER="1", **extra)

    def jack_ports(self, connections=False):
        result = subprocess.run(["jack_lsp"] + (["-c"] if connections else []), capture_output=True, text=True,
                                env=dict(os.environ, **self.jack_env()))
        return result.stdout if result.returncode == 0 else ""

    def connected(self, port, peer_prefix):
        lines = self.jack_ports(True).splitlines()

        for i, line in enumerate(lines):
            if line == port:
                for peer in lines[i + 1:]:
                    if not peer.startswith("   "):
                        break
                    if peer.strip().startswith(peer_prefix):
                        return True

        return False

    def start(self):
        self.program_x = XServer(self, "Xvfb-program")
        self.plain_x = XServer(self, "Xvfb-plain")

        jackd = self.spawn("jackd", ["jackd", "-n", self.server, "-d", "dummy", "-r", str(RATE), "-p", "512"],
                           server=True)

        def running():
            if jackd.poll() is not None:
                raise Failure(f"jackd ended with status {jackd.returncode}\n{self.log_tail(jackd)}")
            return "system:capture_1" in self.jack_ports()

        wait_until(15, "the JACK server did not start", running)

        self.noise = os.path.join(self.work, "pink.wav")
        write_pink_noise(self.noise, 10)

    def write_settings(self, home, case):
        os.makedirs(os.path.join(home, ".config", "Tervanek Audio"))

        # JUCE's own settings: JACK, and the input unmuted (JUCE mutes it by default).
        with open(os.path.join(home, ".config", "Mirrowell.settings"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
                    '  <VALUE name="audioSetup"><DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"'
                    f' audioInputDeviceName="system" audioDeviceRate="{RATE}.0" audioDeviceBufferSize="512"/></VALUE>\n'
                    '  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n')

        with open(os.path.join(home, ".config", "Tervanek Audio", "Mirrowell.settings"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
                    f'  <VALUE name="bufferSeconds" val="{case.buffer_seconds}.0"/>\n'
                    f'  <VALUE name="editorWidth" val="{case.size[0]}"/>\n'
                    f'  <VALUE name="editorHeight" val="{case.size[1]}"/>\n</PROPERTIES>\n')

    # ---- the program's controls, in its editor's coordinates
    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True,
                       env=dict(os.environ, **self.program_x.env()))

    def to_screen(self, x, y):
        wx, wy, _, _ = self.program_x.geometry()
        return wx + FRAME_LEFT + x, wy + FRAME_TOP + y

    def click(self, x, y):
        self.xdotool("mousemove", *self.to_screen(x, y))
        time.sleep(0.1)
        self.xdotool("click", 1)
        time.sleep(0.2)

    def act(self, action, size):
        width, height = size
        strip_y = height - 6 - 30

        if action == "freeze":
            self.click(6 + 40, strip_y + 15)
        elif action == "capture off":
            self.click(87 + 14, strip_y + 15)
        elif action == "M":
            self.click(146 + 15, strip_y + 15)
        elif action == "L+R":
            self.click(206 + 20, strip_y + 15)
        elif action == "zoom 64":
            # The zoom slider pressed in its middle and dragged past its right end.
            x, y = width - 6 - 24 - 150 + 5, strip_y + 2
            sx, sy = self.to_screen(x + 70, y + 13)
            self.xdotool("mousemove", sx, sy)
            time.sleep(0.1)
            self.xdotool("mousedown", 1)

            for step in range(1, 13):
                self.xdotool("mousemove", sx + 140 * step // 12, sy)
                time.sleep(0.03)

            self.xdotool("mouseup", 1)
        else:
            raise Failure(f"unknown action {action}")

    def park_pointer(self):
        # Off the window, so that no hover, tooltip or cursor drawing lands in it.
        self.xdotool("mousemove", 2559, 1439)

    # ---- one case
    def run_case(self, case, seconds, index):
        home = os.path.join(self.work, f"home-{index}")
        self.write_settings(home, case)
        program = self.spawn("Mirrowell", [self.standalone],
                             dict(self.jack_env(), **self.program_x.env(), HOME=home, TMPDIR=self.work))
        plain = self.spawn("plain-window", [self.plain, str(case.size[0]), str(case.size[1])],
                           dict(self.plain_x.env(), HOME=home))
        player = None
        rows = []

        try:
            self.program_x.watch(self.program_x.find_window(program, "Mirrowell"))
            self.plain_x.watch(self.plain_x.find_window(plain, "Mirrowell plain window"))
            wait_until(15, "the program's JACK inputs did not appear",
                       lambda: self.connected("Mirrowell:in_1", "system:capture_1"))

            for server, what in ((self.program_x, "program"), (self.plain_x, "plain window")):
                got = server.content_size()

                if got != case.size:
                    raise Failure(f"the {what}'s window holds {got[0]} x {got[1]}, not {case.size[0]} x {case.size[1]}")

            # One jack-play for the whole case, the file over and over.
            repeats = int(case.warm_up + len(case.steps) * (seconds + 5)) // 10 + 3
            player = self.spawn("jack-play", ["jack-play"] + [self.noise] * repeats,
                                self.jack_env(JACK_PLAY_CONNECT_TO="Mirrowell:in_%d"))
            wait_until(10, "jack-play did not connect to the program's inputs",
                       lambda: self.connected("Mirrowell:in_1", "jack-play"))
            self.park_pointer()
            time.sleep(case.warm_up)

            for name, actions in case.steps:
                for action in actions:
                    self.act(action, case.size)

                if actions:
                    self.park_pointer()
                    # Lets the freeze flash and any transition finish.
                    time.sleep(1.0)

                if self.shots:
                    self.program_x.save_png(os.path.join(self.shots, re.sub(r"[^0-9a-zA-Z]+", "-", name) + ".png"))

                rows.append(self.measure(name, program, plain, seconds))

                for process, what in ((program, "the program"), (plain, "the plain window"), (player, "jack-play")):
                    if process.poll() is not None:
                        raise Failure(f"{what} ended during '{name}'\n{self.log_tail(process)}")
        finally:
            self.program_x.forget()
            self.plain_x.forget()

            for process in (player, program, plain):
                self.stop(process)

        return rows

    def measure(self, name, program, plain, seconds):
        counts = [FrameCount(self.program_x), FrameCount(self.plain_x)]
        pids = [program.pid, plain.pid, self.program_x.process.pid, self.plain_x.process.pid]

        # What is queued happened before the measurement.
        for count in counts:
            count.take()
            count.frames, count.first, count.longest = 0, None, 0

        before = [CpuReading(pid) for pid in pids]
        started = time.monotonic()
        end = started + seconds
        fds = [count.server.display.fileno() for count in counts]

        while True:
            left = end - time.monotonic()

            if left <= 0:
                break

            select.select(fds, [], [], min(left, 0.05))

            for count in counts:
                count.take()

        for count in counts:
            count.take()

        after = [CpuReading(pid) for pid in pids]
        wall = time.monotonic() - started
        used = [a.since(b, self.hz) for a, b in zip(after, before)]
        return dict(name=name, wall=wall, load=load_average(),
                    frames=[c.frames for c in counts], longest=[c.longest for c in counts],
                    cpu=[u[0] for u in used[:2]], busiest=[u[1:] for u in used[:2]],
                    xserver=[u[0] for u in used[2:]])


#============================================================================== the table
def print_table(rows, out=sys.stdout):
    header = ("case", "frames/s", "longest gap", "% of a core", "busiest thread", "CPU/frame",
              "plain frames/s", "plain %", "plain CPU/frame", "CPU/frame ratio", "CPU ratio", "X server %", "load")
    print("| " + " | ".join(header) + " |", file=out)
    print("|" + "---|" * len(header), file=out)

    for row in rows:
        wall = row["wall"]
        fps = [f / wall for f in row["frames"]]
        share = [100 * c / wall for c in row["cpu"]]
        per_frame = [1000 * c / f if f else float("inf") for c, f in zip(row["cpu"], row["frames"])]
        thread, thread_seconds = row["busiest"][0]
        ratio = per_frame[0] / per_frame[1] if per_frame[1] not in (0, float("inf")) else float("nan")
        # A window with nothing to show anew delivers no frame: only its CPU compares.
        frame_cells = (f"{per_frame[0]:.2f} ms", f"{ratio:.2f}x") if row["frames"][0] else ("no frames", "-")
        x_share = [100 * c / wall for c in row["xserver"]]
        cells = (row["name"], f"{fps[0]:.1f}", f"{row['longest'][0]} ms", f"{share[0]:.1f}",
                 f"{thread} {100 * thread_seconds / wall:.1f} %", frame_cells[0],
                 f"{fps[1]:.1f}", f"{share[1]:.1f}", f"{per_frame[1]:.2f} ms", frame_cells[1],
                 f"{share[0] / share[1]:.2f}x", f"{x_share[0]:.1f} / {x_share[1]:.1f}", f"{row['load']:.1f}")
        print("| " + " | ".join(cells) + " |", file=out)


def main():
    parser = argparse.ArgumentParser(description="frames and CPU of the live window next to a plain JUCE window")
    build = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "release")
    parser.add_argument("standalone", nargs="?",
                        default=os.path.join(build, "Mirrowell_artefacts", "Release", "Standalone", "Mirrowell"))
    parser.add_argument("plain_window", nargs="?", default=os.path.join(build, "bench", "mirrowell_plain_window"))
    parser.add_argument("--quick", action="store_true", help="leave out the cases that need a full ring")
    parser.add_argument("--seconds", type=float, default=20, help="length of each measurement (default 20)")
    parser.add_argument("--only", default="", help="run only the cases whose name holds this text")
    parser.add_argument("--shots", help="folder for a PNG of the program's window at each measurement")
    args = parser.parse_args()

    for path in (args.standalone, args.plain_window):
        if not os.access(path, os.X_OK):
            sys.exit(f"window-frames: {path} is not an executable program")

    chosen = [case for case in cases(args.quick) if any(args.only in name for name in case.names())]

    if not chosen:
        sys.exit(f"window-frames: no case holds '{args.only}'")

    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    # Ctrl-C arrives as KeyboardInterrupt (even where the shell started this with
    # SIGINT ignored); a plain kill is made to unwind the same way.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("window-frames: terminated"))
    run = Run(os.path.abspath(args.standalone), os.path.abspath(args.plain_window), args.shots)
    rows = []
    status = 0

    try:
        run.start()
        print(f"window-frames: {sum(len(c.steps) for c in chosen)} measurement(s) of {args.seconds:g} s, "
              f"load average {load_average():.1f} on {os.cpu_count()} CPUs", file=sys.stderr)

        for index, case in enumerate(chosen):
            for row in run.run_case(case, args.seconds, index):
                rows.append(row)
                print(f"  {row['name']}: {row['frames'][0] / row['wall']:.1f} frames/s, "
                      f"{100 * row['cpu'][0] / row['wall']:.1f} % (plain {row['frames'][1] / row['wall']:.1f} "
                      f"frames/s, {100 * row['cpu'][1] / row['wall']:.1f} %)", file=sys.stderr)
    except Failure as failure:
        print(f"window-frames: {failure}", file=sys.stderr)
        status = 1
    except KeyboardInterrupt:
        print("window-frames: interrupted", file=sys.stderr)
        status = 130
    finally:
        run.cleanup()

    if rows:
        print_table(rows)

    sys.exit(status)


if __name__ == "__main__":
    main()
