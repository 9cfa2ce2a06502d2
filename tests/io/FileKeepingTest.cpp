// What the one writer keeps of the file it replaces and what it refuses: links followed only when safe and only to
// regular files, read-only files, hard links, owners and groups it cannot keep, ACLs and extended attributes.
#include "io/FileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "io/WholeFile.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes OldBytes = {'o', 'l', 'd'};
const Bytes NewBytes = {'n', 'e', 'w', 0, 1};

// Users and groups by number only: no account needs to exist for the kernel to honour them.
constexpr uid_t FolderOwner = 61000;
constexpr uid_t Saver = 61001;
constexpr uid_t OtherMember = 61002;
constexpr gid_t TeamGroup = 61500;
constexpr gid_t OtherGroup = 61600;

// Who a child process saves as.
struct Identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

const Identity SaverInTeam{Saver, Saver, {TeamGroup}};
const Identity SaverAlone{Saver, Saver, {}};

// What a write reported.
struct WriteResult {
    bool written = false;
    WriteOutcome outcome;
};

WriteResult writeHere(const std::string& path)
{
    WriteResult result;
    result.written = writeWholeFile(path, NewBytes, &result.outcome);
    return result;
}

// Writes NewBytes to path in a child process that runs as who; the child's report comes back through a pipe.
WriteResult writeAs(const Identity& who, const std::string& path)
{
    WriteResult result;
    result.outcome.error = -1;
    int ends[2];
    if (pipe(ends) != 0) return result;
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        bool switched = setgroups(who.groups.size(), who.groups.data()) == 0 && setresgid(who.gid, who.gid, who.gid) == 0 &&
                        setresuid(who.uid, who.uid, who.uid) == 0;
        WriteResult here;
        if (switched) here = writeHere(path);
        std::string report = std::string(switched ? "1" : "0") + (here.written ? "1" : "0") + " " +
                             std::to_string(here.outcome.error) + " " + here.outcome.problem;
        _exit(write(ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(ends[1]);
    std::string report;
    char chunk[256];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<std::size_t>(got));
    close(ends[0]);
    waitpid(child, nullptr, 0);
    if (report.size() < 4 || report[0] != '1') return result;
    result.written = report[1] == '1';
    std::size_t space = report.find(' ', 3);
    result.outcome.error = std::stoi(report.substr(3, space - 3));
    result.outcome.problem = space == std::string::npos ? "" : report.substr(space + 1);
    return result;
}

Bytes bytesOf(const std::string& path)
{
    Bytes bytes;
    readWholeFile(path, AnyFileSize, bytes);
    return bytes;
}

struct stat statusOf(const std::string& path)
{
    struct stat info{};
    lstat(path.c_str(), &info);
    return info;
}

// The names in a folder that a save left behind.
std::vector<std::string> leftovers(const std::string& folder)
{
    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr)
        if (isSaveLeftoverName(entry->d_name)) found.push_back(entry->d_name);
    if (dir) closedir(dir);
    return found;
}

