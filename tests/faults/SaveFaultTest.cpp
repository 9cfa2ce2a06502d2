// Saves that fail for real: a map directory the process may not write, one mounted read-only, one that is
// missing, and a disk that fills up in the middle of a write. Whatever fails, the old "TileMap.mpt" and
// "ColMap.mpc" stay byte for byte and no other file appears in the directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "collision/CollisionFile.h"
#include "collision/CollisionMap.h"
#include "tests/support/TempDir.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The user and group "nobody": whoever runs the tests as root becomes them to meet a directory it may not write.
constexpr uid_t NobodyId = 65534;

Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The names in folder, sorted; "." and ".." left out.
std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A 128 x 128 map (131,084 bytes on disk, many times the library's and stdio's write buffers) whose cells all
// differ from another seed's.
TileMap* paintedTileMap(int seed)
{
    TileMap* map = createTileMap(MapConfig{"Map", 128, 128});
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int i = 0; i < 128 * 128; ++i) map->layers[layer][i] = static_cast<std::int16_t>(seed + i + layer);
    }
    return map;
}

// shapes Pl segments on a staircase of points; a few shapes make a file smaller than any write buffer.
CollisionMap drawnCollisionMap(int shapes, int seed)
{
    CollisionMap map;
    for (int i = 0; i < shapes; ++i) addSegment(map, Pl, seed + i, i, seed + i + 16, i + 8);
    return map;
}

// What a child process that tried to save reported.
enum class ChildSave { Saved, Refused, FaultNotMade, Died };

// Makes the fault inside the child; false when it could not be made.
using MakeFault = std::function<bool()>;

// Forks, makes the fault in the child only (so it cannot leak into this process), saves there, and reports.
ChildSave saveInChild(const MakeFault& makeFault, const std::function<bool()>& save)
{
    pid_t child = fork();
    if (child == 0) {
        if (!makeFault()) _exit(2);
        _exit(save() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return ChildSave::Died;
    const ChildSave byCode[] = {ChildSave::Saved, ChildSave::Refused, ChildSave::FaultNotMade};
    return WEXITSTATUS(status) <= 2 ? byCode[WEXITSTATUS(status)] : ChildSave::Died;
}

const char* describe(ChildSave result)
{
    const char* names[] = {"saved", "refused", "fault not made", "died"};
    return names[static_cast<int>(result)];
}

// Becomes nobody, without root's supplementary groups.
bool becomeNobody()
{
    return setgroups(0, nullptr) == 0 && setresgid(NobodyId, NobodyId, NobodyId) == 0 &&
           setresuid(NobodyId, NobodyId, NobodyId) == 0;
}

// The steps that make a folder read-only in a mount namespace of its own, which ends with the process.
enum class MountStep { Done, Unshare, MakePrivate, Bind, Remount };

MountStep mountReadOnlySteps(const std::string& folder)
{
    if (unshare(CLONE_NEWNS) != 0) return MountStep::Unshare;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return MountStep::MakePrivate;
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return MountStep::Bind;
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return MountStep::Remount;
    return MountStep::Done;
}

bool mountReadOnly(const std::string& folder)
{
    return mountReadOnlySteps(folder) == MountStep::Done;
}

// Tries the mount steps in a child; empty when they all worked, else which step failed here and why.
std::string readOnlyMountRefusal(const std::string& folder)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "no pipe to the probe";
    pid_t child = fork();
    if (child == 0) {
        MountStep step = mountReadOnlySteps(folder);
        int error = errno;
        int report[2] = {static_cast<int>(step), error};
        _exit(write(pipeEnds[1], report, sizeof report) == sizeof report ? 0 : 1);
    }
    close(pipeEnds[1]);
    int report[2] = {0, 0};
    bool heard = read(pipeEnds[0], report, sizeof report) == sizeof report;
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    if (!heard) return "the mount probe died";
    const char* steps[] = {"", "unshare(CLONE_NEWNS)", "making \"/\" private (it is no mount point in a chroot)",
                           "the bind mount", "the read-only remount"};
    if (report[0] == 0) return "";
    return std::string(steps[report[0]]) + " failed: " + std::strerror(report[1]);
}

// Files may grow to limit bytes; a write past it fails with EFBIG instead of killing the process.
bool limitFileSize(rlim_t limit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small{limit, limit};
    return setrlimit(RLIMIT_FSIZE, &small) == 0;
}

// One of the two savers, and the bytes it would write.
struct Saver {
    const char* name;
    const char* file;
    std::function<bool(const std::string& directory)> save;
    Bytes newBytes;
};

// A map directory that holds an old "TileMap.mpt" and "ColMap.mpc", and new maps that differ from them in every
// file, so that a save that got through would show. The folder is readable by everyone and writable by root only.
class MapFolderFaults : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.empty()) << "no temporary directory";
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        TileMap* oldTiles = paintedTileMap(1);
        oldTileBytes = tileMapBytes(*oldTiles);
        destroyTileMap(oldTiles);
        oldCollisionBytes = collisionMapBytes(drawnCollisionMap(3, 0));
        writeBytes(directory + TileMapFileName, oldTileBytes);
        writeBytes(directory + CollisionFileName, oldCollisionBytes);
        newTiles = paintedTileMap(7);
        smallCollision = drawnCollisionMap(20, 100);
        largeCollision = drawnCollisionMap(5000, 200);
    }

    // The write bit comes back so that the folder can be removed.
    void TearDown() override
    {
        chmod(root.c_str(), 0755);
        destroyTileMap(newTiles);
    }

    // The tile saver, and the collision saver with a file under any write buffer and with one far over.
    std::vector<Saver> savers() const
    {
        TileMap* tiles = newTiles;
        const CollisionMap* small = &smallCollision;
        const CollisionMap* large = &largeCollision;
        return {
            {"tile map", "TileMap.mpt", [tiles](const std::string& d) { return saveTileMap(d, *tiles); },
             tileMapBytes(*tiles)},
            {"small collision map", "ColMap.mpc",
             [small](const std::string& d) { return saveCollisionMap(d, *small); }, collisionMapBytes(*small)},
            {"large collision map", "ColMap.mpc",
             [large](const std::string& d) { return saveCollisionMap(d, *large); }, collisionMapBytes(*large)},
        };
    }

    // The old files are there byte for byte, and nothing else is.
    void expectOldFilesIntact(const std::string& situation) const
    {
        EXPECT_EQ(folderNames(root), (std::vector<std::string>{"ColMap.mpc", "TileMap.mpt"})) << situation;
        EXPECT_TRUE(readBytes(directory + TileMapFileName) == oldTileBytes) << situation << ": TileMap.mpt changed";
        EXPECT_TRUE(readBytes(directory + CollisionFileName) == oldCollisionBytes) << situation << ": ColMap.mpc changed";
    }

    // Every saver meets the fault in a child and must report failure there; then the old files are checked.
    void expectEverySaveRefused(const char* fault, const MakeFault& makeFault)
    {
        for (const Saver& saver : savers()) {
            std::string situation = std::string(saver.name) + ", " + fault;
            std::string folder = directory;
            ChildSave result = saveInChild(makeFault, [&saver, folder] { return saver.save(folder); });
            EXPECT_EQ(result, ChildSave::Refused) << situation << ": the child " << describe(result);
            expectOldFilesIntact(situation);
        }
    }

    TempDir folder{"savefaults-"};
    const std::string root = folder.path();
    const std::string directory = folder.folder();
    Bytes oldTileBytes;
    Bytes oldCollisionBytes;
    TileMap* newTiles = nullptr;
    CollisionMap smallCollision;
    CollisionMap largeCollision;
};

