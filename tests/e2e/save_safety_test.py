"""End-to-end checks that the editor's save on Esc touches nothing but the map's own files: a symbolic link
planted at the name older saves used for their temporary file is left alone with what it points to, a map file
that is a link stays a link and its target gets the new bytes, and a map file's permission bits are kept."""
import os
import stat

import editor_fixture as fx
import editor_test as et
import xharness as xh
from xharness import check, check_equal, check_same_bytes

# What a file outside the map folder holds before the save; it must hold the same after it.
OUTSIDE_BYTES = b"not a map: a file the save must never write\n"


def painted_session(context):
    """Starts the editor, paints one tile and closes it with Esc; returns the exit status and the layers saved."""
    with context.session() as session:
        program = et.start_editor(context, session)
        session.click(program, *et.palette_cell(3, 0))
        session.click(program, *et.map_cell(4, 2))
        session.move(program, *et.RESTING_POINT)
        status = et.close_editor(session, program)
    layers = fx.starting_layers()
    layers.set(0, 4, 2, 3)
    return status, layers


def outside_file(context, name):
    path = os.path.join(context.cwd, name)
    fx.write_file(path, OUTSIDE_BYTES)
    return path


def case_link_at_old_temporary_name(context):
    """A link planted at "TileMap.mpt.saving" and "ColMap.mpc.saving" pointing outside the folder: the save
    neither writes through them nor renames them over the map."""
    fx.write_fixture(context.cwd)
    targets = {}
    for name in ["TileMap.mpt", "ColMap.mpc"]:
        targets[name] = outside_file(context, "outside-" + name)
        os.symlink(targets[name], fx.map_file(context.cwd, name + ".saving"))
    status, layers = painted_session(context)
    check_equal(status, 0, "exit status")
    et.check_files(context, layers, fx.starting_collision())
    for name, target in targets.items():
        check_same_bytes(fx.read_file(target), OUTSIDE_BYTES, "the file the planted link names")
        check(not os.path.islink(fx.map_file(context.cwd, name)), name + " became a link")
        check(os.path.islink(fx.map_file(context.cwd, name + ".saving")), "the planted link is gone")


def case_map_file_is_a_link(context):
    """TileMap.mpt as a link to a shared file elsewhere: the link stays, and the file it names gets the map."""
    fx.write_fixture(context.cwd)
    shared = os.path.join(context.cwd, "shared", "TileMap.mpt")
    os.makedirs(os.path.dirname(shared))
    os.rename(fx.map_file(context.cwd, "TileMap.mpt"), shared)
    os.symlink(shared, fx.map_file(context.cwd, "TileMap.mpt"))
    status, layers = painted_session(context)
    check_equal(status, 0, "exit status")
    check(os.path.islink(fx.map_file(context.cwd, "TileMap.mpt")), "TileMap.mpt is no longer a link")
    check_equal(os.readlink(fx.map_file(context.cwd, "TileMap.mpt")), shared, "where the link points")
    check_same_bytes(fx.read_file(shared), layers.to_bytes(), "the linked file")


def case_modes_kept(context):
    """Map files of mode 0640 and 0600 keep their modes through the save."""
    fx.write_fixture(context.cwd)
    modes = {"TileMap.mpt": 0o640, "ColMap.mpc": 0o600}
    for name, mode in modes.items():
        os.chmod(fx.map_file(context.cwd, name), mode)
    status, layers = painted_session(context)
    check_equal(status, 0, "exit status")
    et.check_files(context, layers, fx.starting_collision())
    for name, mode in modes.items():
        got = stat.S_IMODE(os.stat(fx.map_file(context.cwd, name)).st_mode)
        check_equal(oct(got), oct(mode), name + "'s mode")


CASES = {
    "link_at_old_temporary_name": case_link_at_old_temporary_name,
    "map_file_is_a_link": case_map_file_is_a_link,
    "modes_kept": case_modes_kept,
}

if __name__ == "__main__":
    xh.main(CASES)
