"""Drives programs in real X windows for the end-to-end tests: an Xvfb of its own, xdotool input, screenshots."""
import argparse
import atexit
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

SCREEN_SIZE = (1024, 768)
WINDOW_CLASS = "allegro"
MESSAGE_CLASS = "Xmessage"
# About once in a hundred starts the library cannot reach a fresh server; one retry covers it.
START_ATTEMPTS = 2
WINDOW_WAIT_SECONDS = 10.0
DEFAULT_TIMEOUT_SECONDS = 30
PR_SET_PDEATHSIG = 1
POINTER_BLACK = (0, 0, 0)
POINTER_WHITE = (255, 255, 255)


class HarnessError(Exception):
    """Something the harness waited for did not happen; the message says what."""


def _die_with_parent():
    # Xvfb and the program must not outlive a harness that is killed (a CTest timeout, say).
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _start_as_from_a_terminal():
    """A program starts with SIGINT and SIGHUP at their defaults, as from an interactive shell, also when the
    tests run as a background job (which ignores SIGINT, and the program would keep that)."""
    _die_with_parent()
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGHUP, signal.SIG_DFL)


def _raise_timeout(signum, frame):
    raise TimeoutError("test took longer than its time limit")


def wait_until(condition, seconds, what, interval=0.05):
    """Polls condition until it gives a true value, which it returns; raises HarnessError after seconds."""
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise HarnessError("timed out waiting for " + what)
        time.sleep(interval)


def pointer_drawn_at(x, y):
    """A test on a window shot: the library's arrow pointer, black-edged and white inside, points at x, y."""
    return lambda shot: (shot.pixel(x, y - 1) == POINTER_BLACK and shot.pixel(x - 1, y) == POINTER_BLACK and
                         shot.pixel(x, y) == POINTER_WHITE and shot.pixel(x + 1, y + 1) == POINTER_WHITE)


