// maptool check on one fixture per corrupt-file class, the bound on lines per class, and the JSON form.
#include <allegro.h>
#include <gtest/gtest.h>

#include "io/ByteOrder.h"
#include "tools/maptool/check/CollisionCheck.h"
#include "tools/maptool/check/MapCheck.h"
#include "tools/maptool/files/ToolSheet.h"
#include "ToolTestSupport.h"

namespace {

// The report's lines with the fixture folder cut off the file names: "ColMap.mpc: shape 6: ...".
std::vector<std::string> reportLines(const CheckReport& report, const std::string& directory)
{
    // Problems are taken by value because the folder is cut from the copy, leaving the report as
    // the check made it. The directory has to end in "/", or the slash would stay at the front of
    // each line. A file name shorter than the directory just compares unequal and is kept whole.
    std::vector<std::string> lines;
    for (CheckProblem problem : report.problems) {
        if (problem.file.compare(0, directory.size(), directory) == 0) problem.file.erase(0, directory.size());
        lines.push_back(checkLine(problem));
    }
    return lines;
}

// The fixture is both a folder under the fixtures and the ending of the test's name, so it may
// hold only letters, digits and underscores and must not occur twice.
struct FixtureCase {
    const char* fixture;
    // The exact lines in the order the check reports them: findings on shapes come before those on
    // points. A line with neither "warning:" nor "note:" after its record is an error.
    std::vector<std::string> lines;
};

// Loads the eight-tile sheet anew for each case, as the tile checks need a tile count to hold the
// codes to.
class CheckFixtures : public testing::TestWithParam<FixtureCase> {
protected:
    void SetUp() override
    {
        std::string reason;
        // A failed load is fatal here, so googletest skips the test body, but it still runs
        // TearDown. releaseToolSheet therefore also gets a sheet that did not load.
        ASSERT_TRUE(loadToolSheet(sheet, fixturePath("sheet_8_tiles.bmp"), reason)) << reason;
    }
    void TearDown() override { releaseToolSheet(sheet); }
    ToolSheet sheet;
};

TEST_P(CheckFixtures, ListsEveryProblemOfTheFixture)
{
    std::string directory = fixturePath(GetParam().fixture) + "/";
    CheckReport report;
    // The sheet's sets tell the check how many tiles exist. Without them code 0x0008 of
    // tiles_cells_naming_no_tile would pass, since only a count of 8 shows that tile 8 is one too
    // far.
    checkMapDirectory(report, directory, sheet.sets);
    // Whole lists are compared, so an extra line, a missing one or a changed order fails as much
    // as a wrong wording. For the clean fixture this means no line at all, not even a note.
    EXPECT_EQ(reportLines(report, directory), GetParam().lines);
}

// The tile-file cases use a 16 x 8 map, which needs 1036 bytes: the 12-byte header and four layers
// of 128 two-byte cells. Of 275 bytes, 263 follow the header; B1 takes 256, and the seventh byte
// of B2 is the low half of cell (3, 0), whose high half is missing. In ColMap.mpc a point takes 8
// bytes and a shape 20, so 19 bytes hold 2 whole points and 113 bytes 5 whole shapes. The huge
// count times 20 no longer fits in 32 bits, so the needed size must be worked out in a wider type.
const FixtureCase FixtureCases[] = {
    {"clean", {}},
    {"cfg_width_not_power_of_two", {"Map.cfg: Width: 100 is not a power of two"}},
    {"cfg_width_zero", {"Map.cfg: Width: 0 is less than 1"}},
    {"cfg_height_negative", {"Map.cfg: Height: -3 is less than 1"}},
    {"cfg_too_many_cells", {"Map.cfg: Width: 8192 x Height 4096 is more than 16777216 cells"}},
    {"cfg_width_not_a_number", {"Map.cfg: Width: \"wide\" is not a whole number"}},
    {"cfg_height_out_of_range", {"Map.cfg: Height: 99999999999 is out of range"}},
    {"cfg_not_utf8", {"Map.cfg: line 1: is not UTF-8 text"}},
    {"cfg_line_too_long", {"Map.cfg: line 2: is longer than 255 bytes"}},
    {"tiles_short_header",
     {"TileMap.mpt: header: 6 bytes, shorter than the 12-byte header; Map.cfg's 16 x 8 needs 1036; every cell is "
      "read as empty"}},
    {"tiles_short",
     {"TileMap.mpt: file: 275 bytes where Map.cfg's 16 x 8 needs 1036; B2 cell (3, 0) keeps only its low byte and "
      "the cells after it are read as empty"}},
    {"tiles_long", {"TileMap.mpt: file: 1046 bytes where Map.cfg's 16 x 8 needs 1036; the last 10 are ignored"}},
    {"tiles_foreign_header",
     {"TileMap.mpt: header: is a 128 x 128 map, but Map.cfg gives 16 x 8; fix one of the two: give Map.cfg Width = "
      "128 and Height = 128 again (after a merge, the Map.cfg of the side these tiles are from), or put a 16 x 8 "
      "TileMap.mpt here (after a merge, the side that resized the map)"}},
    {"tiles_format_number_2", {"TileMap.mpt: header: format number 2, where the only format is 1"}},
    {"tiles_cells_naming_no_tile",
     {"TileMap.mpt: B2 cell (3, 0): code 0x0008 names no tile: tile 8 is past the sheet's 8 tiles",
      "TileMap.mpt: F1 cell (2, 1): code 0x0105 names no tile: tile set 1 is never loaded",
      "TileMap.mpt: F2 cell (5, 0): code 0xFFFE names no tile: tile set -1 is never loaded"}},
    {"collision_empty", {"ColMap.mpc: header: 0 bytes, shorter than the 12-byte header; read as an empty map"}},
    {"collision_4_bytes", {"ColMap.mpc: header: 4 bytes, shorter than the 12-byte header; read as an empty map"}},
    {"collision_truncated_points",
     {"ColMap.mpc: header: point count 5 needs 40 bytes but 19 follow; only the 2 whole points are read, and no shape",
      "ColMap.mpc: point 0: note: (16, 32) is used by no shape",
      "ColMap.mpc: point 1: note: (48, 32) is used by no shape"}},
    {"collision_truncated_shapes",
     {"ColMap.mpc: header: shape count 6 needs 120 bytes but 113 follow; only the 5 whole shapes are read",
      "ColMap.mpc: point 4: note: (8, 8) is used by no shape"}},
    {"collision_huge_count",
     {"ColMap.mpc: header: shape count 2147483647 needs 42949672940 bytes but 120 follow; only the 6 whole shapes "
      "are read"}},
    {"collision_negative_count", {"ColMap.mpc: header: point count -5 is negative; read as no points"}},
    {"collision_format_number_2", {"ColMap.mpc: header: format number 2, where the only format is 1"}},
    {"collision_trailing_bytes", {"ColMap.mpc: file: 3 bytes after the last shape are ignored"}},
    {"collision_bad_index",
     {"ColMap.mpc: shape 6: point B index 9 is outside the list of the 5 points",
      "ColMap.mpc: shape 7: point A index -1 is outside the list of the 5 points"}},
    {"collision_zero_length",
     {"ColMap.mpc: shape 6: Cl segment has length 0: points 2 and 2 are both at (48, 64)",
      "ColMap.mpc: shape 7: Dr segment has length 0: points 0 and 5 are both at (16, 32)",
      "ColMap.mpc: point 5: warning: (16, 32) repeats point 0"}},
    {"collision_unknown_kind",
     {"ColMap.mpc: shape 6: kind 9 is unknown; kept but never drawn or found",
      "ColMap.mpc: shape 7: kind -7 is unknown; kept but never drawn or found"}},
    {"collision_duplicates_and_unused",
     {"ColMap.mpc: shape 6: warning: Pl duplicates shape 1", "ColMap.mpc: shape 7: warning: Cl duplicates shape 0",
      "ColMap.mpc: shape 8: warning: LG duplicates shape 3", "ColMap.mpc: point 5: warning: (48, 32) repeats point 1",
      "ColMap.mpc: point 6: note: (200, 200) is used only by removed shapes"}},
    {"collision_removed_shapes",
     {"ColMap.mpc: point 5: note: (200, 100) is used only by removed shapes",
      "ColMap.mpc: point 6: note: (220, 100) is used only by removed shapes",
      "ColMap.mpc: point 7: note: (30, 30) is used only by removed shapes"}},
    {"collision_point_without_shape", {"ColMap.mpc: point 5: note: (64, 64) is used by no shape"}},
    {"collision_outside_map",
     {"ColMap.mpc: shape 6: warning: Pl segment from (48, 32) to (300, 40) reaches outside the map's 256 x 128 pixels",
      "ColMap.mpc: shape 7: warning: Dr segment from (40, 128) to (48, 64) reaches outside the map's 256 x 128 pixels",
      "ColMap.mpc: shape 8: warning: LG marker at (-1, 5) lies outside the map's 256 x 128 pixels",
      "ColMap.mpc: point 10: note: (900, 900) is used only by removed shapes"}},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, CheckFixtures, testing::ValuesIn(FixtureCases),
                         [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.fixture); });

