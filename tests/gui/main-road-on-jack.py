#!/usr/bin/python3
# The built standalone program doing its main job for a user, through real parts
# only: a JACK server with its dummy backend, a fresh X server with no window
# manager, the pointer and keyboard driven by xdotool, and a drop-target window
# of the tests' own. A known stereo burst goes into the program's inputs; the
# window must freeze with the capture selected; a drag from the selection onto
# the drop target must deliver a WAV file that holds the burst as sent, less the
# capture's 20 ms tail trim; and the program's outputs must carry its inputs
# unchanged over the whole run. Screenshots of every stage are kept as PNGs.
#
#   main-road-on-jack.py SCENARIO STANDALONE DROP_TARGET SCREENSHOT_FOLDER
#
# Scenarios:
#   stereo   the waiting window (no server), then the live view, the capture and
#            its freeze flash, a stereo drag-out, and the preferences overlay
#   mono     a 10-minute buffer, the waveform zoomed to 64 and the M view: the
#            drag-out is mono (L + R) x 0.5
#   restart  buffer length, hue, grid and window size (the settings file) and
#            zoom and amplitude (JUCE's standalone state) survive quitting and
#            starting again
#   stall    the message thread alone held up for half a second as the burst
#            begins, as a busy host's GUI thread can be: the audio thread still
#            records it all, and the drag-out must still hold all of it

import array
import colorsys
import ctypes
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
import zlib

RATE = 48000
SCREEN = (1600, 1200)

# JUCE's own window frame when the input is not muted (so no banner): a 4-pixel
# border and a 26-pixel title bar around the editor.
FRAME_LEFT, FRAME_TOP, FRAME_EXTRA_W, FRAME_EXTRA_H = 4, 30, 8, 34

# Where the drop target stands: below the program's window, which JUCE centres.
TARGET = (100, 960, 400, 200)

# The capture's tail trim at 48 kHz: 20 ms.
TRIM = 960

# The signal: silence, a burst whose every sample is loud on both channels (so
# the capture starts at its first sample and ends one past its last), silence.
LEAD, BURST, TAIL = 12000, 48000, 48000

# The default palette's waveform colour before any hue rotation.
BASE_COLOUR = (0x66, 0xCC, 0xFF)


def main():
    if len(sys.argv) < 2 or sys.argv[1] != "--inside-xvfb":
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN[0]}x{SCREEN[1]}x24 -noreset",
                               sys.executable, os.path.abspath(__file__), "--inside-xvfb"] + sys.argv[1:])

    scenario, program, drop_target, shots = sys.argv[2:6]
    scenarios = {"stereo": stereo_scenario, "mono": mono_scenario, "restart": restart_scenario,
                 "stall": stall_scenario}

    if scenario not in scenarios:
        sys.exit(f"unknown scenario {scenario}")

    os.makedirs(shots, exist_ok=True)
    run = Run(program, drop_target, shots, scenario)

    # ctest's timeout ends the test with SIGTERM: clean up all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))

    try:
        scenarios[scenario](run)
    except Failure as failure:
        run.dump_logs()
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
    finally:
        run.cleanup()

    if run.soft_failures:
        run.dump_logs()

        for failure in run.soft_failures:
            print(f"FAIL: {failure}", file=sys.stderr)

        sys.exit(1)

    print(f"{scenario}: passed; screenshots in {shots}")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(timeout, what, predicate, interval=0.05):
    deadline = time.monotonic() + timeout

    while True:
        value = predicate()

        if value:
            return value

        if time.monotonic() > deadline:
            raise Failure(f"{what} (waited {timeout} s)")

        time.sleep(interval)


def die_with_parent():
    # A child left behind by a killed test would hold the JACK server or the display.
    ctypes.CDLL("libc.so.6").prctl(1, signal.SIGKILL)