class Image:
    """An RGB picture with 8-bit samples; pixel (0, 0) is the top-left corner."""

    def __init__(self, width, height, rgb):
        assert len(rgb) == width * height * 3
        self.width = width
        self.height = height
        self.rgb = rgb

    @staticmethod
    def from_ppm(data):
        """Parses a binary PPM (P6, maxval 255), as ImageMagick writes it with -depth 8."""
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise HarnessError("not an 8-bit binary PPM: %r" % fields)
        width, height = int(fields[1]), int(fields[2])
        pos += 1
        return Image(width, height, data[pos:pos + width * height * 3])

    def pixel(self, x, y):
        """The (r, g, b) at x, y."""
        assert 0 <= x < self.width and 0 <= y < self.height, (x, y)
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        """The part with its top-left corner at x, y; it must lie inside."""
        assert x >= 0 and y >= 0 and x + width <= self.width and y + height <= self.height
        rows = []
        for row in range(y, y + height):
            start = (row * self.width + x) * 3
            rows.append(self.rgb[start:start + width * 3])
        return Image(width, height, b"".join(rows))

    def count(self, colour, x0=0, y0=0, x1=None, y1=None):
        """How many pixels of the rectangle [x0, x1) x [y0, y1) have exactly that colour."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        want = bytes(colour)
        found = 0
        for y in range(y0, y1):
            row = self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
            found += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] == want)
        return found

    def save_png(self, path):
        """Writes an 8-bit RGB PNG."""
        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        stride = self.width * 3
        raw = b"".join(b"\x00" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                    chunk(b"IEND", b""))


class Program:
    """One run of the program under test, in its own process group so that its children go with it."""

    def __init__(self, process, log_path):
        self.process = process
        self.log_path = log_path
        self.window = None
        self.origin = (0, 0)

    def output(self):
        """What the program wrote to stdout and stderr so far."""
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def running(self):
        """True until the process has ended."""
        return self.process.poll() is None

    def wait(self, seconds):
        """The exit status once the program has ended; raises HarnessError when it does not end in time."""
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise HarnessError("program did not end within %.1f s" % seconds)

    def kill(self):
        """Kills the program and its children (a message box, say); nothing happens when it has ended."""
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()


class XSession:
    """An Xvfb of its own on a free display, and the programs started on it. Use it as a context manager: the
    server and every program started are killed at the end, also on failure or timeout."""

    def __init__(self, logdir):
        self.logdir = logdir
        self.server = None
        self.display = None
        self.programs = []

    def __enter__(self):
        self.start_server()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def env(self):
        """This process's environment with DISPLAY naming the session's server."""
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        return env

    def start_server(self):
        """Starts Xvfb; it picks a free display itself and tells it through a pipe once it listens."""
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.logdir, "xvfb.log"), "wb")
        # -noreset: the server keeps its state when the last client leaves, so a probe between program starts
        # does not make it reset under the next program's feet.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN_SIZE, "-nolisten", "tcp",
             "-noreset"],
            stdout=log, stderr=subprocess.STDOUT, pass_fds=(write_end,), start_new_session=True,
            preexec_fn=_die_with_parent)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                byte = pipe.read(1)
                if not byte:
                    raise HarnessError("Xvfb ended before it reported its display; see xvfb.log")
                number += byte
        self.display = ":" + number.decode().strip()
        wait_until(lambda: self.run_tool(["xdpyinfo"], check=False).returncode == 0, 10, "Xvfb to accept clients")

    def run_tool(self, argv, check=True, timeout=10):
        """Runs an X client such as xdotool on this display; its stdout as text when check, else the result."""
        result = subprocess.run(argv, env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=timeout)
        if not check:
            return result
        if result.returncode != 0:
            raise HarnessError("%s failed: %s" % (" ".join(argv), result.stderr.decode(errors="replace")))
        return result.stdout.decode(errors="replace")

    def xdotool(self, *args):
        """Runs xdotool with args on this display; its stdout as text."""
        return self.run_tool(["xdotool"] + [str(a) for a in args])

    def start(self, exe, cwd, args=(), env=None, wrapper=(), expect_window=True):
        """Starts exe in cwd on this display and, when expect_window, waits until its window is mapped; a
        start whose window does not appear is retried once. wrapper is put before exe (e.g. setpriv)."""
        failures = []
        for attempt in range(START_ATTEMPTS):
            program = self._spawn(os.path.abspath(exe), cwd, args, env, wrapper, attempt)
            if not expect_window:
                return program
            try:
                self._wait_for_window(program, os.path.basename(exe))
                return program
            except HarnessError as error:
                failures.append("attempt %d: %s; output: %s" % (attempt + 1, error, program.output()))
                program.kill()
                self.programs.remove(program)
        raise HarnessError("program did not show its window:\n" + "\n".join(failures))

    def _spawn(self, exe, cwd, args, env, wrapper, attempt):
        log_path = os.path.join(self.logdir, "%s.%d.%d.log" % (os.path.basename(exe), len(self.programs), attempt))
        with open(log_path, "wb") as log:
            process = subprocess.Popen(list(wrapper) + [exe] + list(args), cwd=cwd,
                                       env=self.env() if env is None else env, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                                       preexec_fn=_start_as_from_a_terminal)
        program = Program(process, log_path)
        self.programs.append(program)
        return program

    def _wait_for_window(self, program, name):
        def mapped_window():
            if not program.running():
                raise HarnessError("program ended with status %s" % program.process.returncode)
            result = self.run_tool(["xdotool", "search", "--onlyvisible", "--class", WINDOW_CLASS], check=False)
            for window in result.stdout.decode().split():
                title = self.run_tool(["xdotool", "getwindowname", window], check=False)
                # a title the program gave itself starts with its name: "mapeditor: ..."; X keeps titles in Latin-1,
                # so a folder named in é comes back as a byte UTF-8 does not take
                text = title.stdout.decode(errors="replace").strip()
                if title.returncode == 0 and (text == name or text.startswith(name + ": ")):
                    return window
            return None
        program.window = wait_until(mapped_window, WINDOW_WAIT_SECONDS, "a mapped window named " + name)
        program.origin = self.window_geometry(program)[:2]

    def window_title(self, program):
        """The name the program's window has now."""
        return self.xdotool("getwindowname", program.window).strip()

    def window_geometry(self, program):
        """(x, y, width, height) of the program's window on the root window."""
        text = self.xdotool("getwindowgeometry", "--shell", program.window)
        values = dict(line.split("=", 1) for line in text.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    # Input. Coordinates are window pixels of the given program.
    def move(self, program, x, y):
        """Moves the pointer to window pixel x, y of program."""
        self.xdotool("mousemove", program.origin[0] + x, program.origin[1] + y)

    def button_down(self, button=1):
        """Presses a mouse button where the pointer is: 1 left, 2 middle, 3 right."""
        self.xdotool("mousedown", button)

    def button_up(self, button=1):
        """Releases a mouse button where the pointer is."""
        self.xdotool("mouseup", button)

    def click(self, program, x, y, button=1, settle=0.1):
        """Moves there, presses and releases the button, waits settle seconds for the program to react."""
        self.move(program, x, y)
        time.sleep(settle)
        self.button_down(button)
        time.sleep(settle)
        self.button_up(button)
        time.sleep(settle)

    def drag(self, program, start, end, steps=4, settle=0.1):
        """Presses the left button at start, moves to end in steps and releases it there."""
        self.move(program, *start)
        time.sleep(settle)
        self.button_down()
        time.sleep(settle)
        for i in range(1, steps + 1):
            self.move(program, start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
            time.sleep(settle)
        self.button_up()
        time.sleep(settle)

    def key(self, *names, settle=0.1):
        """Presses and releases each key in turn (xdotool names: Escape, q, 1)."""
        for name in names:
            self.xdotool("key", name)
            time.sleep(settle)

    def key_down(self, name):
        """Presses a key and keeps it down."""
        self.xdotool("keydown", name)

    def key_up(self, name):
        """Releases a key."""
        self.xdotool("keyup", name)

    # Pictures.
    def screenshot(self):
        """The whole root window."""
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20, check=True).stdout
        return Image.from_ppm(data)

    def window_shot(self, program):
        """The program's window only, in its own pixels."""
        x, y, width, height = self.window_geometry(program)
        return self.screenshot().crop(x, y, width, height)

    def point_until(self, program, x, y, ready, seconds=10):
        """Moves the pointer to x, y again and again until ready(window_shot) holds: the first moves after a
        program starts can be lost. Returns the shot that showed it."""
        def moved():
            self.move(program, x, y)
            time.sleep(0.1)
            shot = self.window_shot(program)
            return shot if ready(shot) else None
        return wait_until(moved, seconds, "the program to show the pointer at %d, %d" % (x, y), interval=0.1)

    # Message boxes: allegro_message opens xmessage and waits until it is dismissed.
    def message_windows(self):
        """The mapped message boxes on this display."""
        result = self.run_tool(["xdotool", "search", "--onlyvisible", "--class", MESSAGE_CLASS], check=False)
        return result.stdout.decode().split()

    def wait_for_message(self, seconds=10):
        """The window of the first message box to appear."""
        return wait_until(lambda: (self.message_windows() or [None])[0], seconds, "a message box")

    def dismiss_message(self, window):
        """Presses Return in the box and waits until it is gone. xdotool reports an error after sending the key
        when no window has the focus (there is no window manager), so its status is not looked at."""
        self.run_tool(["xdotool", "key", "--window", window, "Return"], check=False)
        try:
            wait_until(lambda: window not in self.message_windows(), 2, "the message box to close")
        except HarnessError:
            self.run_tool(["xdotool", "windowfocus", window], check=False)
            self.run_tool(["xdotool", "key", "Return"], check=False)
            wait_until(lambda: window not in self.message_windows(), 5, "the message box to close")

    def close(self):
        """Kills every program started here, then the server."""
        for program in self.programs:
            program.kill()
        if self.server and self.server.poll() is None:
            os.killpg(self.server.pid, signal.SIGKILL)
            self.server.wait()


def message_texts(program):
    """The texts of the message boxes that program has open, read from the command lines of its xmessage
    children."""
    return [b" ".join(argv[1:]).decode(errors="replace") for argv in _message_commands(program)]


def message_bodies(program):
    """What the message boxes that program has open say: the last argument of each xmessage child, without the
    line break the library ends it with."""
    return [argv[-1].decode(errors="replace").rstrip("\n") for argv in _message_commands(program) if len(argv) > 1]


def _message_commands(program):
    """The command lines of program's xmessage children."""
    commands = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")[:-1]
        except (OSError, ValueError, IndexError):
            continue
        if parent == program.process.pid and argv and os.path.basename(argv[0]) == b"xmessage":
            commands.append(argv)
    return commands


def fresh_dir(path):
    """Empties path (made if missing) and returns it."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


class TestContext:
    """What a test case gets: the executable under test, its own empty folders, and a check helper."""

    def __init__(self, exe, workdir):
        self.exe = os.path.abspath(exe)
        self.root = fresh_dir(os.path.abspath(workdir))
        self.cwd = fresh_dir(os.path.join(self.root, "cwd"))
        self.logdir = fresh_dir(os.path.join(self.root, "logs"))
        # A save that fails keeps the map under $HOME: the test's own, never the user's.
        self.home = fresh_dir(os.path.join(self.root, "home"))
        os.environ["HOME"] = self.home

    def share_with_other_users(self):
        """Moves the case's folders (all but the logs) and a copy of the executable into a fresh folder under /tmp
        that every user may enter, for a case that runs the program as another user: the build tree may lie
        under a folder closed to them (a home of mode 0700, a mktemp -d folder). The folder goes at exit."""
        shared = tempfile.mkdtemp(prefix="mapeditor-e2e-", dir="/tmp")
        atexit.register(shutil.rmtree, shared, True)
        os.chmod(shared, 0o755)
        self.root = shared
        self.cwd = fresh_dir(os.path.join(shared, "cwd"))
        self.home = fresh_dir(os.path.join(shared, "home"))
        os.environ["HOME"] = self.home
        # the same name, since the window is named after it
        program_folder = fresh_dir(os.path.join(shared, "program"))
        self.exe = shutil.copy2(self.exe, os.path.join(program_folder, os.path.basename(self.exe)))

    def session(self):
        return XSession(self.logdir)

    def save_shot(self, image, name):
        """Keeps a screenshot beside the logs, for a person looking into a failure."""
        image.save_png(os.path.join(self.logdir, name + ".png"))


def check(condition, message):
    """Fails the test with message unless condition holds."""
    if not condition:
        raise AssertionError(message)


def check_equal(actual, expected, what):
    """Fails the test, showing both values, unless actual equals expected."""
    if actual != expected:
        raise AssertionError("%s: expected %r, got %r" % (what, expected, actual))


def check_same_bytes(actual, expected, what):
    """Like check_equal, but says where two byte strings first differ instead of printing them."""
    if actual == expected:
        return
    at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b), min(len(actual), len(expected)))
    raise AssertionError("%s: %d bytes, expected %d; first difference at offset %d: got %r, expected %r" % (
        what, len(actual), len(expected), at, actual[at:at + 8], expected[at:at + 8]))


def main(cases):
    """Runs the case named on the command line: CASE --exe PATH --workdir DIR [--timeout SECONDS]."""
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(cases))
    parser.add_argument("--exe", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--timeout", type=int, default=DEFAULT_TIMEOUT_SECONDS)
    options = parser.parse_args()
    context = TestContext(options.exe, options.workdir)
    signal.signal(signal.SIGALRM, _raise_timeout)
    signal.alarm(options.timeout)
    try:
        cases[options.case](context)
    except Exception:
        traceback.print_exc()
        print("FAILED: %s (logs and screenshots in %s)" % (options.case, context.logdir))
        sys.exit(1)
    finally:
        signal.alarm(0)
    print("passed: %s" % options.case)
