// The maptool program's command lines: exit statuses, one-line errors, and the round trip through real files.
#include <gtest/gtest.h>

#include <unistd.h>

#include "io/FolderLock.h"
#include "tests/support/LockHolder.h"
#include "io/SaveBatch.h"
#include "ToolTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/maptool/cli/SubcommandTable.h"

namespace {

// Runs the built maptool as a separate program and judges it by what a calling script would see:
// exit status, stdout, stderr and the files left behind. Two tables drive parameterised tests, one
// of plain command lines and one of odd files put in place of a map file or the sheet; the other
// tests write out their own steps in scratch folders. Tests that damage or lock a map work on
// copies or new folders, so the shared fixtures stay as they are. In the folder tests the test
// process itself plays the editor, holding a FolderLock while the tool runs and releasing it
// afterwards.
const std::string Fixtures = MAPTOOL_FIXTURES;
// The leading space lets this be appended straight to a command line. Names are joined to Fixtures
// without a separator, so MAPTOOL_FIXTURES has to end in a slash. Fixtures must stay defined above
// this and the tables: they copy it during static initialisation, which runs in order of
// definition within one source file.
const std::string Sheet = " --sheet " + Fixtures + "sheet_8_tiles.bmp";
// The crafted sheets that the library's loader read past its buffers or stalled on.
const std::string Rle8Sheet = " --sheet " SHEET_FIXTURES "sheet_rle8_runs_past_rows.bmp";
const std::string Rle4Sheet = " --sheet " SHEET_FIXTURES "sheet_rle4_runs_past_rows.bmp";
const std::string FarPixelsSheet = " --sheet " SHEET_FIXTURES "sheet_pixels_start_past_end.bmp";
// One text for both run-length sheets: the refusal does not say whether the sheet is RLE8 or RLE4,
// so the rows for both kinds expect these same words.
const char RunLengthRefusal[] = "cannot read the tile sheet: it is a run-length coded BMP, which is not read";
// The offset is 16 below 2^31, so it still fits a signed 32-bit int, but adding 16 or more to it
// would overflow one. The refusal has to come from comparing the offset with the file's length,
// 822 bytes.
const char FarPixelsRefusal[] = "cannot read the tile sheet: it puts its pixels at byte 2147483632, past its end at byte 822";

// The columns are the test's name, the arguments, the exit status, and the texts looked for in
// stdout and in stderr. Status 1 belongs to check alone, for problems found in the map, which it
// lists on stdout; a command that could not do its work ends with 2 and an error on stderr. So the
// same kind of bad Map.cfg gives 1 in CheckRefusedConfig and 2 in RenderRefusedConfig. Shortened
// options work while they are unambiguous: --str and --sh are taken, but --s could be --strict or
// --sheet and is refused.
const CommandCase CommandCases[] = {
    {"NoCommand", "", 2, "", "usage: maptool COMMAND"},
    {"Overview", "--help", 0, "usage: maptool COMMAND", ""},
    {"UnknownCommand", "paint", 2, "", "maptool: unknown command paint"},
    {"CheckHelp", "check --help", 0, "usage: maptool check MAPDIR", ""},
    {"RenderHelp", "render --help", 0, "usage: maptool render MAPDIR", ""},
    {"ExportHelp", "export-tmx --help", 0, "usage: maptool export-tmx MAPDIR", ""},
    {"ImportHelp", "import-tmx --help", 0, "usage: maptool import-tmx IN.tmx", ""},
    {"CheckNoDirectory", "check " + Fixtures + "absent", 2, "", "not a map directory"},
    {"CheckUnknownOption", "check " + Fixtures + "clean --colour", 2, "", "maptool check: unknown option --colour"},
    {"CheckOptionWithoutValue", "check " + Fixtures + "clean --sheet", 2, "", "option --sheet needs a value"},
    {"CheckBadSheet", "check " + Fixtures + "clean --sheet " + Fixtures + "clean/Map.cfg", 2, "", "cannot read the tile sheet"},
    {"CheckClean", "check " + Fixtures + "clean" + Sheet, 0, "", ""},
    {"CheckErrors", "check " + Fixtures + "collision_bad_index" + Sheet, 1, "ColMap.mpc: shape 6: point B index 9", ""},
    {"CheckWarningsOnly", "check " + Fixtures + "collision_duplicates_and_unused" + Sheet, 0, "warning: Pl duplicates", ""},
    {"CheckWarningsStrict", "check --strict " + Fixtures + "collision_duplicates_and_unused" + Sheet, 1, "warning:", ""},
    {"CheckJson", "check --json " + Fixtures + "cfg_width_zero", 1, "{\"errors\": 1, \"warnings\": 0", ""},
    {"CheckRefusedConfig", "check " + Fixtures + "cfg_width_not_power_of_two", 1, "Map.cfg: Width: 100 is not a power of two", ""},
    {"RenderWithoutSheet", "render " + Fixtures + "clean out.png", 2, "", "no tile sheet: give --sheet FILE"},
    {"RenderRefusedConfig", "render " + Fixtures + "cfg_width_zero out.png" + Sheet, 2, "", "Map.cfg: Width 0 is less than 1"},
    {"RenderBadLayer", "render " + Fixtures + "clean out.png --layers B1,C3" + Sheet, 2, "", "\"C3\" is not one of"},
    {"RenderBadBackground", "render " + Fixtures + "clean out.png --background blue" + Sheet, 2, "", "neither RRGGBB"},
    {"RenderSignedBackground", "render " + Fixtures + "clean out.png --background=-00001" + Sheet, 2, "",
     "--background: \"-00001\" is neither RRGGBB (hex) nor none"},
    {"RenderBlankBackground", "render " + Fixtures + "clean out.png '--background= 0000f'" + Sheet, 2, "",
     "--background: \" 0000f\" is neither RRGGBB (hex) nor none"},
    {"RenderTransparentBmp", "render " + Fixtures + "clean out.bmp --background none" + Sheet, 2, "", "a BMP has no transparency"},
    {"RenderUnwritable", "render " + Fixtures + "clean /nonexistent/out.png" + Sheet, 2, "", "/nonexistent/out.png: cannot be created"},
    {"ExportBadData", "export-tmx " + Fixtures + "clean out.tmx --data xml" + Sheet, 2, "", "neither csv nor base64"},
    {"ImportMissing", "import-tmx " + Fixtures + "absent.tmx out", 2, "", "absent.tmx: "},
    {"CheckNoArgument", "check", 2, "", "maptool check: expects one MAPDIR (see maptool check --help)"},
    {"RenderOneArgument", "render " + Fixtures + "clean", 2, "", "maptool render: expects MAPDIR and OUT.png"},
    {"ExportThreeArguments", "export-tmx a b c", 2, "", "maptool export-tmx: expects MAPDIR and OUT.tmx"},
    {"ImportOneArgument", "import-tmx a.tmx", 2, "", "maptool import-tmx: expects IN.tmx and MAPDIR"},
    {"HelpBeforeArgumentCount", "render --help " + Fixtures + "clean", 0, "usage: maptool render", ""},
    {"CheckSheetAfterEquals", "check " + Fixtures + "tiles_cells_naming_no_tile --sheet=" + Fixtures + "sheet_8_tiles.bmp",
     1, "past the sheet's 8 tiles", ""},
    {"CheckShortenedOptions", "check --str " + Fixtures + "collision_duplicates_and_unused --sh " + Fixtures +
     "sheet_8_tiles.bmp", 1, "warning: Pl duplicates", ""},
    {"CheckAmbiguousOption", "check " + Fixtures + "clean --s", 2, "", "maptool check: option --s is ambiguous"},
    {"CheckFlagGivenAValue", "check " + Fixtures + "clean --json=1", 2, "", "maptool check: option --json takes no value"},
    {"CheckUnknownShortOption", "check -x " + Fixtures + "clean", 2, "", "maptool check: unknown option -x"},
    {"CheckOptionsEnded", "check -- --json", 2, "", "maptool check: --json: not a map directory"},
    {"CheckDirectoryAfterOptionsEnded", "check --json -- " + Fixtures + "clean" , 0, "{\"errors\": 0", ""},
    {"CheckNotesDoNotFailStrict", "check --strict " + Fixtures + "collision_removed_shapes" + Sheet, 0,
     "point 5: note: (200, 100) is used only by removed shapes", ""},
    {"CheckUnusedPointIsANote", "check --strict " + Fixtures + "collision_point_without_shape" + Sheet, 0,
     "point 5: note: (64, 64) is used by no shape", ""},
    {"CheckNotesInJson", "check --json " + Fixtures + "collision_removed_shapes" + Sheet, 0,
     "\"warnings\": 0, \"notes\": 3", ""},
    {"CheckNoteSeverityInJson", "check --json " + Fixtures + "collision_removed_shapes" + Sheet, 0,
     "\"severity\": \"note\"", ""},
    {"CheckOutsideIsAWarning", "check " + Fixtures + "collision_outside_map" + Sheet, 0,
     "shape 6: warning: Pl segment from (48, 32) to (300, 40) reaches outside", ""},
    {"CheckOutsideFailsStrict", "check --strict " + Fixtures + "collision_outside_map" + Sheet, 1, "lies outside", ""},
    {"RenderJpegName", "render " + Fixtures + "clean out.jpg" + Sheet, 2, "",
     "maptool render: out.jpg: render writes only PNG and BMP; name the image .png or .bmp"},
    {"RenderNameWithoutExtension", "render " + Fixtures + "clean out" + Sheet, 2, "", "out: render writes only PNG"},
    {"RenderPngInsideName", "render " + Fixtures + "clean out.png.txt" + Sheet, 2, "", "render writes only PNG"},
    {"RenderUpperCaseName", "render " + Fixtures + "clean OUT.PNG" + Sheet, 0, "", ""},
    {"RenderValuesAfterEquals", "render " + Fixtures + "clean out.bmp --layers=B1,F2 --background=00ff00 --threads=2" +
     " --sheet=" + Fixtures + "sheet_8_tiles.bmp", 0, "", ""},
    {"RenderBadLayerAfterEquals", "render " + Fixtures + "clean out.png --lay=B1,C3" + Sheet, 2, "", "\"C3\" is not one of"},
    {"ExportDataAfterEquals", "export-tmx " + Fixtures + "clean out.tmx --data=base64" + Sheet, 0, "", ""},
    {"ExportDataMissing", "export-tmx " + Fixtures + "clean out.tmx" + Sheet + " --data", 2, "", "option --data needs a value"},
    {"ImportTakesNoSheet", "import-tmx --sheet x a.tmx out", 2, "", "maptool import-tmx: unknown option --sheet"},
    {"CheckTileFormatNumber", "check " + Fixtures + "tiles_format_number_2" + Sheet, 1,
     "tiles_format_number_2/TileMap.mpt: header: format number 2, where the only format is 1", ""},
    {"CheckCollisionFormatNumber", "check --json " + Fixtures + "collision_format_number_2" + Sheet, 1,
     "{\"errors\": 1,", ""},
    {"CheckRle8Sheet", "check " + Fixtures + "clean" + Rle8Sheet, 2, "", RunLengthRefusal},
    {"RenderRle8Sheet", "render " + Fixtures + "clean out.png" + Rle8Sheet, 2, "", RunLengthRefusal},
    {"ExportRle8Sheet", "export-tmx " + Fixtures + "clean out.tmx" + Rle8Sheet, 2, "", RunLengthRefusal},
    {"DiffPngRle8Sheet", "diff " + Fixtures + "clean " + Fixtures + "clean --png out.png" + Rle8Sheet, 2, "",
     RunLengthRefusal},
    {"CheckRle4Sheet", "check " + Fixtures + "clean" + Rle4Sheet, 2, "", RunLengthRefusal},
    {"CheckFarPixelsSheet", "check " + Fixtures + "clean" + FarPixelsSheet, 2, "", FarPixelsRefusal},
    {"RenderFarPixelsSheet", "render " + Fixtures + "clean out.bmp" + FarPixelsSheet, 2, "", FarPixelsRefusal},
    {"CheckPcxSheet", "check " + Fixtures + "clean --sheet " SHEET_FIXTURES "sheet_pcx_format.pcx", 2, "",
     "sheet_pcx_format.pcx: cannot read the tile sheet: it is named .pcx; PCX sheets are not read: give a BMP or PNG sheet"},
};

// Holds no state of its own; TEST_P needs a fixture class to carry the parameter, and each row
// gets a fresh object.
class Commands : public testing::TestWithParam<CommandCase> {};

TEST_P(Commands, EndWithTheirStatusAndOneLineOfError)
{
    // The comparison lives in the shared helper, so a new command line needs only a new row in the
    // table.
    checkCommandCase(GetParam());
}

// Names each test after its row, such as
// Lines/Commands.EndWithTheirStatusAndOneLineOfError/CheckClean, where gtest would otherwise
// number them. The names must therefore be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, Commands, testing::ValuesIn(CommandCases),
                         [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// The version line alone, as packaging scripts read it.
TEST(CommandVersion, PrintsTheProjectVersionOnly)
{
    ProgramRun run = runProgram(maptool("--version"), scratchFolder("version"));
    EXPECT_EQ(run.status, 0);
    // Compared whole, newline included, so an extra line or a banner before the version fails
    // here.
    EXPECT_EQ(run.out, "maptool " MAPTOOL_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

// The overview is written by hand: every entry of the table has its line, and every line an entry.
TEST(CommandOverview, ListsExactlyTheSubcommandsOfTheTable)
{
    std::string overview = MaptoolOverview;
    // The search text is a line break, two spaces, the name and a space. The start keeps merge
    // from being found inside git-merge, and the closing space keeps a name from matching a longer
    // one that begins with it. It also means that the overview's very first line cannot count as a
    // command.
    for (const Subcommand& subcommand : subcommandTable())
        EXPECT_NE(overview.find(std::string("\n  ") + subcommand.name + " "), std::string::npos) << subcommand.name;
    std::istringstream lines(overview);
    for (std::string text; std::getline(lines, text);) {
        // A command's line is indented by exactly two spaces; a deeper indent is a continuation
        // and is passed over, as are headings and blank lines. The size test comes first so that
        // text[2] exists when it is read.
        bool commandLine = text.size() > 2 && text.compare(0, 2, "  ") == 0 && text[2] != ' ';
        if (!commandLine) continue;
        // Takes the word after the indent: in "  check MAPDIR" the next space is at 7, so 5
        // characters from position 2 give "check". On a line with no further space, find returns
        // npos and the huge length is cut at the end of the line, which still gives the name.
        std::string name = text.substr(2, text.find(' ', 2) - 2);
        EXPECT_NE(findSubcommand(name), nullptr) << "the overview lists " << name << ", which the table lacks";
    }
}

// Every entry of the table takes -h, --help and --version, whatever else its command line needs.
TEST(CommandOptions, EverySubcommandHasHelpAndVersion)
{
    std::string scratch = scratchFolder("help_and_version");
    // Walks the table itself, so a subcommand added there is tested without a change here.
    for (const Subcommand& subcommand : subcommandTable()) {
        // The closing space makes sure the whole name was printed, not the beginning of a longer
        // one.
        std::string usage = std::string("usage: maptool ") + subcommand.name + " ";
        // "--he" is a shortened --help: it shows that long options may be cut short for the
        // subcommands that have no such row in CommandCases as well.
        for (const char* help : {"-h", "--help", "--he"}) {
            ProgramRun run = runProgram(maptool(std::string(subcommand.name) + " " + help), scratch);
            EXPECT_EQ(run.status, 0) << subcommand.name << " " << help;
            // A prefix test: compare looks at no more than usage.size() characters, and output
            // shorter than that counts as different instead of failing in some other way.
            EXPECT_EQ(run.out.compare(0, usage.size(), usage), 0) << run.out;
            EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "");
        }
        // No map or file arguments are given, so --version has to be answered before the arguments
        // are counted. The line is the same as that of maptool --version and does not name the
        // subcommand.
        ProgramRun version = runProgram(maptool(std::string(subcommand.name) + " --version"), scratch);
        EXPECT_EQ(version.status, 0) << subcommand.name;
        EXPECT_EQ(version.out, "maptool " MAPTOOL_VERSION "\n");
        EXPECT_EQ(version.err, "");
    }
}

// A file name that is not UTF-8 still gives JSON that a strict reader takes, with the name's bad byte replaced, from
// every command that prints JSON.
TEST(CommandJson, IsValidForAPathThatIsNotUtf8)
{
    std::string scratch = scratchFolder("not_utf8");
    // The check for python3 comes first, so a machine without it skips the test before any folder
    // is made.
    if (runProgram("command -v python3", scratch).status != 0) GTEST_SKIP() << "python3 is needed to read the JSON";
    // In UTF-8 the byte e9 opens a three-byte sequence, and here a slash or a quote follows it, so
    // the name cannot be decoded. The escape has to end the literal, because a hex escape swallows
    // any hex digits that come after it.
    std::string directory = scratch + "caf\xe9";
    std::error_code failed;
    // The error_code form reports a refusal instead of throwing, so a file system that insists on
    // UTF-8 names skips the test rather than failing it.
    std::filesystem::create_directory(directory, failed);
    if (failed) GTEST_SKIP() << "this file system refuses a name that is not UTF-8: " << failed.message();
    for (const char* file : {"Map.cfg", "TileMap.mpt", "ColMap.mpc"})
        std::filesystem::copy_file(Fixtures + "collision_removed_shapes/" + file, directory + "/" + file);
    const struct {
        std::string command;
        std::string shown;    // the name as the JSON shows it
        std::string summary;  // a Python expression of the decoded object
        std::string expected;
    } cases[] = {
        {"check --json '" + directory + "'", "caf\\ufffd/ColMap.mpc", "report[\"notes\"], len(report[\"problems\"])",
         "3 3\n"},
        {"diff --json '" + directory + "' '" + directory + "'", "\"old\": \"" + scratch + "caf\\ufffd\"",
         "report[\"equal\"], report[\"old\"] == report[\"new\"]", "True True\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ProgramRun run = runProgram(maptool(c.command), scratch);
        // Stops the test here, since output from a failed run would only give a confusing parse
        // error further down.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
        // Goes through a file so that Python reads the very bytes the tool printed, with no shell
        // or terminal in between.
        writeFile(scratch + "out.json", run.out);
        // The strict decode and json.loads each raise an exception on bad input, which ends Python
        // with a status other than 0. The script stands in single quotes on the command line, so a
        // summary may use double quotes but no single ones.
        const std::string reader = "python3 -c 'import json, sys; report = json.loads(open(sys.argv[1], \"rb\").read()"
                                   ".decode(\"utf-8\")); print(" + c.summary + ")' ";
        ProgramRun parsed = runProgram(reader + scratch + "out.json", scratch);
        EXPECT_EQ(parsed.status, 0) << parsed.err;
        EXPECT_EQ(parsed.out, c.expected);
    }
}

// A sheet whose BMP header claims side x side pixels in a file of 54 bytes and one row.
std::string claimingSheet(int side)
{
    std::string bmp = "BM";
    // Appends the number low byte first, as BMP stores it, whatever the byte order of the machine:
    // 65536 becomes 00 00 01 00. The cast keeps the low eight bits of each shifted value.
    auto put32 = [&bmp](std::uint32_t v) { for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i)); };
    auto put16 = [&bmp](std::uint32_t v) { for (int i = 0; i < 2; ++i) bmp += static_cast<char>(v >> (8 * i)); };
    // The fields in file order: total size 102, reserved, pixels at byte 54, then the 40-byte
    // information header with width, height, one plane, 24 bits a pixel, no compression, 48 bytes
    // of pixels, the resolution and two colour counts. The comma operator runs the calls from left
    // to right, which keeps that order. Apart from the sides the header agrees with the file, so
    // the sides alone can be the reason for a refusal.
    put32(54 + 48), put32(0), put32(54), put32(40), put32(static_cast<std::uint32_t>(side)),
        put32(static_cast<std::uint32_t>(side)), put16(1), put16(24), put32(0), put32(48), put32(2834), put32(2834),
        put32(0), put32(0);
    // 48 bytes are 16 pixels of three bytes, far less than either claimed side needs for a single
    // row.
    return bmp + std::string(48, '\x7f');
}

// One row of OddInputCases: which command meets which odd file, and how it must end.
struct OddInputCase {
    // Serves as the test's name and as the name of its scratch folder, so it has to be unique and
    // fit both.
    const char* name;
    const char* command;  // check, render or export-tmx
    // Names the one input that is replaced; the other map files and, for a map row, the sheet stay
    // good, so the refusal can only be about this one.
    const char* file;     // in the map directory, or "sheet"
    OddFile kind;
    // Also picks the stream that is searched for the message: stdout for 1, stderr for anything
    // else. CheckSheetFifo ends with 2, because without a sheet check cannot start, and so its
    // message is looked for in stderr.
    int status;
    const char* message;  // expected in stdout for check, in stderr otherwise
};

// The file at fault is named and the program ends at once, never waiting on a FIFO or reading a device's endless
// bytes; render and export refuse what the editor refuses to open, check lists it.
const OddInputCase OddInputCases[] = {
    {"CheckTileMapFifo", "check", "TileMap.mpt", OddFile::Fifo, 1, "TileMap.mpt: file: is a FIFO, not a regular file"},
    {"RenderTileMapFifo", "render", "TileMap.mpt", OddFile::Fifo, 2, "TileMap.mpt is a FIFO, not a regular file"},
    {"ExportTileMapFifo", "export-tmx", "TileMap.mpt", OddFile::Fifo, 2, "TileMap.mpt is a FIFO, not a regular file"},
    {"RenderCollisionRandom", "render", "ColMap.mpc", OddFile::RandomDevice, 2, "ColMap.mpc is a device, not a regular file"},
    {"ExportCollisionFolder", "export-tmx", "ColMap.mpc", OddFile::Folder, 2, "ColMap.mpc is a folder, not a file"},
    {"RenderLargeConfig", "render", "Map.cfg", OddFile::LargeConfig, 2, "Map.cfg is 314572800 bytes, more than any Map.cfg"},
    {"CheckSheetFifo", "check", "sheet", OddFile::Fifo, 2, "sheet.bmp: cannot read the tile sheet: it is a FIFO, not a regular file"},
    {"RenderSheetFifo", "render", "sheet", OddFile::Fifo, 2, "sheet.bmp: cannot read the tile sheet: it is a FIFO"},
    {"ExportSheetFifo", "export-tmx", "sheet", OddFile::Fifo, 2, "sheet.bmp: cannot read the tile sheet: it is a FIFO"},
};

// Stateless like Commands; the test builds what it needs from the row.
class OddInputs : public testing::TestWithParam<OddInputCase> {};

TEST_P(OddInputs, AreRefusedWithTheFileAndTheReason)
{
    const OddInputCase& c = GetParam();
    std::string scratch = scratchFolder(c.name);
    // A copy, because putOddFile changes the folder and the fixture is shared with the other
    // tests.
    std::string directory = copiedFixture("clean", scratch);
    std::string sheet = scratch + "sheet.bmp";
    // The sheet is copied into the scratch folder for the same reason: a "sheet" row replaces this
    // copy and not the fixture.
    std::filesystem::copy_file(Fixtures + "sheet_8_tiles.bmp", sheet);
    bool odd = std::string(c.file) == "sheet" ? putOddFile(scratch, "sheet.bmp", c.kind) : putOddFile(directory, c.file, c.kind);
    // If the odd file could not be made, the tool would meet a good map and the later failures
    // would mislead, so the test stops here.
    ASSERT_TRUE(odd) << c.name;
    // check takes no output name. The others get one whose extension suits them, told apart by the
    // first letter: render writes out.png, export-tmx writes out.tmx.
    std::string out = std::string(c.command) == "check" ? "" : std::string(" ") + scratch + "out." + (c.command[0] == 'r' ? "png" : "tmx");
    // A tool stuck on a FIFO or an endless device is ended after 20 seconds, and timeout then
    // returns 124. That shows up as a wrong status in this one test instead of stalling the whole
    // run.
    ProgramRun run = runProgram("timeout 20 " + maptool(std::string(c.command) + " " + directory + out + " --sheet " + sheet), scratch);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    const std::string& shown = c.status == 1 ? run.out : run.err;
    EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    // The refusal has to leave no output behind, not even an empty or partly written file.
    EXPECT_FALSE(std::filesystem::exists(scratch + "out.png") || std::filesystem::exists(scratch + "out.tmx"));
}

INSTANTIATE_TEST_SUITE_P(Files, OddInputs, testing::ValuesIn(OddInputCases),
                         [](const testing::TestParamInfo<OddInputCase>& info) { return std::string(info.param.name); });

// The library's BMP loader crashed on a header claiming more pixels than a bitmap's int size can count.
TEST(OddSheets, HeaderClaimingMoreThanTheFileHoldsIsRefusedBeforeTheLoader)
{
    // Each case meets a different limit. 65536 x 65536 is 2^32 pixels, more than an int can count,
    // and is refused for its sides. 16384 x 16384 is exactly the largest size allowed, so it
    // passes that limit and is refused because it would need about 805 million bytes of pixels
    // from a file of 102.
    const struct {
        const char* name;
        int side;
        const char* reason;
    } cases[] = {
        {"65536 square", 65536, "claims 65536 x 65536 pixels, more than 16384 x 16384"},
        {"16384 square in 102 bytes", 16384, "claims 16384 x 16384 pixels, more than its 102 bytes can hold"},
    };
    for (const auto& c : cases) {
        std::string scratch = scratchFolder("claiming_sheet");
        writeFile(scratch + "sheet.bmp", claimingSheet(c.side));
        // The three commands must give the same reason and the same status: a sheet that cannot be
        // read is 2 for check as well, since it is not a problem of the map.
        for (const char* command : {"check", "render", "export-tmx"}) {
            std::string out = std::string(command) == "check" ? "" : " " + scratch + "out." + (command[0] == 'r' ? "png" : "tmx");
            ProgramRun run = runProgram(maptool(std::string(command) + " " + Fixtures + "clean" + out + " --sheet " + scratch + "sheet.bmp"), scratch);
            EXPECT_EQ(run.status, 2) << c.name << ", " << command << ": " << run.err;
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ", " << command << ": " << run.err;
        }
    }
}

// As root the mode does not keep the tool out, so the tool runs as nobody then, on files and a copy of the tool
// in a folder nobody can reach.
TEST(OddInputsAsAnotherUser, UnreadableMapFileIsAnErrorWithItsReason)
{
    // Stays empty for an ordinary user, for whom the file's mode is enough to keep the tool out.
    std::string wrapper;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is missing: as root every file is readable";
        // Changing the user alone would leave root's groups in place, and group permissions could
        // still open the file; so the group is changed and the supplementary groups are dropped
        // too.
        wrapper = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    TempDir shared("maptool-unreadable-", Reach::EveryUser);
    std::string scratch = shared.folder();
    ASSERT_FALSE(scratch.empty()) << "no folder under /tmp";
    // Gives the name of a folder that other users cannot pass through, or nothing. In such a
    // folder the tool would fail on the path and not on TileMap.mpt, so the test would prove
    // nothing and is skipped.
    std::string closed = folderClosedToOthers(scratch);
    if (!closed.empty()) GTEST_SKIP() << closed << " is closed to other users, so nobody cannot reach the scratch folder";
    std::string tool = scratch + "maptool";
    // copy_file carries the permission bits over, so the copy can still be run.
    std::filesystem::copy_file(MAPTOOL_EXE, tool);
    std::string directory = copiedFixture("clean", scratch);
    std::filesystem::copy_file(fixturePath("sheet_8_tiles.bmp"), scratch + "sheet.bmp");
    // Of the whole setup only this file is closed; the Permission denied below must therefore name
    // it.
    ASSERT_TRUE(putOddFile(directory, "TileMap.mpt", OddFile::Unreadable));
    // The same fault seen from both sides: check lists it on stdout as a problem of the map and
    // ends with 1, while render cannot go on and ends with 2 and an error on stderr.
    ProgramRun check = runProgram(wrapper + tool + " check " + directory, scratch);
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_NE(check.out.find("TileMap.mpt: file: cannot be read: Permission denied"), std::string::npos) << check.out;
    ProgramRun render = runProgram(wrapper + tool + " render " + directory + " /tmp/unused.png --sheet " + scratch + "sheet.bmp", scratch);
    EXPECT_EQ(render.status, 2);
    EXPECT_NE(render.err.find("TileMap.mpt cannot be read: Permission denied"), std::string::npos) << render.err;
}

// An editor holds the folder: an import would save over its work, or it over the import.
TEST(CommandRoundTrip, ImportIntoAFolderAnEditorHasOpenIsRefused)
{
    std::string scratch = scratchFolder("locked");
    std::string target = scratch + "back";
    std::filesystem::create_directories(target);
    // Makes the input for both imports before the lock is taken; without it they would fail for
    // want of map.tmx.
    ASSERT_EQ(runProgram(maptool("export-tmx " + Fixtures + "clean " + scratch + "map.tmx" + Sheet), scratch).status, 0);
    FolderLock editor;
    std::string problem;
    // The lock is taken by the test's own process, which is why the expected message ends with
    // heldByThisProcess().
    ASSERT_TRUE(lockFolder(editor, target, problem));
    // The slash after the folder is deliberate: the lock has to be found under this spelling too,
    // and the message below names the folder without the slash.
    ProgramRun refused = runProgram(maptool("import-tmx " + scratch + "map.tmx " + target + "/"), scratch);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "maptool import-tmx: " + target + " is open in another editor" + heldByThisProcess() + "\n");
    // Counts the entries in the folder. One is the lock file, so a refused import has written
    // neither map files nor temporary ones.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target), {}), 1) << "more than the editor's lock file";
    unlockFolder(editor);
    // The same import goes through once the lock is gone, which shows that the lock was the only
    // thing in its way.
    ProgramRun imported = runProgram(maptool("import-tmx " + scratch + "map.tmx " + target), scratch);
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(fileBytes(target + "/TileMap.mpt"), fileBytes(Fixtures + "clean/TileMap.mpt"));
}

// Every writer into a map folder keeps out of one an editor holds, also one that was missing when the editor
// took it; git's driver, whose result git writes itself, only warns.
TEST(CommandRoundTrip, WritersIntoAFolderAnEditorHasOpenAreRefused)
{
    std::string scratch = scratchFolder("locked_writers");
    // Never created by this test: the lock is taken on a path where no folder exists yet.
    std::string target = scratch + "held";
    std::string tiles = Fixtures + "clean/TileMap.mpt";
    ASSERT_EQ(runProgram(maptool("export-tmx " + Fixtures + "clean " + scratch + "map.tmx" + Sheet), scratch).status, 0);
    // The subcommand is kept apart from the command line because the expected error begins with
    // it.
    struct Case {
        const char* name;
        std::string command;
        const char* subcommand;
    } cases[] = {
        {"import into the missing folder", "import-tmx " + scratch + "map.tmx " + target, "import-tmx"},
        {"merge into it", "merge " + tiles + " " + tiles + " " + tiles + " " + target + "/TileMap.mpt", "merge"},
    };
    // git has a merge driver leave its result in the file of the current side, the second argument
    // of git-merge below. That has to be a copy, or the run could write into the fixture.
    std::filesystem::copy_file(tiles, scratch + "ours.mpt");
    FolderLock editor;
    std::string problem;
    ASSERT_TRUE(lockFolder(editor, target, problem));
    for (const Case& c : cases) {
        ProgramRun refused = runProgram(maptool(c.command), scratch);
        EXPECT_EQ(refused.status, 2) << c.name;
        EXPECT_EQ(refused.err, std::string("maptool ") + c.subcommand + ": " + target + " is open in another editor" +
                                heldByThisProcess() + "\n")
            << c.name;
        // A refused writer must not create the folder on its way to finding the lock. It also
        // shows that locking a missing folder does not create it.
        EXPECT_FALSE(std::filesystem::exists(target)) << c.name;
    }
    // git writes the merged file itself whatever the driver does, and the editor merges onto it when it saves:
    // the driver merges and says the map is open
    ProgramRun warned = runProgram(maptool("git-merge " + tiles + " " + scratch + "ours.mpt " + tiles + " " + target +
                                           "/TileMap.mpt"), scratch);
    // The lock is still held here, yet the status is 0: a failure would make git treat the file as
    // a conflict although the merge itself worked.
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, "maptool git-merge: warning: " + target + " is open in another editor" + heldByThisProcess() +
                              "; its save merges its edits onto this merge\n");
    // The path in the last argument only tells the driver which map is meant; nothing is written
    // there.
    EXPECT_FALSE(std::filesystem::exists(target));
    unlockFolder(editor);
}

