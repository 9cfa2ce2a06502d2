// maptool conflicts against real git: during a conflicted merge it lists each conflicting cell and shape from git's
// stages, by file, by folder and from a subfolder; the driver's list stays findable once a file is resolved, and
// goes out of date with the merge.
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "GitTestRepository.h"
#include "ToolTestSupport.h"

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

const std::string MapFolder = "Maps/Level/";
const std::string TilePath = MapFolder + "TileMap.mpt";
const std::string CollisionPath = MapFolder + "ColMap.mpc";

// What one branch paints and where its segment's end lies: the base's segment 0 moved differently on each.
struct Side {
    const char* branch;
    std::int16_t code;
    int segmentEndX;
};

const Side Ours = {"ours", 0x0105, 300};
const Side Theirs = {"theirs", 0x0101, 400};

class GitConflicts : public GitTestRepository {
protected:
    void SetUp() override
    {
        makeRepository(MapFolder);
        if (IsSkipped()) return;
        writeFile(repo + MapFolder + "Map.cfg", "Name = Level\nWidth = 16\nHeight = 8\n");
        writeMap(0, 0, 256);
        ProgramRun setup = runProgram(maptool("git-setup " + repo), scratch);
        ASSERT_EQ(setup.status, 0) << setup.err;
        commit("base");
        for (const Side& side : {Ours, Theirs}) {
            ASSERT_EQ(git("checkout -q -b " + std::string(side.branch) + " main").status, 0);
            writeMap(side.code, 0x0007, side.segmentEndX);
            commit(side.branch);
        }
        ASSERT_EQ(git("checkout -q ours").status, 0);
    }

    // Cell (10, 2) of F1 painted code, cell (1, 1) of B1 painted clean, and shape 0 a Cl from (0, 64) to (endX, 64).
    void writeMap(std::int16_t code, std::int16_t clean, int endX)
    {
        TileMapPointer tiles(createTileMap({"Level", 16, 8}), destroyTileMap);
        tiles->layers[2][tileCellIndex(*tiles, 10, 2)] = code;
        tiles->layers[0][tileCellIndex(*tiles, 1, 1)] = clean;
        CollisionMap collision;
        addSegment(collision, Cl, 0, 64, endX, 64);
        ASSERT_TRUE(saveTileMap(repo + MapFolder, *tiles));
        ASSERT_TRUE(saveCollisionMap(repo + MapFolder, collision));
    }

    void mergeTheirs()
    {
        ProgramRun merged = git("merge --no-edit theirs");
        ASSERT_NE(merged.status, 0) << "the merge should stop on its conflicts";
        ASSERT_NE(git("status --short").out.find("UU " + TilePath), std::string::npos);
    }

    // maptool conflicts run in the folder (relative to the repository) with arguments.
    ProgramRun conflicts(const std::string& arguments, const std::string& folder = "")
    {
        return runProgram("cd " + repo + folder + " && " + maptool("conflicts " + arguments), scratch);
    }
};

const char* const TileConflict = "Maps/Level/TileMap.mpt: conflict: F1 cell (10, 2): base 0x0000, ours 0x0105, "
                                 "theirs 0x0101; kept ours\n";
const char* const CollisionConflictStart = "Maps/Level/ColMap.mpc: conflict: ";

// What each way of naming the files lists: the tile file's conflict, the collision file's, or both.
struct QueryCase {
    const char* name;
    const char* folder;     // where it runs, relative to the repository
    const char* arguments;  // the PATH given
    bool tiles;
    bool collision;
};

const QueryCase QueryCases[] = {
    {"WholeWorkTree", "", "", true, true},
    {"TheMapFolder", "", "Maps/Level", true, true},
    {"TheTileFile", "", "Maps/Level/TileMap.mpt", true, false},
    {"TheCollisionFileFromTheMapFolder", "Maps/Level", "ColMap.mpc", false, true},
    {"TheWholeTreeFromASubfolder", "Maps", "", true, true},
    {"ParentFromASubfolder", "Maps/Level", "..", true, true},
    {"AnotherFolder", "", "Elsewhere", false, false},
};

// A path that is not there is refused, never answered with an empty list.
TEST_F(GitConflicts, RefusesAPathThatIsNotThere)
{
    mergeTheirs();
    for (const char* path : {"Maps/Levle", "Maps/Level/TileMap.mtp"}) {
        SCOPED_TRACE(path);
        ProgramRun listed = conflicts(path);
        EXPECT_EQ(listed.status, 2);
        EXPECT_EQ(listed.out, "");
        EXPECT_NE(listed.err.find(std::string("maptool conflicts: ") + path + " is not there"), std::string::npos)
            << listed.err;
    }
}

