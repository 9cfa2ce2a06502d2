// Merges and checks that meet damaged or mismatched map files: a side that check calls an error is refused, a
// resize on one side and paint on the other says which Map.cfg the tiles need, and git keeps such paths conflicted.
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileMapLayout.h"
#include "GitTestRepository.h"
#include "ToolTestSupport.h"

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// A map of width x height with one cell painted, as the editor saves it.
std::vector<unsigned char> paintedTiles(int width, int height, int x, int code)
{
    TileMapPointer map(createTileMap({"Level", width, height}), destroyTileMap);
    map->layers[0][tileCellIndex(*map, x, 0)] = static_cast<std::int16_t>(code);
    return tileMapBytes(*map);
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// How one side of a merge is damaged.
struct DamagedSideCase {
    const char* name;
    int side;             // 0 base, 1 ours, 2 theirs
    std::size_t keep;     // bytes kept of the side's file; 0 keeps them all
    int format;           // format number written into the header; 1 leaves it
    std::size_t extra;    // bytes added after the last layer
    const char* errPart;  // after "SIDE: "
};

const DamagedSideCase DamagedSideCases[] = {
    {"OursCutInLayerB2", 1, 300, 1, 0, "300 bytes where its header's 16 x 8 needs 1036; the cells after"},
    {"TheirsCutToItsHeader", 2, 12, 1, 0, "12 bytes where its header's 16 x 8 needs 1036; every cell is read as empty"},
    {"BaseCutInACell", 0, 101, 1, 0, "101 bytes where its header's 16 x 8 needs 1036; B1 cell"},
    {"TheirsWithBytesAfterItsLayers", 2, 0, 1, 4, "1040 bytes where its header's 16 x 8 needs 1036; the last 4"},
    {"OursOfAnotherFormat", 1, 0, 7, 0, "format number 7, where the only format is 1"},
};

class DamagedSide : public testing::TestWithParam<DamagedSideCase> {};

// A damaged side once merged "cleanly" with its lost cells blanked; now nothing is written and the file is named.
TEST_P(DamagedSide, IsRefusedWithTheFileAndWhyAndNothingWritten)
{
    const DamagedSideCase& c = GetParam();
    std::string scratch = scratchFolder(c.name);
    const char* sideNames[] = {"base.mpt", "ours.mpt", "theirs.mpt"};
    for (int side = 0; side < 3; ++side) {
        std::vector<unsigned char> bytes = paintedTiles(16, 8, side, 0x0101 * side);
        if (side == c.side && c.keep) bytes.resize(c.keep);
        if (side == c.side && c.format != 1) bytes[0] = static_cast<unsigned char>(c.format);
        if (side == c.side) bytes.insert(bytes.end(), c.extra, 0);
        writeBytes(scratch + sideNames[side], bytes);
    }
    std::string out = scratch + "TileMap.mpt";
    ProgramRun run = runProgram(maptool("merge " + scratch + "base.mpt " + scratch + "ours.mpt " + scratch + "theirs.mpt " + out),
                     scratch);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(scratch + sideNames[c.side] + ": " + c.errPart), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("maptool check would call it an error"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Merge, DamagedSide, testing::ValuesIn(DamagedSideCases),
                         [](const testing::TestParamInfo<DamagedSideCase>& info) { return info.param.name; });

// maptool check on a map directory: its status and a part of its output.
ProgramRun checkMap(const std::string& directory, const std::string& scratch)
{
    return runProgram(maptool("check " + directory), scratch);
}

// A Map.cfg as a careless merge or a hand edit leaves it: the editor took one of the two values silently.
TEST(CheckOfMapConfig, RefusesConflictMarkersAndRepeatedKeys)
{
    const struct {
        const char* name;
        const char* text;
        const char* line;
    } cases[] = {
        {"markers", "Name = Level\n<<<<<<< HEAD\nWidth = 16\n=======\nWidth = 32\n>>>>>>> right\nHeight = 8\n",
         "Map.cfg: line 2: is a merge conflict marker (<<<<<<<): keep one side's lines and delete the markers"},
        {"repeated", "Name = Level\nWidth = 16\nHeight = 8\nHeight = 16\n",
         "Map.cfg: Height: is given twice (lines 3 and 4), and only the first is read: keep one"},
    };
    for (const auto& c : cases) {
        std::string scratch = scratchFolder(std::string("config_") + c.name);
        std::string directory = scratch + "map/";
        std::filesystem::create_directories(directory);
        writeFile(directory + "Map.cfg", c.text);
        ProgramRun run = checkMap(directory, scratch);
        EXPECT_EQ(run.status, 1) << c.name << run.out;
        EXPECT_NE(run.out.find(directory + c.line), std::string::npos) << c.name << run.out;
        ProgramRun json = runProgram(maptool("check --json " + directory), scratch);
        EXPECT_EQ(json.status, 1) << c.name;
        EXPECT_NE(json.out.find("\"errors\": 1"), std::string::npos) << c.name << json.out;
    }
}

TEST(CheckOfMapConfig, ATileFileOfAnotherSizeSaysWhichFileToFix)
{
    std::string scratch = scratchFolder("other_size");
    std::string directory = scratch + "map/";
    std::filesystem::create_directories(directory);
    writeFile(directory + "Map.cfg", "Name = Level\nWidth = 32\nHeight = 8\n");
    writeBytes(directory + "TileMap.mpt", paintedTiles(16, 8, 1, 0x0101));
    ProgramRun run = checkMap(directory, scratch);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(directory + "TileMap.mpt: header: is a 16 x 8 map, but Map.cfg gives 32 x 8; fix one of "
                                       "the two: give Map.cfg Width = 16 and Height = 8 again (after a merge, the "
                                       "Map.cfg of the side these tiles are from), or put a 32 x 8 TileMap.mpt here "
                                       "(after a merge, the side that resized the map)"),
              std::string::npos)
        << run.out;
}

// A repository whose map is 16 x 8 on main, set up for maptool's drivers, to branch from.
class DamagedMergeRepository : public GitTestRepository {
protected:
    void SetUp() override
    {
        makeRepository("Level");
        if (IsSkipped()) return;
        writeFile(repo + "Level/Map.cfg", "Name = Level\nWidth = 16\nHeight = 8\n");
        writeBytes(repo + "Level/TileMap.mpt", paintedTiles(16, 8, 0, 0x0003));
        ProgramRun setup = runProgram(maptool("git-setup " + repo), scratch);
        ASSERT_EQ(setup.status, 0) << setup.err;
        commitOn("main", "base");
    }

    // Commits the working tree on branch, made from main when it is new.
    void commitOn(const std::string& branch, const std::string& message)
    {
        if (branch != "main") {
            ASSERT_EQ(git("checkout -q -B " + branch + " main").status, 0);
        }
        commit(message);
    }

    void paintOn(const std::string& branch, int width, int x)
    {
        ASSERT_EQ(git("checkout -q -B " + branch + " main").status, 0);
        writeBytes(repo + "Level/TileMap.mpt", paintedTiles(width, 8, x, 0x0101));
        commitOn(branch, branch);
    }

    bool conflicted(const std::string& path)
    {
        return git("status --porcelain").out.find("UU " + path) != std::string::npos;
    }
};

TEST_F(DamagedMergeRepository, ATruncatedSideKeepsThePathConflicted)
{
    paintOn("paint", 16, 5);
    ASSERT_EQ(git("checkout -q -B cut main").status, 0);
    std::vector<unsigned char> cut = paintedTiles(16, 8, 0, 0x0003);
    cut.resize(300);
    writeBytes(repo + "Level/TileMap.mpt", cut);
    commitOn("cut", "cut");
    ASSERT_EQ(git("checkout -q paint").status, 0);
    ProgramRun merged = git("merge --no-edit cut");
    EXPECT_NE(merged.status, 0);
    EXPECT_NE(merged.err.find("Level/TileMap.mpt (theirs): 300 bytes where its header's 16 x 8 needs 1036"),
              std::string::npos)
        << merged.err;
    EXPECT_TRUE(conflicted("Level/TileMap.mpt")) << git("status --porcelain").out;
}

TEST_F(DamagedMergeRepository, PaintAgainstAResizeMergesAtTheWiderSizeAndCheckTellsAMapCfgThatDisagrees)
{
    paintOn("paint", 16, 5);
    ASSERT_EQ(git("checkout -q -B wider main").status, 0);
    writeFile(repo + "Level/Map.cfg", "Name = Level\nWidth = 32\nHeight = 8\n");
    // both sides clear the base's cell (0, 0); the wider side paints in its new part
    writeBytes(repo + "Level/TileMap.mpt", paintedTiles(32, 8, 20, 0x0004));
    commitOn("wider", "wider");
    ASSERT_EQ(git("checkout -q paint").status, 0);
    ProgramRun merged = git("merge --no-edit wider");
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_NE(merged.out.find("Level/TileMap.mpt: merged at 32 x 8, the size of the side that resized it; Map.cfg "
                              "must give 32 x 8"),
              std::string::npos)
        << merged.out;
    std::vector<unsigned char> both = paintedTiles(32, 8, 20, 0x0004);
    std::vector<unsigned char> painted = paintedTiles(32, 8, 5, 0x0101);
    // cell (5, 0) of layer B1 from the painting, beside the resized side's cell (20, 0)
    both[TileMapHeaderSize + 10] = painted[TileMapHeaderSize + 10];
    both[TileMapHeaderSize + 11] = painted[TileMapHeaderSize + 11];
    EXPECT_EQ(fileBytes(repo + "Level/TileMap.mpt"), both);
    EXPECT_EQ(checkMap(repo + "Level/", scratch).out.find("Map.cfg gives"), std::string::npos);
    // a Map.cfg taken from the side that kept the old size no longer fits the merged tiles
    writeFile(repo + "Level/Map.cfg", "Name = Level\nWidth = 16\nHeight = 8\n");
    ProgramRun check = checkMap(repo + "Level/", scratch);
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("is a 32 x 8 map, but Map.cfg gives 16 x 8; fix one of the two"), std::string::npos)
        << check.out;
}

