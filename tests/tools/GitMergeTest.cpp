// maptool as git's diff and merge driver in real repositories: two branches merge cell by cell and shape by shape,
// a cell painted differently on both leaves the path conflicted, and git diff --no-ext-diff and git log -p show the changes as text.
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "GitTestRepository.h"
#include "ToolTestSupport.h"

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// The trailing slash is needed, since file names are joined straight onto it, and repo must end in
// one for the same reason.
const std::string MapFolder = "Maps/Level/";

// One of the two sides' edits: a block of cells painted in one layer, shapes added, base shapes removed.
struct BranchEdit {
    int layer;
    // Both corners are inclusive, so 40, 20, 43, 23 covers 4 x 4 = 16 cells, and equal corners
    // cover a single cell.
    int left, top, right, bottom;
    int code;
    // May be null, which leaves the shapes as they are in the base.
    void (*collision)(CollisionMap&);
};

void paint(TileMap& map, const BranchEdit& edit)
{
    for (int y = edit.top; y <= edit.bottom; ++y) {
        for (int x = edit.left; x <= edit.right; ++x)
            map.layers[edit.layer][tileCellIndex(map, x, y)] = static_cast<std::int16_t>(edit.code);
    }
}

// The order matters, because shapes are known by their index from 0: the edits remove 0 and 2, and
// the diff test expects the LG marker to be shape 2. A shape put in before these would shift them
// all.
void baseShapes(CollisionMap& map)
{
    addSegment(map, Cl, 0, 256, 512, 256);
    addSegment(map, Pl, 64, 192, 128, 192);
    addMarker(map, LG, 32, 240);
    addSegment(map, Kl, 512, 256, 512, 128);
}

// Shares no cell, layer or removed shape with RightEdit, so the two can merge without a choice
// between them. It adds one shape, at index 4, and removes base shape 0.
const BranchEdit LeftEdit = {0, 0, 0, 3, 3, 0x0101, [](CollisionMap& map) {
                                 addSegment(map, Cl, 512, 128, 700, 128);
                                 removeShape(map, 0);
                             }};
// Its two new shapes take indexes 4 and 5 on its own branch. Removing shape 2 afterwards does not
// renumber them, because a removed shape keeps its slot.
const BranchEdit RightEdit = {1, 40, 20, 43, 23, 0x0202, [](CollisionMap& map) {
                                  addSegment(map, Pl, 700, 128, 800, 64);
                                  addMarker(map, RG, 32, 240);
                                  removeShape(map, 2);
                              }};

class GitRepository : public GitTestRepository {
protected:
    void SetUp() override
    {
        makeRepository(MapFolder);
        // A skip raised inside makeRepository ends only that function, so SetUp has to return by
        // itself.
        if (IsSkipped()) return;
        writeFile(repo + MapFolder + "Map.cfg", "Name = Level\nWidth = 64\nHeight = 32\n");
        base = TileMapPointer(createTileMap({"Level", 64, 32}), destroyTileMap);
        // Fills the bottom row of layer 0, which neither edit touches, so that a merge has base
        // cells it must carry over.
        for (int x = 0; x < 64; ++x) base->layers[0][tileCellIndex(*base, x, 31)] = 0x0003;
        baseShapes(baseCollision);
        writeMap(*base, baseCollision);
        // Runs before the base commit so that the attributes it writes are there for every branch
        // made from main.
        ProgramRun setup = runProgram(maptool("git-setup " + repo), scratch);
        ASSERT_EQ(setup.status, 0) << setup.err;
        commit("base");
    }

    // Returns void because gtest's fatal assertions need it. A failed one ends this function only,
    // and the caller carries on.
    void writeMap(const TileMap& tiles, const CollisionMap& collision)
    {
        ASSERT_TRUE(saveTileMap(repo + MapFolder, tiles));
        ASSERT_TRUE(saveCollisionMap(repo + MapFolder, collision));
    }

