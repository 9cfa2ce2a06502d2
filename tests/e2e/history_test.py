"""End-to-end checks of undo, redo and saving without closing, with real keys: Ctrl+Z takes steps back, Ctrl+Y and
Ctrl+Shift+Z do them again, Ctrl+S saves and keeps the editor open with its history, the title marks unsaved
edits, and Z alone still sets the Y snap."""
import os
import time

import editor_fixture as fx
import editor_test as et
import xharness as xh
from xharness import check, check_equal

STROKE_TILE = 5             # the first palette row's sixth tile
STROKE_CELLS = [(3, 3), (4, 3), (5, 3)]
SEGMENT = ((100, 50), (180, 50))
REMOVED_CLICK = (64, 477)   # in front of the fixture's Cl segment from (32, 480) to (96, 480), on its solid side


def title(session, program):
    return session.window_title(program)


def is_marked(text):
    """Whether the title marks edits not saved yet: "*" before the map's name."""
    return "*Fixture - " in text


def wait_for_title(session, program, marked):
    """Waits until the title shows the unsaved mark or not, and gives it."""
    def shown():
        text = title(session, program)
        return text if is_marked(text) == marked else None
    return xh.wait_until(shown, 5, "a title %s the unsaved mark" % ("with" if marked else "without"))


def edit(session, program):
    """Three steps: a stroke over three cells of B1, a Pl segment, the removal of the fixture's Cl segment."""
    session.click(program, *et.palette_cell(STROKE_TILE, 0))
    session.move(program, *et.map_cell(*STROKE_CELLS[0]))
    time.sleep(0.1)
    session.button_down()
    for cell in STROKE_CELLS[1:]:
        time.sleep(0.1)
        session.move(program, *et.map_cell(*cell))
    time.sleep(0.1)
    session.button_up()
    time.sleep(0.1)
    session.key("8")  # Pl
    session.drag(program, et.map_point(*SEGMENT[0]), et.map_point(*SEGMENT[1]))
    session.key("5")  # Cl
    session.click(program, *et.map_point(*REMOVED_CLICK), button=3)
    session.move(program, *et.RESTING_POINT)


def expected(stroke, segment, removal):
    """The files after the steps given, each a bool."""
    layers = fx.starting_layers()
    if stroke:
        for cell in STROKE_CELLS:
            layers.set(0, cell[0], cell[1], STROKE_TILE)
    collision = fx.starting_collision()
    if segment:
        collision.segment("Pl", *SEGMENT)
    if removal:
        collision.shapes[0][0] = fx.KINDS["Removed"]
    return layers, collision


def check_saved(context, steps):
    """The files on disk are the fixture with the steps given."""
    layers, collision = expected(*steps)
    et.check_files(context, layers, collision)


def case_undo_and_redo(context):
    """Ctrl+Z three times takes every step back, the redo keys do them again in order, and Esc saves the map as
    the last redo left it; a key with Ctrl held runs only its Ctrl binding, while Z alone still sets the snap."""
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = et.start_editor(context, session)
        edit(session, program)
        session.key("ctrl+z", "ctrl+z", "ctrl+z")
        session.key("x")  # Y snap: Grid
        session.key("ctrl+z")  # nothing left to undo, and no snap change
        session.key("ctrl+y")
        session.key("ctrl+shift+z")
        session.move(program, *et.RESTING_POINT)
        time.sleep(0.2)
        shot = session.window_shot(program)
        context.save_shot(shot, "after_redo")
        et.check_button_looks(shot, {("Y Grid", et.snap_button("y", 1)): True,
                                     ("Y None", et.snap_button("y", 0)): False})
        session.key("z")  # Z alone: Y snap None
        time.sleep(0.2)
        et.check_button_looks(session.window_shot(program), {("Y None", et.snap_button("y", 0)): True})
        check_equal(et.close_editor(session, program), 0, "exit status")
    check_saved(context, (True, True, False))


def case_undo_everything(context):
    """Undoing every step gives back the files as they were loaded, byte for byte, and the title's mark goes."""
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = et.start_editor(context, session)
        check(not is_marked(title(session, program)), "no mark at start: %r" % title(session, program))
        edit(session, program)
        wait_for_title(session, program, True)
        session.key("ctrl+z", "ctrl+z", "ctrl+z")
        wait_for_title(session, program, False)
        check_equal(et.close_editor(session, program), 0, "exit status")
    check_saved(context, (False, False, False))


def case_save_without_closing(context):
    """Ctrl+S writes both files and the editor stays open with its history: the mark goes, an undo brings it
    back and Ctrl+S saves that too, a redo back to the saved state clears it."""
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = et.start_editor(context, session)
        edit(session, program)
        wait_for_title(session, program, True)
        session.key("ctrl+s")
        wait_for_title(session, program, False)
        check(program.running(), "the editor is still open after Ctrl+S")
        check_saved(context, (True, True, True))
        session.key("ctrl+z")
        wait_for_title(session, program, True)
        session.key("ctrl+y")
        wait_for_title(session, program, False)
        session.key("ctrl+z", "ctrl+z")
        session.key("ctrl+s")
        wait_for_title(session, program, False)
        check_saved(context, (True, False, False))
        check_equal(et.close_editor(session, program), 0, "exit status")
    check_saved(context, (True, False, False))


CASES = {
    "undo_and_redo": case_undo_and_redo,
    "undo_everything": case_undo_everything,
    "save_without_closing": case_save_without_closing,
}

if __name__ == "__main__":
    xh.main(CASES)
