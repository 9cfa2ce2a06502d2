"""End-to-end checks of the start-up and the main loop: the window, and how held keys and mouse buttons reach a
screen. The failed start without a display is in endings_test.py."""
import os
import time

import editor_fixture as fx
import xharness as xh
from xharness import check, check_equal

HOLD_SECONDS = 1.5
PROBE_BACKGROUND = (0, 0, 128)
PROBE_READY = (0, 255, 0)


def case_window_size(context):
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = session.start(context.exe, context.cwd)
        x, y, width, height = session.window_geometry(program)
        check_equal((width, height), (800, 600), "window size")
        # a key sent before the keyboard is installed is lost: wait until the editor draws the pointer
        session.point_until(program, 400, 300, xh.pointer_drawn_at(400, 300))
        session.key("Escape")
        check_equal(program.wait(10), 0, "exit status")


def start_spine_probe(context, session):
    """The spine probe, with its pointer seen at a known place so that input now reaches it."""
    program = session.start(context.exe, context.cwd)
    session.point_until(program, 100, 100, xh.pointer_drawn_at(100, 100))
    return program


def probe_events(context, session, program):
    """Closes the probe with Esc and returns the events it logged, without the Esc press."""
    session.key("Escape")
    check_equal(program.wait(10), 0, "probe exit status")
    with open(os.path.join(context.cwd, "events.log")) as f:
        return f.read().split("\n")[:-1]


def case_held_key_one_press(context):
    """The Application switches repeat off: a key held far past the repeat delay is one press, one release."""
    with context.session() as session:
        program = start_spine_probe(context, session)
        session.key_down("a")
        time.sleep(HOLD_SECONDS)
        session.key_up("a")
        time.sleep(0.1)
        check_equal(probe_events(context, session, program), ["key 1 press", "key 1 release"], "events")


def case_mouse_buttons(context):
    """Button events carry the pointer position; Alt with the left button is the middle button going down."""
    with context.session() as session:
        program = start_spine_probe(context, session)
        session.click(program, 300, 200)
        session.click(program, 500, 400, button=3)
        session.key_down("alt")
        session.click(program, 600, 100)
        session.key_up("alt")
        time.sleep(0.1)
        events = [line for line in probe_events(context, session, program) if line.startswith("mouse")]
        check_equal(events, ["mouse 1 300 200", "mouse 4 300 200",   # LeftDown, LeftUp
                             "mouse 2 500 400", "mouse 5 500 400",   # RightDown, RightUp
                             "mouse 3 600 100", "mouse 4 600 100"],  # MiddleDown, then LeftUp
                    "mouse events")


def hold_key_in_key_probe(context, mode, xset_args):
    """Runs the key probe (library default repeat rate, or "norepeat"), holds A with X's autorepeat set by
    xset_args while it runs, and returns the scancodes its low-level callback received, Esc excluded."""
    log = os.path.join(context.root, "keys-%s.log" % mode)
    with context.session() as session:
        program = session.start(context.exe, context.cwd, args=[log] + ([mode] if mode else []))
        session.point_until(program, 100, 100, lambda shot: shot.pixel(100, 100) == PROBE_READY)
        if xset_args and session.run_tool(["which", "xset"], check=False).returncode == 0:
            session.run_tool(["xset"] + xset_args)
        session.key_down("a")
        time.sleep(HOLD_SECONDS)
        session.key_up("a")
        time.sleep(0.1)
        session.key("Escape")
        check_equal(program.wait(10), 0, "probe exit status")
    with open(log) as f:
        scancodes = [int(line.split()[0]) for line in f]
    return [code for code in scancodes if code & 0x7F != 59]


def case_library_key_repeat(context):
    """What the library itself does, which is why the Application switches repeat off: at its default rate a
    held key reaches keyboard_lowlevel_callback as repeated presses (at X's autorepeat pace, with no releases in
    between); after set_keyboard_rate(0, 0) it is one press and one release, also with X's autorepeat fast."""
    key_a, key_a_release = 1, 1 | 0x80
    repeated = hold_key_in_key_probe(context, "", ["r", "on"])
    check(repeated.count(key_a) > 1, "expected repeated presses at the default rate, got %r" % repeated)
    check_equal(repeated[-1], key_a_release, "last scancode at the default rate")
    check_equal(set(repeated[:-1]), {key_a}, "scancodes before the release at the default rate")
    single = hold_key_in_key_probe(context, "norepeat", ["r", "rate", "200", "50"])
    check_equal(single, [key_a, key_a_release], "scancodes after set_keyboard_rate(0, 0)")


CASES = {
    "window_size": case_window_size,
    "held_key_one_press": case_held_key_one_press,
    "mouse_buttons": case_mouse_buttons,
    "library_key_repeat": case_library_key_repeat,
}

if __name__ == "__main__":
    xh.main(CASES)
