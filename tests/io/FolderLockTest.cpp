// The folder lock keeps a second holder out until the first lets go, and never refuses a folder it cannot lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "io/FolderLock.h"
#include "tests/support/TempDir.h"

namespace {

TEST(FolderLock, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    TempDir root("folderlock-");
    ASSERT_FALSE(root.path().empty());
    FolderLock first, second;
    std::string problem;
    ASSERT_TRUE(lockFolder(first, root.folder(), problem));
    EXPECT_FALSE(lockFolder(second, root.path(), problem)) << "the same folder without its separator";
    EXPECT_EQ(problem, "is open in another editor");
    EXPECT_EQ(second.fd, -1);
    unlockFolder(first);
    EXPECT_TRUE(lockFolder(second, root.folder(), problem));
    unlockFolder(second);
    EXPECT_TRUE(std::filesystem::is_empty(root.path())) << "the lock wrote into the folder";
}

// The kernel drops the lock of a process that ends, however it ends: no stale lock after a crash.
TEST(FolderLock, EndsWithItsProcess)
{
    TempDir root("folderlock-");
    ASSERT_FALSE(root.path().empty());
    pid_t child = fork();
    if (child == 0) {
        FolderLock held;
        std::string problem;
        _exit(lockFolder(held, root.folder(), problem) && held.fd >= 0 ? 0 : 1);  // ends without unlocking
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    FolderLock after;
    std::string problem;
    EXPECT_TRUE(lockFolder(after, root.folder(), problem)) << problem;
    unlockFolder(after);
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
        EXPECT_EQ(first.pendingPath, c.lockFile) << c.name;
        EXPECT_FALSE(lockFolder(second, c.folder, problem)) << c.name << ": a second holder while it is missing";
        std::filesystem::create_directories(c.folder);
        EXPECT_FALSE(lockFolder(second, c.folder, problem)) << c.name << ": a second holder once it was made";
        EXPECT_EQ(problem, "is open in another editor");
        unlockFolder(first);
        EXPECT_FALSE(std::filesystem::exists(c.lockFile)) << c.name;
        EXPECT_TRUE(lockFolder(third, c.folder, problem)) << c.name;
        EXPECT_GE(third.fd, 0) << c.name << ": the folder itself, now that it exists";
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