// The collision file of two segments, as the editor saves it, with one more segment when wider.
std::vector<unsigned char> segmentsFile(bool wider)
{
    CollisionMap map;
    addSegment(map, Cl, 0, 64, 128, 64);
    addSegment(map, Cl, 128, 64, 128, 0);
    if (wider) addSegment(map, Pl, 16, 32, 64, 32);
    return collisionMapBytes(map);
}

// How theirs spoils a file that ours changed too, so that git runs the driver on it.
struct DamagedTheirsCase {
    const char* name;
    const char* file;
    void (*spoil)(std::vector<unsigned char>& bytes);
    const char* errPart;  // after "Level/FILE (theirs)"
};

const DamagedTheirsCase DamagedTheirsCases[] = {
    {"TilesShorterThanTheirHeader", "TileMap.mpt", [](std::vector<unsigned char>& b) { b.resize(6); }, ": "},
    {"CollisionCutShort", "ColMap.mpc", [](std::vector<unsigned char>& b) { b.resize(b.size() - 20); },
     " is shorter than the 3 points and 2 shapes its header counts"},
    {"CollisionCountingFewerShapesThanItHolds", "ColMap.mpc", [](std::vector<unsigned char>& b) { b[8] = 1; },
     " has 20 bytes after its last record; maptool check calls it damaged, and a save would lose the 20 bytes"},
    {"CollisionOfAnotherFormat", "ColMap.mpc", [](std::vector<unsigned char>& b) { b[0] = 2; },
     " has format number 2, not 1"},
};

