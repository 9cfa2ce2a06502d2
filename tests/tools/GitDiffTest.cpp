// maptool git-diff as git's external diff driver in a real repository: git diff and git show --ext-diff print
// maptool diff's lines under git's header, added, deleted and damaged map files included, and git log -p keeps
// the listing.
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "GitTestRepository.h"
#include "ToolTestSupport.h"

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// MapFolder ends in a slash and is joined straight to repo and to file names, so repo has to end
// in one too.
const std::string MapFolder = "Maps/Level/";
const std::string TilePath = MapFolder + "TileMap.mpt";
// ColMap.mpc sorts before TileMap.mpt, and git lists files in path order, so expected output names
// the collision file first.
const std::string CollisionPath = MapFolder + "ColMap.mpc";

class GitDiff : public GitTestRepository {
protected:
    // git-setup runs before the first commit, so whatever it leaves in the work tree is part of
    // base and later diffs hold map files alone.
    void SetUp() override
    {
        makeRepository(MapFolder);
        // A skip inside makeRepository only returns from that function, so SetUp has to stop
        // itself.
        if (IsSkipped()) return;
        writeFile(repo + MapFolder + "Map.cfg", "Name = Level\nWidth = 32\nHeight = 16\n");
        // The base map that later counts rest on: 32 painted cells along the bottom row of B1, a
        // segment with two points as shape 0 and a marker with one point as shape 1, three points
        // in all.
        tiles = TileMapPointer(createTileMap({"Level", 32, 16}), destroyTileMap);
        for (int x = 0; x < 32; ++x) tiles->layers[0][tileCellIndex(*tiles, x, 15)] = 0x0003;
        addSegment(collision, Cl, 0, 240, 512, 240);
        addMarker(collision, LG, 32, 224);
        writeMap();
        ProgramRun setup = runProgram(maptool("git-setup " + repo), scratch);
        ASSERT_EQ(setup.status, 0) << setup.err;
        commit("base");
    }

    // Tests change tiles and collision first and then call this. It rewrites both files from them,
    // so it also mends a file that was damaged on disk.
    void writeMap()
    {
        ASSERT_TRUE(saveTileMap(repo + MapFolder, *tiles));
        ASSERT_TRUE(saveCollisionMap(repo + MapFolder, collision));
    }

    // Paints a block of B2 and adds a Pl segment, as the editor would.
    void paintAndAddShape()
    {
        // Two rows of three cells make the 6 changed cells in 1 region that the diff must report.
        for (int y = 4; y < 6; ++y) {
            for (int x = 10; x < 13; ++x) tiles->layers[1][tileCellIndex(*tiles, x, y)] = 0x0202;
        }
        addSegment(collision, Pl, 64, 128, 160, 128);
        writeMap();
    }

    // What maptool diff prints for the committed file at path against the work tree's.
    std::string mapDiffOf(const std::string& path)
    {
        // Maps/Level/TileMap.mpt becomes old-TileMap.mpt in the scratch folder, so the old copies
        // of the two files do not overwrite each other.
        std::string old = scratch + "old-" + path.substr(path.rfind('/') + 1);
        // The old side is read from HEAD, so this has to run before the change is committed;
        // afterwards both sides would be equal and the status would not be 1.
        writeFile(old, git("cat-file blob HEAD:" + path).out);
        ProgramRun diff = runProgram(maptool("diff " + old + " " + repo + path), scratch);
        EXPECT_EQ(diff.status, 1) << diff.err;
        return diff.out;
    }

    // A unique_ptr whose deleter is a function pointer cannot be default constructed, so the
    // deleter is given here and SetUp moves the real map in.
    TileMapPointer tiles{nullptr, destroyTileMap};
    CollisionMap collision;
};

TEST_F(GitDiff, SetupNamesTheDriverAndItsSubcommand)
{
    ProgramRun command = git("config diff.maptool.command");
    // The quotes keep a program path with spaces in one piece when the shell runs it, and the
    // closing -- ends the options before git appends its own arguments.
    EXPECT_EQ(command.out, "'" MAPTOOL_EXE "' git-diff --\n");
    EXPECT_NE(git("config diff.maptool.textconv").out.find(" diff --textconv"), std::string::npos);
}

