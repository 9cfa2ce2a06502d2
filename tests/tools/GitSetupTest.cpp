// maptool git-setup against real git: the map files survive a repository that converts line ends, attributes
// that override its lines are named, and lines it finds in another order are not written twice.
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/git/GitRun.h"
#include "GitTestRepository.h"
#include "ToolTestSupport.h"

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// Ends in a slash because file names are appended to it directly. The folders above Map1 give the
// tests places for a nested .gitattributes that still reaches the map.
const std::string MapFolder = "Data/Maps/Map1/";

class GitSetup : public GitTestRepository {
protected:
    void SetUp() override
    {
        makeRepository(MapFolder);
        // GTEST_SKIP inside makeRepository returns from that function alone, so this check is what
        // keeps any step added below from running without a repository.
        if (IsSkipped()) return;
    }

    // Exit status as the tests below expect it: 0 when set up, 1 when another attribute overrides
    // the lines, 2 when a file to be edited turns out to be a folder.
    ProgramRun setup() { return runProgram(maptool("git-setup " + repo), scratch); }

    // A 16 x 10 map whose cells and points hold the bytes 0x0A and 0x0D, which a line-end conversion rewrites.
    void writeMap()
    {
        writeFile(repo + MapFolder + "Map.cfg", "Name = Level\nWidth = 16\nHeight = 10\n");
        TileMapPointer tiles(createTileMap({"Level", 16, 10}), destroyTileMap);
        // The values cycle through 0x0A0D, 0x0A0E and 0x0A0F: cell (0, 0) gets 0x0A0D, (1, 0) gets
        // 0x0A0E, (3, 0) gets 0x0A0D again. Each cell thus holds a 0x0A byte, and every third one
        // along a row a 0x0D beside it.
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 16; ++x)
                tiles->layers[0][tileCellIndex(*tiles, x, y)] = static_cast<std::int16_t>(0x0A0D + (x + y) % 3);
        }
        CollisionMap collision;
        // 10 is 0x0A, 13 is 0x0D and 266 is 0x010A, so the coordinates carry the line-end bytes as
        // well.
        addSegment(collision, Cl, 10, 13, 266, 13);
        addMarker(collision, LG, 10, 10);
        ASSERT_TRUE(saveTileMap(repo + MapFolder, *tiles));
        ASSERT_TRUE(saveCollisionMap(repo + MapFolder, collision));
    }
};

TEST_F(GitSetup, MapFilesCloneByteForByteWhereTextBecomesCrlf)
{
    // Written before setup runs, so the rule for all files is already there when git-setup adds
    // its own lines. Within one attribute file the later matching line wins, so those lines must
    // end up below this one.
    writeFile(repo + ".gitattributes", "* text eol=crlf\n");
    ProgramRun first = setup();
    ASSERT_EQ(first.status, 0) << first.err;
    // The map is committed after setup because git applies the attributes when it stages a file.
    // The same commit carries .gitattributes into the clone.
    writeMap();
    commit("map");
    std::string clone = scratch + "clone/";
    // A clone does not copy the repository's local config, so the bytes checked out here depend on
    // the committed attributes and not on the drivers git-setup registered.
    ProgramRun cloned = runProgram("git clone -q " + repo + " " + clone, scratch);
    ASSERT_EQ(cloned.status, 0) << cloned.err;
    for (const char* name : {TileMapFileName, CollisionFileName}) {
        std::vector<unsigned char> original = fileBytes(repo + MapFolder + name);
        std::vector<unsigned char> copy = fileBytes(clone + MapFolder + name);
        EXPECT_EQ(copy.size(), original.size()) << name;
        // Compared inside EXPECT_TRUE so that a mismatch does not print both files byte by byte;
        // the size check above already shows whether bytes were inserted or dropped.
        EXPECT_TRUE(copy == original) << name << " differs in the clone";
    }
    EXPECT_EQ(git("status --porcelain").out, "");
}

// A nested .gitattributes that takes back what git-setup set, and what git-setup must name.
struct OverrideCase {
    const char* name;
    const char* file;
    const char* lines;
    const char* named;  // the attribute and file that the error names
};

// Git lets an attribute file nearer to the path override the one at the root, and
// .git/info/attributes override them all. A pattern without a slash matches at any depth, so
// ColMap.mpc in Data/ reaches Data/Maps/Map1/ColMap.mpc.
const OverrideCase OverrideCases[] = {
    {"BinaryMacroInData", "Data/.gitattributes", "*.mpt binary -diff -merge\n", "Data/.gitattributes"},
    {"TextSetForAll", "Data/Maps/.gitattributes", "* text eol=crlf\n", "text"},
    {"OtherDiffDriver", "Data/.gitattributes", "ColMap.mpc diff=hexdump\n", "diff"},
    {"InfoAttributes", ".git/info/attributes", "TileMap.mpt merge=binary\n", ".git/info/attributes"},
};

