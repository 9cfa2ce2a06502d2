// Command-line counts taken only as whole numbers, and import-tmx refusing a TMX that is no regular file or too
// large, or a map folder holding what no map file can be.
#include <gtest/gtest.h>

#include "ToolTestSupport.h"

namespace {

// Gives maptool odd command lines and odd files and looks at how it ends. The first table pairs
// command lines with the outcome that checkCommandCase looks for: text that is no plain decimal
// number, or a number past 2147483647, is refused, while 0 and 007 pass. The second table names a
// kind of odd file, which the test body makes in a scratch folder before it runs import-tmx and
// compares the status, the error text and what is left on disk.
const std::string Clean = fixturePath("clean");
// Has to stand above the tables: globals of one file are set up in the order they are written, so
// CountCases can join Clean and Tiles into its command lines only when both come first.
const std::string Tiles = fixturePath("clean/TileMap.mpt");

// Every count option of the subcommand table, with values that once read as 0 or as a number cut short.
const CommandCase CountCases[] = {
    {"DiffLimitLetters", "diff --limit abc " + Clean + " " + Clean, 2, "",
     "maptool diff: --limit: \"abc\" is not a whole number of 0 or more"},
    {"DiffLimitTrailing", "diff --limit 3x " + Clean + " " + Clean, 2, "",
     "maptool diff: --limit: \"3x\" is not a whole number of 0 or more"},
    {"DiffLimitFraction", "diff --limit=1.5 " + Clean + " " + Clean, 2, "",
     "maptool diff: --limit: \"1.5\" is not a whole number of 0 or more"},
    {"DiffLimitEmpty", "diff --limit= " + Clean + " " + Clean, 2, "",
     "maptool diff: --limit: \"\" is not a whole number of 0 or more"},
    {"DiffLimitNegative", "diff --limit=-1 " + Clean + " " + Clean, 2, "",
     "maptool diff: --limit: \"-1\" is not a whole number of 0 or more"},
    {"DiffLimitBlank", "diff '--limit= 4' " + Clean + " " + Clean, 2, "",
     "maptool diff: --limit: \" 4\" is not a whole number of 0 or more"},
    {"DiffLimitHuge", "diff --limit 99999999999 " + Clean + " " + Clean, 2, "",
     "maptool diff: --limit: 99999999999 is more than 2147483647"},
    {"DiffLimitZero", "diff --limit 0 " + Clean + " " + Clean, 0, "", ""},
    {"DiffLimitLeadingZeros", "diff --limit 007 " + Clean + " " + Clean, 0, "", ""},
    {"MergeLimitLetters", "merge --limit ten " + Tiles + " " + Tiles + " " + Tiles + " out.mpt", 2, "",
     "maptool merge: --limit: \"ten\" is not a whole number of 0 or more"},
    {"GitMergeLimitLetters", "git-merge --limit=1e3 " + Tiles + " ours.mpt " + Tiles + " TileMap.mpt", 2, "",
     "maptool git-merge: --limit: \"1e3\" is not a whole number of 0 or more"},
    {"RenderThreadsLetters", "render --threads four " + Clean + " out.png", 2, "",
     "maptool render: --threads: \"four\" is not a whole number of 0 or more"},
    {"RenderThreadsNegative", "render --threads=-2 " + Clean + " out.png", 2, "",
     "maptool render: --threads: \"-2\" is not a whole number of 0 or more"},
    {"DiffLimitHex", "diff --limit 0x10 " + Clean + " " + Clean, 2, "",
     "maptool diff: --limit: \"0x10\" is not a whole number of 0 or more"},
    {"DiffLimitPastLongLong", "diff --limit 99999999999999999999 " + Clean + " " + Clean, 2, "",
     "maptool diff: --limit: 99999999999999999999 is more than 2147483647"},
    {"GitDiffLimitTrailing", "git-diff --limit 1x Map/ColMap.mpc " + Clean + "/ColMap.mpc 0 100644 " + Clean +
     "/ColMap.mpc 0 100644", 2, "", "maptool git-diff: --limit: \"1x\" is not a whole number of 0 or more"},
    {"RenderThreadsEmpty", "render --threads= " + Clean + " out.png", 2, "",
     "maptool render: --threads: \"\" is not a whole number of 0 or more"},
    {"RenderThreadsMinusOne", "render --threads -1 " + Clean + " out.png", 2, "",
     "maptool render: --threads: \"-1\" is not a whole number of 0 or more"},
    {"RenderThreadsTrailing", "render --threads 1x " + Clean + " out.png", 2, "",
     "maptool render: --threads: \"1x\" is not a whole number of 0 or more"},
    {"RenderThreadsHex", "render --threads=0x10 " + Clean + " out.png", 2, "",
     "maptool render: --threads: \"0x10\" is not a whole number of 0 or more"},
    {"RenderThreadsPastLongLong", "render --threads 99999999999999999999 " + Clean + " out.png", 2, "",
     "maptool render: --threads: 99999999999999999999 is more than 2147483647"},
};

class CountOption : public testing::TestWithParam<CommandCase> {};

// The row carries both the command line and its outcome, so a further count option needs only a
// further row.
TEST_P(CountOption, TakesAWholeNumberOrIsRefused) { checkCommandCase(GetParam()); }

// gtest makes the row's name part of the test's name, so it must be unique within the table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, CountOption, testing::ValuesIn(CountCases),
                         [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// What import-tmx is handed in place of its TMX, or finds in the map folder it writes.
enum class OddTmx { Fifo, Zeros, Null, Oversized, FolderConfigFifo, FolderTilesLinkToNull };

struct OddTmxCase {
    const char* name;
    OddTmx kind;
    // Sought anywhere in the error output, so it starts at map.tmx or map/ and leaves out the
    // scratch folder's path, which the row cannot know.
    const char* errPart;
};

// Four rows make the TMX itself odd and two put the odd file into the target folder. The oversized
// one is a single byte past the limit: 1073741824 + 1 = 1073741825.
const OddTmxCase OddTmxCases[] = {
    {"Fifo", OddTmx::Fifo, "map.tmx: is a FIFO, not a regular file"},
    {"EndlessZeros", OddTmx::Zeros, "map.tmx: is a device, not a regular file"},
    {"DevNull", OddTmx::Null, "map.tmx: is a device, not a regular file"},
    {"OverOneGiB", OddTmx::Oversized, "map.tmx: is 1073741825 bytes, more than any map.tmx can be (at most 1073741824)"},
    {"FolderMapCfgFifo", OddTmx::FolderConfigFifo, "map/Map.cfg is a FIFO, not a regular file"},
    {"FolderTileMapLinkToNull", OddTmx::FolderTilesLinkToNull,
     "map/TileMap.mpt links to /dev/null, which is not a regular file; it was left as it was"},
};

class OddTmxFile : public testing::TestWithParam<OddTmxCase> {};

// A FIFO once made import-tmx wait for ever and /dev/zero never ended: both are refused before a byte is read,
// and so is what no map file can be in the folder it writes, which is left as it was.
TEST_P(OddTmxFile, IsRefusedBeforeAnythingIsRead)
{
    const OddTmxCase& c = GetParam();
    std::string scratch = scratchFolder(c.name);
    std::string tmx = scratch + "map.tmx";
    std::string folder = scratch + "map/";
    bool inFolder = c.kind == OddTmx::FolderConfigFifo || c.kind == OddTmx::FolderTilesLinkToNull;
    if (inFolder) {
        // The folder cases need a TMX that can be imported, so one is exported from the clean map
        // first; otherwise the refusal could come from the TMX and say nothing about the folder.
        ProgramRun exported = runProgram(maptool("export-tmx " + Clean + " " + tmx + " --sheet " +
                                                 fixturePath("sheet_8_tiles.bmp")), scratch);
        ASSERT_EQ(exported.status, 0) << exported.err;
        std::filesystem::create_directory(folder);
    }
    // Stays false when the system call fails, as on a file system without FIFOs, and the test is
    // then skipped rather than failed.
    bool made = false;
    if (c.kind == OddTmx::Fifo) made = mkfifo(tmx.c_str(), 0644) == 0;
    // A link is enough, since opening it reaches the device, and unlike a device node it can be
    // made without special rights.
    if (c.kind == OddTmx::Zeros) made = symlink("/dev/zero", tmx.c_str()) == 0;
    if (c.kind == OddTmx::Null) made = symlink("/dev/null", tmx.c_str()) == 0;
    // The comma runs writeFile first, because truncate needs an existing file. It then stretches
    // the five bytes to 2^30 + 1; the added part reads as zeros and on many file systems takes no
    // disk space.
    if (c.kind == OddTmx::Oversized) made = (writeFile(tmx, "<?xml"), truncate(tmx.c_str(), (1ll << 30) + 1) == 0);
    if (c.kind == OddTmx::FolderConfigFifo) made = mkfifo((folder + "Map.cfg").c_str(), 0644) == 0;
    if (c.kind == OddTmx::FolderTilesLinkToNull) made = symlink("/dev/null", (folder + "TileMap.mpt").c_str()) == 0;
    if (!made) GTEST_SKIP() << "this machine cannot make the odd file here";
    // If the import waits on the FIFO or reads without end, timeout stops it after 20 seconds and
    // returns 124, so the status check fails instead of the test run hanging.
    ProgramRun run = runProgram("timeout 20 " + maptool("import-tmx " + tmx + " " + scratch + "map"), scratch);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
    if (!inFolder) {
        // The test has not made this folder when the TMX is the odd file, so finding it would mean
        // that import-tmx had begun to write.
        EXPECT_FALSE(std::filesystem::exists(scratch + "map"));
        return;
    }
    // Counts the folder's entries. The link to /dev/null is one entry, just as the FIFO is, and a
    // temporary file left behind would make the count 2.
    auto left = std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    EXPECT_EQ(left, 1) << "the odd file alone stays, and nothing is written beside it";
}

INSTANTIATE_TEST_SUITE_P(Import, OddTmxFile, testing::ValuesIn(OddTmxCases),
                         [](const testing::TestParamInfo<OddTmxCase>& info) { return info.param.name; });

} // namespace
