"""End-to-end checks that the editor's save on Esc keeps what a map file has beyond its bytes and refuses what a
rename would lose: a link another member of a setgid team folder planted at ColMap.mpc is not written through,
ACLs and extended attributes come back as they were, and a read-only file, a hard-linked file and another member's
file are kept as they were, with the reason in the message and the unsaved map in the recovery folder."""
import os
import shutil
import subprocess
import sys

import editor_fixture as fx
import editor_test as et
import xharness as xh
from xharness import check, check_equal, check_same_bytes

# CTest counts this status as a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77
# Users and groups by number only: no account needs to exist for the kernel to honour them.
FOLDER_OWNER = 61000
SAVER = 61001
OTHER_MEMBER = 61002
TEAM = 61500
PROFILE = b"# the saver's own shell start-up file: a save must never write it\nexport EDITOR=vi\n"
ACL = "u::rw-,g::r--,u:%d:rw-,m::rw-,o::r--" % SAVER


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIPPED)


def skip_unless_root():
    if os.geteuid() != 0:
        skip("needs root to make files of other users and to run the editor as one")
    if not shutil.which("setpriv"):
        skip("setpriv is missing")


def as_user(uid, groups=(TEAM,)):
    """A wrapper that runs a command as uid, with its own number as its group and the given supplementary ones."""
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--groups=" + ",".join(str(g) for g in groups)]


def team_folder(context):
    """The fixture's map folder as a setgid team folder: every member may add and replace its entries. The saver
    owns TileMap.mpt; everything up to it can be entered by anyone."""
    context.share_with_other_users()
    fx.write_fixture(context.cwd)
    for folder, _, _ in os.walk(context.root):
        os.chmod(folder, 0o755)
    folder = os.path.join(context.cwd, fx.MAP_DIRECTORY)
    os.chown(folder, FOLDER_OWNER, TEAM)
    os.chmod(folder, 0o2775)
    for name in ["TileMap.mpt", "ColMap.mpc"]:
        os.chown(fx.map_file(context.cwd, name), SAVER, TEAM)
        os.chmod(fx.map_file(context.cwd, name), 0o664)
    return folder


def saver_home(context):
    """The saver's own home, where a failed save keeps the map."""
    home = os.path.join(context.root, "saver-home")
    os.makedirs(home)
    os.chown(home, SAVER, SAVER)
    return home


def painted_close(context, wrapper=(), env=None, fails=False):
    """Starts the editor, paints tile 3 at (4, 2) and presses Esc: the status, the message (empty when none is
    expected) and the layers a save would write."""
    text = ""
    with context.session() as session:
        run_env = session.env() if env is None else dict(session.env(), **env)
        program = et.start_editor(context, session, wrapper=list(wrapper), env=run_env)
        session.click(program, *et.palette_cell(3, 0))
        session.click(program, *et.map_cell(4, 2))
        session.move(program, *et.RESTING_POINT)
        if fails:
            session.key("Escape")
            text = et.wait_for_message_text(session, program)
            status = program.wait(10)
        else:
            status = et.close_editor(session, program)
    layers = fx.starting_layers()
    layers.set(0, 4, 2, 3)
    return status, text, layers


def check_says(text, sentence):
    check(sentence in text, "message %r should say %r" % (text, sentence))


def case_planted_link_in_team_folder(context):
    """Another member replaces ColMap.mpc with a link to the saver's ~/.profile; the saver's editor reads it and
    Esc must not write there. ColMap.mpc is refused with the reason, TileMap.mpt kept as it was to match, and both
    go to the recovery folder."""
    skip_unless_root()
    folder = team_folder(context)
    home = saver_home(context)
    profile = os.path.join(home, ".profile")
    fx.write_file(profile, PROFILE)
    os.chown(profile, SAVER, SAVER)
    planted = subprocess.run(as_user(OTHER_MEMBER) + ["ln", "-sfn", profile, os.path.join(folder, "ColMap.mpc")],
                             stderr=subprocess.PIPE)
    check_equal(planted.returncode, 0, "the other member's ln: %s" % planted.stderr.decode(errors="replace"))
    status, text, layers = painted_close(context, as_user(SAVER), {"HOME": home}, fails=True)
    check_equal(status, 1, "exit status")
    check_says(text, "Kept %s as it was, to match %s." % (os.path.join(fx.MAP_DIRECTORY, "TileMap.mpt"),
                                                         os.path.join(fx.MAP_DIRECTORY, "ColMap.mpc")))
    check_says(text, "%s is a link planted by another user (uid %d) in a folder of uid %d; it was kept as it was." % (
        os.path.join(fx.MAP_DIRECTORY, "ColMap.mpc"), OTHER_MEMBER, FOLDER_OWNER))
    check_same_bytes(fx.read_file(profile), PROFILE, "~/.profile")
    check_equal(os.readlink(os.path.join(folder, "ColMap.mpc")), profile, "the planted link")
    check_same_bytes(fx.read_file(fx.map_file(context.cwd, "TileMap.mpt")), fx.starting_layers().to_bytes(),
                     "TileMap.mpt")
    check(fx.recovery_folder(text).startswith(home + "/"), "recovery folder in the saver's home: %r" % text)
    recovered = fx.take_recovered(text)
    check_equal(sorted(recovered), ["ColMap.mpc", "TileMap.mpt"], "files in the recovery folder")
    check_same_bytes(recovered["TileMap.mpt"], layers.to_bytes(), "recovered TileMap.mpt")
    check_equal(sorted(name for name in os.listdir(home) if name != ".local"), [".profile"], "the saver's home")


def command_text(argv):
    """What a command printed; None when it failed or is missing."""
    try:
        result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError:
        return None
    return result.stdout.decode(errors="replace") if result.returncode == 0 else None


