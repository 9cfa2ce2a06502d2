// The folder lock keeps a second holder out and names it, can be taken only by the folder's writers, never follows
// what is planted at its name, and never refuses a folder it cannot lock.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "io/FolderLock.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TempDir.h"

namespace {

const uid_t Nobody = 65534;
const gid_t SharedGroup = 4242;  // a group the shared folder's members are in, and no one else

// Whom a child process runs as; a uid of -1 keeps the test's own user.
struct User {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};
const User Myself{static_cast<uid_t>(-1), 0, {}};

// A forked child that runs body as user, reports its one-byte result, and ends when told to (or is killed).
// Invariant: pid > 0 until the child was waited for.
class Child {
public:
    Child(const User& user, const std::function<char()>& body)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            char result = 'U';  // could not become the user
            if (user.uid == static_cast<uid_t>(-1) ||
                (setgroups(user.groups.size(), user.groups.data()) == 0 && setresgid(user.gid, user.gid, user.gid) == 0 &&
                 setresuid(user.uid, user.uid, user.uid) == 0))
                result = body();
            (void)!write(up[1], &result, 1);
            char go;
            (void)!read(down[0], &go, 1);
            _exit(0);  // without unlocking: what the parent sees next is what the end of a process leaves
        }
        close(up[1]);
        close(down[0]);
        fromChild = up[0];
        toChild = down[1];
    }
    ~Child() { finish(); }

    // The child's result, once body has run.
    char result()
    {
        char got = 'X';
        if (fromChild >= 0 && read(fromChild, &got, 1) != 1) got = 'X';
        return got;
    }
    // Lets the child end (or kills it) and waits for it.
    void finish(bool kill = false)
    {
        if (pid <= 0) return;
        if (kill)
            ::kill(pid, SIGKILL);
        else if (toChild >= 0)
            (void)!write(toChild, "g", 1);
        waitpid(pid, nullptr, 0);
        close(toChild);
        close(fromChild);
        pid = -1;
    }

    pid_t pid = -1;

private:
    int fromChild = -1;
    int toChild = -1;
};

// A body that takes the lock on folder and keeps it: 'L' locked, 'F' not refused but nothing held, 'R' refused.
std::function<char()> takes(const std::string& folder)
{
    return [folder] {
        static FolderLock held;
        std::string problem;
        if (!lockFolder(held, folder, problem)) return 'R';
        return held.fd >= 0 ? 'L' : 'F';
    };
}

std::string lockFileOf(const std::string& folder) { return folder + "/" + FolderLockName; }

std::string fileText(const std::string& path)
{
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    char buffer[256];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    if (fd >= 0) close(fd);
    return text;
}

void writeText(const std::string& path, const std::string& text)
{
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_NOFOLLOW, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}

TEST(FolderLock, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    TempDir root("folderlock-");
    ASSERT_FALSE(root.path().empty());
    // what the lock was before: a flock on the folder, which anyone who may read the folder can take
    int flocked = open(root.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(flocked, LOCK_EX | LOCK_NB), 0);
    FolderLock first, second;
    std::string problem;
    ASSERT_TRUE(lockFolder(first, root.folder(), problem)) << "a flock on the folder keeps no one out";
    EXPECT_EQ(first.path, lockFileOf(root.path()));
    EXPECT_FALSE(first.pending);
    EXPECT_EQ(fileText(first.path), std::to_string(getpid()) + " " + std::to_string(geteuid()) + "\n");
    EXPECT_FALSE(lockFolder(second, root.path(), problem)) << "the same folder without its separator";
    EXPECT_EQ(problem, FolderBusyProblem + heldByThisProcess());
    EXPECT_EQ(second.fd, -1);
    unlockFolder(first);
    EXPECT_TRUE(lockFolder(second, root.folder(), problem));
    unlockFolder(second);
    close(flocked);
    EXPECT_TRUE(std::filesystem::is_empty(root.path())) << "the lock file stayed";
}

