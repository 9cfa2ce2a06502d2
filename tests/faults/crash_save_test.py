"""Saves that are killed or raced. kill -9 at a random moment of the editor's save of a 4096 x 4096 map (the
headless save driver runs the same code): each map file is afterwards the old or the new one, whole, byte for byte.
A killed save may leave its temporary file; the test counts them, checks that their names follow the leftover
pattern and removes them, as a person told by `maptool check` would. Two saves at once on one folder: both
succeed, and each file is whole, one or the other. CRASH_RUNS sets the number of kills (20 by default)."""
import hashlib
import os
import random
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import editor_fixture as fx  # noqa: E402
import xharness as xh  # noqa: E402
from xharness import check, check_equal  # noqa: E402

MAP_FILES = ["TileMap.mpt", "ColMap.mpc"]
LEFTOVER = re.compile(r"^(TileMap\.mpt|ColMap\.mpc)\.saving-[A-Za-z0-9]{6}$")
SEEDS = [1, 2, 3]


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def digests(folder):
    return {name: digest(os.path.join(folder, name)) for name in MAP_FILES}


def make_map(driver, cwd, side, seed):
    folder = os.path.join(cwd, fx.MAP_DIRECTORY)
    os.makedirs(folder, exist_ok=True)
    subprocess.run([driver, "make", folder, str(side), str(side), str(seed)], check=True, timeout=120)
    return folder


def start_save(driver, cwd, seed):
    env = dict(os.environ)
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


def case_kill_during_save(context):
    """kill -9 at random moments of the save of a 4096 x 4096 map (128 MiB): never a torn or mixed-up file."""
    driver = context.exe
    runs = int(os.environ.get("CRASH_RUNS", "20"))
    folder = make_map(driver, context.cwd, 4096, SEEDS[0])
    known = {SEEDS[0]: digests(folder)}
    save_seconds = 0.0
    for seed in SEEDS[1:]:
        save_seconds = max(save_seconds, full_save(driver, context.cwd, seed))
        known[seed] = digests(folder)
    for name in MAP_FILES:
        check(len({known[s][name] for s in SEEDS}) == len(SEEDS), "the seeds give different %s files" % name)
    state = {name: SEEDS[-1] for name in MAP_FILES}
    random.seed(int(os.environ.get("CRASH_SEED", str(int(time.time())))))
    outcomes = {"old": 0, "new": 0, "mixed": 0}
    leftover_runs = 0
    leftover_bytes = 0
    for run in range(runs):
        seed = next(s for s in SEEDS if s not in state.values())
        program = start_save(driver, context.cwd, seed)
        check_equal(program.stdout.readline(), b"saving\n", "the driver's first line")
        time.sleep(random.uniform(0, save_seconds * 1.2))
        program.send_signal(signal.SIGKILL)
        program.wait(60)
        now = digests(folder)
        for name in MAP_FILES:
            matches = [s for s in (state[name], seed) if known[s][name] == now[name]]
            check(matches, "run %d: %s is neither the old (seed %d) nor the new (seed %d) file, whole" % (
                run, name, state[name], seed))
            state[name] = matches[0]
        got = {name: "new" if state[name] == seed else "old" for name in MAP_FILES}
        outcomes[got["TileMap.mpt"] if len(set(got.values())) == 1 else "mixed"] += 1
        left = [name for name in os.listdir(folder) if name not in MAP_FILES + ["Map.cfg"]]
        for name in left:
            check(LEFTOVER.match(name), "run %d: %s is in the map folder and no save leftover by its name" % (run, name))
            leftover_bytes += os.path.getsize(os.path.join(folder, name))
            os.remove(os.path.join(folder, name))
        leftover_runs += bool(left)
    print("%d kills: %d left both files old, %d both new, %d one of each (killed between the two saves); "
          "%d left a temporary file (%.1f MiB in all), never read as the map" % (
              runs, outcomes["old"], outcomes["new"], outcomes["mixed"], leftover_runs, leftover_bytes / 2.0 ** 20))


def case_concurrent_saves(context):
    """Two saves of different maps at once on one folder, ten times over: both succeed, each file whole."""
    driver = context.exe
    folder = make_map(driver, context.cwd, 256, SEEDS[0])
    known = {}
    for seed in SEEDS[1:]:
        full_save(driver, context.cwd, seed)
        known[seed] = digests(folder)
    for rounds in range(10):
        programs = [start_save(driver, context.cwd, seed) for seed in SEEDS[1:]]
        for seed, program in zip(SEEDS[1:], programs):
            output = program.stdout.read()
            check_equal(program.wait(60), 0, "round %d, save of seed %d (%r)" % (rounds, seed, output))
        now = digests(folder)
        for name in MAP_FILES:
            check(now[name] in (known[2][name], known[3][name]), "round %d: %s is neither save whole" % (rounds, name))
        check_equal(sorted(os.listdir(folder)), ["ColMap.mpc", "Map.cfg", "TileMap.mpt"], "files in the folder")


CASES = {
    "kill_during_save": case_kill_during_save,
    "concurrent_saves": case_concurrent_saves,
}

if __name__ == "__main__":
    xh.main(CASES)