// A save of the clean fixture's two map files, cut short after its manifest: ColMap.mpc's bytes come from
// another fixture. The batch, for its temporary files' names.
SaveBatch cutShortSave(const std::string& directory)
{
    // Leaves a folder as a crash in mid-save would: the new bytes are in temporary files and the
    // manifest is written, but the files still have their old contents. addSaveBatchFile returns
    // the temporary name to write to, and commitSaveBatch comes last, when the bytes it vouches
    // for are in place. The files are added in a fixed order that the tests rely on: files[0] is
    // TileMap.mpt and files[1] is ColMap.mpc.
    SaveBatch batch;
    openSaveBatch(batch, directory);
    for (const char* file : {"TileMap.mpt", "ColMap.mpc"}) {
        std::vector<unsigned char> bytes = fileBytes(Fixtures + "collision_removed_shapes/" + file);
        writeFileBytes(addSaveBatchFile(batch, file), bytes.data(), bytes.size());
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(commitSaveBatch(batch));
    return batch;
}

// check finishes a cut-short save before it checks, and says so in notes; while an editor has the folder open, it
// leaves the folder to it.
TEST(CommandRoundTrip, CheckFinishesACutShortSaveUnlessAnEditorHasTheFolder)
{
    std::string scratch = scratchFolder("cut_short");
    std::string directory = copiedFixture("clean", scratch);
    SaveBatch batch = cutShortSave(directory);
    FolderLock editor;
    std::string problem;
    ASSERT_TRUE(lockFolder(editor, directory, problem));
    ProgramRun left = runProgram(maptool("check " + directory + Sheet), scratch);
    // With the lock held, check must neither report nor perform the repair: the old bytes and the
    // manifest are both still there afterwards.
    EXPECT_EQ(left.out.find("note: a save that was cut short"), std::string::npos) << left.out;
    EXPECT_EQ(fileBytes(directory + "ColMap.mpc"), fileBytes(Fixtures + "clean/ColMap.mpc"));
    EXPECT_TRUE(std::filesystem::exists(directory + "PendingSave.manifest"));
    // Has to come before the second check, which would otherwise leave the folder alone again.
    unlockFolder(editor);
    ProgramRun finished = runProgram(maptool("check " + directory + Sheet), scratch);
    // One search text spans both notes, so it checks that they stand on neighbouring lines in the
    // order the files were added to the batch.
    EXPECT_NE(finished.out.find(directory + "TileMap.mpt: file: note: a save that was cut short is finished: this "
                                            "file now holds its new bytes\n" + directory + "ColMap.mpc: file: note: "),
              std::string::npos) << finished.out;
    EXPECT_EQ(fileBytes(directory + "ColMap.mpc"), fileBytes(Fixtures + "collision_removed_shapes/ColMap.mpc"));
    EXPECT_FALSE(std::filesystem::exists(directory + "PendingSave.manifest"));
    // The temporary file is gone because its bytes are now ColMap.mpc itself; one left over would
    // clutter the map folder.
    EXPECT_FALSE(std::filesystem::exists(batch.files[1].temporary));
}

// A cut-short save that cannot be finished is check's error and every other command's refusal, and stays as it is.
TEST(CommandRoundTrip, ASaveThatCannotBeFinishedIsReported)
{
    std::string scratch = scratchFolder("cannot_finish");
    std::string directory = copiedFixture("clean", scratch);
    SaveBatch batch = cutShortSave(directory);
    // Takes away the new bytes of ColMap.mpc while the file itself still holds the old ones, so
    // they exist nowhere and the save cannot be completed.
    ASSERT_EQ(unlink(batch.files[1].temporary.c_str()), 0);
    // The part of the message that check and render share. It stops after TileMap.mpt because the
    // rest of the sentence is not compared.
    std::string reason = "names a save that was cut short and cannot be finished: " + batch.files[1].temporary +
                         " is missing, and the save's bytes are not in " + directory + "ColMap.mpc. Nothing was "
                         "renamed or removed; a copy of PendingSave.manifest, TileMap.mpt, ";
    // the copy goes under HOME: the test's own
    std::string home = "HOME=" + scratch + "home ";
    ProgramRun check = runProgram(home + maptool("check " + directory + Sheet), scratch);
    EXPECT_EQ(check.status, 1);
    // check words the problem like its others, with the file's name and ": file: " before the
    // reason; render below puts the command's name first and joins the reason with a space.
    EXPECT_NE(check.out.find(directory + "PendingSave.manifest: file: " + reason), std::string::npos)
        << check.out;
    ProgramRun render = runProgram(home + maptool("render " + directory + " " + scratch + "out.png" + Sheet), scratch);
    EXPECT_EQ(render.status, 2);
    // rfind with position 0 can match only at the very start, so this asks that the error begins
    // with this text.
    EXPECT_EQ(render.err.rfind("maptool render: " + directory + "PendingSave.manifest " + reason, 0), 0u)
        << render.err;
    // However long the reason is, it stays one line.
    EXPECT_EQ(std::count(render.err.begin(), render.err.end(), '\n'), 1) << render.err;
    // The new bytes of TileMap.mpt are still at hand, and it could have been renamed on its own.
    // That would leave one new file beside one old one, so neither may change until both can.
    EXPECT_EQ(fileBytes(directory + "TileMap.mpt"), fileBytes(Fixtures + "clean/TileMap.mpt")) << "nothing renamed";
    EXPECT_TRUE(std::filesystem::exists(batch.files[0].temporary));
}

// Through the program and real files: export, import into a new folder, and compare the bytes.
TEST(CommandRoundTrip, ExportThenImportGivesBackBothFiles)
{
    std::string scratch = scratchFolder("round_trip");
    // A fixture apart from clean, so the round trip does not rest on the simple map that most
    // other tests use.
    std::string source = Fixtures + "round_trip_everything/";
    ProgramRun exported = runProgram(maptool("export-tmx " + source + " " + scratch + "map.tmx" + Sheet), scratch);
    ASSERT_EQ(exported.status, 0) << exported.err;
    ProgramRun imported = runProgram(maptool("import-tmx " + scratch + "map.tmx " + scratch + "back"), scratch);
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Status 0 alone would let a warning pass; nothing may be said about a map that comes back
    // whole.
    EXPECT_EQ(imported.err, "");
    EXPECT_EQ(fileBytes(scratch + "back/TileMap.mpt"), fileBytes(source + "TileMap.mpt"));
    EXPECT_EQ(fileBytes(scratch + "back/ColMap.mpc"), fileBytes(source + "ColMap.mpc"));
    // Map.cfg is compared with a fixed text and not with the source's file: the import writes it
    // anew from what the TMX carries, in its own layout.
    EXPECT_EQ(fileText(scratch + "back/Map.cfg"), "Name = Round trip\nWidth = 16\nHeight = 8\n");
}

// A Map.cfg that already says the same is the user's file: it is left as it was, comments and all.
TEST(CommandRoundTrip, ImportKeepsAMatchingMapCfg)
{
    std::string scratch = scratchFolder("keeps_cfg");
    std::filesystem::create_directories(scratch + "back");
    // The values have to agree with those of the clean fixture, or the import would have something
    // to change. The comment line is what a rewritten file would lose.
    const std::string config = "# kept\nName = Fixture\nWidth = 16\nHeight = 8\n";
    writeFile(scratch + "back/Map.cfg", config);
    ASSERT_EQ(runProgram(maptool("export-tmx " + Fixtures + "clean " + scratch + "map.tmx" + Sheet), scratch).status, 0);
    ASSERT_EQ(runProgram(maptool("import-tmx " + scratch + "map.tmx " + scratch + "back"), scratch).status, 0);
    EXPECT_EQ(fileText(scratch + "back/Map.cfg"), config);
    // Keeping Map.cfg must not mean skipping the import: the tile map is still written beside it.
    EXPECT_EQ(fileBytes(scratch + "back/TileMap.mpt"), fileBytes(Fixtures + "clean/TileMap.mpt"));
}

// In the editor's own layout the sheet is found beside the map: Data/Maps/NAME/ and Data/Tiles/Tile1.bmp.
TEST(CommandRoundTrip, RenderFindsTheEditorsSheet)
{
    std::string scratch = scratchFolder("editor_layout");
    std::filesystem::create_directories(scratch + "Data/Maps/Map1");
    std::filesystem::create_directories(scratch + "Data/Tiles");
    for (const char* file : {"Map.cfg", "TileMap.mpt", "ColMap.mpc"})
        std::filesystem::copy_file(Fixtures + "clean/" + file, scratch + "Data/Maps/Map1/" + file);
    std::filesystem::copy_file(Fixtures + "sheet_8_tiles.bmp", scratch + "Data/Tiles/Tile1.bmp");
    // No --sheet is given. From the fixtures folder the same command ends with 2 and "no tile
    // sheet", as the row RenderWithoutSheet has it, so success here comes from the folder layout.
    ProgramRun run = runProgram(maptool("render " + scratch + "Data/Maps/Map1 " + scratch + "map.png"), scratch);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<unsigned char> png = fileBytes(scratch + "map.png");
    // A PNG signature is 8 bytes long; the check also makes sure that the iterators below stay
    // inside the vector.
    ASSERT_GT(png.size(), 8u);
    // The signature's first byte is not a letter, so the name is read from bytes 1 to 3.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

} // namespace