    // Makes a branch from main with one side's edits on the base map.
    void branch(const std::string& name, const BranchEdit& edit)
    {
        // Starts from main whatever is checked out, so branches never hold each other's edits. The
        // new branch stays checked out, which makes the last one made "ours" in a merge that
        // follows directly.
        ASSERT_EQ(git("checkout -q -b " + name + " main").status, 0);
        TileMapPointer tiles(createTileMap({"Level", 64, 32}), destroyTileMap);
        // Copies each layer whole, 64 * 32 = 2048 cells, into a fresh map, so painting leaves base
        // untouched for the next branch and for the expected result.
        for (int layer = 0; layer < TileLayerCount; ++layer)
            std::copy(base->layers[layer], base->layers[layer] + 64 * 32, tiles->layers[layer]);
        paint(*tiles, edit);
        CollisionMap collision = baseCollision;
        if (edit.collision) edit.collision(collision);
        writeMap(*tiles, collision);
        commit(name);
    }

    // A unique_ptr with a function pointer as deleter has no default constructor, so the deleter
    // is given here and SetUp fills in the map.
    TileMapPointer base{nullptr, destroyTileMap};
    CollisionMap baseCollision;
};

TEST_F(GitRepository, SetUpTwiceChangesNothingTheSecondTime)
{
    ProgramRun again = runProgram(maptool("git-setup " + repo), scratch);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("nothing changed"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("\nset "), std::string::npos) << again.out;
    // The search above finds "set " only after a line end; this one covers the very first line of
    // the output.
    EXPECT_NE(again.out.compare(0, 4, "set "), 0) << again.out;
    std::string attributes = fileText(repo + ".gitattributes");
    EXPECT_EQ(attributes, "TileMap.mpt -text diff=maptool merge=maptool\nColMap.mpc -text diff=maptool merge=maptool\n"
                          "Map.cfg merge=maptool\n");
    // The leading space shows that the subcommand follows something else in the command, rather
    // than standing alone.
    EXPECT_NE(git("config merge.maptool.driver").out.find(" git-merge %O %A %B %P"), std::string::npos);
}

TEST_F(GitRepository, DisjointEditsMergeToWhatTheRulesGive)
{
    branch("left", LeftEdit);
    branch("right", RightEdit);
    ASSERT_EQ(git("checkout -q left").status, 0);
    ProgramRun merged = git("merge -q --no-edit right");
    ASSERT_EQ(merged.status, 0) << merged.out << merged.err;

    TileMapPointer expectedTiles(createTileMap({"Level", 64, 32}), destroyTileMap);
    for (int layer = 0; layer < TileLayerCount; ++layer)
        std::copy(base->layers[layer], base->layers[layer] + 64 * 32, expectedTiles->layers[layer]);
    paint(*expectedTiles, LeftEdit);
    paint(*expectedTiles, RightEdit);
    CollisionMap expectedCollision = baseCollision;
    // Ours must come first. Left's new shape takes index 4 and right's two take 5 and 6; the other
    // way round the shapes would be numbered differently and the byte comparison below would fail.
    LeftEdit.collision(expectedCollision);
    RightEdit.collision(expectedCollision);
    EXPECT_EQ(fileBytes(repo + MapFolder + "TileMap.mpt"), tileMapBytes(*expectedTiles));
    EXPECT_EQ(fileBytes(repo + MapFolder + "ColMap.mpc"), collisionMapBytes(expectedCollision));
    EXPECT_EQ(git("status --porcelain").out, "");
}