// The name serves as scratch folder and as test name, so two cases must not share it. The file is
// the entry of the copied map that putOddFile turns into the given kind.
struct OddFileCase {
    const char* name;
    const char* file;
    OddFile kind;
    std::vector<std::string> lines;
};

// The rest of the map is the clean fixture, so the odd file alone accounts for the lines. The
// leftover cases build theirs from LeftoverMessage and follow a change of its wording. The last
// two leftovers differ just in the ending after "saving-": "a1B2c3" is reported, "old" is not.
const OddFileCase OddFileCases[] = {
    {"TileMapFifo", "TileMap.mpt", OddFile::Fifo, {"TileMap.mpt: file: is a FIFO, not a regular file"}},
    {"CollisionMapFolder", "ColMap.mpc", OddFile::Folder, {"ColMap.mpc: file: is a folder, not a file"}},
    {"CollisionMapRandomDevice", "ColMap.mpc", OddFile::RandomDevice, {"ColMap.mpc: file: is a device, not a regular file"}},
    // without Map.cfg's size the tile file is not judged
    {"MapCfgFifo", "Map.cfg", OddFile::Fifo, {"Map.cfg: file: is a FIFO, not a regular file"}},
    {"MapCfgLarge", "Map.cfg", OddFile::LargeConfig,
     {"Map.cfg: file: is 314572800 bytes, more than any Map.cfg can be (at most 65536)"}},
    {"LeftoverOfTheTileMap", "TileMap.mpt.saving", OddFile::Leftover, {std::string("TileMap.mpt.saving: file: warning: ") + LeftoverMessage}},
    {"LeftoverWithAUniqueName", "ColMap.mpc.saving-a1B2c3", OddFile::Leftover,
     {std::string("ColMap.mpc.saving-a1B2c3: file: warning: ") + LeftoverMessage}},
    {"NoLeftoverByItsLooks", "ColMap.mpc.saving-old", OddFile::Leftover, {}},
};

