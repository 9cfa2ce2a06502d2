// Each maptool writer says why the writer refused an output file (read-only, hard-linked) and leaves it as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "ToolTestSupport.h"

namespace {

// Runs each maptool writer against an output file it must refuse, then checks the exit status, the
// exact message and the bytes left behind. Cases holds the commands; the one parameterised test
// builds a scratch folder for each, plants old text at the output path, makes that file read-only
// or hard-linked, and runs the command from inside the folder. The inputs are made first, because
// for the import cases the planted text replaces a file of the copied map.
const std::string Fixtures = MAPTOOL_FIXTURES;
const std::string Sheet = " --sheet " + Fixtures + "sheet_8_tiles.bmp";
const std::string OldText = "the old file, which must stay";

// What makes the output a file the writer refuses.
enum class Refusal { ReadOnly, HardLinked };

struct RefusedOutputCase {
    const char* name;
    std::string arguments;  // run in a scratch folder that holds map.tmx (the clean fixture) and map/ (a copy of it)
    const char* output;     // the file refused, relative to the scratch folder
    Refusal refusal;
    // The whole error output except its final newline. The test compares for equality, so an extra
    // warning fails the case too.
    const char* errPart;
};

// Output paths stay relative because the expected messages quote them that way; they resolve only
// because the test changes into the scratch folder first.
const RefusedOutputCase Cases[] = {
    {"RenderPng", "render " + Fixtures + "clean out.png" + Sheet, "out.png", Refusal::ReadOnly,
     "maptool render: out.png is read-only; it was left as it was"},
    {"RenderBmp", "render " + Fixtures + "clean out.bmp" + Sheet, "out.bmp", Refusal::HardLinked,
     "maptool render: out.bmp has 2 hard links, which a save would split; it was left as it was"},
    {"ExportTmx", "export-tmx " + Fixtures + "clean out.tmx" + Sheet, "out.tmx", Refusal::HardLinked,
     "maptool export-tmx: out.tmx has 2 hard links, which a save would split; it was left as it was"},
    {"ImportTileMap", "import-tmx map.tmx map", "map/TileMap.mpt", Refusal::ReadOnly,
     "maptool import-tmx: map/TileMap.mpt is read-only; it was left as it was; no file of the map was replaced"},
    {"ImportCollisionMap", "import-tmx map.tmx map", "map/ColMap.mpc", Refusal::HardLinked,
     "maptool import-tmx: map/ColMap.mpc has 2 hard links, which a save would split; it was left as it was; "
     "no file of the map was replaced"},
    {"DiffPng", "diff " + Fixtures + "clean " + Fixtures + "tiles_short --png out.png" + Sheet, "out.png",
     Refusal::ReadOnly, "maptool diff: out.png is read-only; it was left as it was"},
    {"MergeTiles", "merge " + Fixtures + "clean/TileMap.mpt " + Fixtures + "clean/TileMap.mpt " + Fixtures +
     "clean/TileMap.mpt out.mpt", "out.mpt", Refusal::ReadOnly, "maptool merge: out.mpt is read-only; it was left as it was"},
};

// Shown by its name when a case fails.
void PrintTo(const RefusedOutputCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedOutputs : public testing::TestWithParam<RefusedOutputCase> {};

TEST_P(RefusedOutputs, AreNamedWithWhyAndLeftAsTheyWere)
{
    const RefusedOutputCase& c = GetParam();
    std::string scratch = scratchFolder(c.name);
    ASSERT_EQ(runProgram(maptool("export-tmx " + Fixtures + "clean " + scratch + "map.tmx" + Sheet), scratch).status, 0);
    copiedFixture("clean", scratch);
    std::string output = scratch + c.output;
    // Must come before the chmod below, since a read-only file could refuse this write as well.
    writeFile(output, OldText);
    std::string twin = scratch + "twin";
    if (c.refusal == Refusal::ReadOnly) {
        ASSERT_EQ(chmod(output.c_str(), 0444), 0);
    } else {
        // The second name brings the link count to the 2 that the expected message reports.
        ASSERT_EQ(link(output.c_str(), twin.c_str()), 0);
    }

    ProgramRun run = runProgram("cd " + scratch + " && " + maptool(c.arguments), scratch);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, std::string(c.errPart) + "\n");
    EXPECT_EQ(fileText(output), OldText);
    if (c.refusal == Refusal::HardLinked) {
        // Both names share one file, so a write in place would show through the twin as well.
        EXPECT_EQ(fileText(twin), OldText);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, RefusedOutputs, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<RefusedOutputCase>& info) { return info.param.name; });

} // namespace
