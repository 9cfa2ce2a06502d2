"""The session journal killed at random moments, and cut back as a power loss would leave it. After kill -9 every
step written is there, whole, save at most the one a kill cut in the middle of its write; after a power loss (the
SyncedSizes interposer notes how much of the journal each sync had made durable, and the test keeps that and a
random part of the rest: nothing more, some of it, some of it zeroed, some of it garbage) the next start replays a
whole prefix of the steps, every step that was synced among them, and never a mixed state. JOURNAL_RUNS sets the
number of kills of each case (30 by default)."""
import os
import random
import re
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import xharness as xh  # noqa: E402
from xharness import check, check_equal  # noqa: E402

# The longest step the driver writes, with its record's head: a kill can tear no more than that.
LONGEST_RECORD = 12 + 700
TAILS = ["synced", "partly", "zeroed", "garbage"]


def runs():
    return int(os.environ.get("JOURNAL_RUNS", "30"))


def start_writer(context, run, env):
    state = os.path.join(context.root, "state-%d" % run)
    os.makedirs(state)
    env = dict(env, XDG_STATE_HOME=state)
    program = subprocess.Popen([context.exe, "write", os.path.join(context.cwd, "Data/Maps/Map1/")], env=env,
                               cwd=context.cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    path = program.stdout.readline().decode().strip()
    check(path.startswith(state), "the journal %r lies under XDG_STATE_HOME %s" % (path, state))
    return program, path, env


def kill_at_random(program, rng):
    signal_after = rng.uniform(0.02, 0.6)
    try:
        program.wait(signal_after)
        raise AssertionError("the writer ended by itself: %r" % program.stderr.read())
    except subprocess.TimeoutExpired:
        pass
    program.send_signal(signal.SIGKILL)
    program.wait(10)


def check_journal(context, env, where):
    """Opens the journal as the next start does; what it found as a dict of ints (start as text)."""
    result = subprocess.run([context.exe, "check", os.path.join(context.cwd, "Data/Maps/Map1/")], env=env,
                            cwd=context.cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    output = result.stdout.decode()
    check_equal(result.returncode, 0, "%s: every record is the step of its place (%r)" % (where, output))
    found = re.search(r"start (\w+) records (\d+) torn (\d) whole (\d+) size (\d+)", output)
    check(found is not None, "%s: the check says what it found (%r)" % (where, output))
    return {"start": found.group(1), "records": int(found.group(2)), "torn": int(found.group(3)),
            "whole": int(found.group(4)), "size": int(found.group(5))}


def case_kill_during_journal(context):
    """kill -9 at random moments of a session's appends: nothing written is lost but a record torn by the kill."""
    rng = random.Random(21)
    counts = []
    for run in range(runs()):
        program, path, env = start_writer(context, run, os.environ)
        kill_at_random(program, rng)
        size = os.path.getsize(path)
        found = check_journal(context, env, "run %d" % run)
        check_equal(found["start"], "recovered", "run %d: the start" % run)
        check(size - LONGEST_RECORD <= found["whole"] <= size,
              "run %d: %d of %d bytes whole after the kill" % (run, found["whole"], size))
        counts.append(found["records"])
    print("%d kills: %d to %d steps recovered" % (len(counts), min(counts), max(counts)))


def cut_as_power_loss(path, synced, rng, tail):
    """Leaves what a power loss could: the synced bytes and, as tail says, none, some, zeroed or garbled of the
    rest."""
    with open(path, "r+b") as f:
        size = os.path.getsize(path)
        length = synced if tail == "synced" else rng.randint(synced, size)
        f.truncate(length)
        if tail in ("zeroed", "garbage") and length > synced:
            start = rng.randint(synced, length - 1)
            f.seek(start)
            count = length - start
            f.write(bytes(count) if tail == "zeroed" else bytes(rng.getrandbits(8) for _ in range(count)))
    return length


def case_power_loss_during_journal(context):
    """kill -9 at random moments, then the journal cut back to what the last sync made durable and a random part
    of the rest: a whole prefix comes back, with every synced step."""
    shim = os.environ.get("SYNC_SHIM")
    if not shim or not os.path.exists(shim):
        print("skipped: the SyncedSizes interposer was not built (SYNC_SHIM is not set)")
        sys.exit(77)
    rng = random.Random(2121)
    lost = []
    for run in range(runs()):
        log = os.path.join(context.root, "synced-%d.log" % run)
        env = dict(os.environ, LD_PRELOAD=shim, SYNC_MATCH=".journal", SYNC_LOG=log)
        program, path, env = start_writer(context, run, env)
        kill_at_random(program, rng)
        env.pop("LD_PRELOAD")
        with open(log) as f:
            sizes = [int(line) for line in f if line.strip()]
        check(sizes, "run %d: the new journal was synced before the writer went on" % run)
        synced = sizes[-1]
        tail = TAILS[run % len(TAILS)]
        before = os.path.getsize(path)
        kept = cut_as_power_loss(path, synced, rng, tail)
        found = check_journal(context, env, "run %d (%s tail)" % (run, tail))
        check_equal(found["start"], "recovered", "run %d: the start" % run)
        check(synced <= found["whole"] <= kept,
              "run %d (%s tail): %d bytes whole, %d were synced and %d kept" % (run, tail, found["whole"], synced,
                                                                                 kept))
        lost.append(before - found["whole"])
    print("%d power losses: %d to %d bytes of unsynced steps lost" % (len(lost), min(lost), max(lost)))


CASES = {
    "kill_during_journal": case_kill_during_journal,
    "power_loss_during_journal": case_power_loss_during_journal,
}

if __name__ == "__main__":
    xh.main(CASES)
