"""The editor in a real window, started in a folder and with a HOME named in é and Japanese, with LANG unset and
under C.UTF-8: it shows the sheet, paints, saves both files byte for byte, and keeps a map it cannot save in a
recovery folder under that HOME."""
import os

import editor_fixture as fx
import editor_test as et
import xharness as xh
from xharness import check, check_equal, check_same_bytes

# The folders the editor is started in and keeps its recovery folders under (no space: the message's folder is
# read up to the first one).
ODD_FOLDER = os.path.join("niveau-été", "レベル 地図")
ODD_HOME = "maison-été-ホーム"
LOCALE_VARIABLES = ["LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG", "LANGUAGE"]
# Each locale: what LANG is set to, None for unset.
LOCALES = {"lang_unset": None, "c_utf8": "C.UTF-8"}
PAINTED_TILE = 3
PAINTED_CELL = (20, 20)
SEGMENT = ((100, 50), (180, 50))


def locale_env(session, lang):
    """The session's environment without any locale variable, and LANG as given."""
    env = {name: value for name, value in session.env().items() if name not in LOCALE_VARIABLES}
    if lang is not None:
        env["LANG"] = lang
    return env


def odd_folders(context):
    """The odd working folder and HOME, made under the case's own folders."""
    cwd = os.path.join(context.cwd, ODD_FOLDER)
    home = os.path.join(context.root, ODD_HOME)
    os.makedirs(cwd)
    os.makedirs(home)
    return cwd, home


def edit(session, program):
    """A tile on B1 and a Pl segment, so that both files change."""
    session.click(program, *et.palette_cell(PAINTED_TILE, 0))
    session.click(program, *et.map_cell(*PAINTED_CELL))
    session.key("8")
    session.drag(program, et.map_point(*SEGMENT[0]), et.map_point(*SEGMENT[1]))


def edited(layers, collision):
    layers.set(0, *PAINTED_CELL, PAINTED_TILE)
    collision.segment("Pl", *SEGMENT)
    return layers, collision


def start(context, session, cwd, home, lang):
    env = locale_env(session, lang)
    env["HOME"] = home
    program = session.start(context.exe, cwd, env=env)
    session.point_until(program, *et.RESTING_POINT, xh.pointer_drawn_at(*et.RESTING_POINT))
    return program


def edit_and_save(lang):
    def run(context):
        cwd, home = odd_folders(context)
        fx.write_fixture(cwd)
        with context.session() as session:
            program = start(context, session, cwd, home, lang)
            shot = session.window_shot(program)
            context.save_shot(shot, "opened")
            check_equal(shot.pixel(*et.palette_cell(PAINTED_TILE, 0)), fx.tile_colour(PAINTED_TILE),
                        "the palette shows the sheet")
            edit(session, program)
            check_equal(et.close_editor(session, program), 0, "exit status")
        layers, collision = edited(fx.starting_layers(), fx.starting_collision())
        check_same_bytes(fx.read_file(fx.map_file(cwd, "TileMap.mpt")), layers.to_bytes(), "TileMap.mpt")
        check_same_bytes(fx.read_file(fx.map_file(cwd, "ColMap.mpc")), collision.to_bytes(), "ColMap.mpc")
        check_equal(sorted(os.listdir(os.path.join(cwd, fx.MAP_DIRECTORY))),
                    ["ColMap.mpc", "Map.cfg", "TileMap.mpt"], "files in the map directory")
    return run


def recovery_under_home(lang):
    def run(context):
        cwd, home = odd_folders(context)
        fx.write_fixture(cwd, map_config=False, tile_map=False, collision=False)
        with context.session() as session:
            program = start(context, session, cwd, home, lang)
            edit(session, program)
            session.key("Escape")
            et.wait_for_message_text(session, program)
            status = program.wait(10)
        check_equal(status, 1, "exit status")
        # the box's text goes through the library, which shows a character outside ASCII wrongly; stderr has
        # the same line as it is
        said = program.output().splitlines()
        text = next((line for line in said if "The unsaved map is in" in line), "")
        folder = fx.recovery_folder(text)
        check(folder is not None and folder.startswith(os.path.join(home, ".local", "state", "mapeditor", "recovery")),
              "recovery folder under the odd HOME: %r" % text)
        recovered = fx.take_recovered(text)
        check_equal(sorted(recovered), ["ColMap.mpc", "TileMap.mpt"], "files in the recovery folder")
        layers, collision = edited(fx.TileLayers(128, 128), fx.Collision())
        check_same_bytes(recovered["TileMap.mpt"], layers.to_bytes(), "recovered TileMap.mpt")
        check_same_bytes(recovered["ColMap.mpc"], collision.to_bytes(), "recovered ColMap.mpc")
    return run


CASES = {}
for locale_name, lang in LOCALES.items():
    CASES["edit_and_save_" + locale_name] = edit_and_save(lang)
    CASES["recovery_under_home_" + locale_name] = recovery_under_home(lang)

if __name__ == "__main__":
    xh.main(CASES)
