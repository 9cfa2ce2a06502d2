"""Saves that are killed or raced. A map's files change together: after kill -9 at any moment of a save, and the
next open of the map (the editor's, which the headless save driver runs, or maptool check's), either every file is
the old one or every file is the new one, whole, byte for byte, and nothing else is left in the folder. Kills at
random moments of the editor's save of a 4096 x 4096 map and of maptool import-tmx (Map.cfg, TileMap.mpt and
ColMap.mpc); kills at each rename and sync of both saves, where the FailNth interposer stops them; and two saves at
once on one folder: both succeed, each file whole. CRASH_RUNS sets the number of random kills (50 by default)."""
import array
import hashlib
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import editor_fixture as fx  # noqa: E402
import xharness as xh  # noqa: E402
from xharness import check, check_equal  # noqa: E402

# CTest counts this status as a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77
# The names copy the C++ constants on purpose: an independent check of what a save leaves.
MAP_FILES = ["TileMap.mpt", "ColMap.mpc"]
IMPORTED_FILES = ["Map.cfg"] + MAP_FILES
MANIFEST = "PendingSave.manifest"
SEEDS = [1, 2, 3]
# The interposer stops the save at these calls on the map folder, one after another.
STEP_CALLS = ["rename", "fsync"]
MOST_STEPS = 30


def digest(path):
    h = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def digests(folder, names):
    return tuple(digest(os.path.join(folder, name)) for name in names)


def maptool_path():
    """maptool, which the build names in MAPTOOL, or None where it is not built."""
    path = os.environ.get("MAPTOOL")
    return path if path and os.path.exists(path) else None


def make_map(driver, cwd, side, seed):
    folder = os.path.join(cwd, fx.MAP_DIRECTORY)
    os.makedirs(folder, exist_ok=True)
    subprocess.run([driver, "make", folder, str(side), str(side), str(seed)], check=True, timeout=120)
    return folder


