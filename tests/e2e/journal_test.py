"""End-to-end checks of the session journal: an editor killed with SIGKILL at a random moment of an edit script
comes back, at the next start, with every edit it had completed a second before the kill (a whole prefix of the
script), says so, and Esc then writes exactly that prefix's files; a journal of files changed since is moved
aside and nothing is replayed; a Ctrl+S with the button held loses no later edit to a kill."""
import os
import random
import time

import editor_fixture as fx
import editor_test as et
import xharness as xh
from xharness import check, check_equal

PAINT_TILE = 9
ROW = 5
# The script: LG markers at (16 c + 8, 16 ROW + 8), one press each (a marker is added on the press itself, so a
# loaded machine cannot lose one as it can a quick click's paint), with undos and a redo among them. Each entry
# is ("marker", c), ("undo",) or ("redo",).
SCRIPT = [("marker", 0), ("marker", 1), ("marker", 2), ("undo",), ("marker", 3), ("marker", 4), ("undo",),
          ("redo",), ("marker", 5), ("marker", 6), ("marker", 7), ("undo",), ("marker", 8), ("marker", 9)]
# How long a completed step may take to reach the journal: what the journal promises for a kill.
GRACE_SECONDS = 1.0


def marker_point(c):
    return (16 * c + 8, 16 * ROW + 8)


def collision_after(steps):
    """The collision map after the first steps of the script."""
    done, undone = [], []
    for step in steps:
        if step[0] == "marker":
            done.append(step[1])
            undone = []
        elif step[0] == "undo" and done:
            undone.append(done.pop())
        elif step[0] == "redo" and undone:
            done.append(undone.pop())
    collision = fx.starting_collision()
    for c in done:
        collision.marker("LG", marker_point(c))
    return collision


def run_step(session, program, step):
    if step[0] == "marker":
        session.click(program, *et.map_point(*marker_point(step[1])), settle=0.05)
    else:
        session.key("ctrl+z" if step[0] == "undo" else "ctrl+y", settle=0.05)


def one_kill(context, session, rng, run):
    """Runs the script into a fresh fixture, kills the editor at a random moment, restarts it and checks what it
    recovered and what Esc writes."""
    for name in ("TileMap.mpt", "ColMap.mpc", "Map.cfg"):
        path = fx.map_file(context.cwd, name)
        if os.path.exists(path):
            os.remove(path)
    fx.write_fixture(context.cwd)
    program = et.start_editor(context, session)
    session.key("6")  # LG
    kill_after = rng.uniform(0.2, 2.0)
    started = time.monotonic()
    completed = []
    for step in SCRIPT:
        if time.monotonic() - started >= kill_after:
            break
        run_step(session, program, step)
        completed.append(time.monotonic())
    killed_at = time.monotonic()
    program.kill()
    sent = len(completed)
    surely = sum(1 for t in completed if t <= killed_at - GRACE_SECONDS)

    restarted = et.start_editor(context, session)
    check_equal(et.close_editor(session, restarted), 0, "run %d: exit status after the restart" % run)
    saved = fx.read_file(fx.map_file(context.cwd, "ColMap.mpc"))
    matches = [k for k in range(surely, sent + 1) if collision_after(SCRIPT[:k]).to_bytes() == saved]
    check(matches, "run %d: the files after the restart are no prefix of %d to %d steps of the script" % (
        run, surely, sent))
    said = restarted.output()
    if max(matches) > 0:
        check("Recovered " in said and " edits of an unsaved session from " in said,
              "run %d: the restart says it recovered edits: %r" % (run, said))
    return max(matches), sent


def kills(seed):
    """Several kills of one seed; MAPEDITOR_KILL_RUNS sets how many (default 5)."""
    def case(context):
        runs = int(os.environ.get("MAPEDITOR_KILL_RUNS", "5"))
        rng = random.Random(seed)
        with context.session() as session:
            for run in range(runs):
                recovered, sent = one_kill(context, session, rng, run)
                print("run %d: %d steps sent, a prefix of %d recovered" % (run, sent, recovered))
    return case


