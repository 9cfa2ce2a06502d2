// The one writer of every file: nothing outside the target changes, links stay links, modes stay, concurrent saves
// stay whole, a failure says why and leaves nothing behind, and a leftover is never read as a map.
#include "io/FileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "collision/CollisionFile.h"
#include "io/WholeFile.h"
#include "tests/support/TempDir.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMapFile.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A failed read is not reported here. Callers compare the contents, and the concurrent test takes
// empty bytes for a file that has not been written yet.
Bytes bytesOf(const std::string& path)
{
    Bytes bytes;
    readWholeFile(path, AnyFileSize, bytes);
    return bytes;
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A map folder and, beside it, a folder "elsewhere" that a save must never touch; both removed afterwards.
class WriterFolder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        root = scratch.path();
        folder = root + "/map/";
        elsewhere = root + "/elsewhere/";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
        ASSERT_TRUE(writeWholeFile(elsewhere + "shared", textBytes("shared file")));
    }
    void TearDown() override { ASSERT_TRUE(scratch.remove()) << root; }

    // The names in a folder, sorted; "." and ".." left out.
    static std::vector<std::string> names(const std::string& where)
    {
        std::vector<std::string> found;
        DIR* dir = opendir(where.c_str());
        // A folder that cannot be opened gives an empty list, which fails the comparisons with
        // expected names.
        while (dirent* entry = dir ? readdir(dir) : nullptr) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") found.push_back(name);
        }
        if (dir) closedir(dir);
        // readdir promises no order, while the tests compare with lists written in sorted order.
        std::sort(found.begin(), found.end());
        return found;
    }

    // lstat looks at the link itself; stat would follow it and report the file behind it.
    static bool isLink(const std::string& path)
    {
        struct stat info;
        return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    }

    // Follows links, so it gives the mode of the file that holds the bytes. The mask keeps the
    // permission bits with setuid, setgid and sticky, and drops the file type. A missing file
    // gives 0.
    static mode_t modeOf(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    TempDir scratch{"filewriter-"};
    std::string root;
    std::string folder;
    std::string elsewhere;
};

// A link planted where a temporary file may be created must not be written through: the save goes around it.
struct PlantedLinkCase {
    const char* name;
    // A function rather than a string, because the target path is known only once the fixture has
    // made its folder.
    std::string (*plantedName)(const std::string& target); // where the link is planted
};

// With a fixed seed the temporary names can be computed in advance, so a test can occupy the name
// of attempt 0 before the writer gets there.
constexpr std::uint64_t KnownSeed = 12345;

TEST_F(WriterFolder, APlantedLinkAtATemporaryNameIsNeverWrittenThrough)
{
    const PlantedLinkCase cases[] = {
        {"the old fixed name", [](const std::string& target) { return target + ".saving"; }},
        {"the first name the writer tries", [](const std::string& target) { return temporaryPathFor(target, KnownSeed, 0); }},
    };
    for (const PlantedLinkCase& c : cases) {
        std::string target = folder + "TileMap.mpt";
        std::string planted = c.plantedName(target);
        ASSERT_EQ(symlink((elsewhere + "shared").c_str(), planted.c_str()), 0) << c.name;
        FileWriter writer;
        ASSERT_TRUE(openFileWriter(writer, target, KnownSeed)) << c.name;
        // In the second case attempt 0 is already taken by the link, so the writer has to move on
        // to another name instead of opening what it finds.
        EXPECT_NE(writer.temporary, planted) << c.name;
        writeFileBytes(writer, "new map", 7);
        EXPECT_TRUE(closeFileWriter(writer)) << c.name;
        EXPECT_EQ(bytesOf(elsewhere + "shared"), textBytes("shared file")) << c.name;
        EXPECT_EQ(bytesOf(target), textBytes("new map")) << c.name;
        // The target must be a plain file of its own: had the planted link been renamed into
        // place, the map would now point into the other folder.
        EXPECT_FALSE(isLink(target)) << c.name;
        EXPECT_TRUE(isLink(planted)) << c.name << ": the planted link is not the save's to remove";
        EXPECT_EQ(names(elsewhere), std::vector<std::string>{"shared"}) << c.name;
        // Both names are freed so that the next case starts without a target and without a planted
        // link.
        unlink(planted.c_str());
        unlink(target.c_str());
    }
}

