"""End-to-end checks that the editor's save writes over nothing it did not read: a map folder missing at start is
still held against maptool and a second editor, who are told which process holds it, while another user's flock
on the folder keeps no one out; map files another program (a copy, git merge) changed while the
editor was open get the editor's edits merged onto them, or, where both changed the same cell, are left as that
program wrote them while the editor's version goes to a recovery folder; a damaged file opened and saved
unedited keeps its original bytes in a recovery folder, as the editor says at start and at the save."""
import fcntl
import os
import re
import shutil
import signal
import struct
import subprocess

import editor_fixture as fx
import editor_test as et
import xharness as xh
from xharness import check, check_equal, check_same_bytes

SKIPPED = 77
TILE_FILE = os.path.join(fx.MAP_DIRECTORY, "TileMap.mpt")
COLLISION_FILE = os.path.join(fx.MAP_DIRECTORY, "ColMap.mpc")
KEPT_AT = re.compile(r"its original bytes are kept in (/\S+/)")
MERGED_NOTICE = os.path.join("Data", "Maps", "Map1") + " changed on disk; your edits were merged into it"
SAVED_OVER_AT = re.compile(r"its original bytes are in (/\S+/)")


def maptool(context, *args):
    """Runs maptool in the fixture's folder; its status and what it wrote to stderr."""
    tool = os.environ.get("MAPTOOL")
    result = subprocess.run([tool] + list(args), cwd=context.cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=30)
    return result.returncode, result.stderr.decode(errors="replace")


def other_map(context):
    """A 32 x 32 map of its own with a painted cell and one segment, and its TMX, outside the editor's folder."""
    folder = os.path.join(context.root, "other", "Data", "Maps", "Map1")
    layers = fx.TileLayers(32, 32)
    layers.set(0, 3, 4, 17)
    collision = fx.Collision()
    collision.segment("Pl", (16, 16), (64, 16))
    fx.write_file(os.path.join(folder, "Map.cfg"), b"Name = Other\nWidth = 32\nHeight = 32\n")
    fx.write_file(os.path.join(folder, "TileMap.mpt"), layers.to_bytes())
    fx.write_file(os.path.join(folder, "ColMap.mpc"), collision.to_bytes())
    tmx = os.path.join(context.root, "other", "other.tmx")
    status, errors = maptool(context, "export-tmx", folder, tmx, "--sheet", os.path.join(context.cwd, fx.SHEET_PATH))
    check_equal(status, 0, "export-tmx status (%s)" % errors)
    return folder, tmx


def save_with_message(session, program):
    """Esc, the message the editor shows, and its exit status."""
    session.key("Escape")
    text = et.wait_for_message_text(session, program)
    return text, program.wait(10)