// The refusal names the process that holds the lock and its user, whoever that is.
TEST(FolderLock, ARefusalNamesTheHolder)
{
    TempDir root("folderlock-");
    ASSERT_FALSE(root.path().empty());
    chmod(root.path().c_str(), 0777);
    struct Case {
        const char* name;
        User user;
        uid_t named;
    } cases[] = {
        {"this user", Myself, geteuid()},
        {"another user", {Nobody, Nobody, {}}, Nobody},
    };
    for (const Case& c : cases) {
        if (c.user.uid != static_cast<uid_t>(-1) && geteuid() != 0) {
            std::printf("skipped %s: only root can run a process as another user\n", c.name);
            continue;
        }
        Child holder(c.user, takes(root.path()));
        ASSERT_EQ(holder.result(), 'L') << c.name;
        FolderLock refused;
        std::string problem;
        EXPECT_FALSE(lockFolder(refused, root.path(), problem)) << c.name;
        EXPECT_EQ(problem, FolderBusyProblem + heldBy(holder.pid, c.named)) << c.name;
        holder.finish();
    }
}

// What a lock file says of its holder is read as untrusted: anything but one line of two numbers names no one.
TEST(FolderLock, AHolderLineThatIsNotOneNamesNoHolder)
{
    TempDir root("folderlock-");
    ASSERT_FALSE(root.path().empty());
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no newline", "1234 0"},
        {"one number", "1234\n"},
        {"words", "process 1234 of user anna\n"},
        {"a sign", "-1 0\n"},
        {"process 0", "0 0\n"},
        {"a pid over the range", "99999999999 0\n"},
        {"a uid over the range", "1234 4294967296\n"},
        {"a second line", "1234 0\n5678 0\n"},
        {"control bytes", "1234 0\n\033[2J"},
        {"a long run of digits", std::string(100000, '7') + " 0\n"},
    };
    for (const auto& c : cases) {
        FolderLock first, second;
        std::string problem;
        ASSERT_TRUE(lockFolder(first, root.path(), problem)) << c.name;
        writeText(first.path, c.text);
        EXPECT_FALSE(lockFolder(second, root.path(), problem)) << c.name;
        EXPECT_EQ(problem, FolderBusyProblem) << c.name;
        unlockFolder(first);
    }
}

