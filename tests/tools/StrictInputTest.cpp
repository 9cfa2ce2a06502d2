// Command-line counts taken only as whole numbers, and import-tmx refusing a TMX that is no regular file or too large.
#include <gtest/gtest.h>

#include "ToolTestSupport.h"

namespace {

const std::string Clean = fixturePath("clean");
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

TEST_P(CountOption, TakesAWholeNumberOrIsRefused) { checkCommandCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Commands, CountOption, testing::ValuesIn(CountCases),
                         [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// What import-tmx is handed in place of its TMX.
enum class OddTmx { Fifo, Zeros, Oversized };

struct OddTmxCase {
    const char* name;
    OddTmx kind;
    const char* errPart;
};

const OddTmxCase OddTmxCases[] = {
    {"Fifo", OddTmx::Fifo, "map.tmx: is a FIFO, not a regular file"},
    {"EndlessZeros", OddTmx::Zeros, "map.tmx: is a device, not a regular file"},
    {"OverOneGiB", OddTmx::Oversized, "map.tmx: is 1073741825 bytes, more than any map.tmx can be (at most 1073741824)"},
};

class OddTmxFile : public testing::TestWithParam<OddTmxCase> {};

// A FIFO once made import-tmx wait for ever and /dev/zero never ended: both are refused before a byte is read.
TEST_P(OddTmxFile, IsRefusedBeforeAnythingIsRead)
{
    const OddTmxCase& c = GetParam();
    std::string scratch = scratchFolder(c.name);
    std::string tmx = scratch + "map.tmx";
    bool made = false;
    if (c.kind == OddTmx::Fifo) made = mkfifo(tmx.c_str(), 0644) == 0;
    if (c.kind == OddTmx::Zeros) made = symlink("/dev/zero", tmx.c_str()) == 0;
    if (c.kind == OddTmx::Oversized) made = (writeFile(tmx, "<?xml"), truncate(tmx.c_str(), (1ll << 30) + 1) == 0);
    if (!made) GTEST_SKIP() << "this machine cannot make the odd file here";
    ProgramRun run = runProgram(maptool("import-tmx " + tmx + " " + scratch + "map"), scratch);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(scratch + "map"));
}

INSTANTIATE_TEST_SUITE_P(Import, OddTmxFile, testing::ValuesIn(OddTmxCases),
                         [](const testing::TestParamInfo<OddTmxCase>& info) { return info.param.name; });

} // namespace