#============================================================================== audio files
def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def write_float_wav(path, channels, frames):
    data = array.array("f", [v for frame in frames for v in frame])

    if sys.byteorder != "little":
        data.byteswap()

    payload = data.tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(payload)) + payload

    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read_float_wav(path):
    """(format tag, channels, rate, bits) and the samples as raw 32-bit words and
    as floats, read by hand: nothing of JUCE's reader is trusted here."""
    with open(path, "rb") as f:
        data = f.read()

    check(data[0:4] == b"RIFF" and data[8:12] == b"WAVE", f"{path} is not a RIFF WAVE file")

    chunks, offset = {}, 12

    while offset + 8 <= len(data):
        name, size = struct.unpack_from("<4sI", data, offset)
        chunks.setdefault(name, data[offset + 8: offset + 8 + size])
        offset += 8 + size + (size & 1)

    fmt, samples = chunks.get(b"fmt "), chunks.get(b"data")
    check(fmt is not None and samples is not None, f"{path} has no fmt or data chunk")

    tag, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", fmt)

    # WAVE_FORMAT_EXTENSIBLE names the sample format in the first two bytes of its GUID.
    if tag == 0xFFFE:
        tag = struct.unpack_from("<H", fmt, 24)[0]

    words = array.array("I")
    words.frombytes(samples[: len(samples) // 4 * 4])

    if sys.byteorder != "little":
        words.byteswap()

    return (tag, channels, rate, bits), words, array.array("f", words.tobytes())


def make_signal(path, seed):
    """Writes the test signal; returns its frames as float32 pairs."""
    rnd = random.Random(seed)

    def loud():
        magnitude = rnd.uniform(0.01, 0.5)
        return f32(magnitude if rnd.random() < 0.5 else -magnitude)

    frames = [(0.0, 0.0)] * LEAD + [(loud(), loud()) for _ in range(BURST)] + [(0.0, 0.0)] * TAIL
    write_float_wav(path, 2, frames)
    return frames


def bits_of(values):
    return array.array("I", array.array("f", values).tobytes())


#============================================================================== JUCE's stored state
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_juce_base64(text):
    """MemoryBlock::toBase64Encoding: the byte count, a dot, then 6 bits a character,
    least significant bits first."""
    size, _, digits = text.partition(".")
    value = 0

    for i, c in enumerate(digits):
        value |= JUCE_BASE64.index(c) << (6 * i)

    size = int(size)
    return (value & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def read_properties(path):
    check(os.path.isfile(path), f"no settings file at {path}")
    root = ElementTree.parse(path).getroot()
    values = {}

    for value in root.iter("VALUE"):
        values[value.get("name")] = value.get("val") if value.get("val") is not None else value

    return values


def plugin_state(juce_settings):
    """The processor's state as JUCE's standalone stored it on quitting."""
    properties = read_properties(juce_settings)
    check("filterState" in properties, f"{juce_settings} holds no filterState: {properties}")

    block = decode_juce_base64(properties["filterState"])
    check(len(block) > 9 and struct.unpack_from("<I", block, 0)[0] == 0x21324356,
          "the stored plug-in state is not JUCE's XML block")

    text = block[8:].split(b"\0", 1)[0].decode("utf-8")
    element = ElementTree.fromstring(text)
    check(element.tag == "MirrowellState", f"the stored plug-in state is {text}")
    return element.attrib


#============================================================================== the X server
class Image:
    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def px(self, x, y):
        # Xvfb's 24-bit visual: 32 bits a pixel, blue, green, red, pad.
        i = 4 * (y * self.width + x)
        return self.data[i + 2], self.data[i + 1], self.data[i]

    def save_png(self, path):
        n = self.width * self.height
        rgb = bytearray(3 * n)
        rgb[0::3] = self.data[2::4][:n]
        rgb[1::3] = self.data[1::4][:n]
        rgb[2::3] = self.data[0::4][:n]
        stride = 3 * self.width
        raw = b"".join(b"\0" + bytes(rgb[y * stride: (y + 1) * stride]) for y in range(self.height))

        def chunk(kind, payload):
            return (struct.pack(">I", len(payload)) + kind + payload
                    + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class Screen:
    def __init__(self):
        from Xlib import display
        self.display = display.Display()
        self.root = self.display.screen().root

        # JUCE looks these atoms up without creating them, and a bare X server has
        # none until a window manager makes them: without them the window takes no
        # WM_DELETE_WINDOW. -noreset keeps them after this client is gone.
        for name in ("WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS"):
            self.display.intern_atom(name)

        self.display.sync()

    def window(self, wid):
        return self.display.create_resource_object("window", wid)

    def geometry(self, wid):
        window = self.window(wid)
        size = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return -origin.x, -origin.y, size.width, size.height

    def grab(self, wid, x=0, y=0, width=None, height=None):
        from Xlib import X

        if width is None:
            _, _, width, height = self.geometry(wid)

        image = self.window(wid).get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        return Image(width, height, image.data)

    def close_window(self, wid):
        """What a window manager sends when the user clicks a window's close button."""
        from Xlib import X
        from Xlib.protocol import event

        window = self.window(wid)
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        check(delete in (window.get_wm_protocols() or []), "the window does not take WM_DELETE_WINDOW")
        window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                              data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                          event_mask=X.NoEventMask)
        self.display.sync()


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def find_window(pid, name, process, timeout=30):
    def found():
        check(process.poll() is None, f"the program showing '{name}' ended with status {process.returncode}")
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", f"^{name}$"],
                                capture_output=True, text=True)
        ids = result.stdout.split()
        return int(ids[0]) if ids else None

    return wait_until(timeout, f"no window '{name}' appeared", found, 0.1)


#============================================================================== pixels
def brightness(p):
    return sum(p) / 3


def near_white(p):
    return p[0] > 200 and p[1] > 200 and p[2] > 180


def is_thumb(p):
    # The sliders' thumb colour 0xffbbbbbb, allowing for its anti-aliased rim.
    return all(abs(c - 0xBB) <= 14 for c in p)


def describe(p):
    return "#%02x%02x%02x" % p


class Editor:
    """The editor's geometry at its size, in its own coordinates, as the layout
    and the painting place things."""

    def __init__(self, width, height):
        self.W, self.H = width, height
        self.X, self.Y = 4, 4
        self.Wc = width - 8
        inner = height - 8
        self.Hw = inner - max(30, inner // 5)
        self.centre_y = self.Y + self.Hw // 2
        self.area_w = width - 12                       # the waveform area: bounds reduced by 6
        strip_y = height - 6 - 30
        self.logo = (270, strip_y + 2, width - 6 - 24 - 150 - 270 - 4, 26)
        self.mid_button = (146, strip_y, 30, 30)
        self.stereo_button = (206, strip_y, 40, 30)
        self.zoom_slider = (width - 6 - 24 - 150 + 5, strip_y + 2, 140, 26)
        reduced_centre = 6 + (height - 12) // 2
        self.amp_slider = (width - 6 - 24 + 2, reduced_centre - 70, 20, 140)
        self.panel = (width // 6, height // 6, width - 2 * (width // 6), height - 2 * (height // 6))

    def grid_x(self, i):
        return self.X + (i * self.Wc) // 16


#============================================================================== one test run
class Run:
    def __init__(self, program, drop_target, shots, scenario):
        self.program_path, self.drop_target_path, self.shots, self.scenario = program, drop_target, shots, scenario
        self.work = tempfile.mkdtemp(prefix=f"mirrowell-e2e-{scenario}-")
        self.processes = []
        self.logs = []
        self.soft_failures = []
        self.screen = Screen()
        self.server = f"mirrowell-e2e-{scenario}-{os.getpid()}"
        self.jackd = None
        self.program = None
        self.window = None
        self.started_at = None
        self.xruns_at_start = 0

    # ---- processes
    def env(self, home=None, tmp=None, **extra):
        env = dict(os.environ, JACK_DEFAULT_SERVER=self.server, JACK_NO_START_SERVER="1")

        if home is not None:
            env["HOME"] = home

        if tmp is not None:
            env["TMPDIR"] = tmp

        env.update(extra)
        return env

    def spawn(self, name, args, env):
        log_path = os.path.join(self.work, f"{name}-{len(self.logs)}.log")
        log = open(log_path, "wb")
        process = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   env=env, preexec_fn=die_with_parent)
        log.close()
        self.processes.append(process)
        self.logs.append((name, log_path))
        return process

    @staticmethod
    def stop(process, sig=signal.SIGKILL):
        if process is not None and process.poll() is None:
            process.send_signal(sig)

            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def cleanup(self):
        # A button left down would keep the pointer grabbed for whatever runs next.
        subprocess.run(["xdotool", "mouseup", "1"], capture_output=True)

        for process in reversed(self.processes):
            self.stop(process, signal.SIGTERM if process is self.jackd else signal.SIGKILL)

        shutil.rmtree(self.work, ignore_errors=True)

    def dump_logs(self):
        for name, path in self.logs:
            try:
                with open(path, "rb") as f:
                    text = f.read().decode("utf-8", "replace")
            except OSError:
                continue

            print(f"--- {name} output ---\n{text[-4000:]}", file=sys.stderr)

    def soft(self, condition, message):
        """A check whose failure is reported at the end, so one run tells every fault."""
        if not condition:
            print(f"(failed, carrying on) {message}", file=sys.stderr)
            self.soft_failures.append(message)

    # ---- JACK
    def jack_ports(self, connections=False):
        result = subprocess.run(["jack_lsp"] + (["-c"] if connections else []), capture_output=True, text=True,
                                env=self.env())
        return result.stdout if result.returncode == 0 else ""

    def start_jack(self):
        self.jackd = self.spawn("jackd", ["jackd", "-n", self.server, "-d", "dummy", "-r", str(RATE), "-p", "512"],
                                self.env())
        self.jackd_log = self.logs[-1][1]

        def running():
            check(self.jackd.poll() is None, f"jackd ended with status {self.jackd.returncode}")
            return "system:capture_1" in self.jack_ports()

        wait_until(15, "the JACK server did not start", running, 0.1)

    def connected(self, port, peer_prefix):
        """Whether the port is connected to a port whose name starts so."""
        lines = self.jack_ports(True).splitlines()

        for i, line in enumerate(lines):
            if line == port:
                for peer in lines[i + 1:]:
                    if not peer.startswith("   "):
                        break
                    if peer.strip().startswith(peer_prefix):
                        return True

        return False

    # ---- the program
    def write_juce_settings(self, home, jack=True):
        """JUCE's own settings for the standalone: JACK as the device, the input
        unmuted (JUCE mutes it by default against a feedback loop)."""
        folder = os.path.join(home, ".config")
        os.makedirs(folder, exist_ok=True)
        device = ('<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"'
                  f' audioDeviceRate="{RATE}.0" audioDeviceBufferSize="512"/>') if jack else ""

        with open(os.path.join(folder, "Mirrowell.settings"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
                    f'  <VALUE name="audioSetup">{device}</VALUE>\n'
                    '  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n')

    @staticmethod
    def juce_settings(home):
        return os.path.join(home, ".config", "Mirrowell.settings")

    @staticmethod
    def own_settings(home):
        return os.path.join(home, ".config", "Tervanek Audio", "Mirrowell.settings")

    def xruns(self):
        """The xruns that jackd has reported so far."""
        if self.jackd is None:
            return 0

        with open(self.jackd_log, "rb") as f:
            return f.read().count(b"XRun")

    def start_program(self, home, tmp, with_jack=True):
        before = self.xruns()
        self.program = self.spawn("Mirrowell", [self.program_path], self.env(home, tmp))
        self.window = find_window(self.program.pid, "Mirrowell", self.program)

        if with_jack:
            wait_until(15, "the program's JACK ports did not appear and connect",
                       lambda: self.connected("Mirrowell:in_1", "system:capture_1")
                       and self.connected("Mirrowell:out_2", "system:playback_2"), 0.1)

        self.started_at = time.monotonic()

        # The first paint comes after the window is mapped.
        wait_until(10, "the editor was not drawn",
                   lambda: self.editor_shot_colours() > 16, 0.1)

        # jackd reports late; what it reports from here on happened while the program ran.
        time.sleep(0.3)
        self.xruns_at_start = self.xruns()

        if with_jack:
            print(f"JACK xruns while the program started: {self.xruns_at_start - before}")

        return self.editor()

    def editor_shot_colours(self):
        image = self.grab_editor()
        return len({image.px(x, y) for x in range(0, image.width, 7) for y in range(0, image.height, 7)})

    def editor(self):
        _, _, width, height = self.screen.geometry(self.window)
        return Editor(width - FRAME_EXTRA_W, height - FRAME_EXTRA_H)

    def window_origin(self):
        x, y, _, _ = self.screen.geometry(self.window)
        return x + FRAME_LEFT, y + FRAME_TOP

    def grab_editor(self):
        _, _, width, height = self.screen.geometry(self.window)
        return self.screen.grab(self.window, FRAME_LEFT, FRAME_TOP, width - FRAME_EXTRA_W, height - FRAME_EXTRA_H)

    def shot(self, name):
        """The whole window as a PNG, and the editor's pixels for the checks."""
        self.screen.grab(self.window).save_png(os.path.join(self.shots, f"{self.scenario}-{name}.png"))
        return self.grab_editor()

    def to_screen(self, x, y):
        ox, oy = self.window_origin()
        return ox + x, oy + y

    def click(self, x, y):
        sx, sy = self.to_screen(x, y)
        xdotool("mousemove", sx, sy)
        time.sleep(0.1)
        xdotool("click", 1)
        time.sleep(0.2)

    def drag(self, x, y, dx, dy, steps=12):
        sx, sy = self.to_screen(x, y)
        xdotool("mousemove", sx, sy)
        time.sleep(0.1)
        xdotool("mousedown", 1)
        time.sleep(0.1)

        for step in range(1, steps + 1):
            xdotool("mousemove", sx + dx * step // steps, sy + dy * step // steps)
            time.sleep(0.03)

        xdotool("mouseup", 1)
        time.sleep(0.3)

    def quit_program(self):
        if self.jackd is not None:
            # Whatever the program did since it started (the capture, the freeze, the
            # export, the overlay), its audio thread kept up with every period.
            running = self.xruns() - self.xruns_at_start
            self.soft(running == 0, f"JACK reported {running} xrun(s) while the program ran")

        self.screen.close_window(self.window)

        try:
            status = self.program.wait(15)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not quit within 15 s of WM_DELETE_WINDOW")

        check(status == 0, f"the program exited with status {status}")
        self.program = self.window = None

    # ---- feeding audio
    def start_recording(self, path):
        """Records the program's outputs from now until stop_recording."""
        recorder = self.spawn("jack-record", ["jack-record", "-p", "Mirrowell:out_%d", "-t", "900", path], self.env())
        wait_until(10, "jack-record did not connect to the program's outputs",
                   lambda: self.connected("Mirrowell:out_1", "jack-record")
                   and self.connected("Mirrowell:out_2", "jack-record"), 0.05)
        return recorder

    def stop_recording(self, recorder):
        # jack-record finishes its file on SIGINT.
        recorder.send_signal(signal.SIGINT)

        try:
            status = recorder.wait(15)
        except subprocess.TimeoutExpired:
            raise Failure("jack-record did not finish on SIGINT")

        check(status == 0, f"jack-record exited with status {status}")

    def play(self, signal_path):
        # Zero-order hold (-c 3): at the server's own rate it passes samples bit for bit.
        return self.spawn("jack-play", ["jack-play", "-c", "3", signal_path],
                          self.env(JACK_PLAY_CONNECT_TO="Mirrowell:in_%d"))

    @staticmethod
    def finish_playing(player):
        try:
            status = player.wait(15)
        except subprocess.TimeoutExpired:
            raise Failure("jack-play did not finish")

        check(status == 0, f"jack-play exited with status {status}")

    def check_passthrough(self, frames, record_path):
        """The outputs hold the inputs unchanged: the signal, at whatever latency
        the graph gives it, and silence everywhere else."""
        fmt, _, recorded = read_float_wav(record_path)
        check(fmt[1] == 2, f"the recording has {fmt[1]} channels")
        sent = array.array("f", [v for frame in frames for v in frame])

        first_sent = next(i for i, v in enumerate(sent) if v != 0.0) // 2
        first_heard = next((i for i, v in enumerate(recorded) if v != 0.0), None)
        check(first_heard is not None, "the program's outputs carried only silence")
        offset = first_heard // 2 - first_sent

        # The recording must hold the whole burst, and the alignment must be the only one.
        last_sent = max(i for i, v in enumerate(sent) if v != 0.0) // 2
        check(offset + last_sent < len(recorded) // 2, "the recording ended before the burst did")

        expected = array.array("f", bytes(4 * len(recorded)))
        start = max(0, offset)

        for i in range(start, min(len(recorded) // 2, offset + len(frames))):
            expected[2 * i] = sent[2 * (i - offset)]
            expected[2 * i + 1] = sent[2 * (i - offset) + 1]

        got, want = bits_of(recorded), bits_of(expected)

        if got != want:
            bad = next(i for i in range(len(got)) if got[i] != want[i])
            raise Failure(f"output frame {bad // 2} channel {bad % 2} is {recorded[bad]!r}, the input sent "
                          f"{expected[bad]!r} there (latency {offset} frames)")

        return offset, len(recorded) // 2

    # ---- the capture
    def selection_edges(self, image, ed, row):
        """The x positions of the selection's near-white outline in one row."""
        return [x for x in range(ed.X, ed.X + ed.Wc) if near_white(image.px(x, row))]

    def wait_for_capture(self, ed, flash_probe, timeout=15):
        """Polls the window until the capture's selection outline appears; returns
        the first frame showing it and the largest yellow tint (red above blue) the
        probe pixel showed over the next 300 ms: the freeze flash."""
        row = ed.Y + 10
        deadline = time.monotonic() + timeout

        while True:
            image = self.grab_editor()

            if len(self.selection_edges(image, ed, row)) >= 2:
                break

            check(time.monotonic() < deadline, "the window did not freeze with a selection")
            time.sleep(0.005)

        first = image
        tint = first.px(*flash_probe)[0] - first.px(*flash_probe)[2]
        until = time.monotonic() + 0.3

        while time.monotonic() < until:
            p = self.screen.grab(self.window, FRAME_LEFT + flash_probe[0], FRAME_TOP + flash_probe[1], 1, 1).px(0, 0)
            tint = max(tint, p[0] - p[2])
            time.sleep(0.004)

        return first, tint

    def check_frozen_selection(self, image, ed, expected_left=None):
        """The selection: an opaque white outline over the envelope area's full
        height, ending at the view's right edge (the view ends where the selection
        does), over a faint white fill. Returns its outline's left and right x."""
        row = ed.Y + 10
        edges = self.selection_edges(image, ed, row)
        check(len(edges) == 2, f"row {row} of the frozen view has white outline pixels at {edges}, not two")
        left, right = edges

        for x in (left, right):
            for y in (ed.Y, ed.Y + ed.Hw // 3, ed.Y + ed.Hw - 1):
                check(image.px(x, y) == (255, 255, 255),
                      f"the selection's outline at ({x}, {y}) is {describe(image.px(x, y))}, not white")

        for y in (ed.Y, ed.Y + ed.Hw - 1):
            for x in (left + 1, (left + right) // 2, right - 1):
                check(image.px(x, y) == (255, 255, 255),
                      f"the selection's top or bottom edge at ({x}, {y}) is {describe(image.px(x, y))}, not white")

        check(image.px(left, ed.Y + ed.Hw) != (255, 255, 255), "the selection reaches below the envelope area")

        # The view ends one past the selection, so its last column is the area's last.
        check(right == ed.X + ed.area_w - 1, f"the selection ends at x {right}, not {ed.X + ed.area_w - 1}")

        if expected_left is not None:
            check(left == expected_left, f"the selection starts at x {left}, not {expected_left}")

        # The fill: white at alpha 0.15 lifts the panel inside the selection.
        inside = image.px((left + right) // 2, ed.Y + 20)
        outside = image.px(max(ed.X + 2, left - 12), ed.Y + 20)
        check(brightness(inside) > brightness(outside) + 20,
              f"inside the selection {describe(inside)} is not brighter than outside {describe(outside)}")
        return left, right

    def drag_out(self, ed, left, right, tmp, press_y):
        """Presses inside the selection and drags onto the drop target; returns the
        path that the drop carried."""
        dropped = os.path.join(self.work, "dropped")
        entered = os.path.join(self.work, "entered")

        for path in (dropped, entered):
            if os.path.exists(path):
                os.remove(path)

        os.makedirs(os.path.join(self.work, "target-tmp"), exist_ok=True)
        target = self.spawn("drop-target", [self.drop_target_path, dropped, entered] + [str(v) for v in TARGET],
                            self.env(tmp=os.path.join(self.work, "target-tmp")))
        target_window = find_window(target.pid, "Mirrowell drop target", target)
        wait_until(10, "the drop target is not where it asked to be",
                   lambda: self.screen.geometry(target_window) == TARGET, 0.1)

        check(os.listdir(tmp) == [], f"files were exported before the drag: {os.listdir(tmp)}")

        press_x, press_y = self.to_screen((left + right) // 2, press_y)
        xdotool("mousemove", press_x, press_y)
        time.sleep(0.2)
        xdotool("mousedown", 1)
        time.sleep(0.2)

        # The first movement starts the export and the drag; then over in steps.
        for step in range(1, 6):
            xdotool("mousemove", press_x - 2 * step, press_y)
            time.sleep(0.05)

        target_x, target_y = TARGET[0] + TARGET[2] // 2, TARGET[1] + TARGET[3] // 2
        start_x = press_x - 10

        for step in range(1, 21):
            xdotool("mousemove", start_x + (target_x - start_x) * step // 20, press_y + (target_y - press_y) * step // 20)
            time.sleep(0.05)

        wiggle = 0
        deadline = time.monotonic() + 10

        while not os.path.exists(entered):
            check(time.monotonic() < deadline, "the drag did not enter the drop target within 10 s of reaching it")
            wiggle = 1 - wiggle
            xdotool("mousemove", target_x + 3 * wiggle, target_y)
            time.sleep(0.1)

        xdotool("mouseup", 1)
        wait_until(15, "the drop target received no drop", lambda: os.path.exists(dropped) and os.path.getsize(dropped) > 0)

        try:
            status = target.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("the drop target did not quit after the drop")

        check(status == 0, f"the drop target exited with status {status}")

        with open(dropped) as f:
            paths = f.read().split()

        check(len(paths) == 1, f"the drop carried {paths}, not one file")
        check(self.program.poll() is None, "the program died during the drag")
        return paths[0]

    def check_export(self, path, tmp, frames, mono):
        """The dropped file holds the burst from its first sample to 20 ms before
        the capture's end, bit for bit: stereo as sent, or (L + R) x 0.5."""
        exported = os.path.join(tmp, "MirrowellExport.wav")
        check(path == exported, f"the drop carried '{path}', not '{exported}'")
        check(os.listdir(tmp) == ["MirrowellExport.wav"], f"the temporary folder holds {os.listdir(tmp)}")

        (tag, channels, rate, bits), words, values = read_float_wav(path)
        want_channels = 1 if mono else 2
        check((tag, channels, rate, bits) == (3, want_channels, RATE, 32),
              f"format {tag}, {channels} channels, {rate} Hz, {bits} bits: not 32-bit float, "
              f"{want_channels} channel(s), {RATE} Hz")

        # The capture starts at the burst's first (loud) sample and ends one past its
        # last; the selection drops the capture's last 960 samples.
        selected = frames[LEAD: LEAD + BURST - TRIM]

        if mono:
            expected = [f32(f32(left + right) * 0.5) for left, right in selected]
        else:
            expected = [v for frame in selected for v in frame]

        if len(words) != len(expected):
            # Where the file's first frame lies in the burst tells which end went missing.
            head = list(words[:channels])
            starts = next((k for k in range(len(selected)) if list(bits_of(expected[k * channels:(k + 1) * channels]))
                           == head), None)
            raise Failure(f"{len(words) // channels} frames, not the {len(selected)} expected; the file starts at "
                          f"frame {starts} of the burst (expected 0)")

        want = bits_of(expected)

        if words != want:
            bad = next(i for i in range(len(want)) if words[i] != want[i])
            raise Failure(f"exported frame {bad // channels} channel {bad % channels} is {values[bad]!r}, "
                          f"the burst sent {expected[bad]!r}")

        return len(selected)


#============================================================================== scenarios
def check_waiting(run, ed, image):
    # The background fills the editor's corner, exact.
    run.soft(image.px(1, 1) == (0x0D, 0x14, 0x1C), f"the background is {describe(image.px(1, 1))}, not #0d141c")

    # "Waiting for audio…" at white 0.75, centred in the envelope area; the second
    # line 26 px lower at white 0.35; nothing on the centre line's left part.
    text_y = ed.Y + 20 + (ed.Hw - 40) // 2
    first = max(brightness(image.px(x, y)) for x in range(ed.W // 2 - 80, ed.W // 2 + 80)
                for y in range(text_y - 10, text_y + 10))
    second = max(brightness(image.px(x, y)) for x in range(ed.W // 2 - 150, ed.W // 2 + 150)
                 for y in range(text_y + 16, text_y + 36))
    run.soft(first > 150, f"no bright waiting text around y {text_y} (brightest {first:.0f})")
    run.soft(60 < second < 150, f"the second line around y {text_y + 26} is not dimmer text (brightest {second:.0f})")

    line = max(brightness(image.px(60, y)) for y in range(ed.centre_y - 5, ed.centre_y + 6))
    run.soft(line < 60, f"something is drawn on the centre line before any audio (brightness {line:.0f})")

    check_logo(run, ed, image)


def check_logo(run, ed, image):
    x, y, w, h = ed.logo
    cyan = [(px, py) for px in range(x, x + w, 2) for py in range(y, y + h, 2)
            if image.px(px, py)[1] > 150 and image.px(px, py)[2] > 150 and image.px(px, py)[0] < 120]
    run.soft(len(cyan) > 20, f"the logo's cyan letters are not in {ed.logo} ({len(cyan)} pixels)")


def centre_line_colour(image, ed, x):
    """The brightest pixel of a column around the centre line: the flat line of silence."""
    return max((image.px(x, y) for y in range(ed.centre_y - 6, ed.centre_y + 7)), key=brightness)


def check_grid(run, ed, image, shown):
    """Grid lines at X + floor(i x Wc / 16), grey at 0.3 over the panel."""
    for i in (3, 5, 11):
        x, y = ed.grid_x(i), ed.Y + 40
        on, beside = image.px(x, y), image.px(x + 3, y)
        lifted = brightness(on) - brightness(beside)

        if shown:
            run.soft(lifted > 12, f"no grid line at x {x}: {describe(on)} beside {describe(beside)}")
        else:
            run.soft(abs(lifted) < 6, f"a grid line at x {x} with the grid off: {describe(on)} beside {describe(beside)}")


def thumb_centre(image, rect, horizontal):
    x, y, w, h = rect
    points = [(px, py) for px in range(x, x + w) for py in range(y, y + h) if is_thumb(image.px(px, py))]

    if not points:
        return None

    values = [px - x for px, _ in points] if horizontal else [py - y for _, py in points]
    return sum(values) / len(values) / (w if horizontal else h)


def rotated(colour, hue):
    h, s, v = colorsys.rgb_to_hsv(*(c / 255 for c in colour))
    return tuple(round(255 * c) for c in colorsys.hsv_to_rgb((h + hue) % 1.0, s, v))


def write_own_settings(run, home, buffer_seconds):
    """The plug-in's own settings as a user's earlier session would have left them."""
    os.makedirs(os.path.dirname(run.own_settings(home)), exist_ok=True)

    with open(run.own_settings(home), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
                f'  <VALUE name="bufferSeconds" val="{buffer_seconds:.1f}"/>\n</PROPERTIES>\n')


def open_preferences(run, ed):
    x, y, w, h = ed.logo
    run.click(x + w // 2, y + h // 2)


def turn_grid_on_and_hue_to_half(run, ed):
    """In the open overlay: the Grid toggle, then the hue slider clicked three
    quarters along its -1 … 1 range, about 0.5."""
    px_, py_, pw, _ = ed.panel
    rows = py_ + 20 + 60
    run.click(px_ + 20 + 12, rows + 12)
    hue_left = px_ + 20 + 80
    hue_width = pw - 40 - 80 - 200
    run.click(hue_left + hue_width * 3 // 4, rows + 64 + 12)


def stereo_scenario(run):
    program_tmp = os.path.join(run.work, "tmp")
    os.makedirs(program_tmp)

    # 1. No JACK server: the window waits for audio.
    waiting_home = os.path.join(run.work, "waiting-home")
    run.write_juce_settings(waiting_home)
    ed = run.start_program(waiting_home, program_tmp, with_jack=False)
    check((ed.W, ed.H) == (900, 420), f"the editor is {ed.W} x {ed.H}, not 900 x 420")
    image = run.shot("waiting")
    check_waiting(run, ed, image)
    run.quit_program()

    # 2. On JACK: the live view, the capture and its freeze, the drag-out.
    home = os.path.join(run.work, "home")
    run.write_juce_settings(home)
    run.start_jack()
    signal_path = os.path.join(run.work, "signal.wav")
    record_path = os.path.join(run.work, "recorded.wav")
    frames = make_signal(signal_path, 1)
    ed = run.start_program(home, program_tmp)
    recorder = run.start_recording(record_path)

    # Before the burst the view is live with silence: a flat line in the waveform's colour.
    image = run.shot("live-silence")
    line = centre_line_colour(image, ed, 100)
    run.soft(all(abs(a - b) <= 30 for a, b in zip(line, BASE_COLOUR)),
             f"the live view's centre line is {describe(line)}, not the waveform's {describe(BASE_COLOUR)}")

    player = run.play(signal_path)

    # The live view draws the burst at its right end, as it arrives; the envelope's
    # body is the waveform colour at low alpha, blue over the panel.
    probe = (ed.X + ed.area_w - 60, ed.centre_y - 25)

    def burst_drawn():
        shown = run.grab_editor()
        p = shown.px(*probe)
        return shown if p[2] > p[0] + 25 and p[1] > p[0] + 12 else None

    image = wait_until(10, f"the live view never drew the burst at {probe}", burst_drawn, 0.02)
    run.shot("live-burst")
    run.soft(run.selection_edges(image, ed, ed.Y + 10) == [], "the live view shows a selection during the burst")
    print(f"live view: centre line {describe(line)} before the burst, envelope body {describe(image.px(*probe))} "
          f"at {probe} during it")

    flash_probe = (100, ed.Y + 40)
    before = image.px(*flash_probe)
    run.soft(before[2] > before[0], f"the panel at {flash_probe} is {describe(before)} before the freeze: not bluish")

    first, tint = run.wait_for_capture(ed, flash_probe)
    first.save_png(os.path.join(run.shots, "stereo-freeze-flash.png"))
    run.soft(tint > 3, f"no yellow freeze flash at {flash_probe}: red never rose above blue (by {tint})")
    print(f"panel at {flash_probe}: {describe(before)} live, red above blue by up to {tint} in the freeze flash")

    # Once the flash has faded (12 ticks), the frozen view with its selection.
    time.sleep(0.5)
    image = run.shot("frozen-selection")
    settled = image.px(*flash_probe)
    run.soft(settled[2] > settled[0], f"the panel at {flash_probe} is still tinted ({describe(settled)})")
    left, right = run.check_frozen_selection(image, ed)
    check(right - left > 100, f"the selection is only {right - left + 1} px wide")
    print(f"selection outline at x {left} … {right}, y {ed.Y} … {ed.Y + ed.Hw - 1}")

    run.finish_playing(player)

    # The press lands inside the selection, above the amplitude slider.
    dropped = run.drag_out(ed, left, right, program_tmp, ed.Y + 30)
    count = run.check_export(dropped, program_tmp, frames, mono=False)
    print(f"stereo export: {count} frames equal to the burst less its last {TRIM}")

    # 3. The preferences overlay, opened by the logo, closed by Escape.
    open_preferences(run, ed)
    image = run.shot("preferences")
    px_, py_, pw, ph = ed.panel
    dimmed = image.px(1, 1)
    run.soft(all(abs(a - b // 2) <= 1 for a, b in zip(dimmed, (0x0D, 0x14, 0x1C))),
             f"outside the panel the window is {describe(dimmed)}, not the background dimmed by half")
    inside = image.px(px_ + 30, py_ + ph - 70)
    run.soft(all(17 <= c <= 24 for c in inside), f"the panel's body at {(px_ + 30, py_ + ph - 70)} is {describe(inside)}")
    title = max(brightness(image.px(tx, ty)) for tx in range(px_ + 20, px_ + 140) for ty in range(py_ + 20, py_ + 44))
    run.soft(title > 200, f"no white 'Preferences' title at the panel's top left (brightest {title:.0f})")
    print(f"overlay: {describe(dimmed)} outside the panel, {describe(inside)} inside it, title brightness {title:.0f}")

    turn_grid_on_and_hue_to_half(run, ed)
    xdotool("key", "Escape")
    time.sleep(0.3)
    image = run.shot("preferences-closed")
    run.soft(image.px(1, 1) == (0x0D, 0x14, 0x1C), f"Escape left the overlay open: {describe(image.px(1, 1))}")
    check_grid(run, ed, image, shown=True)

    # The outputs over the whole run: before, during and after the burst, through
    # the freeze, the export and the overlay.
    run.stop_recording(recorder)
    latency, heard = run.check_passthrough(frames, record_path)
    print(f"outputs equal inputs over {heard} frames ({heard / RATE:.1f} s, latency {latency})")
    run.quit_program()

    own = read_properties(run.own_settings(home))
    run.soft(own.get("showGrid") == "1", f"the settings file holds showGrid {own.get('showGrid')}, not 1")
    hue = float(own.get("hueOffset", "0"))
    run.soft(0.3 < hue < 0.7, f"the settings file holds hueOffset {hue}, not about 0.5")
    run.soft(own.get("bufferSeconds") == "120.0", f"bufferSeconds is {own.get('bufferSeconds')}")
    state = plugin_state(run.juce_settings(home))
    run.soft(float(state.get("zoomFactor", "0")) == 1.0 and float(state.get("ampScale", "0")) == 1.0,
             f"the stored state is {state}")


# A zoom of 64 shows 600 s x 48 kHz / 64 = 450000 samples. The ring must hold more
# than that, and more than 1.2 times as much, so that a zoom of 1 (which would show
# all it holds) cannot draw the same selection: hence 12 s of audio first.
ZOOMED_VIEW = 600 * RATE // 64
MIN_AUDIO_SECONDS = 12


def capture_when_ring_holds_enough(run, ed, signal_path):
    wait_until(MIN_AUDIO_SECONDS + 5, "the clock stopped",
               lambda: time.monotonic() - run.started_at > MIN_AUDIO_SECONDS, 0.1)
    player = run.play(signal_path)
    run.wait_for_capture(ed, (100, ed.Y + 40))
    run.finish_playing(player)

    # Once the flash has faded.
    time.sleep(0.3)


def expected_selection_left(ed, visible):
    """The selection's left outline for BURST - TRIM samples at the right end of a
    view of `visible` samples."""
    offset = visible - (BURST - TRIM)
    return ed.X + round(offset / visible * ed.area_w)


def set_zoom_and_amplitude(run, ed):
    # The zoom slider dragged past its right end (64), the amplitude slider past its top (4).
    x, y, w, h = ed.zoom_slider
    run.drag(x + w // 2, y + h // 2, w, 0)
    x, y, w, h = ed.amp_slider
    run.drag(x + w // 2, y + h // 2, 0, -h)

    image = run.shot("zoom-and-amplitude")
    check_thumbs(run, ed, image, "after dragging them")


def check_thumbs(run, ed, image, when):
    zoom_at = thumb_centre(image, ed.zoom_slider, True)
    amp_at = thumb_centre(image, ed.amp_slider, False)
    run.soft(zoom_at is not None and zoom_at > 0.85,
             f"{when}, the zoom slider's thumb is at {zoom_at} of its width, not its right end")
    run.soft(amp_at is not None and amp_at < 0.15,
             f"{when}, the amplitude slider's thumb is at {amp_at} of its height, not its top")
    print(f"thumbs {when}: zoom at {zoom_at:.2f} of its width, amplitude at {amp_at:.2f} of its height")


def orange_in(image, rect):
    x, y, w, h = rect
    return sum(1 for px in range(x, x + w) for py in range(y, y + h)
               if image.px(px, py)[0] > 200 and 100 < image.px(px, py)[1] < 190 and image.px(px, py)[2] < 110)


def mono_scenario(run):
    home = os.path.join(run.work, "home")
    program_tmp = os.path.join(run.work, "tmp")
    os.makedirs(program_tmp)
    run.write_juce_settings(home)
    write_own_settings(run, home, 600.0)

    run.start_jack()
    signal_path = os.path.join(run.work, "signal.wav")
    record_path = os.path.join(run.work, "recorded.wav")
    frames = make_signal(signal_path, 2)
    ed = run.start_program(home, program_tmp)
    recorder = run.start_recording(record_path)

    set_zoom_and_amplitude(run, ed)
    run.click(ed.mid_button[0] + 15, ed.mid_button[1] + 15)
    image = run.shot("mid-view")
    run.soft(orange_in(image, ed.mid_button) > 5, "the M button's text is not orange once it is on")
    run.soft(orange_in(image, ed.stereo_button) == 0, "the L+R button's text is still orange with M on")

    capture_when_ring_holds_enough(run, ed, signal_path)
    image = run.shot("frozen-selection")

    # Only a zoom of 64 on a 10-minute ring shows exactly 450000 samples, which
    # puts the selection's left edge here.
    left, right = run.check_frozen_selection(image, ed, expected_selection_left(ed, ZOOMED_VIEW))
    print(f"selection outline at x {left} … {right}: {BURST - TRIM} of {ZOOMED_VIEW} visible samples")

    dropped = run.drag_out(ed, left, right, program_tmp, ed.Y + 30)
    count = run.check_export(dropped, program_tmp, frames, mono=True)
    print(f"mono export: {count} frames equal to (L + R) x 0.5 of the burst")

    run.stop_recording(recorder)
    latency, heard = run.check_passthrough(frames, record_path)
    print(f"outputs equal inputs over {heard} frames ({heard / RATE:.1f} s, latency {latency})")
    run.quit_program()


def restart_scenario(run):
    home = os.path.join(run.work, "home")
    program_tmp = os.path.join(run.work, "tmp")
    os.makedirs(program_tmp)
    run.write_juce_settings(home)
    write_own_settings(run, home, 600.0)

    run.start_jack()
    signal_path = os.path.join(run.work, "signal.wav")
    record_path = os.path.join(run.work, "recorded.wav")
    frames = make_signal(signal_path, 3)

    # First session: zoom, amplitude, grid, hue and a larger window.
    ed = run.start_program(home, program_tmp)
    set_zoom_and_amplitude(run, ed)
    open_preferences(run, ed)
    turn_grid_on_and_hue_to_half(run, ed)
    xdotool("key", "Escape")
    time.sleep(0.3)

    # The editor's own resize corner, dragged 100 px right and 60 px down.
    run.drag(ed.W - 5, ed.H - 5, 100, 60)
    resized = run.editor()
    check((resized.W, resized.H) == (1000, 480), f"dragging the corner made the editor {resized.W} x {resized.H}")
    run.shot("first-session")
    run.quit_program()

    own = read_properties(run.own_settings(home))
    hue = own.get("hueOffset")
    first_state = plugin_state(run.juce_settings(home))
    print(f"after the first session: settings {dict(own)}, state {first_state}")
    run.soft(own.get("bufferSeconds") == "600.0", f"the settings file holds bufferSeconds {own.get('bufferSeconds')}")
    run.soft(own.get("showGrid") == "1", f"the settings file holds showGrid {own.get('showGrid')}")
    run.soft(hue is not None and 0.3 < float(hue) < 0.7, f"the settings file holds hueOffset {hue}")
    run.soft(float(first_state.get("zoomFactor", "0")) == 64.0, f"the stored state's zoom is {first_state.get('zoomFactor')}")
    run.soft(float(first_state.get("ampScale", "0")) == 4.0, f"the stored state's amplitude is {first_state.get('ampScale')}")

    # Second session, from what the first one left.
    ed = run.start_program(home, program_tmp)
    recorder = run.start_recording(record_path)
    image = run.shot("restarted")
    run.soft((ed.W, ed.H) == (1000, 480),
             f"after the restart the editor is {ed.W} x {ed.H}, not the 1000 x 480 it was resized to")
    check_thumbs(run, ed, image, "after the restart")
    check_grid(run, ed, image, shown=True)

    # The flat line of silence in the rotated colour: about half a turn from blue.
    if hue is not None:
        want = rotated(BASE_COLOUR, float(hue))
        line = centre_line_colour(image, ed, 100 if abs(100 - ed.grid_x(1)) > 4 else 110)
        run.soft(all(abs(a - b) <= 30 for a, b in zip(line, want)),
                 f"after the restart the centre line is {describe(line)}; the hue {hue} makes the waveform "
                 f"{describe(want)}")
        print(f"after the restart the centre line is {describe(line)} (hue {hue}: {describe(want)} at full alpha)")

    # The view's span in effect: only a 10-minute ring zoomed to 64 draws the
    # capture's selection from here.
    capture_when_ring_holds_enough(run, ed, signal_path)
    image = run.shot("restarted-frozen-selection")
    left, right = run.check_frozen_selection(image, ed, expected_selection_left(ed, ZOOMED_VIEW))
    print(f"selection outline at x {left} … {right}: {BURST - TRIM} of {ZOOMED_VIEW} visible samples")

    run.stop_recording(recorder)
    latency, heard = run.check_passthrough(frames, record_path)
    print(f"outputs equal inputs over {heard} frames ({heard / RATE:.1f} s, latency {latency})")
    run.quit_program()

    own = read_properties(run.own_settings(home))
    state = plugin_state(run.juce_settings(home))
    print(f"after the second session: settings {dict(own)}, state {state}")
    run.soft(own.get("hueOffset") == hue, f"the hue went from {hue} to {own.get('hueOffset')} over the restart")
    run.soft(own.get("showGrid") == "1" and own.get("bufferSeconds") == "600.0",
             f"grid or buffer length lost over the restart: {own}")
    run.soft((own.get("editorWidth"), own.get("editorHeight")) == ("1000", "480"),
             f"the settings file holds the window size {own.get('editorWidth')} x {own.get('editorHeight')}, "
             "not 1000 x 480")
    run.soft(float(state.get("zoomFactor", "0")) == 64.0 and float(state.get("ampScale", "0")) == 4.0,
             f"zoom or amplitude lost over the restart: {state}")


def cpu_ticks(pid, tid):
    with open(f"/proc/{pid}/task/{tid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()

    return int(fields[11]) + int(fields[12])


def stall_message_thread(run, seconds):
    """Holds up the program's main thread, which runs JUCE's message loop, and only
    that thread: it is pinned to one CPU at the lowest priority while busy
    processes at the highest take that CPU. The audio thread runs on elsewhere.
    Returns the CPU ticks the main thread still got."""
    pid = run.program.pid
    cpu = os.cpu_count() - 1
    everywhere = os.sched_getaffinity(pid)

    # On Linux both calls act on the one thread whose id is given; the main
    # thread's id is the process id.
    os.sched_setaffinity(pid, {cpu})
    os.setpriority(os.PRIO_PROCESS, pid, 19)
    before = cpu_ticks(pid, pid)

    hog = ("import os, time\n"
           f"os.sched_setaffinity(0, {{{cpu}}})\n"
           "os.setpriority(os.PRIO_PROCESS, 0, -20)\n"
           f"end = time.monotonic() + {seconds}\n"
           "while time.monotonic() < end:\n"
           "    pass\n")
    hogs = [subprocess.Popen([sys.executable, "-c", hog], preexec_fn=die_with_parent) for _ in range(4)]

    for process in hogs:
        process.wait()

    used = cpu_ticks(pid, pid) - before
    os.setpriority(os.PRIO_PROCESS, pid, 0)
    os.sched_setaffinity(pid, everywhere)
    return used


def stall_scenario(run):
    home = os.path.join(run.work, "home")
    program_tmp = os.path.join(run.work, "tmp")
    os.makedirs(program_tmp)
    run.write_juce_settings(home)

    run.start_jack()
    signal_path = os.path.join(run.work, "signal.wav")
    record_path = os.path.join(run.work, "recorded.wav")
    frames = make_signal(signal_path, 4)
    ed = run.start_program(home, program_tmp)
    recorder = run.start_recording(record_path)

    # The burst begins a quarter of a second into the signal, inside the stall.
    player = run.play(signal_path)
    used = stall_message_thread(run, 0.6)
    print(f"the message thread got {used} CPU tick(s) in the 0.6 s stall")

    run.wait_for_capture(ed, (100, ed.Y + 40))
    run.finish_playing(player)
    time.sleep(0.5)
    image = run.shot("frozen-selection")
    left, right = run.check_frozen_selection(image, ed)

    dropped = run.drag_out(ed, left, right, program_tmp, ed.Y + 30)
    count = run.check_export(dropped, program_tmp, frames, mono=False)
    print(f"stereo export after the stall: {count} frames equal to the burst less its last {TRIM}")

    run.stop_recording(recorder)
    latency, heard = run.check_passthrough(frames, record_path)
    print(f"outputs equal inputs over {heard} frames ({heard / RATE:.1f} s, latency {latency})")
    run.quit_program()


if __name__ == "__main__":
    main()