def start_save(driver, cwd, seed, env=None):
    return subprocess.Popen([driver, "save", fx.MAP_DIRECTORY, str(seed)], cwd=cwd, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def full_save(driver, cwd, seed):
    """Saves seed's map whole; the seconds from the start of the save to its end."""
    program = start_save(driver, cwd, seed)
    check_equal(program.stdout.readline(), b"saving\n", "the driver's first line")
    started = time.monotonic()
    rest = program.stdout.read()
    status = program.wait(120)
    check(status == 0, "save of seed %d: status %d, %r" % (seed, status, rest))
    return time.monotonic() - started


def open_as_editor(driver, cwd, where):
    """The editor's open of the map (its lock, a cut-short save finished, both files read), by the save driver."""
    result = subprocess.run([driver, "open", fx.MAP_DIRECTORY], cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120)
    text = result.stdout.decode(errors="replace")
    check(result.returncode == 0 and text.strip() == "opened", "%s: the editor's open: %r" % (where, text))


def open_by_check(maptool, cwd, where):
    """maptool check of the map, which finishes a cut-short save first; it must find none it cannot finish."""
    result = subprocess.run([maptool, "check", fx.MAP_DIRECTORY], cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120)
    text = result.stdout.decode(errors="replace")
    check(result.returncode in (0, 1) and "cannot be finished" not in text and "cannot be used" not in text,
          "%s: maptool check: status %d, %r" % (where, result.returncode, text[:2000]))


def check_pair(folder, names, known, where):
    """The files are all those of one known save, and the folder holds nothing else; the key of that save."""
    now = digests(folder, names)
    matches = [key for key, files in known.items() if files == now]
    mixed = ", ".join("%s of %s" % (name, [key for key, files in known.items() if files[i] == now[i]] or "none")
                      for i, name in enumerate(names))
    check(matches, "%s: the files are not those of one save: %s" % (where, mixed))
    check_equal(sorted(os.listdir(folder)), sorted(names + (["Map.cfg"] if "Map.cfg" not in names else [])),
                where + ": files in the map folder after the open")
    return matches[0]


def kill_now(program):
    program.send_signal(signal.SIGKILL)
    program.wait(60)


def case_kill_during_save(context):
    """kill -9 at random moments of the save of a 4096 x 4096 map (128 MiB), then the editor's open: both files
    old or both new, never one of each."""
    driver = context.exe
    runs = int(os.environ.get("CRASH_RUNS", "50"))
    folder = make_map(driver, context.cwd, 4096, SEEDS[0])
    known = {SEEDS[0]: digests(folder, MAP_FILES)}
    save_seconds = 0.0
    for seed in SEEDS[1:]:
        save_seconds = max(save_seconds, full_save(driver, context.cwd, seed))
        known[seed] = digests(folder, MAP_FILES)
    for i, name in enumerate(MAP_FILES):
        check(len({known[s][i] for s in SEEDS}) == len(SEEDS), "the seeds give different %s files" % name)
    state = SEEDS[-1]
    random.seed(int(os.environ.get("CRASH_SEED", str(int(time.time())))))
    outcomes = {"old": 0, "new": 0}
    finished = leftover_runs = 0
    for run in range(runs):
        seed = next(s for s in SEEDS if s != state)
        program = start_save(driver, context.cwd, seed)
        check_equal(program.stdout.readline(), b"saving\n", "the driver's first line")
        time.sleep(random.uniform(0, save_seconds * 1.2))
        kill_now(program)
        left = set(os.listdir(folder)) - set(MAP_FILES + ["Map.cfg"])
        finished += MANIFEST in left
        leftover_runs += bool(left - {MANIFEST})
        open_as_editor(driver, context.cwd, "run %d" % run)
        got = check_pair(folder, MAP_FILES, {state: known[state], seed: known[seed]}, "run %d" % run)
        outcomes["new" if got == seed else "old"] += 1
        state = got
    print("%d kills: %d left both files old, %d both new; the open finished %d cut-short saves and removed the "
          "temporary files of %d" % (runs, outcomes["old"], outcomes["new"], finished, leftover_runs))


def tile_map_bytes(side, seed):
    """A TileMap.mpt of side x side cells whose every code names a tile of the 256-tile sheet."""
    cells = side * side
    pattern = array.array("h", [(i * 7 + seed * 13) % 256 for i in range(256)])
    layer = (pattern * (cells // 256)).tobytes()
    return struct.pack("<iii", 1, side, side) + layer * 4


def make_tmx_sources(context, maptool):
    """Three TMX files of maps that differ in name, size and collision: (path, side) each."""
    sources = []
    for seed, side in zip(SEEDS, [512, 1024, 1024]):
        cwd = xh.fresh_dir(os.path.join(context.root, "source%d" % seed))
        config = "Name = Import%d\nWidth = %d\nHeight = %d\n" % (seed, side, side)
        fx.write_fixture(cwd, config_text=config)
        fx.write_file(fx.map_file(cwd, "TileMap.mpt"), tile_map_bytes(side, seed))
        collision = fx.starting_collision()
        for i in range(seed):
            collision.segment("Dr", (16 * i, 16), (16 * i + 64, 16))
        fx.write_file(fx.map_file(cwd, "ColMap.mpc"), collision.to_bytes())
        tmx = os.path.join(context.root, "map%d.tmx" % seed)
        subprocess.run([maptool, "export-tmx", fx.MAP_DIRECTORY, tmx, "--data", "base64"], cwd=cwd, check=True,
                       timeout=120)
        sources.append(tmx)
    return sources


def import_known(context, maptool, sources):
    """The files each source's import gives, from a full import into a folder of its own, and its seconds."""
    known = {}
    for seed, tmx in zip(SEEDS, sources):
        cwd = xh.fresh_dir(os.path.join(context.root, "reference%d" % seed))
        fx.write_fixture(cwd)
        started = time.monotonic()
        subprocess.run([maptool, "import-tmx", tmx, fx.MAP_DIRECTORY], cwd=cwd, check=True, timeout=120)
        known[seed] = (digests(fx.map_file(cwd, ""), IMPORTED_FILES), time.monotonic() - started)
    for i, name in enumerate(IMPORTED_FILES):
        check(len({known[s][0][i] for s in SEEDS}) == len(SEEDS), "the sources give different %s files" % name)
    return known


def import_into(maptool, cwd, tmx):
    """Imports tmx whole into cwd's map folder, which holds the fixture map until then."""
    fx.write_fixture(cwd)
    subprocess.run([maptool, "import-tmx", tmx, fx.MAP_DIRECTORY], cwd=cwd, check=True, timeout=120)


def start_import(maptool, cwd, tmx, env=None):
    return subprocess.Popen([maptool, "import-tmx", tmx, fx.MAP_DIRECTORY], cwd=cwd, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def case_kill_during_import(context):
    """kill -9 at random moments of maptool import-tmx over another map, then maptool check: Map.cfg, TileMap.mpt
    and ColMap.mpc all old or all new, never a Map.cfg that the tile file does not match."""
    maptool = maptool_path()
    if not maptool:
        print("skipped: maptool is not built")
        sys.exit(SKIPPED)
    runs = int(os.environ.get("CRASH_RUNS", "50"))
    sources = make_tmx_sources(context, maptool)
    timed = import_known(context, maptool, sources)
    known = {seed: files for seed, (files, _) in timed.items()}
    import_seconds = max(seconds for _, seconds in timed.values())
    folder = fx.map_file(context.cwd, "")
    import_into(maptool, context.cwd, sources[0])
    state = SEEDS[0]
    random.seed(int(os.environ.get("CRASH_SEED", str(int(time.time())))))
    outcomes = {"old": 0, "new": 0}
    finished = 0
    for run in range(runs):
        seed = next(s for s in SEEDS if s != state)
        program = start_import(maptool, context.cwd, sources[SEEDS.index(seed)])
        time.sleep(random.uniform(0, import_seconds * 1.2))
        kill_now(program)
        finished += os.path.exists(os.path.join(folder, MANIFEST))
        open_by_check(maptool, context.cwd, "run %d" % run)
        got = check_pair(folder, IMPORTED_FILES, {state: known[state], seed: known[seed]}, "run %d" % run)
        outcomes["new" if got == seed else "old"] += 1
        state = got
    print("%d kills: %d left the three files old, %d new; maptool check finished %d cut-short imports" % (
        runs, outcomes["old"], outcomes["new"], finished))


def stopped_env(context, call, n):
    """The environment that makes a program stop itself just before its nth call of kind call on the map folder."""
    shim = os.environ.get("FAIL_SHIM")
    if not shim or not os.path.exists(shim):
        print("skipped: no interposer to stop the save at its steps (FAIL_SHIM is not set)")
        sys.exit(SKIPPED)
    env = dict(os.environ)
    env.update({"LD_PRELOAD": shim, "FAIL_CALL": call, "FAIL_AT": str(n), "FAIL_ACTION": "stop",
                "FAIL_MATCH": os.path.join("Maps", "Map1")})
    return env


def stop_and_kill(program):
    """Waits until program stops itself at the step, then kills it there; False when it ended without stopping."""
    _, status = os.waitpid(program.pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        program.returncode = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -1
        return False
    kill_now(program)
    return True


def opened_both_ways(context, cwd, names, known, where):
    """Copies the killed save's folder twice and opens one copy as the editor does, the other with maptool check
    (when built): both find the same whole save, the key of which is returned."""
    openers = [("the editor's open", lambda cwd: open_as_editor(context.exe, cwd, where))]
    if maptool_path():
        openers.append(("maptool check", lambda cwd: open_by_check(maptool_path(), cwd, where)))
    got = []
    for label, opener in openers:
        copy = xh.fresh_dir(os.path.join(context.root, "opened"))
        shutil.copytree(fx.map_file(cwd, ""), fx.map_file(copy, ""), symlinks=True)
        opener(copy)
        got.append(check_pair(fx.map_file(copy, ""), names, known, "%s, %s" % (where, label)))
    check_equal(len(set(got)), 1, where + ": what the two opens found")
    return got[0]


def kill_at_each_step(context, start, reset, names, known, new):
    """For each kind of step and N = 1, 2, ...: start() stops just before the Nth such step, is killed there, and
    the opens find every file old until the manifest is in place and every file new from then on."""
    for call in STEP_CALLS:
        seen = []
        for n in range(1, MOST_STEPS + 1):
            reset()
            program = start(stopped_env(context, call, n))
            if not stop_and_kill(program):
                check_equal(program.returncode, 0, "%s %d: the save with no stop" % (call, n))
                break
            got = opened_both_ways(context, context.cwd, names, known, "%s %d" % (call, n))
            seen.append("new" if got == new else "old")
        else:
            raise AssertionError("%s: still stopping after %d steps" % (call, MOST_STEPS))
        print("killed before each %s: %s" % (call, " ".join(seen)))
        check(seen and seen[0] == "old" and seen[-1] == "new" and seen == sorted(seen, key=["old", "new"].index),
              "%s: old until the manifest is in place, new from then on: %s" % (call, seen))
        if call == "rename":
            check_equal(seen.count("old"), 1, "kills before the manifest's rename, the first of the save")


def case_kill_at_each_step_of_save(context):
    """The editor's save of a 256 x 256 map, killed just before each of its renames and syncs."""
    driver = context.exe
    reference = xh.fresh_dir(os.path.join(context.root, "reference"))
    known = {}
    for seed in SEEDS[:2]:
        make_map(driver, reference, 256, SEEDS[0])
        if seed != SEEDS[0]:
            full_save(driver, reference, seed)
        known[seed] = digests(fx.map_file(reference, ""), MAP_FILES)

    def reset():
        shutil.rmtree(context.cwd)
        make_map(driver, context.cwd, 256, SEEDS[0])

    def start(env):
        return start_save(driver, context.cwd, SEEDS[1], env=env)
    kill_at_each_step(context, start, reset, MAP_FILES, known, SEEDS[1])


def case_kill_at_each_step_of_import(context):
    """maptool import-tmx of a 1024 x 1024 map over a 512 x 512 one, killed just before each rename and sync."""
    maptool = maptool_path()
    if not maptool:
        print("skipped: maptool is not built")
        sys.exit(SKIPPED)
    sources = make_tmx_sources(context, maptool)
    known = {seed: files for seed, (files, _) in import_known(context, maptool, sources).items()}

    def reset():
        import_into(maptool, xh.fresh_dir(context.cwd), sources[0])

    def start(env):
        return start_import(maptool, context.cwd, sources[1], env=env)
    kill_at_each_step(context, start, reset, IMPORTED_FILES, known, SEEDS[1])


def resize_fixture(maptool, cwd, size):
    """The fixture map in cwd, then maptool resize of it to size (WxH) about its centre, unless size is None."""
    fx.write_fixture(cwd)
    if size:
        subprocess.run([maptool, "resize", fx.MAP_DIRECTORY, size, "--anchor", "centre"], cwd=cwd, check=True,
                       stdout=subprocess.DEVNULL, timeout=120)


def case_kill_at_each_step_of_resize(context):
    """maptool resize of the fixture map to twice its size about its centre, killed just before each rename and
    sync: before its manifest is in place every file is the old one, from then on the next open finishes the
    renames, so no open ever finds a Map.cfg and a TileMap.mpt of different sizes."""
    maptool = maptool_path()
    if not maptool:
        print("skipped: maptool is not built")
        sys.exit(SKIPPED)
    size = "%dx%d" % (2 * fx.MAP_WIDTH, 2 * fx.MAP_HEIGHT)
    known = {}
    for seed, target in zip(SEEDS, [None, size]):
        reference = xh.fresh_dir(os.path.join(context.root, "reference%d" % seed))
        resize_fixture(maptool, reference, target)
        known[seed] = digests(fx.map_file(reference, ""), IMPORTED_FILES)

    def reset():
        resize_fixture(maptool, xh.fresh_dir(context.cwd), None)

    def start(env):
        return subprocess.Popen([maptool, "resize", fx.MAP_DIRECTORY, size, "--anchor", "centre"], cwd=context.cwd,
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    kill_at_each_step(context, start, reset, IMPORTED_FILES, known, SEEDS[1])


def case_concurrent_saves(context):
    """Two saves of different maps at once on one folder, ten times over: both succeed, each file whole."""
    driver = context.exe
    folder = make_map(driver, context.cwd, 256, SEEDS[0])
    known = {}
    for seed in SEEDS[1:]:
        full_save(driver, context.cwd, seed)
        known[seed] = digests(folder, MAP_FILES)
    for rounds in range(10):
        programs = [start_save(driver, context.cwd, seed) for seed in SEEDS[1:]]
        for seed, program in zip(SEEDS[1:], programs):
            output = program.stdout.read()
            check_equal(program.wait(60), 0, "round %d, save of seed %d (%r)" % (rounds, seed, output))
        now = digests(folder, MAP_FILES)
        for i, name in enumerate(MAP_FILES):
            check(now[i] in (known[2][i], known[3][i]), "round %d: %s is neither save whole" % (rounds, name))
        check_equal(sorted(os.listdir(folder)), ["ColMap.mpc", "Map.cfg", "TileMap.mpt"], "files in the folder")


CASES = {
    "kill_during_save": case_kill_during_save,
    "kill_during_import": case_kill_during_import,
    "kill_at_each_step_of_save": case_kill_at_each_step_of_save,
    "kill_at_each_step_of_import": case_kill_at_each_step_of_import,
    "kill_at_each_step_of_resize": case_kill_at_each_step_of_resize,
    "concurrent_saves": case_concurrent_saves,
}

if __name__ == "__main__":
    xh.main(CASES)