TEST_F(GitDiff, DiffAndShowPrintMaptoolDiffsLinesUnderGitsHeader)
{
    paintAndAddShape();
    std::string expected = "diff --maptool a/" + CollisionPath + " b/" + CollisionPath + "\n" +
                           mapDiffOf(CollisionPath) + "diff --maptool a/" + TilePath + " b/" + TilePath + "\n" +
                           mapDiffOf(TilePath);
    // These two checks keep the comparison below from passing on empty or meaningless listings, as
    // expected itself comes from maptool.
    EXPECT_NE(expected.find("shape 2 added: Pl (64, 128)-(160, 128)"), std::string::npos) << expected;
    EXPECT_NE(expected.find("B2: 6 cells changed in 1 region"), std::string::npos) << expected;
    ProgramRun diff = git("diff");
    // maptool diff ends with 1 when files differ, but git takes a failing external driver as
    // fatal, so git-diff has to end with 0 for git to go on.
    EXPECT_EQ(diff.status, 0) << diff.err;
    EXPECT_EQ(diff.out, expected);
    commit("painted");
    // git show is one of the log commands, which run an external driver only when asked
    ProgramRun shown = git("show --ext-diff --format=%s");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "painted\n\n" + expected);
}

// Without the external driver git falls back on the textconv listing and compares that line by
// line.
TEST_F(GitDiff, LogAndNoExtDiffKeepTheListing)
{
    paintAndAddShape();
    commit("painted");
    const char* const Listings[] = {"log -p -1", "show", "diff --no-ext-diff HEAD~1"};
    for (const char* command : Listings) {
        SCOPED_TRACE(command);
        ProgramRun run = git(command);
        EXPECT_EQ(run.status, 0) << run.err;
        // The listing is run-length coded: 10 empty cells, 3 painted and 3 empty make the 16 cells
        // of x 0-15, half of the 32 in the row.
        EXPECT_NE(run.out.find("+B2 y 4 x 0-15: 0000*10 0202*3 0000*3"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("+shape 2: Pl (64, 128)-(160, 128)"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("diff --maptool"), std::string::npos) << run.out;
    }
}

// A map file added or deleted in the index: git hands /dev/null for the side that is not there.
struct AddedOrDeletedCase {
    const char* name;
    const char* gitCommand;
    // The expected output up to the first line about a point.
    const char* lines;
};

TEST_F(GitDiff, AddedAndDeletedFilesCompareWithAnEmptyMap)
{
    const AddedOrDeletedCase Cases[] = {
        {"deleted", "rm -q --cached " "Maps/Level/ColMap.mpc",
         "diff --maptool a/Maps/Level/ColMap.mpc /dev/null\ndeleted file mode 100644\n"
         "ColMap.mpc: shapes 0 added, 2 removed, 0 changed; points 0 added, 3 removed, 0 changed\n"
         "  shape 0 removed: Cl (0, 240)-(512, 240)\n  shape 1 removed: LG (32, 224)\n"},
        {"added", "add Maps/Level/ColMap.mpc",
         "diff --maptool /dev/null b/Maps/Level/ColMap.mpc\nnew file mode 100644\n"
         "ColMap.mpc: shapes 2 added, 0 removed, 0 changed; points 3 added, 0 removed, 0 changed\n"
         "  shape 0 added: Cl (0, 240)-(512, 240)\n  shape 1 added: LG (32, 224)\n"},
    };
    // The order matters: the first case takes the file out of the index but leaves it on disk, and
    // the second adds that same file back.
    for (const AddedOrDeletedCase& c : Cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(git(c.gitCommand).status, 0);
        // the index as the case left it, not the work tree
        ASSERT_EQ(git(std::string("commit -q -m ") + c.name).status, 0);
        ProgramRun shown = git("show --ext-diff --format=");
        EXPECT_EQ(shown.status, 0) << shown.err;
        // Two spaces before "point" match only the detail lines; the summary's "; points" has one
        // space and stays in the compared part.
        EXPECT_EQ(shown.out.substr(0, shown.out.find("  point")), c.lines);
    }
    // This removal is only staged, so diff --cached compares HEAD with the index. Of the 512
    // cells, the 32 painted ones count as changed and the 480 empty ones do not.
    ASSERT_EQ(git("rm -q --cached " + TilePath).status, 0);
    ProgramRun deletedTiles = git("diff --cached");
    EXPECT_EQ(deletedTiles.status, 0) << deletedTiles.err;
    EXPECT_NE(deletedTiles.out.find("deleted file mode 100644\nTileMap.mpt: size 32 x 16 -> 0 x 0\n"
                                    "TileMap.mpt: B1: 32 cells changed in 1 region\n"),
              std::string::npos)
        << deletedTiles.out;
}

// A side that cannot be read as its file's kind, committed as git would keep it.
struct DamagedCase {
    const char* name;
    std::string path;
    // Bytes that contain zeros are built with an explicit length, as a plain literal would end at
    // the first zero.
    std::string bytes;
    const char* line;
};

// The damaged file is committed and then mended in the work tree, so the damage is on the a/ side
// of the diff.
TEST_F(GitDiff, ADamagedSideIsOneLineAndTheDiffGoesOn)
{
    const DamagedCase Cases[] = {
        {"TilesShorterThanTheHeader", TilePath, "abc",
         "a/Maps/Level/TileMap.mpt: shorter than the 12-byte header, so it has no size\n"},
        {"TilesOfANegativeWidth", TilePath, std::string("\x01\0\0\0\xff\xff\xff\xff\x10\0\0\0", 12),
         "a/Maps/Level/TileMap.mpt: header: "},
        {"CollisionOfANegativeShapeCount", CollisionPath, std::string("\x01\0\0\0\0\0\0\0\xff\xff\xff\xff", 12),
         "a/Maps/Level/ColMap.mpc has a negative shape count (-1); compared as the editor reads it\n"},
    };
    int repainted = 0;
    for (const DamagedCase& c : Cases) {
        SCOPED_TRACE(c.name);
        writeFile(repo + c.path, c.bytes);
        commit(c.name);
        // a cell of the tile file changes too, so that its diff comes after the collision file's
        tiles->layers[3][repainted] = static_cast<std::int16_t>(0x0100 + repainted);
        // Each pass paints another cell: 0x0100 in cell 0, 0x0101 in cell 1, 0x0102 in cell 2.
        // Painting the same one again would leave the tile file unchanged in the collision case,
        // and its diff would be missing.
        ++repainted;
        writeMap();
        ProgramRun diff = git("diff -- " + CollisionPath + " " + TilePath);
        EXPECT_EQ(diff.status, 0) << diff.err;
        EXPECT_NE(diff.out.find(c.line), std::string::npos) << diff.out;
        // git went on to the file after it
        EXPECT_NE(diff.out.find("diff --maptool a/" + TilePath), std::string::npos) << diff.out;
        // The damage is told within the diff, not on the error stream.
        EXPECT_EQ(diff.err, "");
        // Committing the mended map lets the next case start from a good one.
        commit(std::string(c.name) + "-mended");
    }
}

// Only a header's format number changed, in either file: git diff, git log -p (the listing) and maptool diff each
// say so, where the cells and shapes alone compare equal.
TEST_F(GitDiff, AChangedFormatNumberShowsInEveryDiff)
{
    const struct {
        const char* name;
        const std::string& path;
        const char* driverLine;   // under git diff's header
        const char* listingLine;  // in git log -p
    } cases[] = {
        {"Tiles", TilePath, "b/Maps/Level/TileMap.mpt: format number 2, where the only format is 1; compared as the "
                            "editor reads it\n",
         "+TileMap.mpt: damaged: format number 2, where the only format is 1 (maptool check calls it an error)\n"},
        {"Collision", CollisionPath, "b/Maps/Level/ColMap.mpc has format number 2, not 1; compared as the editor "
                                     "reads it\n",
         "+ColMap.mpc: damaged: has format number 2, not 1 (maptool check calls it an error)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = fileBytes(repo + c.path);
        bytes[0] = 2;
        writeFile(repo + c.path, std::string(bytes.begin(), bytes.end()));
        ProgramRun driver = git("diff -- " + c.path);
        EXPECT_EQ(driver.status, 0) << driver.err;
        EXPECT_NE(driver.out.find(c.driverLine), std::string::npos) << driver.out;
        EXPECT_NE(mapDiffOf(c.path).find("maptool check calls it damaged"), std::string::npos);
        commit(std::string("format-") + c.name);
        ProgramRun log = git("log -p -1 -- " + c.path);
        EXPECT_NE(log.out.find(c.listingLine), std::string::npos) << log.out;
        bytes[0] = 1;
        writeFile(repo + c.path, std::string(bytes.begin(), bytes.end()));
        commit(std::string("format-back-") + c.name);
    }
}

TEST_F(GitDiff, StatNamesAndPatchesStayGits)
{
    paintAndAddShape();
    commit("painted");
    EXPECT_EQ(git("diff --name-only HEAD~1").out, CollisionPath + "\n" + TilePath + "\n");
    EXPECT_NE(git("diff --stat HEAD~1").out.find("2 files changed"), std::string::npos);
    // A patch has to be applicable, so format-patch must carry the real bytes and neither the
    // driver's lines nor the listing.
    ProgramRun patch = git("format-patch -1 --stdout");
    EXPECT_NE(patch.out.find("GIT binary patch"), std::string::npos) << patch.out;
    EXPECT_EQ(patch.out.find("diff --maptool"), std::string::npos) << patch.out;
    writeFile(scratch + "painted.patch", patch.out);
    // Going back to the unpainted map means only the patch can bring the painting back; tiles and
    // collision still hold the painted state to compare with.
    ASSERT_EQ(git("reset -q --hard HEAD~1").status, 0);
    ProgramRun applied = git("apply --index " + scratch + "painted.patch");
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(fileBytes(repo + TilePath), tileMapBytes(*tiles));
    EXPECT_EQ(fileBytes(repo + CollisionPath), collisionMapBytes(collision));
}

} // namespace