TEST_F(GitSetup, AnOverridingAttributeIsNamedAndFails)
{
    writeMap();
    for (const OverrideCase& c : OverrideCases) {
        SCOPED_TRACE(c.name);
        // Drops the lines an earlier case left at the root, so that each case starts from a
        // repository without them.
        std::filesystem::remove(repo + ".gitattributes");
        std::filesystem::create_directories(std::filesystem::path(repo + c.file).parent_path());
        writeFile(repo + c.file, c.lines);
        // The second run meets whatever the first one wrote and must fail the same way, not take
        // the lines it finds as proof that the setup works.
        for (int run = 0; run < 2; ++run) {
            ProgramRun ran = setup();
            EXPECT_EQ(ran.status, 1) << ran.out;
            EXPECT_NE(ran.err.find(c.file), std::string::npos) << ran.err;
            EXPECT_NE(ran.err.find(c.named), std::string::npos) << ran.err;
            EXPECT_EQ(ran.out.find("set up already"), std::string::npos) << ran.out;
        }
        // A leftover override would also act on the cases that follow and on the last run below,
        // which must succeed.
        std::filesystem::remove(repo + c.file);
    }
    // With the overrides gone the same repository sets up, which shows that they caused the
    // failures.
    ProgramRun clean = setup();
    EXPECT_EQ(clean.status, 0) << clean.err;
}

// What cannot be read as the attribute file is left as it was, never written over as if it were empty.
TEST_F(GitSetup, AnAttributeFileThatIsNoFileIsLeftAsItWas)
{
    std::filesystem::create_directory(repo + ".gitattributes");
    ProgramRun ran = setup();
    EXPECT_EQ(ran.status, 2) << ran.err;
    EXPECT_NE(ran.err.find(".gitattributes is a folder, not a file; it was left as it was"), std::string::npos) << ran.err;
    EXPECT_TRUE(std::filesystem::is_directory(repo + ".gitattributes"));
}