TEST_F(GitConflicts, ListsEachConflictFromGitsStagesDuringTheMerge)
{
    std::filesystem::create_directories(repo + "Elsewhere");
    mergeTheirs();
    // the driver's kept lists play no part while git holds the stages
    std::filesystem::remove_all(repo + ".git/maptool-conflicts");
    for (const QueryCase& c : QueryCases) {
        SCOPED_TRACE(c.name);
        ProgramRun listed = conflicts(c.arguments, c.folder);
        EXPECT_EQ(listed.status, c.tiles || c.collision ? 1 : 0) << listed.err;
        EXPECT_EQ(listed.err, "");
        EXPECT_EQ(listed.out.find(TileConflict) != std::string::npos, c.tiles) << listed.out;
        EXPECT_EQ(listed.out.find(CollisionConflictStart) != std::string::npos, c.collision) << listed.out;
        // the clean B1 cell, taken from both sides alike, is no conflict
        EXPECT_EQ(listed.out.find("B1 cell"), std::string::npos) << listed.out;
    }
}

TEST_F(GitConflicts, TheDriversListStaysFindableOnceResolvedUntilTheCommit)
{
    mergeTheirs();
    EXPECT_TRUE(std::filesystem::exists(repo + ".git/maptool-conflicts/" + TilePath));
    // resolved by taking theirs' whole file: git has no stages of it any more
    ASSERT_EQ(git("checkout --theirs -- " + TilePath).status, 0);
    ASSERT_EQ(git("add " + TilePath).status, 0);
    ProgramRun listed = conflicts("");
    EXPECT_EQ(listed.status, 1) << "the collision file is still conflicted";
    EXPECT_NE(listed.out.find("Maps/Level/TileMap.mpt: note: resolved since; the merge listed these conflicts:\n" +
                              std::string(TileConflict)),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find(CollisionConflictStart), std::string::npos) << listed.out;

    ASSERT_EQ(git("checkout --ours -- " + CollisionPath).status, 0);
    ASSERT_EQ(git("add " + CollisionPath).status, 0);
    ProgramRun resolved = conflicts("");
    EXPECT_EQ(resolved.status, 0);
    EXPECT_NE(resolved.out.find(TileConflict), std::string::npos) << resolved.out;

    ASSERT_EQ(git("commit -q --no-edit").status, 0);
    ProgramRun committed = conflicts("");
    EXPECT_EQ(committed.status, 0);
    EXPECT_EQ(committed.out, "");
}

// Each of git's operations that merges through the driver, how it starts from the branch checked out, and how it is
// given up. In each, ours is the ours branch's version and theirs the theirs branch's, as git's stages name them.
struct OperationCase {
    const char* name;
    const char* branch;
    const char* start;
    const char* giveUp;
};

const OperationCase OperationCases[] = {
    {"Merge", "ours", "merge --no-edit theirs", "merge --abort"},
    {"CherryPick", "ours", "cherry-pick theirs", "cherry-pick --abort"},
    {"Rebase", "theirs", "rebase ours", "rebase --abort"},
};

TEST_F(GitConflicts, ListsDuringEachOperationAndKeepsTheListOfAFileResolved)
{
    for (const OperationCase& c : OperationCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(git(std::string("checkout -q ") + c.branch).status, 0);
        ProgramRun started = git(c.start);
        ASSERT_NE(started.status, 0) << started.out;
        ProgramRun listed = conflicts("");
        EXPECT_EQ(listed.status, 1) << listed.err;
        EXPECT_NE(listed.out.find(TileConflict), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find(CollisionConflictStart), std::string::npos) << listed.out;
        ASSERT_EQ(git("add " + TilePath).status, 0);
        ProgramRun kept = conflicts(TilePath);
        EXPECT_EQ(kept.status, 0);
        EXPECT_NE(kept.out.find("resolved since; the merge listed these conflicts:\n" + std::string(TileConflict)),
                  std::string::npos)
            << kept.out;
        ASSERT_EQ(git(c.giveUp).status, 0);
        EXPECT_EQ(conflicts("").out, "");
    }
}

