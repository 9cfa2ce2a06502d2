// The program refuses to write its output over its own inputs: the sheet, the map's files, through links too.
#include <gtest/gtest.h>

#include <map>

#include "ToolTestSupport.h"

namespace {

// One command run in a scratch folder that holds the editor's layout: Data/Maps/Map1/ (a clean map) and
// Data/Tiles/Tile1.bmp. Before it runs, link ("NAME->TARGET" symbolic, "NAME=>TARGET" hard, relative to the
// folder) is made when not empty; "!NAME" removes that file instead.
struct OutputCase {
    const char* name;
    const char* arguments;
    const char* link;
    const char* message;  // expected in the one line of stderr
};

const char SheetRefusal[] = "would write over the tile sheet";
const char MapFileRefusal[] = "would write over the map file";

const OutputCase OutputCases[] = {
    {"RenderOverTheEditorsSheet", "render Data/Maps/Map1 Data/Tiles/Tile1.bmp", "",
     "maptool render: Data/Tiles/Tile1.bmp: would write over the tile sheet Data/Maps/Map1/../../Tiles/Tile1.bmp"},
    {"RenderOverTheGivenSheet", "render Data/Maps/Map1 sheet.bmp --sheet sheet.bmp", "sheet.bmp=>Data/Tiles/Tile1.bmp",
     SheetRefusal},
    {"RenderThroughALinkToTheSheet", "render Data/Maps/Map1 out.png", "out.png->Data/Tiles/Tile1.bmp", SheetRefusal},
    {"RenderOverAHardLinkOfTheSheet", "render Data/Maps/Map1 copy.bmp", "copy.bmp=>Data/Tiles/Tile1.bmp", SheetRefusal},
    {"RenderThroughALinkToTheTileMap", "render Data/Maps/Map1 out.bmp", "out.bmp->Data/Maps/Map1/TileMap.mpt",
     MapFileRefusal},
    {"RenderThroughALinkWithDotDots", "render Data/Maps/Map1 out.bmp", "out.bmp->Data/Tiles/../Maps/Map1/ColMap.mpc",
     MapFileRefusal},
    {"ExportOverTheColMap", "export-tmx Data/Maps/Map1 Data/Maps/Map1/ColMap.mpc", "",
     "maptool export-tmx: Data/Maps/Map1/ColMap.mpc: would write over the map file Data/Maps/Map1/ColMap.mpc"},
    {"ExportOverAMissingColMap", "export-tmx Data/Maps/Map1 Data/Maps/../Maps/Map1/ColMap.mpc", "!Data/Maps/Map1/ColMap.mpc",
     MapFileRefusal},
    {"ExportOverMapCfgByAnotherPath", "export-tmx Data/Maps/Map1 Data/Maps/../Maps/Map1/./Map.cfg", "", MapFileRefusal},
    {"ExportOverTheSheet", "export-tmx Data/Maps/Map1 Data/Tiles/Tile1.bmp", "", SheetRefusal},
    {"DiffPngOverTheTileMap", "diff Data/Maps/Map1 Data/Maps/Map1 --png Data/Maps/Map1/TileMap.mpt", "",
     "maptool diff: --png: Data/Maps/Map1/TileMap.mpt: the picture is a PNG; name it .png"},
    {"DiffPngOverTheGivenSheet", "diff Data/Maps/Map1 Data/Maps/Map1 --png sheet.png --sheet sheet.png",
     "sheet.png->Data/Tiles/Tile1.bmp", "maptool diff: --png: sheet.png: would write over the tile sheet"},
    {"DiffPngThroughALinkToTheTileMap", "diff Data/Maps/Map1 Data/Maps/Map1 --png out.png",
     "out.png->Data/Maps/Map1/TileMap.mpt", MapFileRefusal},
    {"DiffPngOverADiffedFile", "diff side.png Data/Maps/Map1/TileMap.mpt --png side.png",
     "side.png=>Data/Maps/Map1/TileMap.mpt", MapFileRefusal},
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

// Every file under folder with its bytes, links read as their target.
std::map<std::string, std::string> snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string path = entry.path().string();
        if (entry.is_symlink()) files[path] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) files[path] = fileText(path);
    }
    return files;
}

bool makeLink(const std::string& scratch, const std::string& link)
{
    if (link.empty()) return true;
    if (link[0] == '!') return std::filesystem::remove(scratch + link.substr(1));
    std::size_t hard = link.find("=>"), symbolic = link.find("->");
    std::size_t at = hard != std::string::npos ? hard : symbolic;
    std::string name = scratch + link.substr(0, at), target = link.substr(at + 2);
    std::error_code failed;
    if (hard != std::string::npos) std::filesystem::create_hard_link(scratch + target, name, failed);
    // a symbolic link's target is relative to the link's own folder, the scratch folder here
    else std::filesystem::create_symlink(target, name, failed);
    return !failed;
}

class OutputsOverInputs : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputsOverInputs, AreRefusedAndEveryFileIsKept)
{
    const OutputCase& c = GetParam();
    std::string scratch = scratchFolder(c.name);
    std::filesystem::create_directories(scratch + "Data/Maps/Map1");
    std::filesystem::create_directories(scratch + "Data/Tiles");
    for (const char* file : {"Map.cfg", "TileMap.mpt", "ColMap.mpc"})
        std::filesystem::copy_file(fixturePath(std::string("clean/") + file), scratch + "Data/Maps/Map1/" + file);
    std::filesystem::copy_file(fixturePath("sheet_8_tiles.bmp"), scratch + "Data/Tiles/Tile1.bmp");
    ASSERT_TRUE(makeLink(scratch, c.link)) << c.link;
    std::map<std::string, std::string> before = snapshot(scratch + "Data");
    // the outputs of stdout and stderr go beside the folder, so that the snapshot sees only the map and sheet
    std::string logs = scratchFolder(std::string(c.name) + "_logs");
    ProgramRun run = runProgram("cd " + scratch + " && " + maptool(c.arguments), logs);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(snapshot(scratch + "Data") == before) << "a file of the map or the sheet changed";
}

INSTANTIATE_TEST_SUITE_P(Commands, OutputsOverInputs, testing::ValuesIn(OutputCases),
                         [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// The same commands with an output of their own still write it.
TEST(OutputsBesideInputs, AreWritten)
{
    std::string scratch = scratchFolder("outputs_beside_inputs");
    std::filesystem::create_directories(scratch + "Data/Maps");
    copyMapFolder(fixturePath("clean"), scratch + "Data/Maps/Map1");
    std::filesystem::create_directories(scratch + "Data/Tiles");
    std::filesystem::copy_file(fixturePath("sheet_8_tiles.bmp"), scratch + "Data/Tiles/Tile1.bmp");
    for (const char* arguments : {"render Data/Maps/Map1 Data/Tiles/Tile2.bmp", "export-tmx Data/Maps/Map1 Data/Maps/Map1.tmx",
                                  "diff Data/Maps/Map1 Data/Maps/Map1 --png Data/Maps/Map1/picture.PNG"}) {
        ProgramRun run = runProgram("cd " + scratch + " && " + maptool(arguments), scratch);
        EXPECT_EQ(run.status, 0) << arguments << ": " << run.err;
    }
    for (const char* written : {"Data/Tiles/Tile2.bmp", "Data/Maps/Map1.tmx", "Data/Maps/Map1/picture.PNG"})
        EXPECT_TRUE(std::filesystem::is_regular_file(scratch + written)) << written;
}

} // namespace
