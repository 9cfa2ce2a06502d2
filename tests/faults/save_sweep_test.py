"""Every step of a save failed in turn: the Nth open for writing, write, fsync, close or rename on the files of the
map folder fails (through the FailNth interposer), for N = 1, 2, ... until a save meets no fault. After each run
every map file is whole, old or new, as the report says, and all are old or all new; the failure was reported with
the system's reason and status 1 (2 for maptool); and the editor kept what it could not save in the recovery
folder its message names. No temporary file is left, unless the save's manifest was in place before the fault:
then the next open (the editor's, or maptool check after maptool) puts every new file in place and leaves nothing
else. Cases are PROGRAM_CALL: the real editor under Xvfb, the headless save driver that runs the editor's save code
on a larger map, and maptool import-tmx."""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import editor_fixture as fx  # noqa: E402
import editor_test as et  # noqa: E402
import xharness as xh  # noqa: E402
from xharness import check, check_equal, check_same_bytes  # noqa: E402

import editor_faults_test as eft  # noqa: E402

# The call failed, and the errno it fails with: each a reason a real disk or file system gives.
CALLS = {
    "open": ("EACCES", 13),
    "write": ("ENOSPC", 28),
    "fsync": ("EIO", 5),
    "close": ("EDQUOT", 122),
    "rename": ("EPERM", 1),
}
MAP_FILES = ["TileMap.mpt", "ColMap.mpc"]
# The name of a temporary file a save leaves behind, as io/FileWriter defines it, and of a save's manifest.
LEFTOVER = re.compile(r"\.saving-[A-Za-z0-9]{6}$")
MANIFEST = "PendingSave.manifest"
# No save takes more steps of one kind than this; a sweep that gets here never ends.
MOST_RUNS = 60
MATCH = os.path.join("Maps", "Map1")


def shim():
    path = os.environ.get("FAIL_SHIM")
    check(path and os.path.exists(path), "FAIL_SHIM names the interposer library: %r" % path)
    return path


def fault_env(base, context, call, n):
    """base with the interposer set to fail the nth call of kind call on the map folder's files."""
    env = dict(base)
    report = os.path.join(context.root, "fault-report")
    if os.path.exists(report):
        os.remove(report)
    env.update({"LD_PRELOAD": shim(), "FAIL_CALL": call, "FAIL_AT": str(n), "FAIL_ERRNO": str(CALLS[call][1]),
                "FAIL_MATCH": MATCH, "FAIL_REPORT": report})
    return env


def fault_fired(context):
    """The call the interposer failed in the last run, as "CALL N", or None when it failed none."""
    report = os.path.join(context.root, "fault-report")
    if not os.path.exists(report):
        return None
    with open(report) as f:
        return f.read().strip()


def leftovers(folder):
    return [name for name in os.listdir(folder) if LEFTOVER.search(name)]


def check_left(folder, where):
    """Temporary files stay only beside the manifest of a save that was decided before the fault; True then."""
    pending = os.path.exists(os.path.join(folder, MANIFEST))
    if not pending:
        check_equal(leftovers(folder), [], where + ": temporary files left without a manifest")
    return pending


def check_together(folder, names, old, new, where):
    """Every file old, or every file new."""
    now = {name: fx.read_file(os.path.join(folder, name)) for name in names}
    check(now == old or now == new, "%s: the files are not all old or all new: %s" % (where, ", ".join(
        "%s %s" % (name, "new" if now[name] == new[name] else "old" if now[name] == old[name] else "neither")
        for name in names)))


def check_finished(folder, names, new, where):
    """After the next open: every file new, and nothing else in the folder."""
    for name in names:
        check_same_bytes(fx.read_file(os.path.join(folder, name)), new[name], where + ": finished " + name)
    check_equal(sorted(os.listdir(folder)), sorted(set(names) | {"Map.cfg"}), where + ": files after the next open")


