"""What a save asks of the system, seen by strace: each file is written to a temporary file created exclusively
and without following links, that file is synced before it is renamed over the map file, and the folder is synced
after the rename. The files change together: every temporary file is synced before the manifest is renamed into
place, the folder is synced before any map file is renamed, and the manifest goes only after the last rename and
the folder's sync. For the editor's save (the headless save driver runs its code) and for maptool import-tmx.
Skips when strace is not installed or may not trace here."""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import editor_fixture as fx  # noqa: E402
import xharness as xh  # noqa: E402
from xharness import check, check_equal  # noqa: E402

SKIPPED = 77
TRACED = "openat,write,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat"
# The manifest's name, copied from the C++ constant on purpose.
MANIFEST = "PendingSave.manifest"
CALL = re.compile(r"^(?:\[pid\s+)?\d*\]?\s*(\w+)\((.*)\)\s+=\s+(-?\d+)")


def traced(context, argv, cwd):
    """The calls argv made, as (name, arguments, result) in order; exits as skipped when strace cannot run."""
    strace = shutil.which("strace")
    if not strace:
        print("skipped: strace is not installed")
        sys.exit(SKIPPED)
    log = os.path.join(context.root, "strace.log")
    result = subprocess.run([strace, "-f", "-qq", "-s", "256", "-e", "trace=" + TRACED, "-o", log] + argv, cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    errors = result.stderr.decode(errors="replace")
    if "ptrace" in errors or "Operation not permitted" in errors:
        print("skipped: strace may not trace here: %s" % errors.strip())
        sys.exit(SKIPPED)
    check_equal(result.returncode, 0, "%s under strace (%s)" % (argv[0], errors.strip()))
    calls = []
    with open(log) as f:
        for line in f:
            match = CALL.match(line.strip())
            if match:
                calls.append((match.group(1), match.group(2), int(match.group(3))))
    return calls


def check_durable_replace(calls, folder, name):
    """The temporary file of folder/name is created exclusively, synced, renamed over it; then the folder is synced.
    The places of the temporary file's last sync and of its rename in calls."""
    target = os.path.join(folder, name)
    created = [i for i, (call, args, result) in enumerate(calls)
               if call == "openat" and ('"%s.saving-' % target) in args and result >= 0]
    check_equal(len(created), 1, "temporary files created for " + name)
    at = created[0]
    args, fd = calls[at][1], calls[at][2]
    temporary = re.search(r'"([^"]+)"', args).group(1)
    for flag in ["O_CREAT", "O_EXCL", "O_NOFOLLOW"]:
        check(flag in args, "%s is created with %s: %s" % (temporary, flag, args))
    renames = [i for i, (call, args, _) in enumerate(calls)
               if call.startswith("rename") and '"%s"' % temporary in args and args.rstrip().endswith('"%s"' % target)]
    check_equal(len(renames), 1, "renames of %s over %s" % (temporary, name))
    renamed = renames[0]
    # until the descriptor is closed and its number given to another file
    closed = next((i for i in range(at + 1, renamed) if calls[i][0] == "openat" and calls[i][2] == fd), renamed)
    synced = [i for i in range(at, closed) if calls[i][0] in ("fsync", "fdatasync") and calls[i][1] == str(fd)]
    check(synced, "%s is synced between its creation and its rename" % temporary)
    written = [i for i in range(at, closed) if calls[i][0] == "write" and calls[i][1].startswith("%d," % fd)]
    check(written and max(written) < synced[-1], "every write to %s comes before its sync" % temporary)
    folder_opens = [i for i in range(renamed, len(calls)) if calls[i][0] == "openat" and "O_DIRECTORY" in calls[i][1]
                    and '"%s"' % folder.rstrip("/") in calls[i][1] and calls[i][2] >= 0]
    check(folder_opens, "the folder of %s is opened after the rename" % name)
    folder_fd = calls[folder_opens[0]][2]
    check(any(calls[i][0] in ("fsync", "fdatasync") and calls[i][1] == str(folder_fd)
              for i in range(folder_opens[0], len(calls))), "the folder of %s is synced after the rename" % name)
    check(not any(call == "openat" and '"%s"' % target in args and ("O_WRONLY" in args or "O_RDWR" in args)
                  for call, args, _ in calls), "%s itself is never opened for writing" % name)
    return synced[-1], renamed


def folder_syncs(calls, folder):
    """The places in calls of the syncs of folder."""
    opened = {calls[i][2] for i in range(len(calls)) if calls[i][0] == "openat" and "O_DIRECTORY" in calls[i][1]
              and '"%s"' % folder.rstrip("/") in calls[i][1] and calls[i][2] >= 0}
    return [i for i, (call, args, _) in enumerate(calls) if call in ("fsync", "fdatasync") and int(args) in opened]


def check_together(calls, folder, names):
    """The order that makes the files change together: every temporary file synced, then the manifest renamed into
    place and the folder synced, then the renames, the folder synced, and only then the manifest removed."""
    steps = [check_durable_replace(calls, folder, name) for name in names]
    manifest = check_durable_replace(calls, folder, MANIFEST)[1]
    first, last = min(renamed for _, renamed in steps), max(renamed for _, renamed in steps)
    check(max(synced for synced, _ in steps) < manifest < first,
          "every temporary file is synced before the manifest is renamed into place, before any map file")
    syncs = folder_syncs(calls, folder)
    check(any(manifest < i < first for i in syncs), "the folder is synced between the manifest and the renames")
    removed = [i for i, (call, args, result) in enumerate(calls) if call.startswith("unlink") and
               '"%s"' % os.path.join(folder, MANIFEST) in args and result == 0]
    check_equal(len(removed), 1, "removals of the manifest")
    check(any(last < i < removed[0] for i in syncs), "the folder is synced after the renames, before the manifest goes")


def case_editor_save(context):
    """The editor's save code on a 64 x 64 map."""
    folder = os.path.join(context.cwd, fx.MAP_DIRECTORY)
    os.makedirs(folder)
    subprocess.run([context.exe, "make", folder, "64", "64", "1"], check=True, timeout=60)
    calls = traced(context, [context.exe, "save", fx.MAP_DIRECTORY, "2"], context.cwd)
    check_together(calls, fx.MAP_DIRECTORY, ["TileMap.mpt", "ColMap.mpc"])


def case_maptool_import(context):
    """maptool import-tmx of the fixture, under another name, into a folder holding it: Map.cfg, TileMap.mpt,
    ColMap.mpc."""
    source = xh.fresh_dir(os.path.join(context.root, "source"))
    fx.write_fixture(source, config_text="Name = Traced\nWidth = %d\nHeight = %d\n" % (fx.MAP_WIDTH, fx.MAP_HEIGHT))
    tmx = os.path.join(context.root, "map.tmx")
    subprocess.run([context.exe, "export-tmx", fx.MAP_DIRECTORY, tmx], cwd=source, check=True, timeout=60)
    fx.write_fixture(context.cwd)
    calls = traced(context, [context.exe, "import-tmx", tmx, fx.MAP_DIRECTORY], context.cwd)
    check_together(calls, fx.MAP_DIRECTORY, ["Map.cfg", "TileMap.mpt", "ColMap.mpc"])


CASES = {
    "editor_save": case_editor_save,
    "maptool_import": case_maptool_import,
}

if __name__ == "__main__":
    xh.main(CASES)
