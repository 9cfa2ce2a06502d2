"""The editor's command line: a map folder given opens with the sheet of its Data folder, saves there and nowhere
else, and its messages, lock and recovery folder name it; --help, --version, misuse and a folder that is not there
are answered without a display, with their status, on their stream, creating nothing."""
import os
import signal
import subprocess

import editor_fixture as fx
import editor_test as et
import xharness as xh
from xharness import check, check_equal, check_same_bytes

# A second map beside the fixture's Map1, of another size and with a cell of its own, so that a screenshot and the
# saved files tell the two apart.
MAPS = os.path.join("Data", "Maps")
MAP2 = os.path.join(MAPS, "Map2")
MAP2_WIDTH, MAP2_HEIGHT = 32, 64
MAP2_CELL = (2, 2)
MAP2_CELL_TILE = 9
MAP_FILES = ["ColMap.mpc", "Map.cfg", "TileMap.mpt"]
# The edit made on Map2: a tile painted on B1 and a Pl segment.
PAINT_TILE = (2, 1)
PAINT_AT = (5, 3)
SEGMENT = ((100, 50), (180, 50))
LOCALE_VARIABLES = ["LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG", "LANGUAGE"]
USAGE = "usage: mapeditor [MAP_FOLDER]\n"
HEADLESS_SECONDS = 15


def map2_layers():
    layers = fx.TileLayers(MAP2_WIDTH, MAP2_HEIGHT)
    layers.set(0, *MAP2_CELL, MAP2_CELL_TILE)
    return layers


def map2_collision():
    return fx.Collision(points=[(16, 16), (64, 16)], shapes=[[fx.KINDS["Kl"], 0, 1, 0, 0]])


def write_map(folder, layers, collision):
    """The three files of a map in folder (bytes)."""
    fx.write_file(os.path.join(folder, b"Map.cfg"),
                  ("Name = Second\nWidth = %d\nHeight = %d\n" % (layers.width, layers.height)).encode())
    fx.write_file(os.path.join(folder, b"TileMap.mpt"), layers.to_bytes())
    fx.write_file(os.path.join(folder, b"ColMap.mpc"), collision.to_bytes())


def write_two_maps(cwd, map2=MAP2):
    """The fixture's sheet and Map1, and a second map in map2 (a path under cwd, str or bytes)."""
    fx.write_fixture(cwd)
    write_map(os.path.join(os.fsencode(cwd), os.fsencode(map2)), map2_layers(), map2_collision())