def check_editor_outcome(folder, old, new, status, text, reason, where):
    """What the editor's save reported after a fault: status 1; each file as its sentence says; the recovery
    folder holds exactly the files not saved for certain, with the new bytes."""
    check_equal(status, 1, where + ": exit status")
    keep = []
    for name in MAP_FILES:
        path = os.path.join(fx.MAP_DIRECTORY, name)
        data = fx.read_file(os.path.join(folder, name))
        if "Saved %s." % path in text:
            check_same_bytes(data, new[name], where + ": saved " + name)
        elif "Saved %s, but couldn't make sure it reached the disk (%s)." % (path, reason) in text:
            check_same_bytes(data, new[name], where + ": replaced " + name)
            keep.append(name)
        elif "Couldn't save %s (%s); it was kept as it was." % (path, reason) in text:
            check_same_bytes(data, old[name], where + ": kept " + name)
            keep.append(name)
        elif "Kept %s as it was, to match " % path in text:
            check_same_bytes(data, old[name], where + ": kept to match " + name)
            keep.append(name)
        elif ("Couldn't save %s yet (%s); the next open of the map puts the new file in place." % (path, reason)
              in text):
            check_same_bytes(data, old[name], where + ": waiting " + name)
            check(os.path.exists(os.path.join(folder, MANIFEST)), where + ": the manifest that names " + name)
            keep.append(name)
        else:
            raise AssertionError("%s: message %r says nothing true of %s" % (where, text, name))
    recovered = fx.take_recovered(text)
    check(recovered is not None, where + ": the message names a recovery folder: %r" % text)
    check_equal(sorted(recovered), sorted(keep), where + ": files in the recovery folder")
    for name in keep:
        check_same_bytes(recovered[name], new[name], where + ": recovered " + name)


def check_clean_outcome(folder, new, status, text, where):
    check_equal(status, 0, where + ": exit status with no fault")
    check_equal(text.strip(), "", where + ": message with no fault")
    for name in new:
        check_same_bytes(fx.read_file(os.path.join(folder, name)), new[name], where + ": " + name)


def sweep(context, call, run_once):
    """Runs run_once(n) for n = 1, 2, ... until the interposer fails no call; run_once checks each outcome and
    is told whether its fault fired. The first run must meet a fault, or the interposer saw nothing."""
    for n in range(1, MOST_RUNS + 1):
        fired = run_once(n)
        if n == 1:
            check(fired, "the first %s on the map folder was failed: the interposer sees the save's calls" % call)
        if not fired:
            print("%s: %d runs, the last one with no fault" % (call, n))
            return
    raise AssertionError("%s: still a fault after %d runs" % (call, MOST_RUNS))


def editor_sweep(context, call):
    """The real editor: edits both maps, Esc, and the save meets the fault."""
    reason = os.strerror(CALLS[call][1])
    old = {name: fx.starting_layers().to_bytes() if name == "TileMap.mpt" else fx.starting_collision().to_bytes()
           for name in MAP_FILES}
    new = eft.edited_files()
    folder = eft.map_directory(context)
    with context.session() as session:
        def run_once(n):
            shutil.rmtree(context.cwd)
            os.makedirs(context.cwd)
            fx.write_fixture(context.cwd)
            env = fault_env(session.env(), context, call, n)
            program = et.start_editor(context, session, env=env)
            eft.edit_both_maps(session, program)
            session.key("Escape")
            text = wait_for_end_or_message(session, program)
            status = program.wait(10)
            fired = fault_fired(context)
            where = "%s %d (%s)" % (call, n, fired)
            pending = check_left(folder, where)
            if fired:
                check_editor_outcome(folder, old, new, status, text, reason, where)
            else:
                check_clean_outcome(folder, new, status, text, where)
            if not pending:
                check_together(folder, MAP_FILES, old, new, where)
                return fired is not None
            # the editor opened again puts the new files in place, and its Esc saves them as they are
            program = et.start_editor(context, session)
            session.key("Escape")
            check_equal(wait_for_end_or_message(session, program), "", where + ": message of the next editor")
            check_equal(program.wait(10), 0, where + ": exit status of the next editor")
            check_finished(folder, MAP_FILES, new, where)
            print("%s: the next editor finished the save" % where)
            return fired is not None
        sweep(context, call, run_once)


def wait_for_end_or_message(session, program):
    """The text of the message box the editor shows before it ends, or "" when it ends without one."""
    def ended_or_message():
        if session.message_windows():
            return "message"
        return "ended" if not program.running() else None
    if xh.wait_until(ended_or_message, 20, "the editor to end or show a message") == "ended":
        return ""
    return et.wait_for_message_text(session, program)