def case_missing_folder_held(context):
    """The map folder is missing at start: maptool cannot import into it, a second editor is refused, and files
    copied in meanwhile are not overwritten by the Esc save of a cell they painted too, which keeps its map in a
    recovery folder instead."""
    if not os.environ.get("MAPTOOL"):
        print("skipped: maptool was not built")
        raise SystemExit(SKIPPED)
    fx.write_fixture(context.cwd, map_config=False, tile_map=False, collision=False)
    os.makedirs(os.path.join(context.cwd, "Data", "Maps"))
    other_folder, tmx = other_map(context)
    target = os.path.join(context.cwd, fx.MAP_DIRECTORY)
    with context.session() as session:
        program = et.start_editor(context, session)
        status, errors = maptool(context, "import-tmx", tmx, fx.MAP_DIRECTORY)
        check(status != 0, "import-tmx into the open, missing folder should be refused")
        check("is open in another editor" + et.held_by(program) in errors, "import-tmx's reason: %r" % errors)
        check(not os.path.exists(target), "import-tmx left the folder it was refused")
        second = session.start(context.exe, context.cwd, expect_window=False)
        texts = xh.wait_until(lambda: xh.message_texts(second), 5, "the second editor's message")
        check("Data/Maps/Map1 is open in another editor" + et.held_by(program) in " ".join(texts),
              "second editor: %r" % texts)
        session.dismiss_message(session.wait_for_message())
        check_equal(second.wait(10), 1, "second editor's exit status")
        paint(session, program, (5, 0), (3, 4))
        # what a plain copy does, which takes no lock
        os.makedirs(target)
        copied = {name: fx.read_file(os.path.join(other_folder, name)) for name in ("Map.cfg", "TileMap.mpt", "ColMap.mpc")}
        for name, data in copied.items():
            fx.write_file(os.path.join(target, name), data)
        session.move(program, *et.RESTING_POINT)
        text, status = save_with_message(session, program)
    check_equal(status, 1, "exit status")
    for name in ("TileMap.mpt", "ColMap.mpc"):
        sentence = "%s changed on disk since it was opened" % os.path.join(fx.MAP_DIRECTORY, name)
        check(sentence in text, "message %r should say %r" % (text, sentence))
    for name, data in copied.items():
        check_same_bytes(fx.read_file(os.path.join(target, name)), data, name + " as copied")
    recovered = fx.take_recovered(text)
    check(recovered is not None, "recovery folder in %r" % text)
    painted = fx.TileLayers(128, 128)
    painted.set(0, 3, 4, 5)
    check_same_bytes(recovered["TileMap.mpt"], painted.to_bytes(), "recovered TileMap.mpt")


def case_reader_flock_keeps_no_one_out(context):
    """Another user, who may only read the map folder, holds a flock on it (what the lock once was): maptool still
    merges into the folder, and the editor opens the map, saves its edit on Esc and ends with status 0."""
    if os.geteuid() != 0 or not shutil.which("setpriv") or not shutil.which("flock"):
        print("skipped: running a process as another user needs root, setpriv and flock")
        raise SystemExit(SKIPPED)
    context.share_with_other_users()
    fx.write_fixture(context.cwd)
    for folder, _, _ in os.walk(context.root):
        os.chmod(folder, 0o755)
    folder = os.path.join(context.cwd, fx.MAP_DIRECTORY)
    reader = subprocess.Popen(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "flock", "-n", folder,
                               "sleep", "60"], start_new_session=True)
    try:
        xh.wait_until(lambda: flocked(folder), 5, "the reader's flock on the map folder")
        if os.environ.get("MAPTOOL"):
            status, errors = maptool(context, "merge", TILE_FILE, TILE_FILE, TILE_FILE, TILE_FILE)
            check_equal(status, 0, "maptool merge into the folder the reader flocked (%s)" % errors)
        with context.session() as session:
            program = et.start_editor(context, session)
            paint(session, program, (5, 0), (3, 3))
            session.move(program, *et.RESTING_POINT)
            check_equal(et.close_editor(session, program), 0, "exit status (%s)" % program.output())
        check(reader.poll() is None, "the reader's flock ended before the editor did")
    finally:
        # flock runs sleep as its child: the whole group the test started goes
        os.killpg(reader.pid, signal.SIGKILL)
        reader.wait()
    layers = fx.starting_layers()
    layers.set(0, 3, 3, 5)
    et.check_files(context, layers, fx.starting_collision())


def flocked(folder):
    """True while another process holds a flock on folder."""
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


