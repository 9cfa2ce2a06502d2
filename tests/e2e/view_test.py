"""End-to-end checks of the map view that moves: keys, held keys, the wheel, middle and Alt drags, the limits on a
big and a tiny map, edits at a moved view checked in the saved files, the rubber band while the view moves under
a drag, and the overview's click. The window title says the view's offset; screenshots show where things are."""
import os
import re
import shutil
import struct
import time
import zlib

import editor_fixture as fx
import editor_test as et
import xharness as xh
from xharness import check, check_equal

MAP_VIEW_X = et.MAP_VIEW_X
VIEW_SIZE = (544, 600)
TITLE_VIEW = re.compile(r" - view (\d+), (\d+)$")
# A tile placed at a known map cell, so that a screenshot shows where the view is.
LANDMARK_CELL = (40, 50)
LANDMARK_TILE = 77


def write_map(context, width, height, layers=None):
    """A map of width x height cells with the fixture's sheet; layers default to one landmark tile."""
    fx.write_fixture(context.cwd, tile_map=False, collision=False,
                     config_text="Name = Wide\nWidth = %d\nHeight = %d\n" % (width, height))
    if layers is None:
        layers = fx.TileLayers(width, height)
        if width > LANDMARK_CELL[0] and height > LANDMARK_CELL[1]:
            layers.set(0, LANDMARK_CELL[0], LANDMARK_CELL[1], LANDMARK_TILE)
    fx.write_file(fx.map_file(context.cwd, "TileMap.mpt"), layers.to_bytes())
    fx.write_file(fx.map_file(context.cwd, "ColMap.mpc"), fx.Collision().to_bytes())
    return layers


def view_of(session, program):
    """The view's offset as the window title says it, or None."""
    match = TITLE_VIEW.search(session.window_title(program))
    return (int(match.group(1)), int(match.group(2))) if match else None


def wait_view(session, program, expected, what, seconds=3):
    """Waits until the title says the view is at expected; fails saying what it showed."""
    try:
        xh.wait_until(lambda: view_of(session, program) == expected, seconds, what)
    except xh.HarnessError:
        raise AssertionError("%s: view %r, expected %r (title %r)" % (
            what, view_of(session, program), expected, session.window_title(program)))


def wheel(session, button, shift=False, settle=0.1):
    """One notch: button 5 towards the user, 4 away, 6 and 7 tilted left and right; with Shift held when shift."""
    if shift:
        session.key_down("shift")
    session.xdotool("click", button)
    if shift:
        session.key_up("shift")
    time.sleep(settle)