def driver_sweep(context, call):
    """The editor's save code, headless, on a 256 x 256 map: several writes a file."""
    reason = os.strerror(CALLS[call][1])
    driver = context.exe
    folder = eft.map_directory(context)
    reference = os.path.join(context.root, "reference")

    def made(where, seed):
        fresh = xh.fresh_dir(where)
        run([driver, "make", os.path.join(fresh, fx.MAP_DIRECTORY), "256", "256", str(seed)], fresh, makedirs=True)
        return fresh

    made(reference, 1)
    run([driver, "save", fx.MAP_DIRECTORY, "2"], reference)
    new = {name: fx.read_file(fx.map_file(reference, name)) for name in MAP_FILES}

    def run_once(n):
        made(context.cwd, 1)
        old = {name: fx.read_file(fx.map_file(context.cwd, name)) for name in MAP_FILES}
        env = fault_env(os.environ, context, call, n)
        result = subprocess.run([driver, "save", fx.MAP_DIRECTORY, "2"], cwd=context.cwd, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        text = result.stdout.decode().replace("saving\n", "", 1).strip()
        fired = fault_fired(context)
        where = "%s %d (%s)" % (call, n, fired)
        pending = check_left(folder, where)
        if fired:
            check_editor_outcome(folder, old, new, result.returncode, text, reason, where)
        else:
            check_clean_outcome(folder, new, result.returncode, text, where)
        if not pending:
            check_together(folder, MAP_FILES, old, new, where)
            return fired is not None
        # the editor's open, as the driver runs it, finishes the save
        run([driver, "open", fx.MAP_DIRECTORY], context.cwd)
        check_finished(folder, MAP_FILES, new, where)
        print("%s: the editor's open finished the save" % where)
        return fired is not None
    sweep(context, call, run_once)


def run(argv, cwd, env=None, makedirs=False):
    if makedirs:
        os.makedirs(os.path.join(cwd, fx.MAP_DIRECTORY), exist_ok=True)
    result = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    check(result.returncode == 0, "%s: %s" % (" ".join(argv), result.stdout.decode(errors="replace")))


def maptool_sweep(context, call):
    """maptool import-tmx of a map other than the folder's: Map.cfg, TileMap.mpt and ColMap.mpc each replaced."""
    maptool = context.exe
    names = ["Map.cfg"] + MAP_FILES
    source = xh.fresh_dir(os.path.join(context.root, "source"))
    layers = fx.starting_layers()
    layers.stamp(2, 40, 3, 2, 10, 10)
    collision = fx.starting_collision()
    collision.segment("Dr", (16, 16), (64, 16))
    fx.write_fixture(source, config_text="Name = Imported\nWidth = %d\nHeight = %d\n" % (fx.MAP_WIDTH, fx.MAP_HEIGHT))
    fx.write_file(fx.map_file(source, "TileMap.mpt"), layers.to_bytes())
    fx.write_file(fx.map_file(source, "ColMap.mpc"), collision.to_bytes())
    tmx = os.path.join(context.root, "map.tmx")
    run([maptool, "export-tmx", os.path.join(source, fx.MAP_DIRECTORY), tmx], source)
    reference = xh.fresh_dir(os.path.join(context.root, "reference"))
    fx.write_fixture(reference)
    run([maptool, "import-tmx", tmx, fx.MAP_DIRECTORY], reference)
    new = {name: fx.read_file(fx.map_file(reference, name)) for name in names}
    reason = os.strerror(CALLS[call][1])
    folder = eft.map_directory(context)

    def run_once(n):
        shutil.rmtree(context.cwd)
        os.makedirs(context.cwd)
        fx.write_fixture(context.cwd)
        old = {name: fx.read_file(fx.map_file(context.cwd, name)) for name in names}
        env = fault_env(os.environ, context, call, n)
        result = subprocess.run([maptool, "import-tmx", tmx, fx.MAP_DIRECTORY], cwd=context.cwd, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        errors = result.stderr.decode(errors="replace")
        fired = fault_fired(context)
        where = "%s %d (%s)" % (call, n, fired)
        pending = check_left(folder, where)
        check_equal(result.returncode, 2 if fired else 0, where + ": exit status (%s)" % errors.strip())
        if fired:
            check("(%s)" % reason in errors, "%s: stderr %r gives the reason %r" % (where, errors, reason))
        for name in names:
            data = fx.read_file(os.path.join(folder, name))
            check(data == new[name] or (fired and data == old[name]), "%s: %s is neither old nor new" % (where, name))
        if not pending:
            check_together(folder, names, old, new, where)
            return fired is not None
        # maptool check, run next, finishes the import (the fixture's own findings make its status 1)
        checked = subprocess.run([maptool, "check", fx.MAP_DIRECTORY], cwd=context.cwd, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=60)
        findings = checked.stdout.decode(errors="replace")
        check(checked.returncode in (0, 1) and "cannot be finished" not in findings,
              "%s: maptool check after it: status %d, %r" % (where, checked.returncode, findings))
        check_finished(folder, names, new, where)
        print("%s: maptool check finished the import" % where)
        return fired is not None
    sweep(context, call, run_once)


CASES = {}
for _call in CALLS:
    CASES["editor_" + _call] = (lambda call: lambda context: editor_sweep(context, call))(_call)
    CASES["driver_" + _call] = (lambda call: lambda context: driver_sweep(context, call))(_call)
    CASES["maptool_" + _call] = (lambda call: lambda context: maptool_sweep(context, call))(_call)

if __name__ == "__main__":
    xh.main(CASES)
