"""End-to-end checks of how the editor ends other than by Esc: every signal whose default action ends a process
saves both files as Esc does, but for SIGQUIT and the fault signals, which keep their meaning; a signal ignored at
start stays ignored, the window's close button does nothing, and a start without a display is a
failure that says why; every failure shown in a message box is also one line on stderr. Also the quick drag, whose
press must count where it happened."""
import ctypes
import os
import random
import signal
import subprocess
import sys
import time

import editor_fixture as fx
import editor_test as et
import xharness as xh
from xharness import check, check_equal, check_same_bytes

END_SECONDS = 1.0
NO_MODE_MESSAGE = "Couldn't set 800x600 graphics mode"
MAP_FILES = ["ColMap.mpc", "Map.cfg", "TileMap.mpt"]

def started_with(core_dumps, ignored=()):
    """A wrapper that starts the program as a shell would, with core dumps allowed up to the hard limit (so that an
    abort would leave a core file in the working directory, where the kernel's pattern puts one here) or not at
    all, and with the given signals ignored. Python's own start-up ignores SIGPIPE and SIGXFSZ, and exec would pass
    that on: both are put back to their defaults first."""
    return [sys.executable, "-c",
            "import os, resource, signal, sys\n"
            "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
            "signal.signal(signal.SIGXFSZ, signal.SIG_DFL)\n"
            "for number in filter(None, sys.argv[2].split(',')):\n"
            "    signal.signal(int(number), signal.SIG_IGN)\n"
            "hard = resource.getrlimit(resource.RLIMIT_CORE)[1]\n"
            "resource.setrlimit(resource.RLIMIT_CORE, (hard if sys.argv[1] == 'yes' else 0, hard))\n"
            "os.execv(sys.argv[3], sys.argv[3:])\n",
            "yes" if core_dumps else "no", ",".join(str(int(number)) for number in ignored)]


CORE_DUMPS_ALLOWED = started_with(core_dumps=True)

# The edits made before a signal: one tile on B1, and a Pl segment that the screen shows once it is handled.
PAINT_TILE = (5, 2)        # palette cell: tile 37
PAINT_AT = (10, 12)        # map cell
SEGMENT = ((100, 50), (180, 50))
PL_LAYER_KEY = "8"


def map_bytes(context):
    return {name: fx.read_file(fx.map_file(context.cwd, name)) for name in MAP_FILES}