class CheckOddFiles : public testing::TestWithParam<OddFileCase> {};

// What the editor refuses to open, check reports with the editor's reason, and it never waits on a FIFO.
TEST_P(CheckOddFiles, AreReportedWithTheEditorsReason)
{
    const OddFileCase& c = GetParam();
    // The case alters the map folder, so it works on a copy and leaves the shared fixture as the
    // other tests expect it.
    std::string directory = copiedFixture("clean", scratchFolder(c.name));
    // Fatal, because without the odd file the check would run on a plain copy and the failure
    // would seem to lie in the check.
    ASSERT_TRUE(putOddFile(directory, c.file, c.kind)) << c.name;
    CheckReport report;
    checkMapDirectory(report, directory, nullptr);
    EXPECT_EQ(reportLines(report, directory), c.lines);
    // Ties the counters to the list: each expected line is an error or a warning, none a note. For
    // NoLeftoverByItsLooks both sides are 0.
    EXPECT_EQ(report.errors + report.warnings, static_cast<int>(c.lines.size()));
}

INSTANTIATE_TEST_SUITE_P(Files, CheckOddFiles, testing::ValuesIn(OddFileCases),
                         [](const testing::TestParamInfo<OddFileCase>& info) { return std::string(info.param.name); });

TEST(CheckCounts, ErrorsAndWarningsAreCountedApart)
{
    std::string directory = fixturePath("collision_zero_length") + "/";
    CheckReport report;
    checkMapDirectory(report, directory, nullptr);
    // The two segments of length 0 are the errors; the point repeating point 0 is the warning.
    // None of these needs a sheet.
    EXPECT_EQ(report.errors, 2);
    EXPECT_EQ(report.warnings, 1);
}

// Without a sheet the tile count is unknown: only codes outside tile set 0 name no tile.
TEST(CheckCounts, WithoutASheetOnlyOtherTileSetsAreFlagged)
{
    std::string directory = fixturePath("tiles_cells_naming_no_tile") + "/";
    CheckReport report;
    checkMapDirectory(report, directory, nullptr);
    // With the sheet this fixture gives three lines. The one for B2 cell (3, 0) is gone here,
    // because its code 0x0008 lies in tile set 0.
    EXPECT_EQ(reportLines(report, directory),
              (std::vector<std::string>{"TileMap.mpt: F1 cell (2, 1): code 0x0105 names no tile: tile set 1 is never loaded",
                                        "TileMap.mpt: F2 cell (5, 0): code 0xFFFE names no tile: tile set -1 is never loaded"}));
}