TEST_F(GitSetup, ALineInAnotherOrderIsNotAddedAgain)
{
    // Both lines hold the wanted attributes in another order, separated by several blanks or a
    // tab. They must stay as they are, and just the Map.cfg line is appended.
    const char* existing = "ColMap.mpc   merge=maptool -text diff=maptool\nTileMap.mpt\tdiff=maptool merge=maptool -text\n";
    writeFile(repo + ".gitattributes", existing);
    ProgramRun ran = setup();
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(fileText(repo + ".gitattributes"), existing + std::string("Map.cfg merge=maptool\n"));
    EXPECT_NE(ran.out.find("added to .gitattributes: Map.cfg merge=maptool\n"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("added to .gitattributes: TileMap"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("added to .gitattributes: ColMap"), std::string::npos) << ran.out;
}

TEST_F(GitSetup, TheLinesOfAnEarlierSetupAreMadeBinary)
{
    // These lines lack -text, so they are rewritten where they stand: the *.txt line stays first,
    // and the new Map.cfg line goes to the end.
    writeFile(repo + ".gitattributes", "*.txt text\nTileMap.mpt diff=maptool merge=maptool\n"
                                       "ColMap.mpc diff=maptool merge=maptool\n");
    ProgramRun ran = setup();
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(fileText(repo + ".gitattributes"),
              "*.txt text\nTileMap.mpt -text diff=maptool merge=maptool\nColMap.mpc -text diff=maptool merge=maptool\n"
              "Map.cfg merge=maptool\n");
}

// Work trees whose names end in a line end, each beside a repository named without it, which must stay untouched.
const char* const LineEndFolderNames[] = {"maps\n", "maps\r", "maps\r\n"};

TEST_F(GitSetup, SetsUpTheWorkTreeWhoseNameEndsInALineEndNotItsSibling)
{
    for (const char* name : LineEndFolderNames) {
        SCOPED_TRACE(shellQuoted(name));
        std::string parent = scratch + "line-end/";
        std::filesystem::remove_all(parent);
        std::string sibling = parent + "maps", odd = parent + name;
        for (const std::string& folder : {sibling, odd}) {
            std::filesystem::create_directories(folder);
            // Both folders are real repositories: a path that lost its line end would name the
            // sibling, and setting that up would succeed without an error.
            ASSERT_EQ(runProgram("git -C " + shellQuoted(folder) + " init -q -b main", scratch).status, 0);
        }
        ProgramRun ran = runProgram(maptool("git-setup " + shellQuoted(odd)), scratch);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(ran.out.find("git-setup: " + odd + " is set up\n"), std::string::npos) << ran.out;
        // git config --get exits with 1 when the key is not set, and --local keeps the user's
        // global config out of the answer.
        auto driverOf = [&](const std::string& folder) {
            return runProgram("git -C " + shellQuoted(folder) + " config --local --get diff.maptool.command", scratch);
        };
        EXPECT_EQ(driverOf(odd).status, 0);
        EXPECT_EQ(driverOf(sibling).status, 1) << "the sibling was set up";
        EXPECT_TRUE(std::filesystem::exists(odd + "/.gitattributes"));
        EXPECT_FALSE(std::filesystem::exists(sibling + "/.gitattributes"));
    }
}

// A .gitignore as a team may already have it, and what git-setup leaves there: every byte kept, each missing rule
// added once, a rule already there (in a CRLF file, with blanks after it) never repeated.
struct IgnoreCase {
    const char* name;
    const char* before;  // nullptr: no .gitignore
    const char* after;
    const char* said;
};

// In OwnLinesWithoutAClosingNewline a newline has to go in first, or the last rule would become
// *.oPendingSave.manifest. In SomeThereInCrlf the rule followed by two blanks and a carriage
// return counts as present, so two rules are added, not three.
const IgnoreCase IgnoreCases[] = {
    {"NoFile", nullptr, "PendingSave.manifest\n*.saving-*\n*.mapeditor-lock\n",
     "added to .gitignore: PendingSave.manifest *.saving-* *.mapeditor-lock ("},
    {"OwnLinesWithoutAClosingNewline", "build/\n*.o", "build/\n*.o\nPendingSave.manifest\n*.saving-*\n*.mapeditor-lock\n",
     "added to .gitignore: PendingSave.manifest *.saving-* *.mapeditor-lock ("},
    {"SomeThereInCrlf", "*.saving-*  \r\nbuild/\r\n", "*.saving-*  \r\nbuild/\r\nPendingSave.manifest\n*.mapeditor-lock\n",
     "added to .gitignore: PendingSave.manifest *.mapeditor-lock ("},
    {"AllThere", "*.mapeditor-lock\nPendingSave.manifest\n*.saving-*\n", "*.mapeditor-lock\nPendingSave.manifest\n*.saving-*\n",
     "unchanged: .gitignore has PendingSave.manifest *.saving-* *.mapeditor-lock\n"},
};

TEST_F(GitSetup, IgnoresWhatASaveCutShortAndAnOpenEditorLeaveOnceKeepingTheFile)
{
    for (const IgnoreCase& c : IgnoreCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(repo + ".gitignore");
        if (c.before) writeFile(repo + ".gitignore", c.before);
        ProgramRun first = setup();
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_NE(first.out.find(c.said), std::string::npos) << first.out;
        EXPECT_EQ(fileText(repo + ".gitignore"), c.after);
        ProgramRun again = setup();
        EXPECT_NE(again.out.find("unchanged: .gitignore has"), std::string::npos) << again.out;
        EXPECT_EQ(fileText(repo + ".gitignore"), c.after);
    }
    // Checked against the .gitignore of the last case. check-ignore needs no existing file and
    // exits with 0 for an ignored path; *.mapeditor-lock also matches the bare .mapeditor-lock, as
    // the star may stand for nothing.
    for (const char* name : {"PendingSave.manifest", "TileMap.mpt.saving-a1B2c3", ".mapeditor-lock", "Map.cfg.saving-x"})
        EXPECT_EQ(git("check-ignore -q " + MapFolder + name).status, 0) << name;
    // The map files themselves must stay visible to git. Status 1 means not ignored, while a
    // failure of git itself gives another status.
    for (const char* name : {"TileMap.mpt", "ColMap.mpc", "Map.cfg"})
        EXPECT_EQ(git("check-ignore -q " + MapFolder + name).status, 1) << name;
}

TEST_F(GitSetup, AnIgnoreFileThatIsNoFileIsLeftAsItWas)
{
    // Something exists at the path but cannot be read as a file; it must not pass for the NoFile
    // case above, where the rules are written to a new file.
    std::filesystem::create_directory(repo + ".gitignore");
    ProgramRun ran = setup();
    EXPECT_EQ(ran.status, 2) << ran.err;
    EXPECT_NE(ran.err.find(".gitignore is a folder, not a file; it was left as it was"), std::string::npos) << ran.err;
}

} // namespace