def snapshot_tree(root):
    """Every file below root with its bytes, by relative path."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def core_files(context):
    return [name for name in os.listdir(context.cwd) if name == "core" or name.startswith("core.")]


def expected_after_edits():
    layers = fx.starting_layers()
    layers.set(0, *PAINT_AT, PAINT_TILE[0] + PAINT_TILE[1] * fx.SHEET_COLUMNS)
    collision = fx.starting_collision()
    collision.segment("Pl", *SEGMENT)
    return layers, collision


def edit_and_wait_until_shown(session, program):
    """Paints the tile and drags the segment, then waits until the window shows both: every input event has
    been handled by then, so what a signal saves is known."""
    session.click(program, *et.palette_cell(*PAINT_TILE))
    session.click(program, *et.map_cell(*PAINT_AT))
    session.key(PL_LAYER_KEY)
    session.drag(program, et.map_point(*SEGMENT[0]), et.map_point(*SEGMENT[1]))
    session.move(program, *et.RESTING_POINT)
    middle = ((SEGMENT[0][0] + SEGMENT[1][0]) // 2, SEGMENT[0][1])
    tile_colour = fx.tile_colour(PAINT_TILE[0] + PAINT_TILE[1] * fx.SHEET_COLUMNS)

    def shown():
        shot = session.window_shot(program)
        return (shot.pixel(*et.map_point(*middle)) == et.PL_COLOUR and
                shot.pixel(*et.map_cell(*PAINT_AT)) == tile_colour)
    xh.wait_until(shown, 5, "the painted tile and the segment on screen", interval=0.1)


def send(program, signum, to_group):
    """The signal to the editor alone (kill), or to its whole process group, as Ctrl+C or a closing terminal
    sends it."""
    if to_group:
        os.killpg(program.process.pid, signum)
    else:
        os.kill(program.process.pid, signum)


def check_ends_and_saves(signum, to_group):
    def case(context):
        fx.write_fixture(context.cwd)
        with context.session() as session:
            program = et.start_editor(context, session, wrapper=CORE_DUMPS_ALLOWED)
            edit_and_wait_until_shown(session, program)
            sent = time.monotonic()
            send(program, signum, to_group)
            status = program.wait(END_SECONDS)
            took = time.monotonic() - sent
            output = program.output()
        check_equal(status, 0, "exit status after %s (output %r)" % (signal.Signals(signum).name, output))
        check(took <= END_SECONDS, "ended %.2f s after the signal" % took)
        check_equal(core_files(context), [], "core files")
        et.check_files(context, *expected_after_edits())
    return case


# Every other signal whose default action ends the process (man 7 signal), the real-time range by its ends.
OTHER_ENDING_SIGNALS = [signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGSTKFLT,
                        signal.SIGPWR, signal.SIGIO, signal.SIGTRAP, signal.SIGSYS, signal.SIGRTMIN,
                        signal.SIGRTMIN + 1, signal.SIGRTMAX]
# A fault, or a request for a core dump: these end the editor as they end any program, with nothing written.
KEPT_SIGNALS = [signal.SIGQUIT, signal.SIGABRT, signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL]
SAVED_FILES = ["TileMap.mpt", "ColMap.mpc"]


def signal_name(signum):
    if signal.SIGRTMIN <= signum <= signal.SIGRTMAX:
        return "SIGRTMIN+%d" % (signum - signal.SIGRTMIN)
    return signal.Signals(signum).name


def file_numbers(context):
    """The inode of each map file the editor saves: a save renames a new file over the old one, so it changes."""
    return {name: os.stat(fx.map_file(context.cwd, name)).st_ino for name in SAVED_FILES}


def end_with_signal(context, session, signum, wrapper):
    """Starts the editor, sends it signum once it takes input; its exit status (None when it did not end within
    END_SECONDS; it is then killed), its output, and whether both map files were saved."""
    before = file_numbers(context)
    program = et.start_editor(context, session, wrapper=wrapper)
    os.kill(program.process.pid, signum)
    try:
        status = program.wait(END_SECONDS)
    except xh.HarnessError:
        status = None
        program.kill()
    after = file_numbers(context)
    return status, program.output(), all(after[name] != before[name] for name in SAVED_FILES)


def case_other_ending_signals_save(context):
    """Each of the other ending signals, to a fresh editor in turn: it saves both files and ends with status 0."""
    fx.write_fixture(context.cwd)
    before = map_bytes(context)
    wrong = []
    with context.session() as session:
        for signum in OTHER_ENDING_SIGNALS:
            status, output, saved = end_with_signal(context, session, signum, CORE_DUMPS_ALLOWED)
            if status != 0 or not saved:
                wrong.append("%s: status %s, %s, output %r" % (
                    signal_name(signum), status, "saved" if saved else "not saved", output))
    check_equal(wrong, [], "signals that did not end the editor as Esc does")
    check_equal(core_files(context), [], "core files")
    check_equal(map_bytes(context), before, "map files")


def case_kept_signals_keep_their_meaning(context):
    """SIGQUIT and the fault signals end the editor at once by that very signal, as their default action does:
    nothing is saved and nothing is said (the library's own handlers, which end it otherwise or not at all, are
    not left in place)."""
    fx.write_fixture(context.cwd)
    before = map_bytes(context)
    wrong = []
    with context.session() as session:
        for signum in KEPT_SIGNALS:
            status, output, saved = end_with_signal(context, session, signum, started_with(core_dumps=False))
            if status != -signum or saved or output:
                wrong.append("%s: status %s, %s, output %r" % (
                    signal_name(signum), status, "saved" if saved else "not saved", output))
    check_equal(wrong, [], "signals that did not keep their meaning")
    check_equal(map_bytes(context), before, "map files")


# Signals a parent may ignore for its children: of each kind, ending with a save and keeping their meaning.
IGNORED_AT_START = [signal.SIGUSR1, signal.SIGPIPE, signal.SIGXFSZ, signal.SIGALRM, signal.SIGRTMIN,
                    signal.SIGQUIT, signal.SIGSEGV]


def case_ignored_signals_stay_ignored(context):
    """Signals the editor was started ignoring stay ignored, the kept ones too: it goes on, and Esc saves."""
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = et.start_editor(context, session, wrapper=started_with(False, IGNORED_AT_START))
        edit_and_wait_until_shown(session, program)
        for signum in IGNORED_AT_START:
            os.kill(program.process.pid, signum)
        time.sleep(0.5)
        check(program.running(), "the editor ended on a signal it was started ignoring: %r" % program.output())
        check_equal(et.close_editor(session, program), 0, "exit status after Esc")
    et.check_files(context, *expected_after_edits())


def case_sighup_under_nohup(context):
    """Started under nohup, SIGHUP stays ignored: the editor goes on, and Esc saves what was edited."""
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = et.start_editor(context, session, wrapper=["nohup"])
        edit_and_wait_until_shown(session, program)
        send(program, signal.SIGHUP, to_group=True)
        time.sleep(0.5)
        check(program.running(), "the editor ended on a SIGHUP it was started ignoring")
        check_equal(et.close_editor(session, program), 0, "exit status after Esc")
    et.check_files(context, *expected_after_edits())


def send_close_request(display, window):
    """What a window manager's close button sends: a WM_PROTOCOLS client message naming WM_DELETE_WINDOW."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    connection = xlib.XOpenDisplay(display.encode())
    check(connection, "could not open the display %s" % display)
    try:
        event = Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        check(xlib.XSendEvent(connection, window, 0, 0, ctypes.byref(event)) != 0, "XSendEvent failed")
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


