// Loads that meet a "Map.cfg" the library itself cannot read: they must end, with the map or a refusal.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempDir.h"
#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"

namespace {

// How long a child may take to load a tiny map before it counts as hung.
constexpr unsigned HangSeconds = 5;

// Loads directory in a child that the alarm ends; true when the load came back in time, refused or not.
bool loadEndsInTime(const std::string& directory)
{
    pid_t child = fork();
    if (child == 0) {
        alarm(HangSeconds);
        std::string reason;
        destroyTileMap(loadTileMap(directory, &reason));
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Found by fuzzing the "Map.cfg" text: the library decodes configuration text as UTF-8 and loops forever on some
// malformed sequences, such as the byte 0xFF followed by seven 0xAD bytes; the loader refuses such text unread.
TEST(MapConfigText, MalformedUtf8IsRefusedInsteadOfHangingTheLoad)
{
    TempDir root("loadfaults-");
    ASSERT_FALSE(root.path().empty()) << "no temporary directory";
    std::string directory = root.folder();
    {
        std::ofstream config(directory + MapConfigFileName, std::ios::binary);
        config << "Name = Hang\n\xff\xad\xad\xad\xad\xad\xad\xad\nWidth = 64\n";
    }
    EXPECT_TRUE(loadEndsInTime(directory)) << "loading hung for " << HangSeconds << " s or crashed";
}

}  // namespace