// A merge given up leaves its lists behind, out of date: neither alone nor during the next merge onto the same
// HEAD, which conflicts only in the collision file, is the tile file's old list shown.
TEST_F(GitConflicts, TheListsOfAMergeGivenUpAreNotShown)
{
    mergeTheirs();
    ASSERT_EQ(git("merge --abort").status, 0);
    ProgramRun listed = conflicts("");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "");

    ASSERT_EQ(git("checkout -q -b shapes main").status, 0);
    writeMap(0, 0, 500);
    commit("shapes");
    ASSERT_EQ(git("checkout -q ours").status, 0);
    ASSERT_NE(git("merge --no-edit shapes").status, 0);
    ProgramRun next = conflicts("");
    EXPECT_EQ(next.status, 1);
    EXPECT_NE(next.out.find(CollisionConflictStart), std::string::npos) << next.out;
    EXPECT_EQ(next.out.find("TileMap.mpt"), std::string::npos) << next.out;
}

// A clean merge of a path drops the list an earlier conflicted merge of it kept.
TEST_F(GitConflicts, ACleanMergeDropsTheKeptList)
{
    mergeTheirs();
    ASSERT_EQ(git("merge --abort").status, 0);
    ASSERT_EQ(git("checkout -q -b agreed main").status, 0);
    // F1 painted as ours painted it, B1 left as the base has it: every change is ours' or the same as ours'
    writeMap(Ours.code, 0, 256);
    commit("agreed");
    ASSERT_EQ(git("checkout -q ours").status, 0);
    ProgramRun merged = git("merge --no-edit agreed");
    ASSERT_EQ(merged.status, 0) << merged.out << merged.err;
    EXPECT_FALSE(std::filesystem::exists(repo + ".git/maptool-conflicts/" + TilePath));
}

// Without maptool's driver git leaves a binary map conflicted whole: the stages still tell its cells.
TEST_F(GitConflicts, ListsTheCellsWhereGitMergedWithoutTheDriver)
{
    ASSERT_EQ(git("config --remove-section merge.maptool").status, 0);
    ProgramRun merged = git("merge --no-edit theirs");
    ASSERT_NE(merged.status, 0);
    ProgramRun listed = conflicts(TilePath);
    EXPECT_EQ(listed.status, 1) << listed.err;
    EXPECT_EQ(listed.out, TileConflict);
}

TEST_F(GitConflicts, NamesAFileRemovedOnOneSide)
{
    ASSERT_EQ(git("checkout -q theirs").status, 0);
    ASSERT_EQ(git("rm -q " + TilePath).status, 0);
    ASSERT_EQ(git("commit -q -m removed").status, 0);
    ASSERT_EQ(git("checkout -q ours").status, 0);
    ASSERT_NE(git("merge --no-edit theirs").status, 0);
    ProgramRun listed = conflicts(TilePath);
    EXPECT_EQ(listed.status, 1) << listed.err;
    EXPECT_EQ(listed.out, "Maps/Level/TileMap.mpt: conflict: the whole file: theirs removed it and the other side "
                          "changed it; git add or git rm it\n");
}

// A side that cannot be merged at all (a tile file cut short) is a conflict of the whole file, named with why as
// the driver named it.
TEST_F(GitConflicts, NamesASideThatCannotBeMerged)
{
    ASSERT_EQ(git("checkout -q theirs").status, 0);
    std::vector<unsigned char> tiles = fileBytes(repo + TilePath);
    writeFile(repo + TilePath, std::string(tiles.begin(), tiles.begin() + 100));
    commit("cut");
    ASSERT_EQ(git("checkout -q ours").status, 0);
    ASSERT_NE(git("merge --no-edit theirs").status, 0);
    ProgramRun listed = conflicts(TilePath);
    EXPECT_EQ(listed.status, 1) << "the path is conflicted, which a script tells by status 1";
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.out.find("Maps/Level/TileMap.mpt: conflict: the whole file, which cannot be merged: "
                              "Maps/Level/TileMap.mpt (theirs): 100 bytes where its header's"), 0u) << listed.out;
}

TEST_F(GitConflicts, OutsideAWorkTreeIsUnusable)
{
    // the scratch folder lies in the build tree, which may lie in a work tree: git must not look above it
    std::filesystem::create_directories(scratch + "outside");
    std::string ceiling = scratch.substr(0, scratch.size() - 1);
    ProgramRun outside = runProgram("cd " + scratch + "outside && GIT_CEILING_DIRECTORIES=" + ceiling + " " +
                                        maptool("conflicts"), scratch);
    EXPECT_EQ(outside.status, 2);
    EXPECT_NE(outside.err.find("maptool conflicts: not inside a git work tree"), std::string::npos) << outside.err;
}

} // namespace