def case_close_button(context):
    """The window's close button stays at the library's default: nothing happens, nothing is written; Esc
    still saves and closes."""
    fx.write_fixture(context.cwd)
    before = map_bytes(context)
    with context.session() as session:
        program = et.start_editor(context, session)
        send_close_request(session.display, int(program.window))
        time.sleep(0.5)
        check(program.running(), "the editor ended on a close request")
        check_equal(map_bytes(context), before, "map files after the close request")
        mapped = session.xdotool("search", "--onlyvisible", "--class", xh.WINDOW_CLASS).split()
        check(program.window in mapped, "the window is no longer shown")
        check_equal(et.close_editor(session, program), 0, "exit status after Esc")
    et.check_files(context, fx.starting_layers(), fx.starting_collision())


# Quick drags on the Pl layer, without snapping: the segment runs from the press to the release.
QUICK_DRAG = ((60, 300), (220, 380))


def check_quick_drag(stalled):
    """mousedown, mousemove and mouseup in one xdotool run, so that the press and the release reach the editor
    in the same pass; when stalled, the editor is stopped (a slow frame) while the drag happens."""
    def case(context):
        fx.write_fixture(context.cwd)
        with context.session() as session:
            program = et.start_editor(context, session)
            session.key(PL_LAYER_KEY)
            start, end = (et.map_point(*p) for p in QUICK_DRAG)
            session.move(program, *start)
            time.sleep(0.2)
            if stalled:
                os.kill(program.process.pid, signal.SIGSTOP)
            try:
                session.xdotool("mousedown", 1, "mousemove", program.origin[0] + end[0], program.origin[1] + end[1],
                                "mouseup", 1)
                time.sleep(0.3)
            finally:
                if stalled:
                    os.kill(program.process.pid, signal.SIGCONT)
            time.sleep(0.3)
            check_equal(et.close_editor(session, program), 0, "exit status")
        collision = fx.starting_collision()
        collision.segment("Pl", *QUICK_DRAG)
        et.check_files(context, fx.starting_layers(), collision)
    return case


def unused_display():
    """A display name that no server here listens on."""
    while True:
        number = random.randint(5000, 9000)
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number


