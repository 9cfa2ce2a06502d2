// Every maptool command on folders and sheets named in é and Japanese, with LANG unset and under C.UTF-8: each does
// exactly what it does on a twin tree of plain ASCII names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ToolTestSupport.h"

namespace {

// The environment prefixes of the two locales: the C locale of cron and containers, and a UTF-8 one.
struct LocaleCase {
    const char* name;
    const char* environment;
};

const LocaleCase Locales[] = {
    {"LangUnset", "env -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LANG -u LANGUAGE "},
    {"CUtf8", "env -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LANGUAGE LANG=C.UTF-8 "},
};

// The odd names: a tree folder, a map folder and a sheet path, each with é and Japanese characters.
const char OddTree[] = "niveau-été レベル";
const char OddMapFolder[] = "Carte-été 地図";
const char OddSheet[] = "タイル/feuille-été.bmp";
// Their plain twins, which the library would never mangle.
const char PlainTree[] = "plain-tree";
const char PlainMapFolder[] = "Map-plain";
const char PlainSheet[] = "tiles/sheet-plain.bmp";
// The sheets' names without folder and ending, which a TMX gives its tileset.
const char OddSheetStem[] = "feuille-été";
const char PlainSheetStem[] = "sheet-plain";

// One command run in a tree; {tree}, {map} and {sheet} stand for the tree's folder, its map folder and its sheet.
struct NameCommand {
    const char* name;
    std::string arguments;
    std::vector<std::string> outputs;  // files the command writes, relative to the tree
};

const std::string Map1 = "{tree}/Data/Maps/Map1";
const std::string Odd = "{tree}/Data/Maps/{map}";

const NameCommand NameCommands[] = {
    {"CheckEditorSheet", "check '" + Odd + "'", {}},
    {"CheckGivenSheet", "check '" + Odd + "' --sheet '{tree}/{sheet}' --json", {}},
    {"RenderPng", "render '" + Odd + "' '{tree}/{map}.png'", {"{map}.png"}},
    {"RenderBmp", "render '" + Odd + "' '{tree}/{map}.bmp' --sheet '{tree}/{sheet}'", {"{map}.bmp"}},
    {"ExportTmx", "export-tmx '" + Odd + "' '{tree}/{map}.tmx' --sheet '{tree}/{sheet}'", {"{map}.tmx"}},
    {"ImportTmx", "export-tmx '" + Odd + "' '{tree}/in.tmx' && {maptool} import-tmx '{tree}/in.tmx' '{tree}/{map}-in'",
     {"{map}-in/Map.cfg", "{map}-in/TileMap.mpt", "{map}-in/ColMap.mpc"}},
    {"DiffFolders", "diff '" + Map1 + "' '" + Odd + "' --png '{tree}/{map}-diff.png'", {"{map}-diff.png"}},
    {"DiffFiles", "diff --json '" + Map1 + "/TileMap.mpt' '" + Odd + "/TileMap.mpt'", {}},
    {"Merge", "merge '" + Map1 + "/TileMap.mpt' '" + Odd + "/TileMap.mpt' '{tree}/theirs.mpt' '{tree}/{map}.mpt'",
     {"{map}.mpt"}},
    {"GitMerge", "git-merge '" + Map1 + "/ColMap.mpc' '" + Odd + "/ColMap.mpc' '{tree}/theirs.mpc' '" + Odd +
     "/ColMap.mpc'", {"Data/Maps/{map}/ColMap.mpc"}},
    {"New", "new '{tree}/Data/Maps/{map}-new' --size 32x16",
     {"Data/Maps/{map}-new/Map.cfg", "Data/Maps/{map}-new/TileMap.mpt", "Data/Maps/{map}-new/ColMap.mpc"}},
    {"Resize", "resize '" + Odd + "' 64x16 --anchor bottom-right",
     {"Data/Maps/{map}/Map.cfg", "Data/Maps/{map}/TileMap.mpt", "Data/Maps/{map}/ColMap.mpc"}},
};

// text with every from replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A tree of the editor's layout, tree/Data/Maps/Map1 and tree/Data/Maps/MAPFOLDER (the second with one cell
// painted), its sheet at tree/Data/Tiles/Tile1.bmp and at tree/SHEET, and a third side to merge with.
void makeTree(const std::string& tree, const std::string& mapFolder, const std::string& sheet)
{
    std::string maps = tree + "/Data/Maps/";
    std::filesystem::create_directories(maps + "Map1");
    std::filesystem::create_directories(tree + "/Data/Tiles");
    std::filesystem::create_directories(std::filesystem::path(tree + "/" + sheet).parent_path());
    for (const char* file : {"Map.cfg", "TileMap.mpt", "ColMap.mpc"})
        std::filesystem::copy_file(fixturePath("clean/") + file, maps + "Map1/" + file);
    std::filesystem::copy(maps + "Map1", maps + mapFolder);
    std::vector<unsigned char> tiles = fileBytes(maps + "Map1/TileMap.mpt");
    tiles[12 + 2 * 5] = 3;  // B1 cell (5, 0) painted with tile 3
    writeFile(maps + mapFolder + "/TileMap.mpt", std::string(tiles.begin(), tiles.end()));
    tiles = fileBytes(maps + "Map1/TileMap.mpt");
    tiles[12 + 2 * 9] = 2;  // and, on the third side, cell (9, 0) with tile 2
    writeFile(tree + "/theirs.mpt", std::string(tiles.begin(), tiles.end()));
    std::filesystem::copy_file(maps + "Map1/ColMap.mpc", tree + "/theirs.mpc");
    for (const std::string& copy : {tree + "/Data/Tiles/Tile1.bmp", tree + "/" + sheet})
        std::filesystem::copy_file(fixturePath("sheet_8_tiles.bmp"), copy);
}

// The command's words with the tree's names filled in.
std::string filled(std::string text, const std::string& tree, const std::string& mapFolder, const std::string& sheet)
{
    text = replaced(text, "{maptool}", MAPTOOL_EXE);
    text = replaced(text, "{tree}", tree);
    text = replaced(text, "{sheet}", sheet);
    return replaced(text, "{map}", mapFolder);
}

// What one run left: its status and output, and the bytes of each file it wrote.
struct TreeRun {
    ProgramRun run;
    std::vector<std::string> written;
};

TreeRun runInTree(const LocaleCase& locale, const NameCommand& command, const std::string& scratch,
                  const std::string& treeName, const std::string& mapFolder, const std::string& sheet)
{
    std::string tree = scratch + treeName;
    makeTree(tree, mapFolder, sheet);
    std::string line = locale.environment + std::string(MAPTOOL_EXE) + " " +
                       filled(command.arguments, tree, mapFolder, sheet);
    TreeRun result{runProgram("cd '" + scratch + "' && " + line, scratch), {}};
    for (const std::string& output : command.outputs)
        result.written.push_back(fileText(tree + "/" + filled(output, "", mapFolder, sheet)));
    return result;
}

// The odd tree's text said in the plain tree's names.
std::string inPlainNames(const std::string& text)
{
    std::string plain = replaced(text, OddTree, PlainTree);
    plain = replaced(plain, OddMapFolder, PlainMapFolder);
    plain = replaced(plain, OddSheet, PlainSheet);
    return replaced(plain, OddSheetStem, PlainSheetStem);
}

class LocaleNames : public testing::TestWithParam<std::tuple<LocaleCase, NameCommand>> {};

// The names reach the system as they are: status, output and every file written match the plain twin's.
TEST_P(LocaleNames, CommandDoesWhatItDoesOnPlainNames)
{
    const auto& [locale, command] = GetParam();
    std::string scratch = scratchFolder(std::string(locale.name) + "_" + command.name);
    TreeRun odd = runInTree(locale, command, scratch, OddTree, OddMapFolder, OddSheet);
    TreeRun plain = runInTree(locale, command, scratch, PlainTree, PlainMapFolder, PlainSheet);
    EXPECT_LE(plain.run.status, 1) << plain.run.err;
    EXPECT_EQ(odd.run.status, plain.run.status) << odd.run.err;
    EXPECT_EQ(inPlainNames(odd.run.err), plain.run.err);
    EXPECT_EQ(inPlainNames(odd.run.out), plain.run.out);
    for (std::size_t i = 0; i < command.outputs.size(); ++i) {
        EXPECT_FALSE(plain.written[i].empty()) << command.outputs[i];
        EXPECT_TRUE(inPlainNames(odd.written[i]) == plain.written[i]) << command.outputs[i] << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, LocaleNames, testing::Combine(testing::ValuesIn(Locales), testing::ValuesIn(NameCommands)),
                         [](const testing::TestParamInfo<LocaleNames::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// git-setup and git's own diff and merge through maptool, in a repository whose folder and map folder have odd
// names: the pre-commit hook checks the staged odd folder, two branches that painted different cells merge
// cleanly, git diff lists the painted cell, and a cell painted differently on both is listed by maptool conflicts.
class LocaleGit : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleGit, SetupDiffAndMergeInARepositoryOfOddNames)
{
    const LocaleCase& locale = GetParam();
    std::string scratch = scratchFolder(std::string("git_") + locale.name);
    if (runProgram("git --version", scratch).status != 0) GTEST_SKIP() << "git is not installed";
    std::string repo = scratch + OddTree;
    makeTree(repo, OddMapFolder, OddSheet);
    std::string map = std::string("Data/Maps/") + OddMapFolder + "/";
    auto git = [&](const std::string& arguments) {
        return runProgram(locale.environment + std::string("git -C '") + repo + "' -c user.name=Tester "
                          "-c user.email=tester@example.com -c commit.gpgsign=false " + arguments, scratch);
    };
    ASSERT_EQ(git("init -q -b main").status, 0);
    ProgramRun setup = runProgram(locale.environment + maptool("git-setup --hooks '" + repo + "'"), scratch);
    ASSERT_EQ(setup.status, 0) << setup.err;
    std::string painted = fileText(repo + "/" + map + "TileMap.mpt");
    std::filesystem::copy_file(repo + "/Data/Maps/Map1/TileMap.mpt", repo + "/" + map + "TileMap.mpt",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(git("add -A").status, 0);
    ASSERT_EQ(git("commit -q -m base").status, 0);
    ASSERT_EQ(git("checkout -q -b left").status, 0);
    writeFile(repo + "/" + map + "TileMap.mpt", painted);
    ASSERT_EQ(git("commit -q -a -m left").status, 0);
    ProgramRun diff = git("diff main left");
    EXPECT_NE(diff.out.find("B1"), std::string::npos) << diff.out << diff.err;
    ASSERT_EQ(git("checkout -q -b right main").status, 0);
    std::filesystem::copy_file(repo + "/theirs.mpt", repo + "/" + map + "TileMap.mpt",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(git("commit -q -a -m right").status, 0);
    ProgramRun merged = git("merge -q --no-edit left");
    EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
    std::vector<unsigned char> tiles = fileBytes(repo + "/" + map + "TileMap.mpt");
    ASSERT_GT(tiles.size(), 12u + 2 * 9);
    EXPECT_EQ(tiles[12 + 2 * 5], 3) << "left's cell";
    EXPECT_EQ(tiles[12 + 2 * 9], 2) << "right's cell";

    // the hook judges the odd folder: a Map.cfg of conflict markers there is refused by name
    std::string config = fileText(repo + "/" + map + "Map.cfg");
    writeFile(repo + "/" + map + "Map.cfg", "<<<<<<< HEAD\n" + config);
    ProgramRun refused = git("commit -q -a -m markers");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("maptool git-pre-commit: Data/Maps/" + std::string(OddMapFolder) + ": 1 error"),
              std::string::npos)
        << refused.err;
    writeFile(repo + "/" + map + "Map.cfg", config);

    // left's cell painted otherwise on a third branch: conflicted, and listed by its odd path
    ASSERT_EQ(git("checkout -q -b rival main").status, 0);
    std::string rival = painted;
    rival[12 + 2 * 5] = 7;
    writeFile(repo + "/" + map + "TileMap.mpt", rival);
    ASSERT_EQ(git("commit -q -a -m rival").status, 0);
    EXPECT_NE(git("merge -q --no-edit left").status, 0);
    ProgramRun listed =
        runProgram("cd '" + repo + "' && " + std::string(locale.environment) + maptool("conflicts"), scratch);
    EXPECT_EQ(listed.status, 1) << listed.err;
    EXPECT_NE(listed.out.find(map + "TileMap.mpt: conflict: B1 cell (5, 0): base 0x0006, ours 0x0007, theirs 0x0003"),
              std::string::npos)
        << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleGit, testing::ValuesIn(Locales),
                         [](const testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

} // namespace