// What a command printed, with its status; -1 when it could not be run.
int commandOutput(const std::string& command, std::string& output)
{
    output.clear();
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char chunk[512];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool commandWorks(const std::string& command)
{
    std::string ignored;
    return commandOutput(command, ignored) == 0;
}

std::string octal(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

std::string shellQuoted(const std::string& path)
{
    return "'" + path + "'";
}

// A folder for one test, reachable by the users the children run as; removed afterwards.
class KeepingFolder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        root = scratch.path();
    }
    void TearDown() override { ASSERT_TRUE(scratch.remove()) << root; }

    // A new folder under root with this owner, group and mode.
    std::string folder(const std::string& name, uid_t owner, gid_t group, mode_t mode)
    {
        std::string path = root + "/" + name;
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(chown(path.c_str(), owner, group), 0) << path;
        EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
        return path + "/";
    }

    // A file holding OldBytes with this owner, group and mode.
    static void oldFile(const std::string& path, uid_t owner, gid_t group, mode_t mode)
    {
        ASSERT_TRUE(writeWholeFile(path, OldBytes)) << path;
        ASSERT_EQ(chown(path.c_str(), owner, group), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }

    static void link(const std::string& text, const std::string& at, uid_t owner, gid_t group)
    {
        ASSERT_EQ(symlink(text.c_str(), at.c_str()), 0) << at;
        ASSERT_EQ(lchown(at.c_str(), owner, group), 0) << at;
    }

    TempDir scratch{"filekeeping-", Reach::EveryUser};
    std::string root;
};

#define SKIP_UNLESS_ROOT()                                                                                       \
    if (geteuid() != 0) {                                                                                        \
        GTEST_SKIP() << "needs root to make files and links of other users and to run as them";                  \
    }

// In a setgid team folder owned by FolderOwner, where every member may add and replace entries, the map file is a
// link to the saver's own file. Who made each link decides whether a save by Saver follows it.
struct LinkCase {
    const char* name;
    uid_t firstHopOwner;   // the link at the map file's name
    uid_t secondHopOwner;  // a second link in the team folder that the first names; 0 for none
    bool toMissingFile;    // the chain ends at a name with no file yet
    const char* problem;   // empty when the link is followed
};

TEST_F(KeepingFolder, ALinkIsFollowedOnlyWhenItsOwnerIsTheSaverOrTheFoldersOwner)
{
    SKIP_UNLESS_ROOT();
    const LinkCase cases[] = {
        {"planted by another member", OtherMember, 0, false,
         "is a link planted by another user (uid 61002) in a folder of uid 61000"},
        {"planted to a file not there yet", OtherMember, 0, true,
         "is a link planted by another user (uid 61002) in a folder of uid 61000"},
        {"the saver's own link to a planted one", Saver, OtherMember, false,
         "leads to a link planted by another user (uid 61002) in a folder of uid 61000"},
        {"made by the saver", Saver, 0, false, ""},
        {"made by the folder's owner", FolderOwner, 0, false, ""},
        {"made by the folder's owner through the saver's", FolderOwner, Saver, false, ""},
        {"the saver's own link to a file not there yet", Saver, 0, true, ""},
    };
    std::string team = folder("team", FolderOwner, TeamGroup, 02775);
    std::string home = folder("home", Saver, Saver, 0755);
    for (const LinkCase& c : cases) {
        std::string victim = home + (c.toMissingFile ? "not-yet" : "profile");
        if (!c.toMissingFile) oldFile(victim, Saver, Saver, 0644);
        std::string hop = team + "hop";
        if (c.secondHopOwner) link(victim, hop, c.secondHopOwner, TeamGroup);
        link(c.secondHopOwner ? hop : victim, team + "ColMap.mpc", c.firstHopOwner, TeamGroup);

        WriteResult result = writeAs(SaverInTeam, team + "ColMap.mpc");
        bool refused = *c.problem != '\0';
        EXPECT_EQ(result.written, !refused) << c.name << ": " << result.outcome.problem;
        EXPECT_EQ(result.outcome.problem, c.problem) << c.name;
        EXPECT_EQ(result.outcome.error, refused ? EACCES : 0) << c.name;
        if (refused && c.toMissingFile) {
            EXPECT_NE(access(victim.c_str(), F_OK), 0) << c.name << ": the file was made";
        } else {
            EXPECT_EQ(bytesOf(victim), refused ? OldBytes : NewBytes) << c.name;
        }
        EXPECT_TRUE(S_ISLNK(statusOf(team + "ColMap.mpc").st_mode)) << c.name;
        EXPECT_EQ(leftovers(home), std::vector<std::string>()) << c.name;
        EXPECT_EQ(leftovers(team), std::vector<std::string>()) << c.name;
        unlink((team + "ColMap.mpc").c_str());
        unlink(hop.c_str());
        unlink(victim.c_str());
    }
}

// A link, however safe, leads only to a regular file: what else stands at its end is left alone, and a FIFO is
// never opened (the test would hang).
TEST_F(KeepingFolder, ALinkToSomethingThatIsNoRegularFileIsRefused)
{
    std::string folder = root + "/";
    ASSERT_EQ(mkdir((folder + "a-folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((folder + "a-fifo").c_str(), 0644), 0);
    struct OddCase {
        const char* name;
        int error;
    };
    const OddCase cases[] = {{"a-folder", EISDIR}, {"a-fifo", EINVAL}};
    for (const OddCase& c : cases) {
        std::string path = folder + "TileMap.mpt";
        ASSERT_EQ(symlink(c.name, path.c_str()), 0);
        mode_t before = statusOf(folder + c.name).st_mode;
        WriteResult result = writeHere(path);
        EXPECT_FALSE(result.written) << c.name;
        EXPECT_EQ(result.outcome.error, c.error) << c.name;
        EXPECT_EQ(result.outcome.problem, "links to " + folder + c.name + ", which is not a regular file") << c.name;
        EXPECT_EQ(statusOf(folder + c.name).st_mode, before) << c.name << " was replaced";
        EXPECT_EQ(leftovers(folder), std::vector<std::string>()) << c.name;
        unlink(path.c_str());
    }
}

// What counts as read-only: for a user, what access(2) says; for root, who may write anything, no write bit at all.
struct ReadOnlyCase {
    mode_t mode;
    bool refusedForRoot;
    bool refusedForOwner;
};

TEST_F(KeepingFolder, AReadOnlyFileIsNotWritten)
{
    const ReadOnlyCase cases[] = {
        {0444, true, true}, {0400, true, true}, {0000, true, true},
        {0464, false, true}, {0446, false, true}, {0644, false, false}, {0200, false, false},
    };
    bool asRoot = geteuid() == 0;
    std::string folder = asRoot ? this->folder("open", Saver, Saver, 0755) : root + "/";
    for (const ReadOnlyCase& c : cases) {
        std::string path = folder + "TileMap.mpt";
        std::vector<std::pair<const char*, bool>> runs = {{"as this process", asRoot ? c.refusedForRoot : c.refusedForOwner}};
        if (asRoot) runs.push_back({"as its owner", c.refusedForOwner});
        for (const auto& [who, refused] : runs) {
            oldFile(path, asRoot ? Saver : geteuid(), asRoot ? Saver : getegid(), c.mode);
            WriteResult result = std::strcmp(who, "as its owner") == 0 ? writeAs(SaverAlone, path) : writeHere(path);
            std::string name = octal(c.mode) + " " + who;
            EXPECT_EQ(result.written, !refused) << name << ": " << result.outcome.problem;
            EXPECT_EQ(result.outcome.problem, refused ? "is read-only" : "") << name;
            EXPECT_EQ(result.outcome.error, refused ? EACCES : 0) << name;
            chmod(path.c_str(), 0600);
            EXPECT_EQ(bytesOf(path), refused ? OldBytes : NewBytes) << name;
            EXPECT_EQ(leftovers(folder), std::vector<std::string>()) << name;
            unlink(path.c_str());
        }
    }
}

// A rename gives the name a new file: the file's other names would keep the old bytes.
TEST_F(KeepingFolder, AFileWithMoreThanOneHardLinkIsNotSplit)
{
    std::string folder = root + "/";
    const int extraLinks[] = {1, 2};
    for (int extra : extraLinks) {
        std::string path = folder + "ColMap.mpc";
        ASSERT_TRUE(writeWholeFile(path, OldBytes));
        for (int i = 0; i < extra; ++i) ASSERT_EQ(::link(path.c_str(), (folder + "other-" + std::to_string(i)).c_str()), 0);
        ino_t inode = statusOf(path).st_ino;
        WriteResult result = writeHere(path);
        std::string name = std::to_string(extra + 1) + " links";
        EXPECT_FALSE(result.written) << name;
        EXPECT_EQ(result.outcome.problem, "has " + std::to_string(extra + 1) + " hard links, which a save would split") << name;
        EXPECT_EQ(result.outcome.error, EMLINK) << name;
        EXPECT_EQ(statusOf(path).st_ino, inode) << name;
        EXPECT_EQ(statusOf(path).st_nlink, static_cast<nlink_t>(extra + 1)) << name;
        EXPECT_EQ(bytesOf(path), OldBytes) << name;
        EXPECT_EQ(leftovers(folder), std::vector<std::string>()) << name;
        for (int i = 0; i < extra; ++i) unlink((folder + "other-" + std::to_string(i)).c_str());
        unlink(path.c_str());
    }
}

// A user cannot give a file to another user, nor to a group of which they are not a member: such a file would
// come back as the saver's own, so it is refused. Root can, and keeps both (see the writer's own tests).
struct OwnerCase {
    const char* name;
    uid_t owner;
    gid_t group;
    Identity saver;
    const char* problem;
};

TEST_F(KeepingFolder, AnOwnerOrGroupTheSaverCannotKeepIsNotChanged)
{
    SKIP_UNLESS_ROOT();
    const OwnerCase cases[] = {
        {"another member's file", OtherMember, TeamGroup, SaverInTeam,
         "is owned by another user (uid 61002), which a save would change"},
        {"the saver's file in a group they are not in", Saver, OtherGroup, SaverInTeam,
         "belongs to a group the user is not in (gid 61600), which a save would change"},
        {"the saver's file in their team's group", Saver, TeamGroup, SaverInTeam, ""},
        {"the saver's file in their own group", Saver, Saver, SaverAlone, ""},
    };
    std::string team = folder("team", FolderOwner, TeamGroup, 02777);
    for (const OwnerCase& c : cases) {
        std::string path = team + "TileMap.mpt";
        oldFile(path, c.owner, c.group, 0666);
        WriteResult result = writeAs(c.saver, path);
        bool refused = *c.problem != '\0';
        EXPECT_EQ(result.written, !refused) << c.name << ": " << result.outcome.problem;
        EXPECT_EQ(result.outcome.problem, c.problem) << c.name;
        EXPECT_EQ(result.outcome.error, refused ? EPERM : 0) << c.name;
        struct stat after = statusOf(path);
        EXPECT_EQ(after.st_uid, c.owner) << c.name;
        EXPECT_EQ(after.st_gid, c.group) << c.name;
        EXPECT_EQ(after.st_mode & 07777, 0666u) << c.name;
        EXPECT_EQ(bytesOf(path), refused ? OldBytes : NewBytes) << c.name;
        EXPECT_EQ(leftovers(team), std::vector<std::string>()) << c.name;
        unlink(path.c_str());
    }
}

// Skips the test, saying why, when the tool is missing or the folder's file system does not take what it sets.
#define SKIP_UNLESS_COMMAND_WORKS(command, what)                                                                 \
    if (!commandWorks(command)) {                                                                                \
        GTEST_SKIP() << what << " cannot be set here (" << command << " failed)";                                \
    }

// The access ACL as getfacl prints it, numerically, without the header naming the file.
std::string aclOf(const std::string& path)
{
    std::string text;
    commandOutput("getfacl --omit-header --numeric " + shellQuoted(path), text);
    return text;
}

std::string attributesOf(const std::string& path)
{
    std::string text;
    commandOutput("getfattr --absolute-names --dump --match=- --encoding=hex " + shellQuoted(path), text);
    return text.substr(text.find('\n') + 1); // without the line naming the file
}

// The group's own entry stays read-only under a wider mask: a new file without the ACL would give the group the
// mask's write bit. Extended user entries and the mask stay too.
TEST_F(KeepingFolder, TheAccessAclIsKeptAsItWas)
{
    std::string path = root + "/TileMap.mpt";
    ASSERT_TRUE(writeWholeFile(path, OldBytes));
    const char* acls[] = {
        "u::rw-,g::r--,u:61001:rw-,m::rw-,o::r--",
        "u::rw-,g::r--,g:61500:rw-,m::r--,o::---",
        "u::rw-,g::rw-,m::rw-,o::r--,u:61002:r--",
    };
    SKIP_UNLESS_COMMAND_WORKS("setfacl --set " + std::string(acls[0]) + " " + shellQuoted(path), "ACLs");
    for (const char* acl : acls) {
        ASSERT_EQ(system(("setfacl --set " + std::string(acl) + " " + shellQuoted(path)).c_str()), 0) << acl;
        std::string before = aclOf(path);
        mode_t mode = statusOf(path).st_mode & 07777;
        WriteResult result = writeHere(path);
        EXPECT_TRUE(result.written) << acl << ": " << std::strerror(result.outcome.error);
        EXPECT_EQ(aclOf(path), before) << acl;
        EXPECT_EQ(statusOf(path).st_mode & 07777, mode) << acl;
        EXPECT_EQ(bytesOf(path), NewBytes) << acl;
    }
}

// A folder's default ACL gives every new file an access ACL; the file replaced had none, so the new one has none.
TEST_F(KeepingFolder, AFileWithoutAnAclGainsNoneFromItsFoldersDefault)
{
    std::string path = root + "/ColMap.mpc";
    ASSERT_TRUE(writeWholeFile(path, OldBytes));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    SKIP_UNLESS_COMMAND_WORKS("setfacl --default --modify u:61001:rwx,m::rwx " + shellQuoted(root), "Default ACLs");
    std::string before = aclOf(path);
    EXPECT_TRUE(writeHere(path).written);
    EXPECT_EQ(aclOf(path), before);
    EXPECT_EQ(statusOf(path).st_mode & 07777, 0640u);
}

// user.* attributes of every kind of value, beside an ACL: each comes back byte for byte, none is added.
TEST_F(KeepingFolder, ExtendedAttributesAreKept)
{
    std::string path = root + "/TileMap.mpt";
    ASSERT_TRUE(writeWholeFile(path, OldBytes));
    SKIP_UNLESS_COMMAND_WORKS("setfattr --name=user.origin --value=exported " + shellQuoted(path), "User extended attributes");
    const std::string settings[] = {
        "--name=user.binary --value=0x00ff0010",
        "--name=user.empty",
        "--name=user.long --value=0s" + std::string(2000, 'A'), // 1500 bytes, more than a first guess of a size
    };
    for (const std::string& setting : settings)
        ASSERT_EQ(system(("setfattr " + setting + " " + shellQuoted(path)).c_str()), 0) << setting;
    bool withAcl = commandWorks("setfacl --modify u:61001:r-- " + shellQuoted(path));
    std::string before = attributesOf(path);
    ASSERT_NE(before.find("user.binary=0x00ff0010"), std::string::npos) << before;
    WriteResult result = writeHere(path);
    EXPECT_TRUE(result.written) << std::strerror(result.outcome.error);
    EXPECT_EQ(attributesOf(path), before);
    if (withAcl) {
        EXPECT_NE(aclOf(path).find("user:61001:r--"), std::string::npos) << aclOf(path);
    }
}

} // namespace