def case_changed_while_open(context):
    """With the map open, maptool merge into it is refused; a file copied over it meanwhile with other cells than
    the editor's edits is merged with them at Esc: the copy's cells and the editor's segment are both saved."""
    if not os.environ.get("MAPTOOL"):
        print("skipped: maptool was not built")
        raise SystemExit(SKIPPED)
    fx.write_fixture(context.cwd)
    tile_path = fx.map_file(context.cwd, "TileMap.mpt")
    theirs = fx.starting_layers()
    theirs.set(0, 10, 10, 44)
    with context.session() as session:
        program = et.start_editor(context, session)
        session.key("8")  # Pl
        session.drag(program, et.map_point(100, 50), et.map_point(180, 50))
        fx.write_file(os.path.join(context.root, "theirs.mpt"), theirs.to_bytes())
        status, errors = maptool(context, "merge", TILE_FILE, TILE_FILE, os.path.join(context.root, "theirs.mpt"),
                                 TILE_FILE)
        check(status != 0, "merge into the open map should be refused")
        check("is open in another editor" in errors, "merge's reason: %r" % errors)
        check_same_bytes(fx.read_file(tile_path), fx.starting_layers().to_bytes(), "TileMap.mpt after the refused merge")
        fx.write_file(tile_path, theirs.to_bytes())
        session.move(program, *et.RESTING_POINT)
        check_equal(et.close_editor(session, program), 0, "exit status")
    check(MERGED_NOTICE in program.output(), "stderr says the edits were merged: %r" % program.output())
    collision = fx.starting_collision()
    collision.segment("Pl", (100, 50), (180, 50))
    et.check_files(context, theirs, collision)


def git(context, *args):
    """Runs git in the fixture's folder as a test user; its output."""
    command = ["git", "-c", "user.name=Map Test", "-c", "user.email=map@example.com", "-c", "commit.gpgsign=false"]
    result = subprocess.run(command + list(args), cwd=context.cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=30)
    check_equal(result.returncode, 0, "git %s (%s)" % (" ".join(args), result.stdout.decode(errors="replace")))
    return result.stdout.decode(errors="replace")


def paint(session, program, palette, cell):
    """Picks palette cell palette and paints map cell cell of B1 with it."""
    session.click(program, *et.palette_cell(*palette))
    session.click(program, *et.map_cell(*cell))


def git_merge_while_open(editor_cell, editor_code):
    """A branch paints B1 cell (10, 10) with tile 44 and is merged by git while the editor, open on the map, paints
    editor_cell with tile editor_code (a palette cell of the first row) and draws a segment, then saves on Esc."""
    def case(context):
        if not shutil.which("git"):
            print("skipped: git is not installed")
            raise SystemExit(SKIPPED)
        fx.write_fixture(context.cwd)
        git(context, "init", "-q", "-b", "main")
        git(context, "add", "Data")
        git(context, "commit", "-q", "-m", "the map")
        git(context, "checkout", "-q", "-b", "other")
        theirs = fx.starting_layers()
        theirs.set(0, 10, 10, 44)
        fx.write_file(fx.map_file(context.cwd, "TileMap.mpt"), theirs.to_bytes())
        git(context, "commit", "-q", "-am", "a cell painted")
        git(context, "checkout", "-q", "main")
        fx.write_file(os.path.join(context.cwd, "notes.txt"), b"notes\n")
        git(context, "add", "notes.txt")
        git(context, "commit", "-q", "-m", "notes")
        with context.session() as session:
            program = et.start_editor(context, session)
            paint(session, program, (editor_code, 0), editor_cell)
            session.key("8")  # Pl
            session.drag(program, et.map_point(100, 50), et.map_point(180, 50))
            git(context, "merge", "-q", "--no-edit", "other")
            session.move(program, *et.RESTING_POINT)
            if editor_cell != (10, 10):
                check_equal(et.close_editor(session, program), 0, "exit status")
                text = program.output()
            else:
                text, status = save_with_message(session, program)
                check_equal(status, 1, "exit status")
        collision = fx.starting_collision()
        collision.segment("Pl", (100, 50), (180, 50))
        ours = fx.starting_layers()
        ours.set(0, editor_cell[0], editor_cell[1], editor_code)
        if editor_cell != (10, 10):
            check(MERGED_NOTICE in text, "stderr says the edits were merged: %r" % text)
            both = fx.starting_layers()
            both.set(0, 10, 10, 44)
            both.set(0, editor_cell[0], editor_cell[1], editor_code)
            et.check_files(context, both, collision)
            return
        check("B1 cell (10, 10)" in text, "message names the cell: %r" % text)
        check_same_bytes(fx.read_file(fx.map_file(context.cwd, "TileMap.mpt")), theirs.to_bytes(), "TileMap.mpt as merged by git")
        recovered = fx.take_recovered(text, versions=True)
        check(recovered is not None, "recovery folder in %r" % text)
        check_same_bytes(recovered["TileMap.mpt"], ours.to_bytes(), "the editor's TileMap.mpt kept")
        check_same_bytes(recovered["ColMap.mpc"], collision.to_bytes(), "the editor's ColMap.mpc kept")
        check_same_bytes(recovered["base/TileMap.mpt"], fx.starting_layers().to_bytes(), "the base's TileMap.mpt")
        check_same_bytes(recovered["disk/TileMap.mpt"], theirs.to_bytes(), "the TileMap.mpt merged by git")
    return case