def pull(session, program, start, end, button=2, alt=False, steps=4):
    """A drag with the middle button, or with the left one and Alt held."""
    session.move(program, *start)
    time.sleep(0.1)
    if alt:
        session.key_down("alt")
    session.button_down(button)
    time.sleep(0.1)
    for i in range(1, steps + 1):
        session.move(program, start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
        time.sleep(0.1)
    session.button_up(button)
    if alt:
        session.key_up("alt")
    time.sleep(0.1)


def check_landmark(shot, view, what):
    """The landmark tile is drawn where its map cell lies with the view at view."""
    x = MAP_VIEW_X + LANDMARK_CELL[0] * fx.TILE - view[0]
    y = LANDMARK_CELL[1] * fx.TILE - view[1]
    check_equal(shot.count(fx.tile_colour(LANDMARK_TILE), x, y, x + fx.TILE, y + fx.TILE), fx.TILE * fx.TILE,
                what + ": landmark pixels at window (%d, %d)" % (x, y))


# Each step: what it does, and the view after it on a 128 x 128 map (limits 1504 across, 1448 down).
def moves_on_128(session, program):
    return [
        ("Right", lambda: session.key("Right"), (16, 0)),
        ("Down", lambda: session.key("Down"), (16, 16)),
        ("Shift+Right", lambda: session.key("shift+Right"), (272, 16)),
        ("Page Down", lambda: session.key("Next"), (272, 528)),
        ("Shift+Down", lambda: session.key("shift+Down"), (272, 784)),
        ("Left", lambda: session.key("Left"), (256, 784)),
        ("Up", lambda: session.key("Up"), (256, 768)),
        ("Page Up", lambda: session.key("Prior"), (256, 256)),
        ("Shift+Up", lambda: session.key("shift+Up"), (256, 0)),
        ("wheel towards the user", lambda: wheel(session, 5), (256, 48)),
        ("wheel away", lambda: wheel(session, 4), (256, 0)),
        ("Shift with the wheel towards the user", lambda: wheel(session, 5, shift=True), (304, 0)),
        ("Shift with the wheel away", lambda: wheel(session, 4, shift=True), (256, 0)),
        ("the wheel tilted right", lambda: wheel(session, 7), (304, 0)),
        ("the wheel tilted left", lambda: wheel(session, 6), (256, 0)),
        ("middle drag up and left", lambda: pull(session, program, (600, 400), (500, 330)), (356, 70)),
        ("Alt drag down and right", lambda: pull(session, program, (500, 300), (530, 310), button=1, alt=True),
         (326, 60)),
        ("Home", lambda: session.key("Home"), (0, 0)),
        ("Left at the left edge", lambda: session.key("Left"), (0, 0)),
        ("Up at the top", lambda: session.key("Up"), (0, 0)),
        ("wheel away at the top", lambda: wheel(session, 4), (0, 0)),
        ("six Shift+Right to the right limit", lambda: session.key(*["shift+Right"] * 6), (1504, 0)),
        ("three Page Down to the bottom limit", lambda: session.key(*["Next"] * 3), (1504, 1448)),
        ("Right at the right limit", lambda: session.key("Right"), (1504, 1448)),
        ("wheel towards the user at the bottom", lambda: wheel(session, 5), (1504, 1448)),
        ("middle drag beyond the corner", lambda: pull(session, program, (300, 300), (700, 580)), (1104, 1168)),
        ("middle drag back past the limits", lambda: pull(session, program, (700, 500), (300, 20)), (1504, 1448)),
    ]


def case_moves_128(context):
    """Every way of moving the view, each step's offset read from the title and the landmark seen in place."""
    layers = write_map(context, 128, 128)
    with context.session() as session:
        program = et.start_editor(context, session)
        # the pointer rests at window (756, 540): map cell (31, 33)
        xh.wait_until(lambda: session.window_title(program) ==
                      "mapeditor: Wide - Data/Maps/Map1 - 128 x 128 - cell 31, 33 - view 0, 0", 3,
                      "the title that says where the user is, not %r" % session.window_title(program))
        for what, step, expected in moves_on_128(session, program):
            step()
            wait_view(session, program, expected, what)
            if expected in ((272, 528), (256, 784)):
                session.move(program, *et.RESTING_POINT)
                time.sleep(0.2)
                shot = session.window_shot(program)
                context.save_shot(shot, "view_%d_%d" % expected)
                check_landmark(shot, expected, what)
        check_equal(et.close_editor(session, program), 0, "exit status")
    et.check_files(context, layers, fx.Collision())


def case_held_key_repeats(context):
    """A held arrow moves once at once, then keeps moving after a short delay, and stops at its release."""
    write_map(context, 128, 128)
    with context.session() as session:
        program = et.start_editor(context, session)
        session.key_down("Right")
        wait_view(session, program, (16, 0), "the press")
        time.sleep(1.0)
        session.key_up("Right")
        time.sleep(0.2)
        held = view_of(session, program)
        check(held is not None and held[0] >= 16 * 6 and held[1] == 0, "a second held: view %r" % (held,))
        time.sleep(0.5)
        check_equal(view_of(session, program), held, "the view after the release")
        check_equal(et.close_editor(session, program), 0, "exit status")


def case_moves_4x4(context):
    """A map that fits the view never moves, whatever moves it; the overview's click leaves it too."""
    layers = fx.TileLayers(4, 4)
    layers.set(0, 3, 3, LANDMARK_TILE)
    write_map(context, 4, 4, layers)
    with context.session() as session:
        program = et.start_editor(context, session)
        steps = [lambda: session.key("Right", "Down", "shift+Right", "shift+Down", "Next", "Prior", "Home"),
                 lambda: wheel(session, 5), lambda: wheel(session, 5, shift=True), lambda: wheel(session, 7),
                 lambda: pull(session, program, (600, 400), (400, 200)),
                 lambda: pull(session, program, (400, 200), (600, 400), button=1, alt=True),
                 lambda: session.key("Tab"), lambda: session.click(program, 700, 500)]
        for step in steps:
            step()
            wait_view(session, program, (0, 0), "a 4 x 4 map")
        session.move(program, *et.RESTING_POINT)
        time.sleep(0.2)
        shot = session.window_shot(program)
        et.check_cell_colour(shot, 3, 3, fx.tile_colour(LANDMARK_TILE), "the 4 x 4 map's last cell")
        check_equal(et.close_editor(session, program), 0, "exit status")
    et.check_files(context, layers, fx.Collision())


def window_of_map(view, x, y):
    """The window point that shows map pixel (x, y) with the view at view."""
    return (MAP_VIEW_X + x - view[0], y - view[1])


def case_edits_at_moved_view(context):
    """Painting, a segment, markers and a right-click deletion with the view moved: the saved files hold them at
    their map places, far outside what the view showed at (0, 0)."""
    layers = write_map(context, 128, 128)
    view = (272, 512)
    with context.session() as session:
        program = et.start_editor(context, session)
        session.key("shift+Right", "Next", "Right")
        wait_view(session, program, view, "moved")
        session.click(program, *et.palette_cell(2, 1))               # tile 18, a 1 x 1 brush
        session.click(program, *window_of_map(view, 372, 712))       # map cell (23, 44)
        session.key("8")                                            # Pl
        session.drag(program, window_of_map(view, 416, 812), window_of_map(view, 516, 862))
        session.key("6")                                            # LG
        session.click(program, *window_of_map(view, 616, 612))
        session.click(program, *window_of_map(view, 666, 612))
        session.click(program, *window_of_map(view, 667, 613), button=3)
        session.move(program, *window_of_map(view, 700, 900))
        xh.wait_until(lambda: " - cell 43, 56 - view 272, 512" in session.window_title(program), 3,
                      "the title to name map cell (43, 56) under the pointer, at map pixel (700, 900)")
        check_equal(et.close_editor(session, program), 0, "exit status")
    layers.set(0, 23, 44, 18)
    collision = fx.Collision()
    collision.segment("Pl", (416, 812), (516, 862))
    collision.marker("LG", (616, 612))
    collision.marker("LG", (666, 612))
    collision.shapes[-1][0] = fx.KINDS["Removed"]
    et.check_files(context, layers, collision)


RUBBER_BAND_ANCHOR = (400, 208)   # map pixels on the grid: where the press at (401, 203) snaps
RUBBER_BAND_END = (656, 256)


def case_rubber_band_while_moving(context):
    """The view moves under a segment drag: the rubber band still starts at the anchor's map point, now shown
    elsewhere, and the release adds the segment between the two map points."""
    layers = write_map(context, 128, 128)
    with context.session() as session:
        program = et.start_editor(context, session)
        session.key("0", "s", "x")                                   # Kl, both axes on the grid
        session.move(program, *window_of_map((0, 0), 401, 203))
        time.sleep(0.1)
        session.button_down()
        time.sleep(0.1)
        session.key("shift+Right")                                   # the view goes to (256, 0)
        wait_view(session, program, (256, 0), "moved during the drag")
        end = window_of_map((256, 0), *RUBBER_BAND_END)
        session.move(program, *end)
        time.sleep(0.3)
        shot = session.window_shot(program)
        context.save_shot(shot, "rubber_band")
        # the band runs from the anchor's place, 256 pixels further left now, to the pointer
        anchor = window_of_map((256, 0), *RUBBER_BAND_ANCHOR)
        middle = ((anchor[0] + end[0]) // 2, (anchor[1] + end[1]) // 2)
        lit = [shot.pixel(middle[0], middle[1] + dy) for dy in (-1, 0, 1)]
        check(any(p[0] == 255 and p[2] == 0 for p in lit), "the band's middle at %r: %r" % (middle, lit))
        old_anchor = window_of_map((0, 0), *RUBBER_BAND_ANCHOR)
        check_equal(shot.pixel(old_anchor[0], old_anchor[1] + 16), et.MAP_BLUE,
                    "no band from where the anchor was shown before the move")
        session.button_up()
        time.sleep(0.1)
        check_equal(et.close_editor(session, program), 0, "exit status")
    collision = fx.Collision()
    collision.segment("Kl", RUBBER_BAND_ANCHOR, RUBBER_BAND_END)
    et.check_files(context, layers, collision)


def case_overview_click(context):
    """Tab shows the whole map with the view's rectangle; a click centres the view there and closes it, and
    neither it nor a press held after it edits the map. Keys and buttons work under it, and Esc saves."""
    layers = write_map(context, 128, 128)
    with context.session() as session:
        program = et.start_editor(context, session)
        session.key("Tab")
        session.move(program, *et.RESTING_POINT)
        time.sleep(0.3)
        shot = session.window_shot(program)
        context.save_shot(shot, "overview")
        # 128 cells in 544 pixels: the landmark's cell starts at picture pixel 40 * 4.25 = 170
        landmark_at = (MAP_VIEW_X + 171, 50 * 544 // 128 + 1)
        landmark = shot.pixel(*landmark_at)
        check_equal(landmark, fx.tile_colour(LANDMARK_TILE), "the landmark's mean colour in the overview")
        check_equal(shot.pixel(MAP_VIEW_X, 0), (255, 255, 255), "the view's rectangle at the picture's corner")
        check_equal(shot.pixel(MAP_VIEW_X + 300, 580), et.MAP_BLUE, "below the square picture")
        # picture point (178, 212) is map pixel (670, 798): the view goes to (670 - 272, 798 - 300)
        session.click(program, MAP_VIEW_X + 178, 212)
        wait_view(session, program, (398, 498), "the overview's click")
        session.move(program, *et.RESTING_POINT)
        time.sleep(0.2)
        shot = session.window_shot(program)
        check_landmark(shot, (398, 498), "after the click")
        session.key("Tab")
        time.sleep(0.2)
        session.key("Tab")
        wait_view(session, program, (398, 498), "Tab twice changes nothing")
        # keys and buttons work as always under the overview, and it shows what they show; Esc saves and closes
        session.key("Tab", "q")
        session.move(program, *et.RESTING_POINT)
        time.sleep(0.3)
        check_equal(session.window_shot(program).pixel(*landmark_at), et.MAP_BLUE, "B1 hidden by key")
        session.click(program, *et.centre(et.visibility_button(0)))
        session.move(program, *et.RESTING_POINT)
        time.sleep(0.3)
        check_equal(session.window_shot(program).pixel(*landmark_at), fx.tile_colour(LANDMARK_TILE),
                    "B1 shown again by its button")
        check_equal(et.close_editor(session, program), 0, "exit status with the overview shown")
    et.check_files(context, layers, fx.Collision())


FRAME_REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "frame_at_origin.png")
# Below the buttons, where no cursor is drawn: the frame holds no flickering figure but the palette's outline.
PANEL_POINT = (128, 500)
PALETTE_OUTLINE = (0, 0, 16, 16)   # the brush of tile 0, one tile, outlined in a colour that changes every frame


def read_png(path):
    """An 8-bit RGB PNG as Image.save_png writes it: every row unfiltered."""
    data = fx.read_file(path)
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3 + 1
    check(all(raw[y * stride] == 0 for y in range(height)), "the reference's rows are unfiltered")
    return xh.Image(width, height, b"".join(raw[y * stride + 1:(y + 1) * stride] for y in range(height)))


def shot_at_origin(context):
    """The window on the bundled demo, the view at (0, 0), the pointer resting over the panel."""
    shutil.copytree(et.DEMO_DATA, os.path.join(context.cwd, "Data"))
    with context.session() as session:
        program = session.start(context.exe, context.cwd)
        shot = session.point_until(program, *PANEL_POINT, xh.pointer_drawn_at(*PANEL_POINT))
        time.sleep(0.2)
        shot = session.window_shot(program)
        check_equal(et.close_editor(session, program), 0, "exit status")
    return shot


def case_frame_at_origin(context):
    """With the view at (0, 0) and none of the view's inputs used, the demo's frame is pixel for pixel the one
    the editor drew before its view could move (kept in fixtures/, made by that editor), but for the palette's
    flickering outline."""
    shot = shot_at_origin(context)
    context.save_shot(shot, "frame")
    reference = read_png(FRAME_REFERENCE)
    check_equal((shot.width, shot.height), (reference.width, reference.height), "the window's size")
    x0, y0, x1, y1 = PALETTE_OUTLINE
    differing = [(x, y) for y in range(shot.height) for x in range(shot.width)
                 if not (x0 <= x < x1 and y0 <= y < y1) and shot.pixel(x, y) != reference.pixel(x, y)]
    check(not differing, "%d pixels differ from the reference, the first at %r" % (
        len(differing), differing[:5]))


def case_reach_4096_corner(context):
    """On a 4096 x 4096 map the overview's click at its far corner brings the last cell into view, where it is
    painted and a marker placed: the saved files hold them at the map's last cell and pixel."""
    fx.write_fixture(context.cwd, tile_map=False, collision=False,
                     config_text="Name = Huge\nWidth = 4096\nHeight = 4096\n")
    limit = (4096 * 16 - VIEW_SIZE[0], 4096 * 16 - VIEW_SIZE[1])
    with context.session() as session:
        program = et.start_editor(context, session)
        session.key("Tab")
        session.click(program, MAP_VIEW_X + VIEW_SIZE[0] - 1, VIEW_SIZE[1] - 1)
        wait_view(session, program, limit, "the overview's click at its far corner")
        session.click(program, *et.palette_cell(LANDMARK_TILE % 16, LANDMARK_TILE // 16))
        session.click(program, MAP_VIEW_X + VIEW_SIZE[0] - 1, VIEW_SIZE[1] - 1)   # map pixel (65535, 65535)
        session.key("6")
        session.click(program, *window_of_map(limit, 65300, 65400))
        session.move(program, *et.RESTING_POINT)
        time.sleep(0.2)
        shot = session.window_shot(program)
        context.save_shot(shot, "far_corner")
        # the last cell starts at map pixel 65520, at window (784, 584) with the view at its limits
        check_equal(shot.count(fx.tile_colour(LANDMARK_TILE), 784, 584, 800, 600), 256,
                    "pixels of the last cell at the view's bottom-right corner")
        check_equal(et.close_editor(session, program), 0, "exit status")
    cells = 4096 * 4096
    with open(fx.map_file(context.cwd, "TileMap.mpt"), "rb") as f:
        check_equal(struct.unpack("<iii", f.read(12)), (1, 4096, 4096), "TileMap.mpt's header")
        f.seek(12 + (cells - 1) * 2)
        check_equal(struct.unpack("<h", f.read(2))[0], LANDMARK_TILE, "layer B1's last cell")
        f.seek(0, os.SEEK_END)
        check_equal(f.tell(), 12 + 4 * cells * 2, "TileMap.mpt's size")
    collision = fx.Collision()
    collision.marker("LG", (65300, 65400))
    check_equal(fx.read_file(fx.map_file(context.cwd, "ColMap.mpc")), collision.to_bytes(), "ColMap.mpc")


CASES = {
    "reach_4096_corner": case_reach_4096_corner,
    "frame_at_origin": case_frame_at_origin,
    "moves_128": case_moves_128,
    "held_key_repeats": case_held_key_repeats,
    "moves_4x4": case_moves_4x4,
    "edits_at_moved_view": case_edits_at_moved_view,
    "rubber_band_while_moving": case_rubber_band_while_moving,
    "overview_click": case_overview_click,
}

if __name__ == "__main__":
    xh.main(CASES)
