// import-tmx on files a new user or an attacker hands it: one clear line and nothing created for what it refuses,
// one warning for each kind of thing it drops, and a Map.cfg the editor accepts whatever the name.
#include <gtest/gtest.h>

#include "tiles/MapConfig.h"
#include "ToolTestSupport.h"

namespace {

// Runs the maptool binary as a separate process on fixture maps and judges it by exit status,
// stderr and what it leaves on disk. A table of cases feeds one parameterised test, which splits
// stderr into lines and pairs them by position with the expected parts. Cases with status 0 go on
// to read back the written Map.cfg, while refused ones end at the check that no target folder
// exists. Two separate tests cover a target folder that already exists and one whose parent is
// missing.
struct ImportFaultCase {
    // Serves as both the test name suffix and the scratch folder name, so it must be unique and
    // made of letters, digits or underscores.
    const char* name;
    const char* fixture;
    int status;
    std::vector<std::string> errParts; // each on its own line of stderr, in this order
};

// The number of parts must equal the number of stderr lines, so a new warning in the tool needs a
// new entry here, in printing order. Rows with status 2 hold a single part, those with status 0
// one part per warning.
const ImportFaultCase ImportFaultCases[] = {
    {"TiledJson", "json_map.tmj", 2,
     {"json_map.tmj: not a TMX map: it looks like a Tiled JSON map; save it as TMX (XML) in Tiled"}},
    {"NotXml", "not_xml.tmx", 2, {"not_xml.tmx: not a TMX map (not XML)"}},
    {"XmlNotWellFormed", "xml_not_well_formed.tmx", 2, {"not a TMX map: its XML is not well-formed (XML_ERROR_"}},
    {"WidthFraction", "width_fraction.tmx", 2, {"width_fraction.tmx: <map> width=\"16.5\" is not a whole number"}},
    {"WidthHuge", "width_huge.tmx", 2, {"<map> width=\"99999999999999999999\" is out of range"}},
    {"ZlibTrailing", "zlib_trailing.tmx", 2, {"layer B1: zlib data has 3 bytes after its end"}},
    {"GzipTrailing", "gzip_trailing.tmx", 2, {"layer B1: gzip data has 8 bytes after its end"}},
    {"NameTooLong", "name_too_long.tmx", 0,
     {"warning: the map's name does not fit Map.cfg as it is: cut from 300 to 248 bytes", "no tile layer B1",
      "no tile layer B2", "no tile layer F1", "no tile layer F2"}},
    {"NameNotUtf8", "name_not_utf8.tmx", 0,
     {"warning: the map's name does not fit Map.cfg as it is: bytes that are not UTF-8 replaced by U+FFFD",
      "no tile layer B1", "no tile layer B2", "no tile layer F1", "no tile layer F2"}},
    {"EverythingDropped", "objects_with_names_and_properties.tmx", 0,
     {"warning: layer B1: 2 flipped or rotated cells read unflipped", "no tile layer F1", "no tile layer F2",
      "object layer \"Notes\" is not a collision kind; left out",
      "warning: 2 objects left out (3 in Cl, 4 in Cl): a segment layer holds only polylines and polygons",
      "warning: 1 object left out (5 in LG): a marker layer holds only points",
      "warning: 3 custom properties dropped (only maptool-* properties are read)",
      "warning: 3 object names dropped", "warning: 2 object types or classes dropped",
      "warning: 1 hidden object read as shown", "warning: 2 layers' opacity dropped", "warning: 1 hidden layer read as shown",
      "warning: 1 layer's offset dropped", "warning: 1 layer's tint colour dropped",
      "warning: 1 layer's parallax factor dropped", "warning: 1 layer's class dropped",
      "warning: 2 image layers left out", "warning: 1 map background colour dropped"}},
};

// "a\nb\n" and "a\nb" both give {"a", "b"}, and empty text gives no lines. An empty line in the
// middle is kept and so counts as a line.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Takes a last line that has no newline; after a closing newline start equals the size and
    // nothing is added.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

class ImportFaults : public testing::TestWithParam<ImportFaultCase> {};

TEST_P(ImportFaults, SayWhatWasRefusedOrDroppedLineByLine)
{
    const ImportFaultCase& c = GetParam();
    std::string scratch = scratchFolder(c.name);
    // Not created here, so its existence after the run can only come from the tool. The captured
    // output files lie beside it in scratch.
    std::string target = scratch + "New";
    ProgramRun run = runProgram(maptool("import-tmx " + fixturePath(c.fixture) + " " + target), scratch);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::vector<std::string> lines = linesOf(run.err);
    // Has to stop the test on a mismatch, because the loop below indexes errParts by line number.
    ASSERT_EQ(lines.size(), c.errParts.size()) << run.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Position 0 means the line starts with the prefix, not merely contains it.
        EXPECT_EQ(lines[i].find("maptool import-tmx: "), 0u) << lines[i];
        EXPECT_NE(lines[i].find(c.errParts[i]), std::string::npos) << lines[i];
    }
    if (c.status != 0) {
        EXPECT_FALSE(std::filesystem::exists(target)) << "a refused import creates nothing";
        return;
    }
    std::vector<unsigned char> config = fileBytes(target + "/Map.cfg");
    // Placeholder values for the parser to fill; the test checks that the file is accepted, not
    // what was read.
    MapConfig read{"", 0, 0};
    MapConfigProblem problem;
    EXPECT_TRUE(parseMapConfig(config.data(), config.size(), read, problem)) << mapConfigReason(problem);
}

// The suffix makes a failing case readable in the output, as in
// Fixtures/ImportFaults.SayWhatWasRefusedOrDroppedLineByLine/ZlibTrailing.
INSTANTIATE_TEST_SUITE_P(Fixtures, ImportFaults, testing::ValuesIn(ImportFaultCases),
                         [](const testing::TestParamInfo<ImportFaultCase>& info) { return std::string(info.param.name); });

// A folder that was there before a refused import stays, empty as it was.
TEST(ImportFaults, ARefusedImportKeepsAnExistingFolder)
{
    std::string scratch = scratchFolder("existing_folder");
    std::filesystem::create_directories(scratch + "map");
    // This fixture is refused for its layer data, not for the folder. Stdout and stderr are caught
    // in scratch, outside map, so they cannot upset the emptiness check.
    ProgramRun run = runProgram(maptool("import-tmx " + fixturePath("zlib_trailing.tmx") + " " + scratch + "map"), scratch);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(std::filesystem::is_directory(scratch + "map"));
    EXPECT_TRUE(std::filesystem::is_empty(scratch + "map"));
}

// A folder that cannot be made is named with the system's reason, after the map was read.
TEST(ImportFaults, AFolderThatCannotBeMadeIsNamed)
{
    std::string scratch = scratchFolder("no_parent");
    // The table above shows this fixture importing with status 0, so the failure here comes from
    // the target path, whose parent folders do not exist.
    ProgramRun run = runProgram(
        maptool("import-tmx " + fixturePath("name_too_long.tmx") + " " + scratch + "missing/parent/map"), scratch);
    EXPECT_EQ(run.status, 2);
    // Searches the whole of stderr, since warnings about the map may stand before this message.
    EXPECT_NE(run.err.find("missing/parent/map: cannot be created (No such file or directory)"), std::string::npos)
        << run.err;
}

} // namespace
