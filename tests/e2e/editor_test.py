"""End-to-end checks of the editor in a real window: painting with a brush, drawing and deleting collision shapes,
layer toggles by key and by button, what a screenshot shows, and the files written on Esc, byte for byte."""
import os
import pwd
import shutil
import time

import editor_fixture as fx
import xharness as xh
from xharness import check, check_equal, check_same_bytes

PANEL_GREY = (192, 192, 192)
MAP_BLUE = (0, 0, 255)
CL_COLOUR = (255, 64, 0)
PL_COLOUR = (0, 192, 0)
MARKER_COLOUR = (255, 255, 0)
DEMO_SKY = (150, 200, 250)
DEMO_ERASER_GREY = (40, 40, 40)
DEMO_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "Data")
RAISED_CORNER = (255, 255, 255)   # a button's outer top-left edge: light when raised
SUNKEN_CORNER = (64, 64, 64)      # and dark when pressed
MAP_VIEW_X = 256
# An empty spot of the fixture's map view where the pointer rests while the program starts.
RESTING_POINT = (MAP_VIEW_X + 500, 540)

# Copies of TileLayerNames and shapeKindName on purpose: an independent check of the buttons' labels.
LAYER_NAMES = ["B1", "B2", "F1", "F2", "Cl", "LG", "RG", "Pl", "Dr", "Kl"]
VISIBILITY_NAMES = ["eB1", "eB2", "eF1", "eF2", "eCL"]
SNAP_NAMES = ["None", "Grid", "Centre"]


def layer_button(i):
    """(x, y, w, h) of a layer button, in window pixels."""
    return (3 + 25 * i, 260, 24, 24)


def visibility_button(i):
    return (3 + 35 * i, 285, 34, 24)


def snap_button(axis, i):
    return (13 + 81 * i, 315 if axis == "x" else 340, 80, 24)