def snapshot_tree(root):
    """Every file below root with its bytes, by relative path."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def without_locale(env):
    return {name: value for name, value in env.items() if name not in LOCALE_VARIABLES}


def edit_map2(session, program):
    """Paints one tile on B1 and drags a Pl segment, then waits until the window shows both."""
    session.click(program, *et.palette_cell(*PAINT_TILE))
    session.click(program, *et.map_cell(*PAINT_AT))
    session.key("8")
    session.drag(program, et.map_point(*SEGMENT[0]), et.map_point(*SEGMENT[1]))
    session.move(program, *et.RESTING_POINT)
    middle = ((SEGMENT[0][0] + SEGMENT[1][0]) // 2, SEGMENT[0][1])
    painted = fx.tile_colour(PAINT_TILE[0] + PAINT_TILE[1] * fx.SHEET_COLUMNS)

    def shown():
        shot = session.window_shot(program)
        return shot.pixel(*et.map_point(*middle)) == et.PL_COLOUR and shot.pixel(*et.map_cell(*PAINT_AT)) == painted
    xh.wait_until(shown, 5, "the painted tile and the segment on screen", interval=0.1)


def map2_after_edit():
    layers = map2_layers()
    layers.set(0, *PAINT_AT, PAINT_TILE[0] + PAINT_TILE[1] * fx.SHEET_COLUMNS)
    collision = map2_collision()
    collision.segment("Pl", *SEGMENT)
    return layers, collision


def check_map_files(folder, layers, collision, what):
    check_same_bytes(fx.read_file(os.path.join(folder, b"TileMap.mpt")), layers.to_bytes(), what + " TileMap.mpt")
    check_same_bytes(fx.read_file(os.path.join(folder, b"ColMap.mpc")), collision.to_bytes(), what + " ColMap.mpc")


def check_shows_map2_with_its_sheet(context, shot):
    context.save_shot(shot, "map2")
    check_equal(shot.pixel(*et.palette_cell(3, 0)), fx.tile_colour(3), "palette: the sheet's tile 3")
    et.check_cell_colour(shot, *MAP2_CELL, fx.tile_colour(MAP2_CELL_TILE), "Map2's own cell")
    # a cell that Map1 fills and Map2 leaves empty
    et.check_cell_colour(shot, 30, 35, et.MAP_BLUE, "Map1's cell, empty on Map2")


# How a map folder can be given: the folder the editor starts in (under the case's cwd) and the argument, which
# names Map2 of the same Data folder each way; env_change adjusts the environment.
GIVEN_FOLDERS = {
    "from_the_top": (".", MAP2.encode(), None),
    "from_the_maps_folder": (MAPS, b"Map2/", None),
    "from_inside": (MAP2, b".", None),
    "named_in_utf8_lang_unset": (".", os.path.join(MAPS, "niveau-été").encode(), without_locale),
}


def given_folder_case(start_folder, argument, env_change):
    """The editor opens Map2 as given, shows it with its sheet, and Esc saves the edit into Map2 alone: Map1 keeps
    its bytes and nothing else appears in the Data folder."""
    def case(context):
        cwd = os.fsencode(context.cwd)
        map2 = os.path.normpath(os.path.join(os.fsencode(start_folder), argument))
        write_two_maps(context.cwd, map2)
        map1_before = snapshot_tree(os.path.join(cwd, os.fsencode(fx.MAP_DIRECTORY)))
        with context.session() as session:
            env = session.env() if env_change is None else env_change(session.env())
            program = session.start(context.exe, os.path.join(context.cwd, start_folder), args=[argument], env=env)
            shot = session.point_until(program, *et.RESTING_POINT, xh.pointer_drawn_at(*et.RESTING_POINT))
            check_shows_map2_with_its_sheet(context, shot)
            edit_map2(session, program)
            check_equal(et.close_editor(session, program), 0, "exit status")
        check_map_files(os.path.join(cwd, map2), *map2_after_edit(), "Map2's")
        check_equal(snapshot_tree(os.path.join(cwd, os.fsencode(fx.MAP_DIRECTORY))), map1_before, "Map1's files")
        check_equal(sorted(os.listdir(os.path.join(cwd, map2))), [f.encode() for f in MAP_FILES], "Map2's files")
        check_equal(sorted(os.listdir(os.path.join(cwd, os.fsencode(MAPS)))),
                    sorted([b"Map1", os.path.basename(map2)]), "the maps folder")
    return case


def case_messages_name_the_folder(context):
    """With Map2 given: a second editor on it is refused naming it, and a file changed under the editor is named
    with Map2's path while the edits, which clash with the change at the painted cell, go to a recovery folder
    labelled Map2."""
    write_two_maps(context.cwd)
    map2_tiles = os.path.join(context.cwd, MAP2, "TileMap.mpt")
    theirs = map2_layers()
    theirs.set(0, *PAINT_AT, 44)
    with context.session() as session:
        program = session.start(context.exe, context.cwd, args=[MAP2])
        session.point_until(program, *et.RESTING_POINT, xh.pointer_drawn_at(*et.RESTING_POINT))
        edit_map2(session, program)
        second = session.start(context.exe, context.cwd, args=[MAP2 + "/"], expect_window=False)
        window = session.wait_for_message()
        texts = xh.wait_until(lambda: xh.message_texts(second), 5, "the second editor's message")
        session.dismiss_message(window)
        check_equal(second.wait(10), 1, "second editor's exit status")
        sentence = MAP2 + " is open in another editor" + et.held_by(program)
        check(" ".join(texts).rstrip("\n").endswith(sentence), "second editor's message: %r" % texts)
        fx.write_file(map2_tiles, theirs.to_bytes())
        session.key("Escape")
        text = et.wait_for_message_text(session, program)
        status = program.wait(10)
    check_equal(status, 1, "exit status")
    changed = os.path.join(MAP2, "TileMap.mpt") + " changed on disk since it was opened; it was kept as it was."
    check(changed in text, "message %r should say %r" % (text, changed))
    clash = "B1 cell (%d, %d)" % PAINT_AT
    check(clash in text, "message %r should name %r" % (text, clash))
    folder = fx.recovery_folder(text)
    label = os.path.join(context.home, ".local", "state", "mapeditor", "recovery", "Map2-")
    check(folder is not None and folder.startswith(label), "recovery folder %r should start with %r" % (folder, label))
    layers, collision = map2_after_edit()
    recovered = fx.take_recovered(text)
    check_same_bytes(recovered["TileMap.mpt"], layers.to_bytes(), "the editor's TileMap.mpt kept")
    check_same_bytes(recovered["ColMap.mpc"], collision.to_bytes(), "the editor's ColMap.mpc kept")
    check_map_files(os.fsencode(os.path.join(context.cwd, MAP2)), theirs, map2_collision(), "Map2's")


def case_display_lost_names_the_folder(context):
    """The display lost with Map2 given: it is saved there, and stderr's last line names it."""
    write_two_maps(context.cwd)
    stderr_path = os.path.join(context.logdir, "stderr")
    wrapper = ["sh", "-c", 'file=$1; shift; exec "$@" 2>"$file"', "stderr-into", stderr_path]
    with context.session() as session:
        program = session.start(context.exe, context.cwd, args=[MAP2], wrapper=wrapper)
        session.point_until(program, *et.RESTING_POINT, xh.pointer_drawn_at(*et.RESTING_POINT))
        edit_map2(session, program)
        os.killpg(session.server.pid, signal.SIGKILL)
        session.server.wait()
        status = program.wait(5)
    check_equal(status, 1, "exit status")
    lines = [line for line in fx.read_file(stderr_path).decode(errors="replace").splitlines()
             if not line.startswith("Warning: ")]
    check_equal(lines[-1:], ["Saved the map in %s." % MAP2], "stderr's last line")
    check_map_files(os.fsencode(os.path.join(context.cwd, MAP2)), *map2_after_edit(), "Map2's")