// The second branch is still checked out when the first is merged, so ours is 0x0122 and theirs
// 0x0111. With no shape edits the collision files stay equal, and only the tile file can conflict.
TEST_F(GitRepository, TheSameCellPaintedDifferentlyStaysConflicted)
{
    BranchEdit first = {3, 5, 5, 5, 5, 0x0111, nullptr};
    BranchEdit second = {3, 5, 5, 5, 5, 0x0122, nullptr};
    branch("first", first);
    branch("second", second);
    ProgramRun merged = git("merge --no-edit first");
    EXPECT_NE(merged.status, 0);
    EXPECT_NE(merged.err.find("F2 cell (5, 5): base 0x0000, ours 0x0122, theirs 0x0111"), std::string::npos)
        << merged.err;
    // Unmerged index entries show that git itself holds the path as conflicted, beyond the message
    // the driver printed.
    EXPECT_NE(git("ls-files -u").out.find(MapFolder + "TileMap.mpt"), std::string::npos);
    EXPECT_NE(git("status --porcelain").out.find("UU " + MapFolder + "TileMap.mpt"), std::string::npos);
}

TEST_F(GitRepository, DiffAndLogShowTheChangesAsText)
{
    branch("right", RightEdit);
    ProgramRun diff = git("diff --no-ext-diff main right");
    EXPECT_EQ(diff.status, 0) << diff.err;
    // A row is printed in runs over 16 cells: x 32-39 are the 8 zeros, 40-43 the 4 painted cells
    // and 44-47 the last 4 zeros.
    EXPECT_NE(diff.out.find("+B2 y 20 x 32-47: 0000*8 0202*4 0000*4"),
              std::string::npos)
        << diff.out;
    EXPECT_NE(diff.out.find("-shape 2: LG (32, 240)"), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find("+shape 2: Removed, points 4 and 0"), std::string::npos) << diff.out;
    ProgramRun log = git("log -p -1 right");
    EXPECT_NE(log.out.find("+shape 4: Pl (700, 128)-(800, 64)"), std::string::npos) << log.out;
    EXPECT_NE(log.out.find("+shape 5: RG (32, 240)"), std::string::npos) << log.out;
    // Git prints this line for files it cannot show as text, so its absence means the conversion
    // was applied in the log too.
    EXPECT_EQ(log.out.find("Binary files"), std::string::npos) << log.out;
}

// The team's Map.cfg: a comment and a key of their own beside the three the editor reads, in CRLF.
const std::string TeamConfig = "# the castle level\r\nName = Level\r\nWidth = 64\r\nHeight = 32\r\nMusic = theme.ogg\r\n";

// One branch resized with maptool, the other renamed the level and changed its music: each of git's operations,
// under either -X, gives the resized tiles beside a Map.cfg of their size, with both sides' other lines.
struct StrategyCase {
    const char* name;
    // The branch that "try" is reset to before the command in start runs.
    const char* branch;
    const char* start;
};

// In a rebase, ours is the branch rebased onto and theirs the commits replayed, the reverse of
// what the checked out branch suggests. RebaseOurs therefore favours wide, while MergeOurs favours
// renamed.
const StrategyCase StrategyCases[] = {
    {"MergeTheirs", "renamed", "merge -q --no-edit -X theirs wide"},
    {"MergeOurs", "renamed", "merge -q --no-edit -X ours wide"},
    {"CherryPickTheirs", "renamed", "cherry-pick -X theirs wide"},
    {"RebaseTheirs", "wide", "rebase -q -X theirs renamed"},
    {"RebaseOurs", "renamed", "rebase -q -X ours wide"},
};

