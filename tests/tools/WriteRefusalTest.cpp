// Each maptool writer says why the writer refused an output file (read-only, hard-linked) and leaves it as it was,
// and each command that rewrites map files refuses an input that check calls damaged, naming it and what it would lose.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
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

// Lowers the shape count in a collision file's header to 0, so that every shape record lies past what it counts.
void countNoShapes(const std::string& path)
{
    std::vector<unsigned char> bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), 12u);
    std::fill(bytes.begin() + 8, bytes.begin() + 12, 0);
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// One command that rewrites map files, given a damaged input. The scratch folder holds map/ (a copy of fixture,
// spoiled further by spoil when it is set) and clean/ (the clean fixture).
struct DamagedInputCase {
    const char* name;
    std::string arguments;
    const char* fixture;
    void (*spoil)(const std::string& path);  // applied to map/ColMap.mpc
    const char* errPart;
};

// import-tmx and new read no map file: they write over what is there, so they are not here.
const DamagedInputCase DamagedInputCases[] = {
    {"ResizeOfACollisionFileCountingFewerShapesThanItHolds", "resize map 16x8", "clean", countNoShapes,
     "maptool resize: map/ColMap.mpc has 120 bytes after its last record; maptool check calls it damaged, and a save "
     "would lose the 120 bytes after its last record, which its header does not count (6 shapes' worth): it was "
     "left as it was"},
    {"ResizeOfACollisionFileCutShort", "resize map 32x8", "collision_truncated_shapes", nullptr,
     "maptool resize: map/ColMap.mpc is shorter than the 5 points and 6 shapes its header counts"},
    {"ResizeOfATileFileWithBytesAfterItsLayers", "resize map 16x8", "tiles_long", nullptr,
     "maptool resize: map/TileMap.mpt: 1046 bytes where its header's 16 x 8 needs 1036; the last 10 are ignored; "
     "maptool check calls it damaged, and a save would lose the 10 bytes after its last layer"},
    {"ResizeOfATileFileOfAnotherFormat", "resize map 16x16", "tiles_format_number_2", nullptr,
     "maptool resize: map/TileMap.mpt: format number 2, where the only format is 1"},
    {"MergeOfACollisionFileCountingFewerShapesThanItHolds",
     "merge clean/ColMap.mpc map/ColMap.mpc clean/ColMap.mpc out.mpc", "clean", countNoShapes,
     "maptool merge: map/ColMap.mpc has 120 bytes after its last record; maptool check calls it damaged"},
    {"MergeOfATileFileWithBytesAfterItsLayers", "merge clean/TileMap.mpt clean/TileMap.mpt map/TileMap.mpt out.mpt",
     "tiles_long", nullptr, "maptool merge: map/TileMap.mpt: 1046 bytes where its header's 16 x 8 needs 1036"},
};

void PrintTo(const DamagedInputCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedInputs : public testing::TestWithParam<DamagedInputCase> {};

// The bytes of every file under folder, by path.
std::map<std::string, std::vector<unsigned char>> filesUnder(const std::string& folder)
{
    std::map<std::string, std::vector<unsigned char>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().string()] = fileBytes(entry.path().string());
    }
    return files;
}

TEST_P(DamagedInputs, AreRefusedNamingTheFileAndWhatASaveWouldLoseAndNothingIsWritten)
{
    const DamagedInputCase& c = GetParam();
    std::string scratch = scratchFolder(c.name);
    copyMapFolder(Fixtures + c.fixture, scratch + "map");
    copyMapFolder(Fixtures + "clean", scratch + "clean");
    if (c.spoil) c.spoil(scratch + "map/ColMap.mpc");
    auto before = filesUnder(scratch + "map"), cleanBefore = filesUnder(scratch + "clean");

    ProgramRun run = runProgram("cd " + scratch + " && " + maptool(c.arguments), scratch);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.find(c.errPart), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(filesUnder(scratch + "map") == before);
    EXPECT_TRUE(filesUnder(scratch + "clean") == cleanBefore);
    EXPECT_FALSE(std::filesystem::exists(scratch + "out.mpc"));
    EXPECT_FALSE(std::filesystem::exists(scratch + "out.mpt"));
}

INSTANTIATE_TEST_SUITE_P(Writers, DamagedInputs, testing::ValuesIn(DamagedInputCases),
                         [](const testing::TestParamInfo<DamagedInputCase>& info) { return info.param.name; });

} // namespace