// The editor's leftovers are notes: they are counted apart from warnings, which --strict counts.
TEST(CheckCounts, NotesAreCountedApartFromWarnings)
{
    CheckReport report;
    checkMapDirectory(report, fixturePath("collision_removed_shapes") + "/", nullptr);
    EXPECT_EQ(report.errors, 0);
    EXPECT_EQ(report.warnings, 0);
    // One for each of points 5, 6 and 7, which only removed shapes use.
    EXPECT_EQ(report.notes, 3);
}

// Without Map.cfg's size there is no area to hold the shapes to.
TEST(CheckCounts, WithoutAnAreaNoShapeIsOutside)
{
    // The bytes go straight to the collision check, with no map size. Checked as a folder, the
    // same file gives three warnings, one of them for a segment that merely touches y = 128,
    // already outside on a map 128 pixels high.
    std::vector<unsigned char> bytes = fileBytes(fixturePath("collision_outside_map/ColMap.mpc"));
    CheckReport report;
    checkCollisionBytes(report, "ColMap.mpc", bytes.data(), bytes.size());
    EXPECT_EQ(report.warnings, 0);
    // The note on point 10 stays: whether a shape uses a point does not depend on the map's size.
    EXPECT_EQ(report.notes, 1);
}

// A map with thousands of unused points must not print thousands of lines, but must count them all.
TEST(CheckCounts, OneClassListsAtMostItsBoundThenCountsTheRest)
{
    // Taken from the bound itself, so exactly 50 points go unlisted whatever its value.
    const int points = CheckLinesPerClass + 50;
    std::vector<unsigned char> bytes;
    // The 12-byte header: format number 1, the point count, then the shape count. With no shapes,
    // every point is unused.
    putInt32(bytes, 1);
    putInt32(bytes, points);
    putInt32(bytes, 0);
    for (int i = 0; i < points; ++i) {
        // Each point gets its own x, since equal points would add warnings for repeats and upset
        // the counts below.
        putInt32(bytes, i);
        putInt32(bytes, 0);
    }
    CheckReport report;
    checkCollisionBytes(report, "ColMap.mpc", bytes.data(), bytes.size());
    // The listed points and one closing line for the rest. Fatal, so that back() is not called on
    // an empty list.
    ASSERT_EQ(report.problems.size(), static_cast<std::size_t>(CheckLinesPerClass + 1));
    EXPECT_EQ(checkLine(report.problems.back()), "ColMap.mpc: file: note: 50 more points are used by no shape");
    // The counter goes by points, not lines: it is 49 more than the number of lines, and the
    // closing line adds nothing to it.
    EXPECT_EQ(report.notes, points);
    EXPECT_EQ(report.warnings, 0);
    EXPECT_EQ(report.errors, 0);
}

TEST(CheckJson, HoldsTheSameFindingsWithTextEscaped)
{
    CheckReport report;
    // Quotes and a backslash in the file name and a tab in the message, so both fields are seen to
    // be escaped.
    report.problems.push_back({"odd \"dir\"\\Map.cfg", "Width", "tab\there", CheckSeverity::Error});
    report.problems.push_back({"ColMap.mpc", "point 1", "unused", CheckSeverity::Warning});
    // Pushing problems by hand does not touch the counters, so they are set to match.
    report.errors = 1;
    report.warnings = 1;
    EXPECT_EQ(checkJson(report),
              "{\"errors\": 1, \"warnings\": 1, \"notes\": 0, \"problems\": [\n"
              "  {\"file\": \"odd \\\"dir\\\"\\\\Map.cfg\", \"record\": \"Width\", \"severity\": \"error\", "
              "\"message\": \"tab\\u0009here\"},\n"
              "  {\"file\": \"ColMap.mpc\", \"record\": \"point 1\", \"severity\": \"warning\", \"message\": \"unused\"}\n"
              "]}\n");
    // An empty list closes on the same line, without the line breaks that surround the entries
    // above.
    EXPECT_EQ(checkJson(CheckReport{}), "{\"errors\": 0, \"warnings\": 0, \"notes\": 0, \"problems\": []}\n");
}

} // namespace