def centre(rect):
    x, y, w, h = rect
    return (x + w // 2, y + h // 2)


def map_cell(cx, cy):
    """The window pixel at the middle of map cell (cx, cy)."""
    return (MAP_VIEW_X + cx * fx.TILE + fx.TILE // 2, cy * fx.TILE + fx.TILE // 2)


def map_point(x, y):
    """The window pixel of map-view point (x, y)."""
    return (MAP_VIEW_X + x, y)


def palette_cell(c, r):
    return (c * fx.TILE + fx.TILE // 2, r * fx.TILE + fx.TILE // 2)


def start_editor(context, session, **run):
    """The editor on the fixture in context.cwd, with input known to reach it."""
    program = session.start(context.exe, context.cwd, **run)
    session.point_until(program, *RESTING_POINT, xh.pointer_drawn_at(*RESTING_POINT))
    return program


def held_by(program):
    """The words a refused editor or maptool adds about program, the editor that holds the folder."""
    return " (held by process %d of user %s)" % (program.process.pid, pwd.getpwuid(os.geteuid()).pw_name)


def close_editor(session, program):
    """Esc, and the exit status once the editor has saved and ended."""
    session.key("Escape")
    return program.wait(10)


def check_button_looks(shot, expected):
    """expected maps a button's (x, y, w, h) to True (pressed) or False (raised), checked at its top-left pixel."""
    wrong = []
    for (name, rect), pressed in expected.items():
        colour = shot.pixel(rect[0], rect[1])
        if colour != (SUNKEN_CORNER if pressed else RAISED_CORNER):
            wrong.append("%s %s: corner %r" % (name, "pressed" if pressed else "raised", colour))
    check(not wrong, "button looks: " + "; ".join(wrong))


def all_buttons(pressed_layer, visible, snap_x, snap_y):
    """The expected look of all 21 buttons for a state."""
    looks = {}
    for i, name in enumerate(LAYER_NAMES):
        looks[(name, layer_button(i))] = i == pressed_layer
    for i, name in enumerate(VISIBILITY_NAMES):
        looks[(name, visibility_button(i))] = visible[i]
    for i, name in enumerate(SNAP_NAMES):
        looks[("X " + name, snap_button("x", i))] = i == snap_x
        looks[("Y " + name, snap_button("y", i))] = i == snap_y
    return looks


def check_cell_colour(shot, cx, cy, colour, what, x0=0, x1=fx.TILE):
    """Every pixel of columns [x0, x1) of map cell (cx, cy) on the shot has colour."""
    left, top = MAP_VIEW_X + cx * fx.TILE, cy * fx.TILE
    found = shot.count(colour, left + x0, top, left + x1, top + fx.TILE)
    check_equal(found, (x1 - x0) * fx.TILE, "pixels of %s in cell (%d, %d) with colour %r" % (what, cx, cy, colour))


def check_files(context, layers, collision):
    check_same_bytes(fx.read_file(fx.map_file(context.cwd, "TileMap.mpt")), layers.to_bytes(), "TileMap.mpt")
    check_same_bytes(fx.read_file(fx.map_file(context.cwd, "ColMap.mpc")), collision.to_bytes(), "ColMap.mpc")


# The edit session: where it paints and draws, in map cells and map-view pixels.
BRUSH_FIRST = (2, 1)      # palette cell of the brush's top-left tile: tile 18
BRUSH_LAST = (4, 2)       # dragged to here: a brush of 3 by 2
BRUSH_AT = (5, 3)         # map cell under the pointer while painting
HALF_MASKED_AT = (6, 3)   # F1 cell over the middle of the brush block
F1_ALONE_AT = (20, 3)
F2_ALONE_AT = (22, 3)
F1_TILE = 40
F2_TILE = 41
# With both axes on the grid: (101, 203) snaps to (96, 208), (198, 205) to (192, 208), and so on.
CL_DRAG = ((101, 203), (198, 205))
PL_DRAG = ((190, 210), (195, 285))
MARKERS = [(300, 100), (400, 100)]
MARKER_REMOVE_CLICK = (302, 98)


def paint_brush_block(session, program):
    """Picks the 3x2 brush by dragging in the palette, then paints it on B1 with a press held for some ticks."""
    session.drag(program, palette_cell(*BRUSH_FIRST), palette_cell(*BRUSH_LAST))
    session.click(program, *map_cell(*BRUSH_AT))


def paint_single_tiles(session, program):
    """F1 chosen with its button, F2 with its key; one tile each, and the half-masked tile over the block."""
    session.click(program, *centre(layer_button(2)))
    session.click(program, *palette_cell(fx.HALF_MASKED_TILE % 16, fx.HALF_MASKED_TILE // 16))
    session.click(program, *map_cell(*HALF_MASKED_AT))
    session.click(program, *palette_cell(F1_TILE % 16, F1_TILE // 16))
    session.click(program, *map_cell(*F1_ALONE_AT))
    session.key("4")
    session.click(program, *palette_cell(F2_TILE % 16, F2_TILE // 16))
    session.click(program, *map_cell(*F2_ALONE_AT))


def draw_collision(session, program):
    """Grid snapping on X by key and on Y by button; a Cl by key, a Pl by button sharing the Cl's end point;
    two LG markers, the first removed again with a right click."""
    session.key("s")
    session.click(program, *centre(snap_button("y", 1)))
    session.key("5")
    session.drag(program, map_point(*CL_DRAG[0]), map_point(*CL_DRAG[1]))
    session.click(program, *centre(layer_button(7)))
    session.drag(program, map_point(*PL_DRAG[0]), map_point(*PL_DRAG[1]))
    session.key("6")
    for point in MARKERS:
        session.click(program, *map_point(*point))
    session.click(program, *map_point(*MARKER_REMOVE_CLICK), button=3)


def expected_after_session():
    layers = fx.starting_layers()
    layers.stamp(0, fx.SHEET_COLUMNS * BRUSH_FIRST[1] + BRUSH_FIRST[0], 3, 2, *BRUSH_AT)
    layers.set(2, *HALF_MASKED_AT, fx.HALF_MASKED_TILE)
    layers.set(2, *F1_ALONE_AT, F1_TILE)
    layers.set(3, *F2_ALONE_AT, F2_TILE)
    collision = fx.starting_collision()
    collision.segment("Cl", (96, 208), (192, 208))
    collision.segment("Pl", (192, 208), (192, 288))
    collision.marker("LG", (304, 96))
    collision.marker("LG", (400, 96))
    collision.shapes[-2][0] = fx.KINDS["Removed"]
    return layers, collision


def check_session_shot(shot):
    """Panel grey, map blue, the painted tiles (hidden layers not drawn), the shapes' colours, the buttons."""
    check_equal(shot.pixel(128, 500), PANEL_GREY, "panel below the buttons")
    check_equal(shot.pixel(MAP_VIEW_X + 300, 560), MAP_BLUE, "empty map view")
    first = fx.SHEET_COLUMNS * BRUSH_FIRST[1] + BRUSH_FIRST[0]
    for j in range(2):
        for i in range(3):
            if (BRUSH_AT[0] + i, BRUSH_AT[1] + j) != HALF_MASKED_AT:
                check_cell_colour(shot, BRUSH_AT[0] + i, BRUSH_AT[1] + j, fx.tile_colour(first + i + j * 16), "B1")
    # F1 is hidden by now, so the block's tile shows whole under the half-masked tile, and the lone tiles not at all.
    check_cell_colour(shot, *HALF_MASKED_AT, fx.tile_colour(first + 1), "B1 under hidden F1")
    check_cell_colour(shot, *F1_ALONE_AT, MAP_BLUE, "hidden F1")
    check_cell_colour(shot, *F2_ALONE_AT, MAP_BLUE, "hidden F2")
    check_equal(shot.pixel(*map_point(144, 208)), CL_COLOUR, "middle of the Cl segment")
    check_equal(shot.pixel(*map_point(192, 250)), PL_COLOUR, "middle of the Pl segment")
    check_equal(shot.pixel(*map_point(400, 100)), MARKER_COLOUR, "pole of the kept LG marker")
    check_equal(shot.pixel(*map_point(304, 100)), MAP_BLUE, "place of the removed LG marker")
    check_button_looks(shot, all_buttons(5, [True, True, False, False, True], 1, 1))


def case_edit_session(context):
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = start_editor(context, session)
        paint_brush_block(session, program)
        paint_single_tiles(session, program)
        shot = session.window_shot(program)
        context.save_shot(shot, "painted")
        # The half-masked tile on F1 shows the block's tile in its masked left half.
        first = fx.SHEET_COLUMNS * BRUSH_FIRST[1] + BRUSH_FIRST[0]
        check_cell_colour(shot, *HALF_MASKED_AT, fx.tile_colour(first + 1), "B1 through the mask", 0, 8)
        check_cell_colour(shot, *HALF_MASKED_AT, fx.tile_colour(fx.HALF_MASKED_TILE), "F1", 8, 16)
        draw_collision(session, program)
        session.key("e")                                         # F1 hidden by key
        session.click(program, *centre(visibility_button(3)))    # F2 hidden by button
        session.move(program, *RESTING_POINT)
        time.sleep(0.2)
        shot = session.window_shot(program)
        context.save_shot(shot, "before_esc")
        check_session_shot(shot)
        check_equal(close_editor(session, program), 0, "exit status")
    check_files(context, *expected_after_session())


def case_esc_keeps_files(context):
    """Esc right after start writes back what was read, foreign cells and odd shapes included."""
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = start_editor(context, session)
        check_equal(close_editor(session, program), 0, "exit status")
    check_files(context, fx.starting_layers(), fx.starting_collision())


def case_missing_map_files(context):
    """A map directory without files: the editor works on an empty map of the default size and writes both."""
    os.makedirs(os.path.join(context.cwd, fx.MAP_DIRECTORY))
    fx.write_fixture(context.cwd, map_config=False, tile_map=False, collision=False)
    with context.session() as session:
        program = start_editor(context, session)
        check_equal(close_editor(session, program), 0, "exit status")
    check_files(context, fx.TileLayers(128, 128), fx.Collision())
    check_equal(sorted(os.listdir(os.path.join(context.cwd, fx.MAP_DIRECTORY))), ["ColMap.mpc", "TileMap.mpt"],
                "files in the map directory")


def case_missing_sheet(context):
    """No tile sheet: a grey palette, no painting, collision editing as usual, the tile map saved unchanged."""
    fx.write_fixture(context.cwd, sheet=False)
    with context.session() as session:
        program = start_editor(context, session)
        session.click(program, *palette_cell(3, 3))
        session.click(program, *map_cell(4, 4))
        session.key("8")
        session.drag(program, map_point(100, 50), map_point(180, 50))
        session.move(program, *RESTING_POINT)
        time.sleep(0.2)
        shot = session.window_shot(program)
        context.save_shot(shot, "no_sheet")
        check_equal(shot.count(PANEL_GREY, 0, 0, 256, 256), 256 * 256, "grey pixels in the palette")
        check_cell_colour(shot, 4, 4, MAP_BLUE, "unpainted cell")
        check_equal(shot.pixel(*map_point(140, 50)), PL_COLOUR, "middle of the Pl segment")
        check_equal(close_editor(session, program), 0, "exit status")
    collision = fx.starting_collision()
    collision.segment("Pl", (100, 50), (180, 50))
    check_files(context, fx.starting_layers(), collision)


def wait_for_message_text(session, program):
    """The text of the message box the program shows; the box is dismissed."""
    window = session.wait_for_message()
    texts = xh.wait_until(lambda: xh.message_texts(program), 5, "the message's xmessage process")
    session.dismiss_message(window)
    return " ".join(texts)


def case_missing_map_directory(context):
    """No map directory: the editor opens on an empty map, and on Esc says that it could not save and why, ends
    with status 1, creates nothing there, and keeps the map in a recovery folder under HOME."""
    fx.write_fixture(context.cwd, map_config=False, tile_map=False, collision=False)
    with context.session() as session:
        program = start_editor(context, session)
        session.key("Escape")
        text = wait_for_message_text(session, program)
        status = program.wait(10)
    for name in ["TileMap.mpt", "ColMap.mpc"]:
        sentence = "Couldn't save %s (No such file or directory); no file was made there." % (
            os.path.join(fx.MAP_DIRECTORY, name))
        check(sentence in text, "message %r should say %r" % (text, sentence))
    check_equal(status, 1, "exit status")
    check(not os.path.exists(os.path.join(context.cwd, fx.MAP_DIRECTORY)), "map directory was created")
    recovered = fx.take_recovered(text)
    check(recovered is not None and recovery_in_home(context, text), "recovery folder in HOME: %r" % text)
    check_equal(sorted(recovered), ["ColMap.mpc", "TileMap.mpt"], "files in the recovery folder")
    check_same_bytes(recovered["TileMap.mpt"], fx.TileLayers(128, 128).to_bytes(), "recovered TileMap.mpt")
    check_same_bytes(recovered["ColMap.mpc"], fx.Collision().to_bytes(), "recovered ColMap.mpc")


def recovery_in_home(context, text):
    return fx.recovery_folder(text).startswith(
        os.path.join(context.home, ".local", "state", "mapeditor", "recovery", "Map1-"))


def unprivileged_wrapper():
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def case_unwritable_map_directory(context):
    """As another user, who cannot write the map directory: after an edit and Esc the old files are intact and
    no temporary file is left; the message names the files with the reason, the status is 1, and the edited map
    is in the recovery folder the message names."""
    context.share_with_other_users()
    fx.write_fixture(context.cwd)
    for folder, _, _ in os.walk(context.root):
        os.chmod(folder, 0o755)
    with context.session() as session:
        program = start_editor(context, session, wrapper=unprivileged_wrapper())
        session.key("8")
        session.drag(program, map_point(100, 50), map_point(180, 50))
        session.key("Escape")
        text = wait_for_message_text(session, program)
        status = program.wait(10)
    for name in ["TileMap.mpt", "ColMap.mpc"]:
        sentence = "Couldn't save %s (Permission denied); it was kept as it was." % os.path.join(fx.MAP_DIRECTORY, name)
        check(sentence in text, "message %r should say %r" % (text, sentence))
    check_equal(status, 1, "exit status")
    check_files(context, fx.starting_layers(), fx.starting_collision())
    # nobody may not write the test's HOME either, so the map went to the temporary folder
    recovered = fx.take_recovered(text)
    check(recovered is not None, "the message names a recovery folder: %r" % text)
    collision = fx.starting_collision()
    collision.segment("Pl", (100, 50), (180, 50))
    check_same_bytes(recovered["ColMap.mpc"], collision.to_bytes(), "recovered ColMap.mpc")
    check_same_bytes(recovered["TileMap.mpt"], fx.starting_layers().to_bytes(), "recovered TileMap.mpt")
    check_equal(sorted(os.listdir(os.path.join(context.cwd, fx.MAP_DIRECTORY))),
                ["ColMap.mpc", "Map.cfg", "TileMap.mpt"], "files in the map directory")


def case_refused_config(context):
    """A Map.cfg whose width is no power of two: a message that says why, a non-zero status, no file touched."""
    fx.write_fixture(context.cwd, config_text="Name = Odd\nWidth = 100\nHeight = 40\n")
    before = {name: fx.read_file(fx.map_file(context.cwd, name)) for name in ["Map.cfg", "TileMap.mpt", "ColMap.mpc"]}
    with context.session() as session:
        program = session.start(context.exe, context.cwd, expect_window=False)
        text = wait_for_message_text(session, program)
        status = program.wait(10)
    check("Map.cfg" in text and "Width" in text, "message says what was refused: %r" % text)
    check(status != 0, "exit status should not be 0")
    after = {name: fx.read_file(fx.map_file(context.cwd, name)) for name in before}
    check_equal(after, before, "map files")


def case_held_toggle_key(context):
    """Holding Q far past the repeat delay hides B1 once: its button stays raised through the hold."""
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = start_editor(context, session)
        session.key_down("q")
        # a loaded machine may take a while to show the first toggle; what counts is that no second one follows
        corner = lambda: session.window_shot(program).pixel(*visibility_button(0)[:2])
        xh.wait_until(lambda: corner() == RAISED_CORNER, 5, "eB1 raised by the press of Q")
        looks = []
        for _ in range(6):
            time.sleep(0.25)
            looks.append(session.window_shot(program).pixel(*visibility_button(0)[:2]))
        session.key_up("q")
        check_equal(looks, [RAISED_CORNER] * 6, "eB1 corner while Q is held")
        check_equal(close_editor(session, program), 0, "exit status")


def case_demo_round_trip(context):
    """The bundled demo opens with its sheet and sky drawn, and Esc writes its map files back unchanged."""
    shutil.copytree(DEMO_DATA, os.path.join(context.cwd, "Data"))
    with context.session() as session:
        program = start_editor(context, session)
        shot = session.window_shot(program)
        context.save_shot(shot, "demo")
        check_equal(shot.pixel(1, 8), DEMO_ERASER_GREY, "palette: the eraser tile")
        check_equal(shot.pixel(MAP_VIEW_X + 8, 8), DEMO_SKY, "map view: the sky")
        check_equal(close_editor(session, program), 0, "exit status")
    for name in ["TileMap.mpt", "ColMap.mpc", "Map.cfg"]:
        check_same_bytes(fx.read_file(fx.map_file(context.cwd, name)),
                         fx.read_file(os.path.join(DEMO_DATA, "Maps", "Map1", name)), name)


# The crowded map: thousands of shapes beyond the view, and a few in it, spread through the list, among which a
# right click must find what a walk of every shape finds: the nearest Pl (of two equally near, the later one), the
# first LG in list order, and no new Dr over one that is there.
CROWD_SIZE = 20000
CROWD_AT = {100: ("Pl", (150, 198), (250, 198)),     # 2 pixels from the click, listed early
            7000: ("Pl", (150, 197), (250, 197)),    # 3 pixels
            15000: ("Pl", (150, 202), (250, 202)),   # 2 pixels, listed later: the one removed
            9000: ("Dr", (150, 200), (250, 200)),    # on the click, of another kind
            50: ("LG", (300, 300), None),            # the first within the square: the one removed
            12000: ("LG", (302, 301), None)}
PL_CLICK = (200, 200)
LG_CLICK = (301, 300)
NEW_KL = ((40, 500), (120, 560))


def crowded_collision():
    """CROWD_SIZE shapes on points of their own, all right of the view but those of CROWD_AT."""
    import random
    rng = random.Random(20)
    collision = fx.Collision()
    kinds = ["Cl", "Pl", "Dr", "Kl", "LG", "RG"]
    for i in range(CROWD_SIZE):
        if i in CROWD_AT:
            kind, a, b = CROWD_AT[i]
        else:
            kind = kinds[i % 6]
            a = (rng.randrange(600, 1000), rng.randrange(0, 630))
            b = (a[0] + rng.randrange(-30, 30), a[1] + rng.randrange(-30, 30))
        collision.points.append(a)
        if b is None:
            collision.shapes.append([fx.KINDS[kind], len(collision.points) - 1, 0, 0, 0])
            continue
        collision.points.append(b)
        collision.shapes.append([fx.KINDS[kind], len(collision.points) - 2, len(collision.points) - 1, 0, 0])
    return collision


def case_crowded_map(context):
    fx.write_fixture(context.cwd, collision=False)
    fx.write_file(fx.map_file(context.cwd, "ColMap.mpc"), crowded_collision().to_bytes())
    with context.session() as session:
        program = start_editor(context, session)
        session.key("8")    # Pl
        session.click(program, *map_point(*PL_CLICK), button=3)
        session.key("6")    # LG
        session.click(program, *map_point(*LG_CLICK), button=3)
        session.key("9")    # Dr, dragged over the one there
        session.drag(program, map_point(*CROWD_AT[9000][1]), map_point(*CROWD_AT[9000][2]))
        session.key("0")    # Kl, new
        session.drag(program, map_point(*NEW_KL[0]), map_point(*NEW_KL[1]))
        session.move(program, *RESTING_POINT)
        time.sleep(0.2)
        shot = session.window_shot(program)
        context.save_shot(shot, "crowded")
        check_equal(shot.pixel(*map_point(200, 203)), MAP_BLUE, "below the removed Pl")
        check_equal(shot.pixel(*map_point(200, 198)), PL_COLOUR, "the Pl 2 pixels above the click, kept")
        check_equal(shot.pixel(*map_point(300, 304)), MAP_BLUE, "the pole of the removed LG")
        check_equal(shot.pixel(*map_point(302, 305)), MARKER_COLOUR, "the pole of the kept LG")
        check_equal(close_editor(session, program), 0, "exit status")
    expected = crowded_collision()
    expected.shapes[15000][0] = fx.KINDS["Removed"]
    expected.shapes[50][0] = fx.KINDS["Removed"]
    expected.points += list(NEW_KL)
    expected.shapes.append([fx.KINDS["Kl"], len(expected.points) - 2, len(expected.points) - 1, 0, 0])
    check_same_bytes(fx.read_file(fx.map_file(context.cwd, "ColMap.mpc")), expected.to_bytes(), "ColMap.mpc")


CASES = {
    "edit_session": case_edit_session,
    "esc_keeps_files": case_esc_keeps_files,
    "missing_map_files": case_missing_map_files,
    "missing_sheet": case_missing_sheet,
    "missing_map_directory": case_missing_map_directory,
    "unwritable_map_directory": case_unwritable_map_directory,
    "refused_config": case_refused_config,
    "held_toggle_key": case_held_toggle_key,
    "demo_round_trip": case_demo_round_trip,
    "crowded_map": case_crowded_map,
}

if __name__ == "__main__":
    xh.main(CASES)