TEST_F(MapFolderFaults, DirectoryTheUserMayNotWrite)
{
    if (geteuid() == 0) {
        // kept out of a folder above, nobody would be refused for that instead
        std::string closed = folderClosedToOthers(root);
        if (!closed.empty()) GTEST_SKIP() << closed << " is closed to other users (set TMPDIR to a folder they may enter)";
        expectEverySaveRefused("directory writable by root only, saved as nobody", becomeNobody);
        return;
    }
    // Not root: taking the write bit away is enough, and this process is the one that meets it.
    ASSERT_EQ(chmod(root.c_str(), 0555), 0);
    expectEverySaveRefused("directory without write permission", [] { return true; });
}

TEST_F(MapFolderFaults, DirectoryMountedReadOnly)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    std::string refusal = readOnlyMountRefusal(root);
    if (!refusal.empty()) GTEST_SKIP() << "the folder cannot be mounted read-only here: " << refusal;
    std::string folder = root;
    expectEverySaveRefused("directory mounted read-only", [folder] { return mountReadOnly(folder); });
}

TEST_F(MapFolderFaults, DirectoryMissing)
{
    for (const Saver& saver : savers()) {
        EXPECT_FALSE(saver.save(directory + "Missing/")) << saver.name;
        EXPECT_FALSE(saver.save(root + "/Missing/Deeper/")) << saver.name;
        expectOldFilesIntact(std::string(saver.name) + ", directory missing");
    }
}

// The disk fills up after limit bytes of the new file: at its very start, inside its header, at the edges of the
// 4,096-byte buffers of the library and of stdio, half-way, and one byte short of the end.
TEST_F(MapFolderFaults, DiskFullInTheMiddleOfTheWrite)
{
    for (const Saver& saver : savers()) {
        const rlim_t size = saver.newBytes.size();
        const rlim_t limits[] = {0, 1, 11, 12, 4095, 4096, 4097, size / 2, size - 1};
        for (rlim_t limit : limits) {
            if (limit >= size) continue; // a small file fits below the larger limits
            std::string situation = std::string(saver.name) + ", " + std::to_string(size) +
                                    " bytes, disk full after " + std::to_string(limit);
            std::string folder = directory;
            ChildSave result = saveInChild([limit] { return limitFileSize(limit); },
                                           [&saver, folder] { return saver.save(folder); });
            EXPECT_EQ(result, ChildSave::Refused) << situation << ": the child " << describe(result);
            expectOldFilesIntact(situation);
        }
    }
}

// The same limit that the failing cases use, set exactly to the file's size, lets the save through: the failures
// above are the disk's, not the test's.
TEST_F(MapFolderFaults, DiskWithRoomForExactlyTheFileSaves)
{
    for (const Saver& saver : savers()) {
        const rlim_t size = saver.newBytes.size();
        std::string folder = directory;
        ChildSave result = saveInChild([size] { return limitFileSize(size); },
                                       [&saver, folder] { return saver.save(folder); });
        EXPECT_EQ(result, ChildSave::Saved) << saver.name << ": the child " << describe(result);
        EXPECT_TRUE(readBytes(directory + saver.file) == saver.newBytes) << saver.name;
        EXPECT_EQ(folderNames(root), (std::vector<std::string>{"ColMap.mpc", "TileMap.mpt"})) << saver.name;
    }
}

}  // namespace