// The map file is a link to a shared file: the link stays, the file it names gets the new bytes, and the
// temporary file was made beside that file, not beside the link.
struct MapLinkCase {
    const char* name;
    std::string linkText; // what the link in the map folder says
};

TEST_F(WriterFolder, AMapFileThatIsALinkStaysALinkAndItsFileIsReplaced)
{
    // second-hop points at shared, so the last case needs two links resolved before the real file
    // is reached.
    ASSERT_EQ(symlink((elsewhere + "shared").c_str(), (elsewhere + "second-hop").c_str()), 0);
    const MapLinkCase cases[] = {
        {"absolute link", elsewhere + "shared"},
        {"relative link", "../elsewhere/shared"},
        {"link to a link", elsewhere + "second-hop"},
    };
    for (const MapLinkCase& c : cases) {
        std::string link = folder + "ColMap.mpc";
        ASSERT_EQ(symlink(c.linkText.c_str(), link.c_str()), 0) << c.name;
        // Set again in each round, since the save before it replaced the file. 0640 differs from
        // the 0644 a new file gets under the common umask of 022, so a lost mode shows.
        ASSERT_EQ(chmod((elsewhere + "shared").c_str(), 0640), 0);
        // The text carries the case name, so bytes left by an earlier case cannot pass for this
        // save.
        Bytes fresh = textBytes(std::string("saved through ") + c.name);
        EXPECT_TRUE(writeWholeFile(link, fresh)) << c.name;
        EXPECT_TRUE(isLink(link)) << c.name;
        EXPECT_EQ(bytesOf(elsewhere + "shared"), fresh) << c.name;
        EXPECT_EQ(modeOf(elsewhere + "shared"), 0640u) << c.name;
        // Neither folder may hold an extra name after the save, which rules out a forgotten
        // temporary file on either side of the link.
        EXPECT_EQ(names(folder), std::vector<std::string>{"ColMap.mpc"}) << c.name;
        EXPECT_EQ(names(elsewhere), (std::vector<std::string>{"second-hop", "shared"})) << c.name;
        unlink(link.c_str());
    }
}

TEST_F(WriterFolder, ADanglingLinkGetsItsFileMade)
{
    std::string link = folder + "TileMap.mpt";
    // The link's destination does not exist yet, so resolving the path has to yield a name to
    // create and not just an existing file.
    ASSERT_EQ(symlink((elsewhere + "not-yet").c_str(), link.c_str()), 0);
    EXPECT_TRUE(writeWholeFile(link, textBytes("made")));
    EXPECT_TRUE(isLink(link));
    EXPECT_EQ(bytesOf(elsewhere + "not-yet"), textBytes("made"));
}

TEST_F(WriterFolder, TheOldFilesModeIsKept)
{
    // 0444 is not among them: a read-only file is refused, not replaced (see FileKeepingTest)
    const mode_t modes[] = {0640, 0600, 0664, 0755};
    for (mode_t mode : modes) {
        std::string path = folder + "TileMap.mpt";
        ASSERT_TRUE(writeWholeFile(path, textBytes("old")));
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_TRUE(writeWholeFile(path, textBytes("new")));
        EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
        unlink(path.c_str());
    }
}

// A new file gets what fopen would give it: 0666 less the umask.
TEST_F(WriterFolder, ANewFileGetsTheUmasksMode)
{
    const mode_t masks[] = {022, 077, 002};
    for (mode_t mask : masks) {
        // The umask belongs to the whole process, so the previous one is put back straight after
        // the save, before other files are made.
        mode_t previous = umask(mask);
        // Each mask gets its own file name, because saving over an existing file would keep that
        // file's mode. The number is printed in decimal, so 022 gives new-18.
        std::string path = folder + "new-" + std::to_string(mask);
        EXPECT_TRUE(writeWholeFile(path, textBytes("new")));
        umask(previous);
        // For example, 0666 less 077 leaves 0600, and less 002 leaves 0664.
        EXPECT_EQ(modeOf(path), 0666u & ~mask) << std::oct << mask;
    }
}