// Only wide changes the tiles, so the 128-wide map wins under either option. A plain text merge
// that settled the neighbouring Name and Width lines by -X ours could keep Width = 64 beside it.
TEST_F(GitRepository, StrategyOptionsNeverPairAMapCfgWithTilesOfAnotherSize)
{
    writeFile(repo + MapFolder + "Map.cfg", TeamConfig);
    // Lands on main, so both branches have the team's file as their common base.
    commit("team");
    ASSERT_EQ(git("checkout -q -b wide main").status, 0);
    ProgramRun resized = runProgram(maptool("resize " + repo + MapFolder + " 128x32"), scratch);
    ASSERT_EQ(resized.status, 0) << resized.err;
    commit("wide");
    ASSERT_EQ(git("checkout -q -b renamed main").status, 0);
    writeFile(repo + MapFolder + "Map.cfg", "# the castle level\r\nName = Castle\r\nWidth = 64\r\nHeight = 32\r\n"
                                            "Music = castle.ogg\r\n");
    commit("renamed");
    // Width comes from wide, Name and Music from renamed, and the CRLF line ends stay.
    const std::string merged = "# the castle level\r\nName = Castle\r\nWidth = 128\r\nHeight = 32\r\n"
                               "Music = castle.ogg\r\n";
    for (const StrategyCase& c : StrategyCases) {
        SCOPED_TRACE(c.name);
        // -B moves "try" back to the branch's tip, so no case sees the result of the one before.
        ASSERT_EQ(git(std::string("checkout -q -B try ") + c.branch).status, 0);
        ProgramRun ran = git(c.start);
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_EQ(fileText(repo + MapFolder + "Map.cfg"), merged);
        // The commit is compared as well as the work tree, since the two could differ.
        EXPECT_EQ(git("show HEAD:" + MapFolder + "Map.cfg").out, merged);
        ProgramRun check = runProgram(maptool("check " + repo + MapFolder), scratch);
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        EXPECT_EQ(git("status --porcelain").out, "");
    }
}

// The name changed differently on both sides: the merge stops, Map.cfg keeps ours' lines byte for byte, maptool
// conflicts names it, and the mergetool takes theirs' name with every other line kept.
TEST_F(GitRepository, AMapCfgConflictStopsTheMergeAndTheMergetoolKeepsItsLines)
{
    writeFile(repo + MapFolder + "Map.cfg", TeamConfig);
    commit("team");
    ASSERT_EQ(git("checkout -q -b hill main").status, 0);
    writeFile(repo + MapFolder + "Map.cfg", "# the castle level\r\nName = Hill\r\nWidth = 64\r\nHeight = 32\r\n"
                                            "Music = theme.ogg\r\n");
    commit("hill");
    ASSERT_EQ(git("checkout -q -b cave main").status, 0);
    // The comment line changes here too, but not on hill, so it shows later whether other lines
    // survive when the name is taken from theirs.
    const std::string cave = "# the cave level\r\nName = Cave\r\nWidth = 64\r\nHeight = 32\r\nMusic = theme.ogg\r\n";
    writeFile(repo + MapFolder + "Map.cfg", cave);
    commit("cave");
    ProgramRun merged = git("merge --no-edit -X theirs hill");
    // Even -X theirs does not settle the name: git merge exits with 1 when it stops on conflicts.
    EXPECT_EQ(merged.status, 1) << merged.out;
    EXPECT_NE(merged.err.find(MapFolder + "Map.cfg: conflict: Name: base Level, ours Cave, theirs Hill; kept ours"),
              std::string::npos) << merged.err;
    EXPECT_EQ(fileText(repo + MapFolder + "Map.cfg"), cave);
    ProgramRun listed = runProgram("cd " + repo + " && " + maptool("conflicts"), scratch);
    EXPECT_EQ(listed.status, 1) << "a conflicted Map.cfg alone is a conflict";
    EXPECT_NE(listed.out.find("Map.cfg: conflict: Name:"), std::string::npos) << listed.out;
    ProgramRun tool = runProgram("cd " + repo + " && git mergetool --tool maptool-theirs", scratch);
    EXPECT_EQ(tool.status, 0) << tool.out << tool.err;
    // Only Name comes from hill. The comment is still cave's, so the file was not simply replaced
    // by theirs.
    EXPECT_EQ(fileText(repo + MapFolder + "Map.cfg"),
              "# the cave level\r\nName = Hill\r\nWidth = 64\r\nHeight = 32\r\nMusic = theme.ogg\r\n");
}

} // namespace