def case_git_merge_aborted_while_open(context):
    """The editor paints B1 cell (3, 3) and draws a segment; git merges a branch that painted (10, 10) on both sides
    differently and (12, 12) on its own, and leaves the map conflicted. Ctrl+S merges the session onto git's files;
    git merge --abort then takes them back to the commit, which has neither of the session's edits. Esc keeps the
    session's edits, drops what only the aborted merge brought, and says so."""
    if not shutil.which("git") or not os.environ.get("MAPTOOL"):
        print("skipped: git is not installed or maptool was not built")
        raise SystemExit(SKIPPED)
    fx.write_fixture(context.cwd)
    git(context, "init", "-q", "-b", "main")
    status, errors = maptool(context, "git-setup")
    check_equal(status, 0, "git-setup status (%s)" % errors)
    git(context, "add", "-A")
    git(context, "commit", "-q", "-m", "the map")
    git(context, "checkout", "-q", "-b", "other")
    theirs = fx.starting_layers()
    theirs.set(0, 10, 10, 44)
    theirs.set(0, 12, 12, 45)
    fx.write_file(fx.map_file(context.cwd, "TileMap.mpt"), theirs.to_bytes())
    git(context, "commit", "-q", "-am", "two cells painted")
    git(context, "checkout", "-q", "main")
    ours = fx.starting_layers()
    ours.set(0, 10, 10, 43)
    fx.write_file(fx.map_file(context.cwd, "TileMap.mpt"), ours.to_bytes())
    git(context, "commit", "-q", "-am", "a cell painted")
    committed = fx.read_file(fx.map_file(context.cwd, "TileMap.mpt"))
    collision = fx.starting_collision()
    collision.segment("Pl", (100, 50), (180, 50))
    session_layers = fx.starting_layers()
    session_layers.set(0, 10, 10, 43)
    session_layers.set(0, 3, 3, 5)
    with context.session() as session:
        program = et.start_editor(context, session)
        paint(session, program, (5, 0), (3, 3))
        session.key("8")  # Pl
        session.drag(program, et.map_point(100, 50), et.map_point(180, 50))
        merge = subprocess.run(["git", "-c", "user.name=Map Test", "-c", "user.email=map@example.com", "merge",
                                "-q", "--no-edit", "other"], cwd=context.cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=30)
        check(merge.returncode != 0, "git merge conflicts: %s" % merge.stdout.decode(errors="replace"))
        merged = fx.read_file(fx.map_file(context.cwd, "TileMap.mpt"))
        check(merged != committed, "git merge wrote the merged TileMap.mpt")
        session.move(program, *et.RESTING_POINT)
        session.key("ctrl+s")
        with_merge = fx.starting_layers()
        with_merge.set(0, 10, 10, 43)
        with_merge.set(0, 12, 12, 45)
        with_merge.set(0, 3, 3, 5)
        xh.wait_until(lambda: fx.read_file(fx.map_file(context.cwd, "TileMap.mpt")) == with_merge.to_bytes(), 10,
                      "Ctrl+S to merge the session onto git's files")
        git(context, "merge", "--abort")
        check_same_bytes(fx.read_file(fx.map_file(context.cwd, "TileMap.mpt")), committed, "TileMap.mpt after the abort")
        check_equal(et.close_editor(session, program), 0, "exit status")
        text = program.output()
    et.check_files(context, session_layers, collision)
    check("1 edit of yours that the files on disk had lost since your last save was kept" in text,
          "stderr says the session's edits were kept: %r" % text)
    check(git(context, "status", "--porcelain", "--untracked-files=no").strip() != "", "git sees the kept edits")