TEST_F(WriterFolder, TheOldFilesOwnerIsKeptWhereTheProcessMaySetIt)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    std::string path = folder + "ColMap.mpc";
    ASSERT_TRUE(writeWholeFile(path, textBytes("old")));
    // Root made the file, so it starts out owned by root. Handing it to another id makes a
    // replacement that keeps the process's own ids visible.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(writeWholeFile(path, textBytes("new")));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

// Several processes save the same file at once, again and again: each save succeeds, and the file is always one
// of them whole.
TEST_F(WriterFolder, ConcurrentSavesAreEachWhole)
{
    constexpr int Writers = 4;
    constexpr int Rounds = 50;
    std::string path = folder + "TileMap.mpt";
    std::vector<Bytes> contents;
    // Each writer has its own letter and its own length, from 100000 to 103000 bytes. A mixture of
    // two saves or a file cut short therefore equals none of the four.
    for (int w = 0; w < Writers; ++w) contents.push_back(Bytes(100000 + 1000 * w, static_cast<unsigned char>('a' + w)));
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        pid_t child = fork();
        if (child == 0) {
            bool all = true;
            // The save stands to the left of &&, so it runs in every round even after one has
            // failed; the other way round, the first failure would stop the remaining saves.
            for (int round = 0; round < Rounds; ++round) all = writeWholeFile(path, contents[w]) && all;
            // _exit leaves at once, so the child does not run the parent's exit handlers or go on
            // into the rest of the tests.
            _exit(all ? 0 : 1);
        }
        children.push_back(child);
    }
    // looks taken while they write
    for (int look = 0; look < 200; ++look) {
        Bytes now = bytesOf(path);
        if (now.empty()) continue; // not written yet
        // A look may catch any of the four contents, since the order of the saves is not fixed; it
        // only has to match one of them completely.
        EXPECT_NE(std::find(contents.begin(), contents.end(), now), contents.end()) << "a torn file of " << now.size();
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a concurrent save failed";
    }
    // Looked at after the children have been waited for, so this is the final state, and the name
    // list below can no longer catch a temporary file in use.
    EXPECT_NE(std::find(contents.begin(), contents.end(), bytesOf(path)), contents.end());
    EXPECT_EQ(names(folder), std::vector<std::string>{"TileMap.mpt"});
}

// Writes with a file size limit in a child; the errno the writer recorded, or -1 when the child died.
int errorUnderSizeLimit(const std::string& path, rlim_t limit, std::size_t size)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        // Crossing the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with EFBIG instead and the writer can record it.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
        WriteOutcome outcome;
        writeWholeFile(path, Bytes(size, 7), &outcome);
        _exit(write(pipeEnds[1], &outcome.error, sizeof outcome.error) == sizeof outcome.error ? 0 : 1);
    }
    // The parent has to close its own write end. Otherwise a child that died without writing would
    // leave the read below waiting forever instead of reaching end of file.
    close(pipeEnds[1]);
    int error = -1;
    // End of file or a short read means no error arrived, and it becomes -1, which matches no
    // errno.
    if (read(pipeEnds[0], &error, sizeof error) != sizeof error) error = -1;
    close(pipeEnds[0]);
    // Reaps the child once the pipe has been read, so no zombie stays behind.
    waitpid(child, nullptr, 0);
    return error;
}

// Each failure records the system's reason and leaves the old file and no temporary file.
TEST_F(WriterFolder, AFailureSaysWhyAndLeavesNothingBehind)
{
    std::string path = folder + "ColMap.mpc";
    ASSERT_TRUE(writeWholeFile(path, textBytes("old")));
    ASSERT_EQ(mkdir((folder + "Folder.mpc").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "Folder.mpc/inside").c_str(), 0755), 0);
    struct FailureCase {
        const char* name;
        std::string path;
        int expected;
    };
    const FailureCase cases[] = {
        {"missing folder", folder + "missing/ColMap.mpc", ENOENT},
        {"a folder where the file should be", folder + "Folder.mpc", EISDIR},
        {"a file where a folder should be", path + "/ColMap.mpc", ENOTDIR},
    };
    for (const FailureCase& c : cases) {
        WriteOutcome outcome;
        EXPECT_FALSE(writeWholeFile(c.path, textBytes("new"), &outcome)) << c.name;
        EXPECT_EQ(outcome.error, c.expected) << c.name << ": " << std::strerror(outcome.error);
        EXPECT_FALSE(outcome.replaced) << c.name;
    }
    // 5000 bytes against a limit of 1000: the target can be opened and the failure comes while
    // writing, unlike the cases above, which fail because of the path.
    EXPECT_EQ(errorUnderSizeLimit(path, 1000, 5000), EFBIG);
    // The same path was the target of the limited save, so the old bytes show that a failed write
    // never reached it.
    EXPECT_EQ(bytesOf(path), textBytes("old"));
    EXPECT_EQ(names(folder), (std::vector<std::string>{"ColMap.mpc", "Folder.mpc"}));
}

