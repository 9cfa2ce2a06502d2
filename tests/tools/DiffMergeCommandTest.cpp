// The command lines of maptool diff, merge and git-setup: exit statuses like diff's, one-line errors, and the
// merges of whole files that the cell rules cannot decide (sizes that differ).
#include <gtest/gtest.h>

#include <memory>

#include "tiles/TileMapFile.h"
#include "ToolTestSupport.h"

namespace {

// Runs maptool through runProgram and judges it by its exit status, the text it prints and, for
// merges, the bytes of the file it writes. Fixed command lines come from CommandCases and go
// through checkCommandCase; the merge tests instead build small tile maps in a scratch folder, run
// merge on them and compare the result with a map built in memory and serialised by tileMapBytes.
// Across diff and merge, status 0 means equal or merged, 1 means differences or conflicts, and 2
// means the input was refused. Fixtures is joined straight to fixture names, so it has to end in a
// slash, and it has to stay above CommandCases, whose initialisers read it.
const std::string Fixtures = MAPTOOL_FIXTURES;

const CommandCase CommandCases[] = {
    {"DiffHelp", "diff --help", 0, "usage: maptool diff OLD NEW", ""},
    {"MergeHelp", "merge --help", 0, "usage: maptool merge BASE OURS THEIRS OUT", ""},
    {"GitMergeHelp", "git-merge --help", 0, "usage: maptool git-merge", ""},
    {"GitSetupHelp", "git-setup --help", 0, "usage: maptool git-setup", ""},
    {"MapAgainstItself", "diff " + Fixtures + "clean " + Fixtures + "clean", 0, "", ""},
    {"MapAgainstItselfJson", "diff --json " + Fixtures + "clean " + Fixtures + "clean", 0, "{\"equal\": true", ""},
    {"TileFileAgainstItself", "diff " + Fixtures + "clean/TileMap.mpt " + Fixtures + "clean/TileMap.mpt", 0, "", ""},
    {"DamagedCollisionAgainstClean", "diff " + Fixtures + "collision_bad_index " + Fixtures + "clean", 1,
     "ColMap.mpc: shapes", ""},
    {"ForeignHeaderIsRefusedAsByTheEditor", "diff " + Fixtures + "tiles_foreign_header " + Fixtures + "clean", 2, "",
     "tiles_foreign_header/TileMap.mpt is a 128 x 128 map, but Map.cfg gives 16 x 8"},
    {"ForeignHeaderOfNewIsRefused", "diff " + Fixtures + "clean " + Fixtures + "tiles_foreign_header", 2, "",
     "tiles_foreign_header/TileMap.mpt is a 128 x 128 map, but Map.cfg gives 16 x 8"},
    {"NegativeWidthInTheHeaderIsRefused", "diff " + Fixtures + "clean " + Fixtures + "tiles_header_negative_width", 2, "",
     "tiles_header_negative_width/TileMap.mpt is a -16 x 8 map, but Map.cfg gives 16 x 8"},
    {"HugeWidthInTheHeaderIsRefused", "diff " + Fixtures + "clean " + Fixtures + "tiles_header_huge_width", 2, "",
     "tiles_header_huge_width/TileMap.mpt is a 1073741824 x 8 map, but Map.cfg gives 16 x 8"},
    {"MissingMapCfgGivesTheDefaultSize", "diff " + Fixtures + "config_missing_tiles_16x8 " + Fixtures + "clean", 2, "",
     "config_missing_tiles_16x8/TileMap.mpt is a 16 x 8 map, but Map.cfg gives 128 x 128"},
    {"TileFileAloneTakesItsHeadersSize", "diff " + Fixtures + "config_missing_tiles_16x8/TileMap.mpt " + Fixtures +
     "clean/TileMap.mpt", 0, "", ""},
    {"MergeOfANegativeWidthIsRefused", "merge " + Fixtures + "clean/TileMap.mpt " + Fixtures +
     "tiles_header_negative_width/TileMap.mpt " + Fixtures + "clean/TileMap.mpt out.mpt", 2, "",
     "tiles_header_negative_width/TileMap.mpt: header: Width -16 is less than 1"},
    {"MergeOfAHugeWidthIsRefused", "merge " + Fixtures + "clean/TileMap.mpt " + Fixtures + "clean/TileMap.mpt " + Fixtures +
     "tiles_header_huge_width/TileMap.mpt out.mpt", 2, "",
     "tiles_header_huge_width/TileMap.mpt: header: Width 1073741824 x Height 8 is more than 16777216 cells"},
    {"TileFileOfAnotherFormatIsSaidAndNeverEqual", "diff " + Fixtures + "tiles_format_number_2/TileMap.mpt " +
     Fixtures + "tiles_format_number_2/TileMap.mpt", 1,
     "tiles_format_number_2/TileMap.mpt: format number 2, where the only format is 1; maptool check calls it damaged", ""},
    {"CollisionFileOfAnotherFormatIsSaidAndNeverEqual", "diff " + Fixtures + "clean " + Fixtures +
     "collision_format_number_2", 1, "collision_format_number_2/ColMap.mpc has format number 2, not 1; maptool check "
     "calls it damaged", ""},
    {"ShortTileFileReadsAsEmptyCells", "diff " + Fixtures + "tiles_short " + Fixtures + "clean", 1, "TileMap.mpt: ", ""},
    {"MissingDirectory", "diff " + Fixtures + "absent " + Fixtures + "clean", 2, "", "absent: no such file or directory"},
    {"DirectoryAndFile", "diff " + Fixtures + "clean " + Fixtures + "clean/TileMap.mpt", 2, "",
     "must both be map directories or both files"},
    {"MissingFile", "diff " + Fixtures + "absent.mpt " + Fixtures + "clean/TileMap.mpt", 2, "", "absent.mpt: no such file"},
    {"FilesOfTwoKinds", "diff " + Fixtures + "clean/TileMap.mpt " + Fixtures + "clean/ColMap.mpc", 2, "",
     "two TileMap.mpt or two ColMap.mpc"},
    {"RefusedMapCfg", "diff " + Fixtures + "cfg_width_zero " + Fixtures + "clean", 2, "", "Map.cfg: Width 0 is less than 1"},
    {"PngOfCollisionFiles", "diff " + Fixtures + "clean/ColMap.mpc " + Fixtures + "clean/ColMap.mpc --png out.png", 2, "",
     "a collision file alone has no map"},
    {"PngWithoutSheet", "diff " + Fixtures + "clean " + Fixtures + "clean --png out.png", 2, "", "no tile sheet"},
    {"TextconvOfAnUnknownFile", "diff --textconv " + Fixtures + "clean/Map.cfg", 2, "", "neither a TileMap.mpt"},
    {"TextconvOfATileFile", "diff --textconv " + Fixtures + "clean/TileMap.mpt", 0, "TileMap.mpt: ", ""},
    {"MergeTooFewFiles", "merge a b c", 2, "", "expects BASE, OURS, THEIRS and OUT"},
    {"GitSetupOutsideARepository", "git-setup /", 2, "", "not inside a git work tree"},
};

class DiffMergeCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(DiffMergeCommands, EndWithTheirStatus)
{
    checkCommandCase(GetParam());
}

// The row's name becomes the last part of the test's name, so it must be unique in the table and
// hold only letters, digits and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Lines, DiffMergeCommands, testing::ValuesIn(CommandCases),
                         [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// A tile file of the given size with one cell of layer 0 painted, written as scratch + name.
std::string tileFile(const std::string& scratch, const std::string& name, int width, int height, int x, int code)
{
    TileMapPointer map(createTileMap({"M", width, height}), destroyTileMap);
    // x is used directly as the cell index, which is why only row 0 is meant to be painted: in a
    // map 4 wide, x = 5 would land in the second row. Code 0 leaves the map blank.
    map->layers[0][x] = static_cast<std::int16_t>(code);
    std::vector<unsigned char> bytes = tileMapBytes(*map);
    // Built from a range, the string keeps the zero bytes that fill a mostly empty map; built from
    // a plain char pointer it would stop at the first one.
    writeFile(scratch + name, std::string(bytes.begin(), bytes.end()));
    return scratch + name;
}

// One side's tile file: its width (two rows high) and one cell of row 0 of layer 0 painted.
struct SizedSide {
    // Must be greater than x, since tileFile does no bounds check of its own.
    int width;
    int x;
    int code;
};

// Merges of a 4 x 2 base with cell 1 empty, every change of size keeping the top-left corner.
struct SizeMergeCase {
    // Names both the test and its scratch folder, so it has to be unique and fit GoogleTest's
    // rules for names.
    const char* name;
    SizedSide ours;
    SizedSide theirs;
    // 0 when the sizes could be reconciled, 1 when the whole file is left in conflict.
    int status;
    int resultWidth; // 0: the result is ours' file, whole
    // Needs at least resultWidth entries, because the test indexes it up to that width. It may be
    // empty when resultWidth is 0, as the test returns before reading it.
    std::vector<int> resultRow; // row 0 of layer 0
    // Looked for as a substring, so an empty text matches whatever is printed and leaves the row
    // to its status and file checks.
    const char* message;
};

// In GrownAndPaintedMergeCellByCell, ours grows to 8 columns and paints 9 at x = 5, outside the
// base, while theirs stays at 4 and paints 5 at x = 1. The merge takes the wider size and both
// cells, giving 0 5 0 0 0 9 0 0.
const SizeMergeCase SizeMergeCases[] = {
    {"OursResizedTheirsUntouched", {8, 1, 0}, {4, 1, 0}, 0, 8, {0, 0, 0, 0, 0, 0, 0, 0}, ""},
    {"TheirsResizedOursUntouched", {4, 1, 0}, {8, 6, 7}, 0, 8, {0, 0, 0, 0, 0, 0, 7, 0}, "merged at 8 x 2"},
    {"ResizedAlikeOnBoth", {8, 1, 0}, {8, 1, 0}, 0, 8, {0, 0, 0, 0, 0, 0, 0, 0}, ""},
    {"GrownAndPaintedMergeCellByCell", {8, 5, 9}, {4, 1, 5}, 0, 8, {0, 5, 0, 0, 0, 9, 0, 0}, "merged at 8 x 2"},
    // the blank base fits every anchor of theirs' shrink alike: where ours' painting goes cannot be told
    {"ShrinkOfABlankMapAgainstPaintingConflictsWhole", {4, 3, 6}, {2, 1, 5}, 1, 0, {},
     "TileMap.mpt: conflict: the whole file: the cells do not tell where theirs' resize from 4 x 2 to 2 x 2 put "
     "base's cells (several anchors fit them alike)"},
    {"ResizedDifferentlyConflictsWhole", {8, 1, 0}, {16, 1, 0}, 1, 0, {},
     "conflict: the whole file: both sides resized differently: ours to 8 x 2, theirs to 16 x 2 (base 4 x 2); kept "
     "ours at 8 x 2"},
};

class SizeMerges : public testing::TestWithParam<SizeMergeCase> {};

// The base is the same blank 4 x 2 map for each row of the table, so whatever differs in a side's
// file comes from its SizedSide.
TEST_P(SizeMerges, MergeAtTheResizedSidesSizeOrConflictWhole)
{
    const SizeMergeCase& c = GetParam();
    std::string scratch = scratchFolder(c.name);
    std::string base = tileFile(scratch, "base.mpt", 4, 2, 1, 0);
    std::string ours = tileFile(scratch, "ours.mpt", c.ours.width, 2, c.ours.x, c.ours.code);
    std::string theirs = tileFile(scratch, "theirs.mpt", c.theirs.width, 2, c.theirs.x, c.theirs.code);
    std::string out = scratch + "TileMap.mpt";
    ProgramRun run = runProgram(maptool("merge " + base + " " + ours + " " + theirs + " " + out), scratch);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Both streams are searched together because notes such as the merged size go to standard
    // output while conflicts go to standard error, and one message field serves for both.
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    if (c.resultWidth == 0) {
        // A whole-file conflict still writes OUT, with ours' bytes unchanged, rather than leaving
        // it absent or mixing the sides.
        EXPECT_EQ(fileBytes(out), fileBytes(ours));
        return;
    }
    // Only row 0 of layer 0 is filled in, so comparing whole files also checks the header's size
    // and that the second row and the other layers stayed empty.
    TileMapPointer expected(createTileMap({"M", c.resultWidth, 2}), destroyTileMap);
    for (int x = 0; x < c.resultWidth; ++x) expected->layers[0][x] = static_cast<std::int16_t>(c.resultRow[x]);
    EXPECT_EQ(fileBytes(out), tileMapBytes(*expected));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeMerges, testing::ValuesIn(SizeMergeCases),
                         [](const testing::TestParamInfo<SizeMergeCase>& info) { return std::string(info.param.name); });

// Ours changes the cell at x = 3 from 4 to 9. Theirs moves the base's cells right by 4, so that
// change has to land at x = 7 of the merged row.
TEST(MergeCommand, AResizeThatMovedTheCellsMovesTheOtherSidesCellsWithThem)
{
    std::string scratch = scratchFolder("moved_by_resize");
    // Returns the path written, so a call can stand directly in a command line or a comparison.
    // Cells beyond the given row stay empty.
    auto write = [&scratch](const std::string& name, int width, std::vector<int> row0) {
        TileMapPointer map(createTileMap({"M", width, 2}), destroyTileMap);
        for (std::size_t x = 0; x < row0.size(); ++x) map->layers[0][x] = static_cast<std::int16_t>(row0[x]);
        std::vector<unsigned char> bytes = tileMapBytes(*map);
        writeFile(scratch + name, std::string(bytes.begin(), bytes.end()));
        return scratch + name;
    };
    // Four different nonzero codes let the cells show where the resize put them; a blank row would
    // fit several anchors alike, as in the shrinking case of SizeMergeCases.
    std::string base = write("base.mpt", 4, {1, 2, 3, 4});
    std::string ours = write("ours.mpt", 4, {1, 2, 3, 9});
    // widened about its right edge: the old cells now lie 4 to the right
    std::string theirs = write("theirs.mpt", 8, {0, 0, 0, 0, 1, 2, 3, 4});
    ProgramRun run = runProgram(maptool("merge " + base + " " + ours + " " + theirs + " " + scratch + "TileMap.mpt"),
                                scratch);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("the resize moved base's cells by (4, 0); the other side's changes moved with them"),
              std::string::npos)
        << run.out;
    // The expected map goes to merged.mpt, a name of its own, so that writing it does not replace
    // the merge result it is compared with.
    EXPECT_EQ(fileBytes(scratch + "TileMap.mpt"), fileBytes(write("merged.mpt", 8, {0, 0, 0, 0, 1, 2, 3, 9})));
    // against a side that changed nothing, the resize is taken whole however it moved the cells
    ProgramRun alone = runProgram(maptool("merge " + base + " " + base + " " + theirs + " " + scratch + "TileMap.mpt"),
                                  scratch);
    EXPECT_EQ(alone.status, 0) << alone.err;
    // This run wrote over the first merge's TileMap.mpt, so the check of that first result has to
    // come before it.
    EXPECT_EQ(fileBytes(scratch + "TileMap.mpt"), fileBytes(theirs));
}

// Both sides repaint the base's code 1 at x = 2, ours to 0x0203 and theirs to 0x0204, so neither
// change can win by itself.
TEST(MergeCommand, ListsConflictingCellsWithTheirThreeCodes)
{
    std::string scratch = scratchFolder("conflicting_cells");
    std::string base = tileFile(scratch, "TileMap.base", 4, 2, 2, 1);
    std::string ours = tileFile(scratch, "TileMap.ours", 4, 2, 2, 0x0203);
    std::string theirs = tileFile(scratch, "TileMap.theirs", 4, 2, 2, 0x0204);
    ProgramRun run = runProgram(maptool("merge " + base + " " + ours + " " + theirs + " " + scratch + "TileMap.mpt"), scratch);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("B1 cell (2, 0): base 0x0001, ours 0x0203, theirs 0x0204; kept ours"), std::string::npos)
        << run.err;
    // Theirs differs from the base in the disputed cell alone, so keeping ours there makes the
    // whole result equal to ours' file.
    EXPECT_EQ(fileBytes(scratch + "TileMap.mpt"), fileBytes(ours));
}

