"""The editor in a real window when its saves on Esc fail for real: the map directory mounted read-only, and the
disk filling up in the middle of a file. It must show one message that says of each file whether it was saved or
kept, with the system's reason, end with status 1, leave the old files as they were with no temporary file beside
them, and keep what it could not save in the recovery folder the message names."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import editor_fixture as fx  # noqa: E402
import editor_test as et  # noqa: E402
import xharness as xh  # noqa: E402
from xharness import check, check_equal, check_same_bytes  # noqa: E402

# CTest counts this status as a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77
# The map files' names, copied from the C++ constants on purpose: an independent check.
MAP_FILES = ["ColMap.mpc", "Map.cfg", "TileMap.mpt"]

# Runs the rest of the command line in a mount namespace of its own, where the folder given first is read-only.
READ_ONLY_MOUNT = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" "$1" && shift && exec "$@"',
                   "read-only-mount"]

# Runs the rest of the command line with files limited to the size given first; a write past it fails with EFBIG
# (SIGXFSZ is ignored, and stays so through exec) instead of killing the program.
FILE_SIZE_LIMIT = [sys.executable, "-c",
                   "import os, resource, signal, sys\n"
                   "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
                   "limit = int(sys.argv[1])\n"
                   "resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))\n"
                   "os.execv(sys.argv[2], sys.argv[2:])\n"]


def map_directory(context):
    return os.path.join(context.cwd, fx.MAP_DIRECTORY)


def fixture_bytes(context):
    return {name: fx.read_file(fx.map_file(context.cwd, name)) for name in MAP_FILES}


def edit_both_maps(session, program):
    """A tile on B1 and a Pl segment, so that a save which got through would change both files."""
    session.click(program, *et.palette_cell(3, 0))
    session.click(program, *et.map_cell(20, 20))
    session.key("8")
    session.drag(program, et.map_point(100, 50), et.map_point(180, 50))


def edited_files():
    """The bytes edit_both_maps makes of the fixture's two map files."""
    layers = fx.starting_layers()
    layers.set(0, 20, 20, 3)
    collision = fx.starting_collision()
    collision.segment("Pl", (100, 50), (180, 50))
    return {"TileMap.mpt": layers.to_bytes(), "ColMap.mpc": collision.to_bytes()}


def run_failing_close(context, wrapper, edit):
    """Starts the editor under wrapper, edits when asked, presses Esc; the message's text and the exit status."""
    with context.session() as session:
        program = et.start_editor(context, session, wrapper=wrapper)
        if edit:
            edit_both_maps(session, program)
        session.key("Escape")
        text = et.wait_for_message_text(session, program)
        status = program.wait(10)
    return text, status


def check_outcome(context, before, text, status, unsaved, reason, new, matching=None):
    """The message says of each file whether it was saved or kept, with the system's reason, or kept to match the
    file matching names for it; the status is 1; the directory is as it was; the recovery folder holds exactly the
    unsaved files, with the new bytes. new is None where no folder can take them either: the message must then say
    so, with the reason."""
    matching = matching or {}
    for name in ["TileMap.mpt", "ColMap.mpc"]:
        path = os.path.join(fx.MAP_DIRECTORY, name)
        if name in matching:
            sentence = "Kept %s as it was, to match %s." % (path, os.path.join(fx.MAP_DIRECTORY, matching[name]))
        elif name in unsaved:
            sentence = "Couldn't save %s (%s); it was kept as it was." % (path, reason)
        else:
            sentence = "Saved %s." % path
        check(sentence in text, "message %r should say %r" % (text, sentence))
    check_equal(status, 1, "exit status")
    check_equal(sorted(os.listdir(map_directory(context))), MAP_FILES, "files in the map directory")
    after = fixture_bytes(context)
    for name in MAP_FILES:
        check_same_bytes(after[name], before[name], name)
    if new is None:
        sentence = "The unsaved map could not be kept anywhere else either (%s)." % reason
        check(text.rstrip().endswith(sentence), "message %r should end %r" % (text, sentence))
        return
    recovered = fx.take_recovered(text)
    check(recovered is not None, "the message names a recovery folder: %r" % text)
    check_equal(sorted(recovered), sorted(unsaved), "files in the recovery folder")
    for name in unsaved:
        check_same_bytes(recovered[name], new[name], "recovered " + name)


def read_only_mount_refused(folder):
    """None when this machine can mount folder read-only in a namespace of its own; else the reason it cannot
    (in a chroot "/" is no mount point, so it cannot be made private), as the mount steps reported it."""
    probe = subprocess.run(READ_ONLY_MOUNT + [folder, "true"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return None if probe.returncode == 0 else probe.stdout.decode(errors="replace").strip()


def case_read_only_mount(context):
    """Edits on both maps, then Esc with the map directory mounted read-only: neither file can be written."""
    if os.geteuid() != 0:
        print("skipped: mounting needs root")
        sys.exit(SKIPPED)
    fx.write_fixture(context.cwd)
    refused = read_only_mount_refused(map_directory(context))
    if refused is not None:
        print("skipped: the map directory cannot be mounted read-only here: %s" % refused)
        sys.exit(SKIPPED)
    before = fixture_bytes(context)
    text, status = run_failing_close(context, READ_ONLY_MOUNT + [map_directory(context)], edit=True)
    check_outcome(context, before, text, status, ["TileMap.mpt", "ColMap.mpc"], "Read-only file system",
                  edited_files())


def case_disk_full_for_both(context):
    """Edits on both maps, then Esc with room for 64 bytes a file: both saves fail inside their first bytes. The
    limit is the process's, so no recovery folder can take them either, and the message says so."""
    fx.write_fixture(context.cwd)
    before = fixture_bytes(context)
    text, status = run_failing_close(context, FILE_SIZE_LIMIT + ["64"], edit=True)
    check_outcome(context, before, text, status, ["TileMap.mpt", "ColMap.mpc"], "File too large", None)


def case_disk_full_for_the_tile_map(context):
    """Edits on both maps, then Esc with room for 4,096 bytes a file: "TileMap.mpt" (20,492 bytes) fails a fifth of
    the way and is the one file the message says it could not save; "ColMap.mpc" (under 200 bytes) would fit, but is
    kept as it was to match it, since the two files change together; the limit holds for the recovery folder too.
    (Esc with no edit writes nothing, so the edit is what makes it save.)"""
    fx.write_fixture(context.cwd)
    before = fixture_bytes(context)
    check(len(before["ColMap.mpc"]) < 4096 < len(before["TileMap.mpt"]), "fixture sizes around the limit")
    text, status = run_failing_close(context, FILE_SIZE_LIMIT + ["4096"], edit=True)
    check_outcome(context, before, text, status, ["TileMap.mpt", "ColMap.mpc"], "File too large", None,
                  matching={"ColMap.mpc": "TileMap.mpt"})


CASES = {
    "read_only_mount": case_read_only_mount,
    "disk_full_for_both": case_disk_full_for_both,
    "disk_full_for_the_tile_map": case_disk_full_for_the_tile_map,
}

if __name__ == "__main__":
    xh.main(CASES)