TEST_F(WriterFolder, AProducersOwnFailureRemovesTheTemporaryFile)
{
    std::string path = folder + "render.png";
    ASSERT_TRUE(writeWholeFile(path, textBytes("old image")));
    FileWriter writer;
    ASSERT_TRUE(openFileWriter(writer, path));
    writeFileBytes(writer, "half", 4);
    // The code that produces the bytes can give up with its own reason. From then on closing must
    // report failure and leave the old image in place.
    failFileWriter(writer, ENOMEM);
    // A write after the failure must neither revive the save nor replace the recorded ENOMEM.
    writeFileBytes(writer, " more", 5);
    EXPECT_FALSE(closeFileWriter(writer));
    EXPECT_EQ(writer.outcome.error, ENOMEM);
    EXPECT_EQ(bytesOf(path), textBytes("old image"));
    EXPECT_EQ(names(folder), std::vector<std::string>{"render.png"});
}

TEST_F(WriterFolder, AStreamWritesThroughTheWriter)
{
    std::string path = folder + "map.tmx";
    FileWriter writer;
    ASSERT_TRUE(openFileWriter(writer, path));
    // The stream suits code that prints to a FILE; what it prints ends up in the writer's
    // temporary file.
    std::FILE* stream = fileWriterStream(writer);
    ASSERT_NE(stream, nullptr);
    std::fprintf(stream, "<map width=\"%d\"/>\n", 64);
    for (int i = 0; i < 20000; ++i) std::fputc('x', stream); // past stdio's buffer and the writer's
    // Closing the stream flushes stdio's buffer into the writer, so it has to come before
    // closeFileWriter. The other order would finish the file without those last bytes.
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_TRUE(closeFileWriter(writer));
    Bytes expected = textBytes("<map width=\"64\"/>\n" + std::string(20000, 'x'));
    EXPECT_EQ(bytesOf(path), expected);
}