def with_bytes(name, change):
    """The fixture with map file name's bytes passed through change."""
    def prepare(cwd):
        path = fx.map_file(cwd, name)
        fx.write_file(path, change(fx.read_file(path)))
        return name
    return prepare


def set_int32(offset, value):
    return lambda data: data[:offset] + struct.pack("<i", value) + data[offset + 4:]


def big_endian(data):
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


DAMAGED = [
    ("negative shape count", with_bytes("ColMap.mpc", set_int32(8, -1)), "has a negative shape count (-1)"),
    ("negative point count", with_bytes("ColMap.mpc", set_int32(4, -1)), "has a negative point count (-1)"),
    ("huge point count", with_bytes("ColMap.mpc", set_int32(4, 0x7FFFFFFF)), "is shorter than the 2147483647 points"),
    ("big-endian collision file", with_bytes("ColMap.mpc", big_endian), "has format number 16777216, not 1"),
    ("tile file with trailing bytes", with_bytes("TileMap.mpt", lambda d: d + b"\1\2\3"),
     "has 3 bytes after its last layer"),
    ("tile file of format 7", with_bytes("TileMap.mpt", set_int32(0, 7)), "has format number 7, not 1"),
]


def case_damaged_originals_kept(context):
    """Each damaged file: the editor says so on stderr and in its title, and after Esc the original bytes are in
    the recovery folder it named, while the map saves as usual."""
    for what, prepare, damage in DAMAGED:
        xh.fresh_dir(context.cwd)
        fx.write_fixture(context.cwd)
        name = prepare(context.cwd)
        original = fx.read_file(fx.map_file(context.cwd, name))
        with context.session() as session:
            program = et.start_editor(context, session)
            title = session.window_title(program)
            status = et.close_editor(session, program)
        output = program.output()
        sentence = "%s %s" % (os.path.join(fx.MAP_DIRECTORY, name), damage)
        check(sentence in output, "%s: stderr %r should say %r" % (what, output, sentence))
        check(title.startswith("mapeditor: " + sentence), "%s: window title %r" % (what, title))
        check_equal(status, 0, what + ": exit status")
        kept = KEPT_AT.search(output)
        check(kept is not None, "%s: where the original is, in %r" % (what, output))
        check("Saved %s over a file that could not be read whole" % os.path.join(fx.MAP_DIRECTORY, name) in output,
              "%s: the save's word on it in %r" % (what, output))
        check_equal(SAVED_OVER_AT.search(output).group(1), kept.group(1), what + ": the folder named at the save")
        check_same_bytes(fx.read_file(os.path.join(kept.group(1), name)), original, what + ": the kept original")
        check(fx.read_file(fx.map_file(context.cwd, name)) != original, what + ": the file was saved")


CASES = {
    "missing_folder_held": case_missing_folder_held,
    "reader_flock_keeps_no_one_out": case_reader_flock_keeps_no_one_out,
    "changed_while_open": case_changed_while_open,
    "git_merge_while_open": git_merge_while_open((3, 3), 5),
    "git_merge_same_cell_while_open": git_merge_while_open((10, 10), 6),
    "git_merge_aborted_while_open": case_git_merge_aborted_while_open,
    "damaged_originals_kept": case_damaged_originals_kept,
}

if __name__ == "__main__":
    xh.main(CASES)
