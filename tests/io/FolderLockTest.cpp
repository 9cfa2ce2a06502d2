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

TEST(FolderNames, LoseTheirTrailingSeparators)
{
    EXPECT_EQ(folderName("Data/Maps/Map1/"), "Data/Maps/Map1");
    EXPECT_EQ(folderName("Data/Maps/Map1//"), "Data/Maps/Map1");
    EXPECT_EQ(folderName("Data/Maps/Map1"), "Data/Maps/Map1");
    EXPECT_EQ(folderName("/"), "/");
}

} // namespace