def check_start_without_display(display, reason):
    """display: None to unset DISPLAY, a string to set it; reason(display) is what the message names."""
    def case(context):
        fx.write_fixture(context.cwd)
        before = snapshot_tree(context.cwd)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        shown = display() if callable(display) else display
        if shown is not None:
            env["DISPLAY"] = shown
        result = subprocess.run([context.exe], cwd=context.cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=15)
        stdout, stderr = result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")
        check_equal(result.returncode, 1, "exit status")
        check_equal(stderr, "%s: %s\n" % (NO_MODE_MESSAGE, reason(shown)), "stderr")
        check(stdout.count(NO_MODE_MESSAGE) <= 1, "message more than once on stdout: %r" % stdout)
        check_equal(snapshot_tree(context.cwd), before, "files in the working directory")
    return case


def stderr_into(path):
    """A wrapper that sends the program's stderr alone into the file path; exec keeps the program's process."""
    return ["sh", "-c", 'file=$1; shift; exec "$@" 2>"$file"', "stderr-into", path]


def stderr_lines(context):
    """The program's lines on stderr. xmessage shares it, and warns there of fonts under the C locale
    ("Warning: Missing charsets in String to FontSet conversion"): its lines are left out."""
    lines = fx.read_file(os.path.join(context.logdir, "stderr")).decode(errors="replace").splitlines()
    return [line for line in lines if not line.startswith("Warning: ")]


def check_failure_on_stderr(fixture, press_escape):
    """A failure the editor shows in its message box is also on stderr, as one line of the same text."""
    def case(context):
        fixture(context.cwd)
        wrapper = stderr_into(os.path.join(context.logdir, "stderr"))
        with context.session() as session:
            if press_escape:
                program = et.start_editor(context, session, wrapper=wrapper)
                session.key("Escape")
            else:
                program = session.start(context.exe, context.cwd, wrapper=wrapper, expect_window=False)
            window = session.wait_for_message()
            texts = xh.wait_until(lambda: xh.message_bodies(program), 5, "the message's xmessage process")
            session.dismiss_message(window)
            status = program.wait(10)
        check_equal(status, 1, "exit status")
        check_equal(stderr_lines(context), texts, "stderr")
    return case


def refused_config(cwd):
    fx.write_fixture(cwd, config_text="Name = Odd\nWidth = 100\nHeight = 40\n")


def no_map_directory(cwd):
    fx.write_fixture(cwd, map_config=False, tile_map=False, collision=False)


def lose_display(session):
    """Kills the session's X server, as a logout, a dropped ssh -X or a crash of the server ends it."""
    os.killpg(session.server.pid, signal.SIGKILL)
    session.server.wait()


def lost_line(display):
    return "Lost the display %s (its X connection broke)." % display


SAVED_LINE = "Saved the map in %s." % fx.MAP_DIRECTORY
# The ending saves at once; at most this long, since it waits for a save under way.
LOST_END_SECONDS = 5


def case_display_lost_saves(context):
    """The display lost after edits: the editor saves both files as on Esc, says so on stderr, and ends with
    status 1 (the session it belonged to is gone, and it did not end as asked)."""
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = et.start_editor(context, session, wrapper=stderr_into(os.path.join(context.logdir, "stderr")))
        edit_and_wait_until_shown(session, program)
        lose_display(session)
        status = program.wait(LOST_END_SECONDS)
    check_equal(status, 1, "exit status")
    check_equal(stderr_lines(context), [lost_line(session.display), SAVED_LINE], "stderr")
    et.check_files(context, *expected_after_edits())


def case_display_lost_save_fails(context):
    """The display lost after edits, as another user who cannot write the map directory: stderr says which file
    could not be saved and names the recovery folder that holds the edited map."""
    context.share_with_other_users()
    fx.write_fixture(context.cwd)
    for folder, _, _ in os.walk(context.root):
        os.chmod(folder, 0o755)
    wrapper = stderr_into(os.path.join(context.logdir, "stderr")) + et.unprivileged_wrapper()
    with context.session() as session:
        program = et.start_editor(context, session, wrapper=wrapper)
        edit_and_wait_until_shown(session, program)
        lose_display(session)
        status = program.wait(LOST_END_SECONDS)
    check_equal(status, 1, "exit status")
    lines = stderr_lines(context)
    check_equal(len(lines), 2, "lines on stderr: %r" % lines)
    check_equal(lines[0], lost_line(session.display), "first line")
    for name in SAVED_FILES:
        sentence = "Couldn't save %s (Permission denied); it was kept as it was." % os.path.join(fx.MAP_DIRECTORY, name)
        check(sentence in lines[1], "stderr %r should say %r" % (lines[1], sentence))
    et.check_files(context, fx.starting_layers(), fx.starting_collision())
    recovered = fx.take_recovered(lines[1])
    check(recovered is not None, "stderr names a recovery folder: %r" % lines[1])
    layers, collision = expected_after_edits()
    check_same_bytes(recovered["TileMap.mpt"], layers.to_bytes(), "recovered TileMap.mpt")
    check_same_bytes(recovered["ColMap.mpc"], collision.to_bytes(), "recovered ColMap.mpc")