// A base of zero length is accepted, unlike one cut off partway, which is refused with status 2.
// The sides paint different cells, x = 1 and x = 3, so both survive without a conflict.
TEST(MergeCommand, AnEmptyBaseIsNoCommonAncestor)
{
    std::string scratch = scratchFolder("empty_base");
    writeFile(scratch + "base", "");
    std::string ours = tileFile(scratch, "ours.mpt", 4, 2, 1, 7);
    std::string theirs = tileFile(scratch, "theirs.mpt", 4, 2, 3, 9);
    ProgramRun run = runProgram(maptool("merge " + scratch + "base " + ours + " " + theirs + " " + scratch + "out.mpt"),
                                scratch);
    EXPECT_EQ(run.status, 0) << run.err;
    TileMapPointer expected(createTileMap({"M", 4, 2}), destroyTileMap);
    expected->layers[0][1] = 7;
    expected->layers[0][3] = 9;
    EXPECT_EQ(fileBytes(scratch + "out.mpt"), tileMapBytes(*expected));
}

} // namespace

namespace {

// A FIFO, folder or device where a map file should be is refused at once, as the editor's loaders refuse it: a
// diff or merge never waits on it or reads its endless bytes.
TEST(OddMapFiles, AreRefusedByDiffAndMergeWithoutWaiting)
{
    const struct {
        const char* name;
        const char* file;
        OddFile kind;
    } cases[] = {
        {"collision map a FIFO", "ColMap.mpc", OddFile::Fifo},
        {"tile map a FIFO", "TileMap.mpt", OddFile::Fifo},
        {"Map.cfg a FIFO", "Map.cfg", OddFile::Fifo},
        {"collision map a folder", "ColMap.mpc", OddFile::Folder},
        {"collision map a device", "ColMap.mpc", OddFile::RandomDevice},
        {"tile map a device", "TileMap.mpt", OddFile::RandomDevice},
    };
    for (const auto& c : cases) {
        std::string scratch = scratchFolder(std::string("odd ") + c.name);
        // Works on a copy because putOddFile changes the folder, and the other tests read the same
        // clean fixture.
        std::string directory = copiedFixture("clean", scratch);
        ASSERT_TRUE(putOddFile(directory, c.file, c.kind)) << c.name;
        // If maptool hung, timeout would end it after 20 seconds with status 124, so the check for
        // 2 fails instead of the test run stalling.
        ProgramRun diff = runProgram("timeout 20 " + maptool("diff " + directory + " " + Fixtures + "clean"), scratch);
        EXPECT_EQ(diff.status, 2) << c.name << ": " << diff.err;
        // Map.cfg is read when whole map folders are compared; merge takes single tile or
        // collision files, so there is nothing more to try.
        if (std::string(c.file) == "Map.cfg") continue;
        std::string clean = Fixtures + "clean/" + c.file;
        // The odd file is the base while ours and theirs are the same clean file. Two equal sides
        // must not let the merge finish without refusing the base.
        ProgramRun merge = runProgram(
            "timeout 20 " + maptool("merge " + directory + c.file + " " + clean + " " + clean + " " + scratch + "out"), scratch);
        EXPECT_EQ(merge.status, 2) << c.name << ": " << merge.err;
    }
}

}  // namespace