// git hands the driver temporary files (".merge_file_XXXXXX"); the refusal names the path and the side instead.
TEST_F(DamagedMergeRepository, ADamagedSideIsNamedByItsPathAndSideNotGitsTemporaryFile)
{
    writeBytes(repo + "Level/ColMap.mpc", segmentsFile(false));
    commitOn("main", "segments");
    for (const DamagedTheirsCase& c : DamagedTheirsCases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("Level/") + c.file;
        ASSERT_EQ(git("checkout -q -B ours main").status, 0);
        if (std::string(c.file) == "ColMap.mpc") writeBytes(repo + path, segmentsFile(true));
        else writeBytes(repo + path, paintedTiles(16, 8, 5, 0x0101));
        commitOn("ours", "ours");
        ASSERT_EQ(git("checkout -q -B theirs main").status, 0);
        std::vector<unsigned char> bytes = fileBytes(repo + path);
        c.spoil(bytes);
        writeBytes(repo + path, bytes);
        commitOn("theirs", "theirs");
        ASSERT_EQ(git("checkout -q ours").status, 0);
        ProgramRun merged = git("merge --no-edit theirs");
        EXPECT_NE(merged.status, 0);
        EXPECT_NE(merged.err.find(path + " (theirs)" + c.errPart), std::string::npos) << merged.err;
        EXPECT_EQ(merged.err.find(".merge_file"), std::string::npos) << merged.err;
        EXPECT_TRUE(conflicted(path)) << git("status --porcelain").out;
        ProgramRun listed = runProgram("cd " + repo + " && " + maptool("conflicts " + path), scratch);
        EXPECT_EQ(listed.status, 1) << listed.err;
        EXPECT_NE(listed.out.find(path + ": conflict: the whole file, which cannot be merged: " + path + " (theirs)"),
                  std::string::npos) << listed.out;
        ASSERT_EQ(git("merge --abort").status, 0);
    }
}

} // namespace