def case_display_lost_during_esc_save(context):
    """Esc, then the display lost while the save Esc started is held at its fsync: the ending waits for that save
    instead of saving the map being closed (so that file is synced once, not twice), and ends the process once it
    is done; both files are saved."""
    fx.write_fixture(context.cwd)
    reached, gate = os.path.join(context.root, "reached"), os.path.join(context.root, "gate")
    with context.session() as session:
        env = session.env()
        env.update(LD_PRELOAD=os.environ["HOLD_SHIM"], HOLD_MATCH="TileMap.mpt.saving-", HOLD_REACHED=reached,
                   HOLD_GATE=gate)
        program = et.start_editor(context, session, env=env,
                                  wrapper=stderr_into(os.path.join(context.logdir, "stderr")))
        edit_and_wait_until_shown(session, program)
        session.key("Escape")
        xh.wait_until(lambda: os.path.exists(reached), 10, "the save to reach its fsync")
        lose_display(session)
        xh.wait_until(lambda: lost_line(session.display) in stderr_lines(context), LOST_END_SECONDS,
                      "the ending to begin")
        fx.write_file(gate, b"")
        status = program.wait(LOST_END_SECONDS)
    check_equal(status, 1, "exit status")
    check_equal(stderr_lines(context), [lost_line(session.display), SAVED_LINE], "stderr")
    check_equal(fx.read_file(reached), b"held\n", "fsyncs of the new TileMap.mpt")
    et.check_files(context, *expected_after_edits())


CASES = {
    "display_lost_saves": case_display_lost_saves,
    "display_lost_save_fails": case_display_lost_save_fails,
    "display_lost_during_esc_save": case_display_lost_during_esc_save,
    "refusal_on_stderr": check_failure_on_stderr(refused_config, press_escape=False),
    "save_failure_on_stderr": check_failure_on_stderr(no_map_directory, press_escape=True),
    "sigterm_saves": check_ends_and_saves(signal.SIGTERM, to_group=False),
    "sighup_saves": check_ends_and_saves(signal.SIGHUP, to_group=True),
    "sigint_saves": check_ends_and_saves(signal.SIGINT, to_group=True),
    "sigusr1_saves": check_ends_and_saves(signal.SIGUSR1, to_group=False),
    "sigusr2_saves": check_ends_and_saves(signal.SIGUSR2, to_group=False),
    "sigpipe_saves": check_ends_and_saves(signal.SIGPIPE, to_group=False),
    "sigalrm_saves": check_ends_and_saves(signal.SIGALRM, to_group=False),
    "other_ending_signals_save": case_other_ending_signals_save,
    "kept_signals_keep_their_meaning": case_kept_signals_keep_their_meaning,
    "ignored_signals_stay_ignored": case_ignored_signals_stay_ignored,
    "sighup_under_nohup": case_sighup_under_nohup,
    "close_button": case_close_button,
    "quick_drag": check_quick_drag(stalled=False),
    "quick_drag_stalled": check_quick_drag(stalled=True),
    "no_display": check_start_without_display(None, lambda shown: "no display (DISPLAY is not set)"),
    "empty_display": check_start_without_display("", lambda shown: "no display (DISPLAY is not set)"),
    "unreachable_display": check_start_without_display(
        unused_display, lambda shown: "the display %s cannot be reached" % shown),
}

if __name__ == "__main__":
    xh.main(CASES)