def case_changed_files_set_the_journal_aside(context):
    """A journal left by a killed session is not replayed onto files changed since: it is moved aside, said so,
    and the map opens as it is on disk."""
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = et.start_editor(context, session)
        session.click(program, *et.palette_cell(PAINT_TILE, 0))
        session.click(program, *et.map_cell(0, ROW))
        time.sleep(0.3)
        program.kill()
        theirs = fx.starting_layers()
        theirs.set(0, 7, 7, 44)
        fx.write_file(fx.map_file(context.cwd, "TileMap.mpt"), theirs.to_bytes())
        restarted = et.start_editor(context, session)
        check_equal(et.close_editor(session, restarted), 0, "exit status")
    said = restarted.output()
    check("was of map files that changed since" in said and "moved aside to " in said, "stderr: %r" % said)
    check_equal(fx.read_file(fx.map_file(context.cwd, "TileMap.mpt")), theirs.to_bytes(), "TileMap.mpt")


def case_save_with_the_button_held(context):
    """Ctrl+S in the middle of a stroke, the stroke painted on after it, two more strokes, then kill -9: the next
    start replays every edit, and Esc writes them all."""
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = et.start_editor(context, session)
        session.click(program, *et.palette_cell(PAINT_TILE, 0))
        session.move(program, *et.map_cell(0, ROW))
        time.sleep(0.2)
        session.button_down()
        for c in (0, 1):
            session.move(program, *et.map_cell(c, ROW))
            time.sleep(0.2)
        session.key("ctrl+s", settle=0.3)
        for c in (2, 3):
            session.move(program, *et.map_cell(c, ROW))
            time.sleep(0.2)
        session.button_up()
        time.sleep(0.1)
        for c in (0, 1):
            session.click(program, *et.map_cell(c, ROW + 2), settle=0.2)
        time.sleep(GRACE_SECONDS)
        program.kill()
        restarted = et.start_editor(context, session)
        check_equal(et.close_editor(session, restarted), 0, "exit status after the restart")
    said = restarted.output()
    check("Recovered 3 edits" in said and "did not fit" not in said, "stderr: %r" % said)
    expected = fx.starting_layers()
    for c in range(4):
        expected.set(0, c, ROW, PAINT_TILE)
    for c in (0, 1):
        expected.set(0, c, ROW + 2, PAINT_TILE)
    xh.check_same_bytes(fx.read_file(fx.map_file(context.cwd, "TileMap.mpt")), expected.to_bytes(), "TileMap.mpt")


SKIPPED = 77


def case_another_users_journal_is_passed_over(context):
    """A journal of the map's files in a state folder given to another user (uid 65534, as one he planted would
    be) is not replayed nor appended to: stderr says the place was passed over and why, the next place of the list
    takes the session's journal, and the planted one is left as it was. Needs root, to give the folder away."""
    if os.geteuid() != 0:
        print("skipped: needs root, to give the state folder to another user")
        raise SystemExit(SKIPPED)
    os.environ["XDG_STATE_HOME"] = os.path.join(context.root, "state")
    os.environ["TMPDIR"] = xh.fresh_dir(os.path.join(context.root, "tmp"))
    fx.write_fixture(context.cwd)
    with context.session() as session:
        program = et.start_editor(context, session)
        session.click(program, *et.palette_cell(PAINT_TILE, 0))
        session.click(program, *et.map_cell(0, ROW))
        time.sleep(GRACE_SECONDS)
        program.kill()
        sessions = os.path.join(context.root, "state", "mapeditor", "sessions")
        (planted,) = os.listdir(sessions)
        planted_path = os.path.join(sessions, planted)
        for path in (sessions, planted_path):
            os.chown(path, 65534, 65534)
        planted_bytes = fx.read_file(planted_path)
        restarted = et.start_editor(context, session)
        session.click(restarted, *et.palette_cell(PAINT_TILE, 0))
        session.click(restarted, *et.map_cell(1, ROW))
        check_equal(et.close_editor(session, restarted), 0, "exit status")
    said = restarted.output()
    line = "Passed over %s/ for the session journal: it is owned by user 65534, not by this user" % sessions
    check(line in said and "Recovered" not in said, "stderr: %r" % said)
    check_equal(fx.read_file(planted_path), planted_bytes, "the planted journal")
    expected = fx.starting_layers()
    expected.set(0, 1, ROW, PAINT_TILE)
    xh.check_same_bytes(fx.read_file(fx.map_file(context.cwd, "TileMap.mpt")), expected.to_bytes(), "TileMap.mpt")


CASES = {"kill_%d" % seed: kills(seed) for seed in range(6)}
CASES["changed_files_set_the_journal_aside"] = case_changed_files_set_the_journal_aside
CASES["save_with_the_button_held"] = case_save_with_the_button_held
CASES["another_users_journal_is_passed_over"] = case_another_users_journal_is_passed_over

if __name__ == "__main__":
    xh.main(CASES)