namespace {

// A map file that git checked out as a Git LFS pointer, its content never fetched: named as such, with its path.
struct LfsPointerCase {
    const char* name;
    const char* file;
    int side; // 0 base, 1 ours, 2 theirs
};

const LfsPointerCase LfsPointerCases[] = {
    {"TheirsTiles", "TileMap.mpt", 2},
    {"OursTiles", "TileMap.mpt", 1},
    {"BaseCollision", "ColMap.mpc", 0},
};

class LfsPointerMerges : public testing::TestWithParam<LfsPointerCase> {};

TEST_P(LfsPointerMerges, NameTheFileAsAnLfsPointer)
{
    const LfsPointerCase& c = GetParam();
    std::string scratch = scratchFolder(std::string("lfs_pointer_") + c.name);
    bool tiles = std::string(c.file) == "TileMap.mpt";
    std::vector<unsigned char> map = tiles ? paintedTiles(16, 8, 1, 3) : std::vector<unsigned char>(12, 0);
    const char* names[3] = {"base", "ours", "theirs"};
    std::string paths[3];
    for (int i = 0; i < 3; ++i) {
        paths[i] = scratch + names[i] + (tiles ? ".mpt" : ".mpc");
        writeBytes(paths[i], map);
    }
    writeFile(paths[c.side], "version https://git-lfs.github.com/spec/v1\noid sha256:"
                             "4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\nsize 1036\n");
    ProgramRun run = runProgram(maptool("merge " + paths[0] + " " + paths[1] + " " + paths[2] + " " + scratch +
                                        c.file),
                                scratch);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(paths[c.side] + " is a Git LFS pointer, not the map file"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Width"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Sides, LfsPointerMerges, testing::ValuesIn(LfsPointerCases),
                         [](const testing::TestParamInfo<LfsPointerCase>& info) { return std::string(info.param.name); });

} // namespace