def acl_of(path):
    return command_text(["getfacl", "--omit-header", "--numeric", path])


def attributes_of(path):
    return command_text(["getfattr", "--absolute-names", "--dump", "--match=-", "--encoding=hex", path])


def case_acl_and_attributes_kept(context):
    """TileMap.mpt has an ACL whose group entry is narrower than its mask and a user attribute; ColMap.mpc a
    binary user attribute. After the save each is as it was, and the group gained no write."""
    fx.write_fixture(context.cwd)
    tiles, collision = fx.map_file(context.cwd, "TileMap.mpt"), fx.map_file(context.cwd, "ColMap.mpc")
    if command_text(["setfacl", "--set", ACL, tiles]) is None:
        skip("ACLs cannot be set here (setfacl is missing or the file system refuses them)")
    if (command_text(["setfattr", "--name=user.origin", "--value=painted by hand", tiles]) is None or
            command_text(["setfattr", "--name=user.checksum", "--value=0x00c0ffee", collision]) is None):
        skip("user extended attributes cannot be set here (setfattr is missing or the file system refuses them)")
    before = {path: (acl_of(path), attributes_of(path), os.stat(path).st_mode) for path in [tiles, collision]}
    check("group::r--" in before[tiles][0] and "mask::rw-" in before[tiles][0], "the ACL set: %r" % before[tiles][0])
    status, _, layers = painted_close(context)
    check_equal(status, 0, "exit status")
    et.check_files(context, layers, fx.starting_collision())
    for path, (acl, attributes, mode) in before.items():
        name = os.path.basename(path)
        check_equal(acl_of(path), acl, name + "'s ACL")
        check_equal(attributes_of(path), attributes, name + "'s extended attributes")
        check_equal(oct(os.stat(path).st_mode), oct(mode), name + "'s mode")


def case_read_only_and_hard_linked(context):
    """TileMap.mpt is read-only and ColMap.mpc has a second name outside the map folder: neither is replaced,
    the message says why of each, and both edits are in the recovery folder."""
    fx.write_fixture(context.cwd)
    tiles, collision = fx.map_file(context.cwd, "TileMap.mpt"), fx.map_file(context.cwd, "ColMap.mpc")
    os.chmod(tiles, 0o444)
    second_name = os.path.join(context.cwd, "ColMap-backup.mpc")
    os.link(collision, second_name)
    status, text, layers = painted_close(context, fails=True)
    check_equal(status, 1, "exit status")
    check_says(text, "%s is read-only; it was kept as it was." % os.path.join(fx.MAP_DIRECTORY, "TileMap.mpt"))
    check_says(text, "%s has 2 hard links, which a save would split; it was kept as it was." %
               os.path.join(fx.MAP_DIRECTORY, "ColMap.mpc"))
    check_same_bytes(fx.read_file(tiles), fx.starting_layers().to_bytes(), "TileMap.mpt")
    check_equal(oct(os.stat(tiles).st_mode & 0o7777), oct(0o444), "TileMap.mpt's mode")
    check_equal(os.stat(collision).st_ino, os.stat(second_name).st_ino, "ColMap.mpc and its second name")
    check_same_bytes(fx.read_file(second_name), fx.starting_collision().to_bytes(), "ColMap.mpc's second name")
    recovered = fx.take_recovered(text)
    check(recovered is not None, "the message names a recovery folder: %r" % text)
    check_same_bytes(recovered["TileMap.mpt"], layers.to_bytes(), "recovered TileMap.mpt")
    check_same_bytes(recovered["ColMap.mpc"], fx.starting_collision().to_bytes(), "recovered ColMap.mpc")


def case_another_members_file(context):
    """In the team folder ColMap.mpc belongs to another member (and the team may write it): the saver's editor
    cannot give the new file to that member, so the file stays theirs and as it was, and TileMap.mpt as it was to
    match it."""
    skip_unless_root()
    team_folder(context)
    collision = fx.map_file(context.cwd, "ColMap.mpc")
    os.chown(collision, OTHER_MEMBER, TEAM)
    home = saver_home(context)
    status, text, layers = painted_close(context, as_user(SAVER), {"HOME": home}, fails=True)
    check_equal(status, 1, "exit status")
    check_says(text, "Kept %s as it was, to match %s." % (os.path.join(fx.MAP_DIRECTORY, "TileMap.mpt"),
                                                         os.path.join(fx.MAP_DIRECTORY, "ColMap.mpc")))
    check_says(text, "%s is owned by another user (uid %d), which a save would change; it was kept as it was." % (
        os.path.join(fx.MAP_DIRECTORY, "ColMap.mpc"), OTHER_MEMBER))
    info = os.stat(collision)
    check_equal((info.st_uid, info.st_gid, oct(info.st_mode & 0o7777)), (OTHER_MEMBER, TEAM, oct(0o664)),
                "ColMap.mpc's owner, group and mode")
    check_same_bytes(fx.read_file(collision), fx.starting_collision().to_bytes(), "ColMap.mpc")
    check_same_bytes(fx.read_file(fx.map_file(context.cwd, "TileMap.mpt")), fx.starting_layers().to_bytes(),
                     "TileMap.mpt")
    recovered = fx.take_recovered(text)
    check_equal(sorted(recovered), ["ColMap.mpc", "TileMap.mpt"], "files in the recovery folder")
    check_same_bytes(recovered["TileMap.mpt"], layers.to_bytes(), "recovered TileMap.mpt")


CASES = {
    "planted_link_in_team_folder": case_planted_link_in_team_folder,
    "acl_and_attributes_kept": case_acl_and_attributes_kept,
    "read_only_and_hard_linked": case_read_only_and_hard_linked,
    "another_members_file": case_another_members_file,
}

if __name__ == "__main__":
    xh.main(CASES)