// A user who may only read the folder can neither take its lock nor keep its owner from taking it, also not
// through a parent folder that user may write.
TEST(FolderLock, AReaderOfTheFolderCannotLockItsOwnerOut)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
    TempDir root("folderlock-");
    ASSERT_FALSE(root.path().empty());
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
    const std::string map = root.path() + "/Map1";
    ASSERT_TRUE(std::filesystem::create_directory(map));
    ASSERT_EQ(chmod(map.c_str(), 0755), 0);
    const User reader{Nobody, Nobody, {}};
    for (const std::string& folder : {map, root.path() + "/Missing"}) {
        // the report's way in: a flock on the folder, then the reader's own try at the lock
        Child flocker(reader, [folder, map] {
            int fd = open(map.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return 'U';
            return takes(folder)();
        });
        EXPECT_EQ(flocker.result(), 'F') << folder << ": the reader is not refused, and holds nothing";
        FolderLock owner;
        std::string problem;
        ASSERT_TRUE(lockFolder(owner, folder, problem)) << folder << ": " << problem;
        EXPECT_GE(owner.fd, 0) << folder;
        struct stat info;
        ASSERT_EQ(stat(owner.path.c_str(), &info), 0) << owner.path;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << folder << ": readable by those who may not write the folder";
        // a read lock needs only read access, and would keep a writer out as surely as a write lock
        Child reading(reader, [path = owner.path] { return open(path.c_str(), O_RDONLY) < 0 && errno == EACCES ? 'D' : 'O'; });
        EXPECT_EQ(reading.result(), 'D') << folder << ": the reader opened the lock file";
        unlockFolder(owner);
        flocker.finish();
    }
    // a user who may write a parent but not the folder, holding what looks like the lock of the folder made while
    // it was missing: it is no one's who made the folder
    ASSERT_EQ(chmod(root.path().c_str(), 01777), 0);
    const std::string planted = pendingLockPath(root.path(), "Map1");
    Child parentWriter(reader, [planted] {
        int fd = open(planted.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        struct flock range = {};
        range.l_type = F_WRLCK;
        return fd >= 0 && fcntl(fd, F_OFD_SETLK, &range) == 0 ? 'L' : 'U';
    });
    ASSERT_EQ(parentWriter.result(), 'L');
    {
        FolderLock owner;
        std::string problem;
        EXPECT_TRUE(lockFolder(owner, map, problem)) << problem;
        EXPECT_GE(owner.fd, 0);
        unlockFolder(owner);
    }
    parentWriter.finish();
    std::filesystem::remove(planted);
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
    // a lock file an earlier version left anyone could read, read-locked by the reader: the owner is not refused,
    // and the file is made the owner's alone
    const std::string old = lockFileOf(map);
    writeText(old, "");
    ASSERT_EQ(chmod(old.c_str(), 0644), 0);
    Child readLocker(reader, [old] {
        int fd = open(old.c_str(), O_RDONLY);
        struct flock range = {};
        range.l_type = F_RDLCK;
        return fd >= 0 && fcntl(fd, F_OFD_SETLK, &range) == 0 ? 'L' : 'U';
    });
    ASSERT_EQ(readLocker.result(), 'L');
    FolderLock owner;
    std::string problem;
    EXPECT_TRUE(lockFolder(owner, map, problem)) << problem;
    struct stat info;
    ASSERT_EQ(stat(old.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    unlockFolder(owner);
}

// In a folder its group may write (setgid, so that files made there get its group) a member takes the lock, and
// another member is told who has it.
TEST(FolderLock, AGroupWritableFolderIsLockedByItsMembers)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a shared folder and run its members";
    TempDir root("folderlock-");
    ASSERT_FALSE(root.path().empty());
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
    const std::string shared = root.path() + "/Map1";
    ASSERT_TRUE(std::filesystem::create_directory(shared));
    ASSERT_EQ(chown(shared.c_str(), 0, SharedGroup), 0);
    ASSERT_EQ(chmod(shared.c_str(), 02770), 0);
    const User anna{Nobody, Nobody, {SharedGroup}}, bert{Nobody - 1, Nobody - 1, {SharedGroup}};
    mode_t mask = umask(077);  // a member's strict umask must not keep the other members out
    Child first(anna, takes(shared));
    umask(mask);
    ASSERT_EQ(first.result(), 'L');
    struct stat info;
    ASSERT_EQ(stat(lockFileOf(shared).c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, SharedGroup);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    std::string told;
    Child second(bert, [&] {
        FolderLock lock;
        return lockFolder(lock, shared, told) ? 'L' : told == FolderBusyProblem + heldBy(first.pid, Nobody) ? 'N' : 'R';
    });
    EXPECT_EQ(second.result(), 'N') << "the second member is refused, told the first holds it";
    second.finish();
    first.finish(true);
    Child after(bert, takes(shared));
    EXPECT_EQ(after.result(), 'L') << "a member takes over the lock file another member's crash left";
}

// Whatever else is at the lock file's name is never opened through, written or waited on: the folder is refused.
TEST(FolderLock, WhatIsPlantedAtTheLockNameIsNeverFollowed)
{
    TempDir root("folderlock-");
    ASSERT_FALSE(root.path().empty());
    const std::string map = root.path() + "/Map1", victim = root.path() + "/victim";
    ASSERT_TRUE(std::filesystem::create_directory(map));
    writeText(victim, "keep me\n");
    const struct {
        const char* name;
        std::string folder;  // the folder locked
        std::string at;      // where the thing is planted
        std::function<int(const std::string&)> plant;
        const char* said;
    } cases[] = {
        {"a link to a file", map, lockFileOf(map), [&](const std::string& at) { return symlink(victim.c_str(), at.c_str()); },
         "is a symbolic link"},
        {"a dangling link", map, lockFileOf(map), [&](const std::string& at) { return symlink((root.path() + "/none").c_str(), at.c_str()); },
         "is a symbolic link"},
        {"a second name of a file", map, lockFileOf(map), [&](const std::string& at) { return link(victim.c_str(), at.c_str()); },
         "has 2 names"},
        {"a FIFO", map, lockFileOf(map), [](const std::string& at) { return mkfifo(at.c_str(), 0666); }, "is not a plain file"},
        {"a folder", map, lockFileOf(map), [](const std::string& at) { return mkdir(at.c_str(), 0777); }, "is a folder"},
        {"a link at a missing folder's lock", map + "/New", map + "/.New.mapeditor-lock",
         [&](const std::string& at) { return symlink(victim.c_str(), at.c_str()); }, "is a symbolic link"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.plant(c.at), 0) << c.name;
        FolderLock lock;
        std::string problem;
        EXPECT_FALSE(lockFolder(lock, c.folder, problem)) << c.name;
        EXPECT_EQ(problem, "cannot be locked: " + c.at + " " + c.said + ", not a lock file") << c.name;
        EXPECT_EQ(lock.fd, -1) << c.name;
        EXPECT_EQ(fileText(victim), "keep me\n") << c.name;
        std::filesystem::remove(c.at);
    }
}

// The kernel drops the lock of a process that ends, however it ends: the lock file it leaves is taken over by the
// next holder, and goes with that holder's lock.
TEST(FolderLock, ALockFileLeftByAKilledHolderIsTakenOver)
{
    TempDir root("folderlock-");
    ASSERT_FALSE(root.path().empty());
    for (const std::string& folder : {root.path(), root.path() + "/Missing"}) {
        Child holder(Myself, takes(folder));
        ASSERT_EQ(holder.result(), 'L') << folder;
        holder.finish(true);
        FolderLock after;
        std::string problem;
        ASSERT_TRUE(lockFolder(after, folder, problem)) << folder << ": " << problem;
        EXPECT_EQ(fileText(after.path), std::to_string(getpid()) + " " + std::to_string(geteuid()) + "\n") << folder;
        unlockFolder(after);
        EXPECT_FALSE(std::filesystem::exists(after.path)) << folder;
    }
}

TEST(FolderLock, AMissingFolderIsNotRefused)
{
    FolderLock lock;
    std::string problem;
    EXPECT_TRUE(lockFolder(lock, "/nonexistent/Data/Maps/Map1/", problem));
    EXPECT_EQ(lock.fd, -1);
}

// A folder that is missing when it is opened is still one holder's: whoever makes and fills it meanwhile, or opens
// it after it was made, is kept out, and the holder's lock file goes with the lock.
TEST(FolderLock, AMissingFolderIsHeldThroughItsNearestParent)
{
    TempDir root("folderlock-");
    ASSERT_FALSE(root.path().empty());
    const std::string maps = root.path() + "/Data/Maps";
    ASSERT_TRUE(std::filesystem::create_directories(maps));
    struct Case {
        const char* name;
        std::string folder;  // the map folder, missing when the first holder takes it
        std::string lockFile;
    } cases[] = {
        {"parent exists", maps + "/Map1/", maps + "/.Map1.mapeditor-lock"},
        {"two levels missing", maps + "/New/Map1", maps + "/.New%2FMap1.mapeditor-lock"},
    };
    for (const Case& c : cases) {
        FolderLock first, second, third;
        std::string problem;
        ASSERT_TRUE(lockFolder(first, c.folder, problem)) << c.name;
        EXPECT_EQ(first.path, c.lockFile) << c.name;
        EXPECT_TRUE(first.pending) << c.name;
        EXPECT_FALSE(lockFolder(second, c.folder, problem)) << c.name << ": a second holder while it is missing";
        EXPECT_EQ(problem, FolderBusyProblem + heldByThisProcess()) << c.name;
        std::filesystem::create_directories(c.folder);
        EXPECT_FALSE(lockFolder(second, c.folder, problem)) << c.name << ": a second holder once it was made";
        EXPECT_EQ(problem, FolderBusyProblem + heldByThisProcess()) << c.name;
        unlockFolder(first);
        EXPECT_FALSE(std::filesystem::exists(c.lockFile)) << c.name;
        EXPECT_TRUE(lockFolder(third, c.folder, problem)) << c.name;
        EXPECT_FALSE(third.pending) << c.name << ": the folder's own lock file, now that it exists";
        EXPECT_EQ(third.path, lockFileOf(folderName(c.folder))) << c.name;
        unlockFolder(third);
        std::filesystem::remove_all(maps + "/Map1");
        std::filesystem::remove_all(maps + "/New");
    }
    FolderLock other;
    std::string problem;
    EXPECT_TRUE(lockFolder(other, maps + "/Map2/", problem)) << "a sibling is another map";
    unlockFolder(other);
}

TEST(FolderNames, LoseTheirTrailingSeparators)
{
    EXPECT_EQ(folderName("Data/Maps/Map1/"), "Data/Maps/Map1");
    EXPECT_EQ(folderName("Data/Maps/Map1//"), "Data/Maps/Map1");
    EXPECT_EQ(folderName("Data/Maps/Map1"), "Data/Maps/Map1");
    EXPECT_EQ(folderName("/"), "/");
}

} // namespace