TEST_F(WriterFolder, WritesOfEverySizeArriveInOrder)
{
    std::string path = folder + "TileMap.mpt";
    Bytes expected;
    FileWriter writer;
    ASSERT_TRUE(openFileWriter(writer, path));
    // The sizes lie just below, at and just above 65536, with small ones between them, one far
    // larger and one of zero, so chunks meet buffer edges at different offsets.
    const std::size_t sizes[] = {12, 1, 65535, 65536, 65537, 3, 200000, 0, 7};
    // Runs on from chunk to chunk and wraps after 255, so the values do not restart where a chunk
    // begins and swapped or shifted chunks show up.
    unsigned char next = 0;
    for (std::size_t size : sizes) {
        Bytes chunk(size);
        for (unsigned char& b : chunk) b = next++;
        writeFileBytes(writer, chunk.data(), chunk.size());
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    EXPECT_TRUE(closeFileWriter(writer));
    EXPECT_EQ(bytesOf(path), expected);
}

TEST(TemporaryNames, FollowOnePatternThatLeftoversAreKnownBy)
{
    std::string first = temporaryPathFor("/maps/TileMap.mpt", 1, 0);
    // rfind with position 0 only tries the start of the string, so this asks whether the name
    // begins with the target path and the marker.
    EXPECT_EQ(first.rfind("/maps/TileMap.mpt.saving-", 0), 0u) << first;
    EXPECT_EQ(first.size(), std::string("/maps/TileMap.mpt.saving-").size() + TemporarySuffixLength);
    // The next attempt or another seed must give another name, while the same inputs give the same
    // one; the planted link test depends on that to foresee a name.
    EXPECT_NE(first, temporaryPathFor("/maps/TileMap.mpt", 1, 1));
    EXPECT_NE(first, temporaryPathFor("/maps/TileMap.mpt", 2, 0));
    EXPECT_EQ(first, temporaryPathFor("/maps/TileMap.mpt", 1, 0));
    // Only the part after the last slash is passed, because the check takes bare names and refuses
    // one with a folder in it.
    EXPECT_TRUE(isSaveLeftoverName(first.substr(first.rfind('/') + 1)));

    struct NameCase {
        const char* name;
        bool leftover;
    };
    // After the marker come exactly six letters or digits: five, seven or a '!' are refused, and
    // so is a name with nothing before the marker.
    const NameCase cases[] = {
        {"TileMap.mpt.saving-a1B2c3", true},
        {"ColMap.mpc.saving-ZZZZZZ", true},
        {"Map.cfg.saving-000000", true},
        {"TileMap.mpt", false},
        {"TileMap.mpt.saving", true}, // the fixed name of older saves
        {"TileMap.mpt.saving-", false},
        {"TileMap.mpt.saving-a1B2c", false},
        {"TileMap.mpt.saving-a1B2c3d", false},
        {"TileMap.mpt.saving-a1B2c!", false},
        {".saving-a1B2c3", false},
        {"dir/TileMap.mpt.saving-a1B2c3", false},
    };
    for (const NameCase& c : cases) EXPECT_EQ(isSaveLeftoverName(c.name), c.leftover) << c.name;
}

// A save killed before its rename leaves its temporary file; the loaders read only the exact names.
TEST_F(WriterFolder, ALeftoverIsNeverReadAsTheMap)
{
    std::string config = "Width = 4\nHeight = 2\n";
    ASSERT_TRUE(writeWholeFile(folder + "Map.cfg", textBytes(config)));
    TileMap* map = createTileMap(MapConfig{"Map", 4, 2});
    // Cell 0 is 5 in the real map and 9 in the leftovers, so the loaded value tells which file was
    // read.
    map->layers[0][0] = 5;
    ASSERT_TRUE(saveTileMap(folder, *map));
    CollisionMap collision;
    // The saved collision map has one segment and the leftover has none, so the shape count tells
    // the two apart in the same way.
    addSegment(collision, Cl, 0, 0, 16, 0);
    ASSERT_TRUE(saveCollisionMap(folder, collision));
    TileMap* other = createTileMap(MapConfig{"Map", 4, 2});
    other->layers[0][0] = 9;
    CollisionMap otherCollision;
    // The leftovers hold complete map bytes, not rubbish. A loader that picked one up would not be
    // stopped by a format error, so the wrong contents would show.
    ASSERT_TRUE(writeWholeFile(temporaryPathFor(folder + "TileMap.mpt", 3, 0), tileMapBytes(*other)));
    ASSERT_TRUE(writeWholeFile(temporaryPathFor(folder + "ColMap.mpc", 3, 0), collisionMapBytes(otherCollision)));
    ASSERT_TRUE(writeWholeFile(folder + "TileMap.mpt.saving", tileMapBytes(*other)));

    TileMap* loaded = loadTileMap(folder);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->layers[0][0], 5);
    CollisionMap* loadedCollision = loadCollisionMap(folder);
    EXPECT_EQ(loadedCollision->shapes.size(), 1u);
    // The caller owns what the loaders return: the collision map goes by delete, the tile maps
    // through destroyTileMap.
    delete loadedCollision;
    destroyTileMap(loaded);
    destroyTileMap(other);
    destroyTileMap(map);
}

} // namespace

// The parts of a path, one table for the three answers: a bare name has no folder ("." to open, "" to put names
// after), a file in the root has "/" as its folder.
TEST(PathParts, FolderNameAndPrefix)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* prefix;
    } cases[] = {
        {"TileMap.mpt", ".", "TileMap.mpt", ""},
        {"/TileMap.mpt", "/", "TileMap.mpt", "/"},
        {"Maps/Map1/ColMap.mpc", "Maps/Map1", "ColMap.mpc", "Maps/Map1/"},
        {"Maps/Map1/", "Maps/Map1", "", "Maps/Map1/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(nameOf(c.path), c.name) << c.path;
        EXPECT_EQ(folderPrefixOf(c.path), c.prefix) << c.path;
    }
}
