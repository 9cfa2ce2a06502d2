"""End-to-end checks of Ctrl+S on a map big enough to be saved from a copy on a thread of its own: the keys and
clicks right after it still reach the editor, Esc after them ends it with status 0, and both files end up holding
the edits made before the key and those made while the save ran, byte for byte."""
import time

import editor_fixture as fx
import editor_test as et
import xharness as xh
from xharness import check, check_equal, check_same_bytes

# 1024 x 1024 cells: four layers of 16-bit cells make 8 MiB, where Ctrl+S starts saving from a copy.
SIDE = 1024
CONFIG = "Name = Big\nWidth = %d\nHeight = %d\n" % (SIDE, SIDE)
# Layer B1 (key "1") is chosen at start; key "2" chooses B2, whose button then looks pressed.
B1, B2 = 0, 1
BEFORE_TILE, AFTER_TILE = 18, 37
BEFORE_CELL, AFTER_CELL = (3, 2), (9, 4)
BEFORE_MARKER, AFTER_MARKER = (120, 200), (300, 210)


def write_big_map(context):
    """The fixture's sheet and a 1024 x 1024 map with a landmark in its far corner and no shapes."""
    fx.write_fixture(context.cwd, tile_map=False, collision=False, config_text=CONFIG)
    layers = fx.TileLayers(SIDE, SIDE)
    layers.set(0, SIDE - 1, SIDE - 1, 5)
    fx.write_file(fx.map_file(context.cwd, "TileMap.mpt"), layers.to_bytes())
    fx.write_file(fx.map_file(context.cwd, "ColMap.mpc"), fx.Collision().to_bytes())
    return layers


def paint(session, program, layer_key, tile, cell):
    session.key(layer_key)
    session.click(program, *et.palette_cell(tile % fx.SHEET_COLUMNS, tile // fx.SHEET_COLUMNS))
    session.click(program, *et.map_cell(*cell))


def add_marker(session, program, kind_key, point):
    session.key(kind_key)
    session.click(program, *et.map_point(*point))


def wait_for_files(context, tiles, collision, what):
    """Waits until the map's files on disk are these bytes: the running save has put them in place."""
    def saved():
        return (fx.read_file(fx.map_file(context.cwd, "TileMap.mpt")) == tiles and
                fx.read_file(fx.map_file(context.cwd, "ColMap.mpc")) == collision)
    xh.wait_until(saved, 30, what, interval=0.1)


def run_save_with_input(context, wait_for_the_save):
    """An edit of each file, Ctrl+S, then at once key "2" and a paint on B2; with wait_for_the_save, the files of the
    key are waited for and the screen then shows B2 chosen; then a marker and Esc right after it."""
    layers = write_big_map(context)
    collision = fx.Collision()
    with context.session() as session:
        program = et.start_editor(context, session)
        paint(session, program, "1", BEFORE_TILE, BEFORE_CELL)
        add_marker(session, program, "6", BEFORE_MARKER)  # LG
        layers.set(B1, BEFORE_CELL[0], BEFORE_CELL[1], BEFORE_TILE)
        collision.marker("LG", BEFORE_MARKER)
        at_key = (layers.to_bytes(), collision.to_bytes())

        session.key("ctrl+s", settle=0)
        session.key("2", settle=0)
        session.click(program, *et.palette_cell(AFTER_TILE % fx.SHEET_COLUMNS, AFTER_TILE // fx.SHEET_COLUMNS))
        session.click(program, *et.map_cell(*AFTER_CELL))
        layers.set(B2, AFTER_CELL[0], AFTER_CELL[1], AFTER_TILE)
        if wait_for_the_save:
            wait_for_files(context, *at_key, what="the files to hold the map as it was at Ctrl+S")
            check(program.running(), "the editor is still open after Ctrl+S")
            session.move(program, *et.RESTING_POINT)
            time.sleep(0.2)
            shot = session.window_shot(program)
            context.save_shot(shot, "after_save")
            et.check_button_looks(shot, {("B1", et.layer_button(B1)): False, ("B2", et.layer_button(B2)): True})
        add_marker(session, program, "7", AFTER_MARKER)  # RG
        collision.marker("RG", AFTER_MARKER)
        check_equal(et.close_editor(session, program), 0, "exit status")
    check_same_bytes(fx.read_file(fx.map_file(context.cwd, "TileMap.mpt")), layers.to_bytes(), "TileMap.mpt")
    check_same_bytes(fx.read_file(fx.map_file(context.cwd, "ColMap.mpc")), collision.to_bytes(), "ColMap.mpc")


def case_input_during_save_seen(context):
    """The key pressed right after Ctrl+S is seen once the save is done, and Esc then saves the rest."""
    run_save_with_input(context, True)


def case_esc_during_save(context):
    """Ctrl+S, the key, an edit of each file and Esc in a row, the save from the copy still running at Esc."""
    run_save_with_input(context, False)


CASES = {
    "input_during_save_seen": case_input_during_save_seen,
    "esc_during_save": case_esc_during_save,
}

if __name__ == "__main__":
    xh.main(CASES)
