"""A level made with maptool new, painted, grown with maptool resize about its centre: the editor opens it, shows
its cell where the resize moved it, and Esc saves the map at its new size with the edit made there."""
import os
import subprocess

import editor_fixture as fx
import editor_test as et
import xharness as xh
from xharness import check_equal, check_same_bytes

SKIPPED = 77
MAP2 = os.path.join("Data", "Maps", "Map2")
OLD_SIZE, NEW_SIZE = (32, 64), (64, 64)
# 32 more columns about the centre move everything 16 cells right
SHIFT = 16
CELL, CELL_TILE = (2, 2), 9
SEGMENT = ((16, 16), (64, 16))
PAINT_TILE, PAINT_AT = (2, 1), (5, 3)


def maptool(context, *args):
    """Runs maptool in the case's folder; its status and stderr."""
    result = subprocess.run([os.environ["MAPTOOL"]] + list(args), cwd=context.cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=30)
    return result.returncode, result.stderr.decode(errors="replace")


def layers_with_cell(size, x):
    layers = fx.TileLayers(*size)
    layers.set(0, x, CELL[1], CELL_TILE)
    return layers


def collision_moved_by(pixels):
    collision = fx.Collision()
    collision.segment("Kl", (SEGMENT[0][0] + pixels, SEGMENT[0][1]), (SEGMENT[1][0] + pixels, SEGMENT[1][1]))
    return collision


def make_level(context):
    """maptool new, the level's cell and segment painted into its files, then maptool resize about the centre."""
    fx.write_fixture(context.cwd)
    status, errors = maptool(context, "new", MAP2, "--size", "%dx%d" % OLD_SIZE, "--name", "Level 2")
    check_equal(status, 0, "new's status (%s)" % errors)
    folder = os.path.join(context.cwd, MAP2)
    fx.write_file(os.path.join(folder, "TileMap.mpt"), layers_with_cell(OLD_SIZE, CELL[0]).to_bytes())
    fx.write_file(os.path.join(folder, "ColMap.mpc"), collision_moved_by(0).to_bytes())
    status, errors = maptool(context, "resize", MAP2, "%dx%d" % NEW_SIZE, "--anchor", "centre")
    check_equal(status, 0, "resize's status (%s)" % errors)
    return folder


def case_new_resized_level(context):
    if not os.environ.get("MAPTOOL"):
        print("skipped: maptool was not built")
        raise SystemExit(SKIPPED)
    folder = make_level(context)
    with context.session() as session:
        program = session.start(context.exe, context.cwd, args=[MAP2])
        shot = session.point_until(program, *et.RESTING_POINT, xh.pointer_drawn_at(*et.RESTING_POINT))
        context.save_shot(shot, "resized")
        et.check_cell_colour(shot, CELL[0] + SHIFT, CELL[1], fx.tile_colour(CELL_TILE), "the cell, moved")
        et.check_cell_colour(shot, *CELL, et.MAP_BLUE, "the cell's old place, empty")
        session.click(program, *et.palette_cell(*PAINT_TILE))
        session.click(program, *et.map_cell(*PAINT_AT))
        session.move(program, *et.RESTING_POINT)
        painted = fx.tile_colour(PAINT_TILE[0] + PAINT_TILE[1] * fx.SHEET_COLUMNS)
        xh.wait_until(lambda: session.window_shot(program).pixel(*et.map_cell(*PAINT_AT)) == painted, 5,
                      "the painted tile on screen", interval=0.1)
        check_equal(et.close_editor(session, program), 0, "exit status")
    layers = layers_with_cell(NEW_SIZE, CELL[0] + SHIFT)
    layers.set(0, *PAINT_AT, PAINT_TILE[0] + PAINT_TILE[1] * fx.SHEET_COLUMNS)
    check_same_bytes(fx.read_file(os.path.join(folder, "TileMap.mpt")), layers.to_bytes(), "the saved TileMap.mpt")
    check_same_bytes(fx.read_file(os.path.join(folder, "ColMap.mpc")), collision_moved_by(SHIFT * 16).to_bytes(),
                     "the saved ColMap.mpc")
    check_equal(fx.read_file(os.path.join(folder, "Map.cfg")), b"Name = Level 2\nWidth = 64\nHeight = 64\n",
                "Map.cfg")


CASES = {"new_resized_level": case_new_resized_level}

if __name__ == "__main__":
    xh.main(CASES)