def run_headless(context, arguments):
    """The editor run with arguments, DISPLAY and the locale unset: (status, stdout, stderr)."""
    env = without_locale(dict(os.environ))
    env.pop("DISPLAY", None)
    result = subprocess.run([context.exe] + arguments, cwd=context.cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=HEADLESS_SECONDS)
    return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")


def help_text(stdout):
    return stdout.startswith(USAGE) and "--version" in stdout and "MAP_FOLDER" in stdout


def version_text(stdout):
    words = stdout.split()
    return stdout.endswith("\n") and len(words) == 2 and words[0] == "mapeditor" and words[1][:1].isdigit()


def misuse(problem):
    return lambda stderr: stderr == "mapeditor: %s\n%s" % (problem, USAGE)


def refusal(name, reason):
    return lambda stderr: stderr == "%s cannot be opened: %s\n" % (name, reason)


def nothing(text):
    return text == ""


# Each command line answered without a display: (arguments, status, test of stdout, test of stderr).
HEADLESS = {
    "--help": (["--help"], 0, help_text, nothing),
    "-h": (["-h"], 0, help_text, nothing),
    "help after a folder": ([MAP2, "--help"], 0, help_text, nothing),
    "--version": (["--version"], 0, version_text, nothing),
    "an unknown option": (["--bogus"], 2, nothing, misuse("unknown option --bogus")),
    "an unknown option before help": (["-x", "--help"], 2, nothing, misuse("unknown option -x")),
    "two folders": ([MAP2, fx.MAP_DIRECTORY], 2, nothing,
                    misuse("a second map folder, %s: the editor opens one" % fx.MAP_DIRECTORY)),
    "an empty folder": ([""], 2, nothing, misuse("an empty MAP_FOLDER")),
    "a missing folder": ([os.path.join(MAPS, "Map9")], 1, nothing,
                         refusal(os.path.join(MAPS, "Map9"), "No such file or directory")),
    "a folder under a missing one": ([os.path.join("Data", "Nowhere", "Map3") + "/"], 1, nothing,
                                     refusal(os.path.join("Data", "Nowhere", "Map3"), "No such file or directory")),
    "a missing folder named with a line break": ([os.path.join(MAPS, "a\nb")], 1, nothing,
                                                 refusal(os.path.join(MAPS, "a\\nb"), "No such file or directory")),
    "a file for a folder": ([os.path.join(fx.MAP_DIRECTORY, "Map.cfg")], 1, nothing,
                            refusal(os.path.join(fx.MAP_DIRECTORY, "Map.cfg"), "Not a directory")),
}


def case_answers_without_display(context):
    """Each command line of HEADLESS ends with its status and its text on its stream, with no display and no
    locale, and no file in the working folder is made or changed (no lock file, no folder, no recovery)."""
    write_two_maps(context.cwd)
    before = snapshot_tree(context.cwd)
    wrong = []
    for name, (arguments, expected_status, stdout_ok, stderr_ok) in HEADLESS.items():
        status, stdout, stderr = run_headless(context, arguments)
        if status != expected_status or not stdout_ok(stdout) or not stderr_ok(stderr):
            wrong.append("%s: status %d, stdout %r, stderr %r" % (name, status, stdout, stderr))
        if snapshot_tree(context.cwd) != before:
            wrong.append("%s: the working folder changed" % name)
            before = snapshot_tree(context.cwd)
    check(not wrong, "command lines answered wrongly:\n" + "\n".join(wrong))
    check_equal(os.listdir(context.home), [], "files made under HOME")


CASES = {"given_" + name: given_folder_case(*how) for name, how in GIVEN_FOLDERS.items()}
CASES.update({
    "messages_name_the_folder": case_messages_name_the_folder,
    "display_lost_names_the_folder": case_display_lost_names_the_folder,
    "answers_without_display": case_answers_without_display,
})

if __name__ == "__main__":
    xh.main(CASES)
