// git-setup --hooks against real git: the pre-commit hook refuses each kind of map the editor refuses, judged as
// the index holds it, lets a good one through, and keeps running the hook that the repository had before.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/git/GitRun.h"
#include "tools/maptool/git/PreCommitHook.h"
#include "GitTestRepository.h"
#include "ToolTestSupport.h"

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

const std::string MapFolder = "Data/Maps/Map1/";
const std::string GoodConfig = "Name = Level\nWidth = 16\nHeight = 8\n";

class PreCommitHook : public GitTestRepository {
protected:
    void SetUp() override
    {
        makeRepository(MapFolder);
        if (IsSkipped()) return;
        writeGoodMap();
        ProgramRun setup = setupHooks();
        ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
        commit("base");
    }

    ProgramRun setupHooks() { return runProgram(maptool("git-setup --hooks " + repo), scratch); }

    // A 16 x 8 map with one painted cell and one segment.
    void writeGoodMap()
    {
        writeFile(repo + MapFolder + "Map.cfg", GoodConfig);
        TileMapPointer tiles(createTileMap({"Level", 16, 8}), destroyTileMap);
        tiles->layers[0][tileCellIndex(*tiles, 3, 2)] = 0x0001;
        CollisionMap collision;
        addSegment(collision, Cl, 0, 64, 128, 64);
        ASSERT_TRUE(saveTileMap(repo + MapFolder, *tiles));
        ASSERT_TRUE(saveCollisionMap(repo + MapFolder, collision));
    }

    // Stages everything and commits; the hook's refusal, if any, is in the run.
    ProgramRun commitAll(const std::string& message)
    {
        git("add -A");
        return git("commit -q -m " + message);
    }

    std::string hooks() { return repo + ".git/hooks/"; }

    // Puts an executable hook of the repository's own at hooks/pre-commit, which leaves a mark when it runs.
    void writeOwnHook(int status)
    {
        writeFile(hooks() + "pre-commit", "#!/bin/sh\necho ran >> \"$(git rev-parse --git-dir)/own-hook-ran\"\nexit " +
                                              std::to_string(status) + "\n");
        chmod((hooks() + "pre-commit").c_str(), 0755);
    }

    int ownHookRuns()
    {
        std::string marks = fileText(repo + ".git/own-hook-ran");
        return static_cast<int>(std::count(marks.begin(), marks.end(), '\n'));
    }
};

// A map the editor refuses, made from the good one, and what the refusal must name.
struct BadMapCase {
    const char* name;
    void (*spoil)(const std::string& mapFolder);
    const char* named;
};

void cutShort(const std::string& path, int bytes)
{
    std::vector<unsigned char> kept = fileBytes(path);
    kept.resize(static_cast<std::size_t>(bytes));
    writeFile(path, std::string(kept.begin(), kept.end()));
}

const BadMapCase BadMapCases[] = {
    {"ConflictMarkersInMapCfg",
     [](const std::string& folder) {
         writeFile(folder + "Map.cfg", "Name = Level\n<<<<<<< HEAD\nWidth = 16\n=======\nWidth = 32\n>>>>>>> wide\n"
                                       "Height = 8\n");
     },
     "Map.cfg: line 2: is a merge conflict marker"},
    {"SizesThatDisagree", [](const std::string& folder) { writeFile(folder + "Map.cfg", "Name = Level\nWidth = 32\nHeight = 8\n"); },
     "TileMap.mpt: header: is a 16 x 8 map, but Map.cfg gives 32 x 8"},
    {"TileFileCutShort", [](const std::string& folder) { cutShort(folder + "TileMap.mpt", 500); }, "TileMap.mpt: file:"},
    {"CollisionFileCutShort", [](const std::string& folder) { cutShort(folder + "ColMap.mpc", 30); }, "ColMap.mpc: header:"},
    {"WidthNotAPowerOfTwo", [](const std::string& folder) { writeFile(folder + "Map.cfg", "Name = Level\nWidth = 12\nHeight = 8\n"); },
     "Map.cfg: Width:"},
};

TEST_F(PreCommitHook, RefusesEachKindOfBadMapNamingFolderAndProblemBesideAnExistingHook)
{
    writeOwnHook(0);
    ASSERT_EQ(setupHooks().status, 0);
    int runs = 0;
    for (const BadMapCase& c : BadMapCases) {
        SCOPED_TRACE(c.name);
        c.spoil(repo + MapFolder);
        ProgramRun refused = commitAll(c.name);
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.err.find(MapFolder + c.named), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("maptool git-pre-commit: Data/Maps/Map1: "), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("the commit is refused"), std::string::npos) << refused.err;
        EXPECT_EQ(git("rev-list --count HEAD").out, "1\n");
        EXPECT_EQ(ownHookRuns(), ++runs) << "the existing hook runs first, every time";
        writeGoodMap();
    }
    git("add -A");
    EXPECT_EQ(git("status --porcelain").out, "");
}

TEST_F(PreCommitHook, LetsAGoodMapThroughBesideAnExistingHook)
{
    writeOwnHook(0);
    ASSERT_EQ(setupHooks().status, 0);
    TileMapPointer tiles(createTileMap({"Level", 16, 8}), destroyTileMap);
    tiles->layers[2][tileCellIndex(*tiles, 15, 7)] = 0x0002;
    ASSERT_TRUE(saveTileMap(repo + MapFolder, *tiles));
    ProgramRun done = commitAll("painted");
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(git("rev-list --count HEAD").out, "2\n");
    EXPECT_EQ(ownHookRuns(), 1);
}

// The commit records the index, not the work tree: a bad map staged is refused though the work tree was mended,
// and a good map staged passes though the work tree was spoilt since.
TEST_F(PreCommitHook, JudgesTheStagedFilesNotTheWorkTree)
{
    writeFile(repo + MapFolder + "Map.cfg", "Name = Level\nWidth = 32\nHeight = 8\n");
    git("add -A");
    writeFile(repo + MapFolder + "Map.cfg", GoodConfig);
    ProgramRun staged = git("commit -q -m wide");
    EXPECT_NE(staged.status, 0);
    EXPECT_NE(staged.err.find("Map.cfg gives 32 x 8"), std::string::npos) << staged.err;

    writeFile(repo + MapFolder + "Map.cfg", "Name = Renamed\nWidth = 16\nHeight = 8\n");
    git("add -A");
    writeFile(repo + MapFolder + "Map.cfg", "Name = Renamed\n<<<<<<< HEAD\n");
    ProgramRun good = git("commit -q -m renamed");
    EXPECT_EQ(good.status, 0) << good.err;
}

// git commit -a and git commit PATH hand the hook an index of their own (GIT_INDEX_FILE), which it must read.
TEST_F(PreCommitHook, ReadsTheIndexOfCommitAllAndCommitPath)
{
    writeFile(repo + MapFolder + "Map.cfg", "Name = Level\nWidth = 32\nHeight = 8\n");
    for (const char* command : {"commit -q -a -m all", "commit -q -m path -- Data/Maps/Map1/Map.cfg"}) {
        SCOPED_TRACE(command);
        ProgramRun refused = git(command);
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.err.find("Map.cfg gives 32 x 8"), std::string::npos) << refused.err;
    }
}

// Only folders with staged map files are judged: a map committed bad past the hook does not block other work, and
// a map folder removed whole has nothing left to check.
TEST_F(PreCommitHook, JudgesOnlyFoldersWithStagedMapFiles)
{
    writeFile(repo + MapFolder + "Map.cfg", "Name = Level\nWidth = 32\nHeight = 8\n");
    git("add -A");
    ASSERT_EQ(git("commit -q --no-verify -m bad").status, 0);
    writeFile(repo + "README", "notes\n");
    writeFile(repo + MapFolder + "notes.txt", "beside the map\n");
    ProgramRun other = commitAll("notes");
    EXPECT_EQ(other.status, 0) << other.err;
    ASSERT_EQ(git("rm -q -r Data").status, 0);
    ProgramRun removed = git("commit -q -m removed");
    EXPECT_EQ(removed.status, 0) << removed.err;
}

// The tile sheet beside the map, as the index holds it, decides which cells name a tile.
TEST_F(PreCommitHook, JudgesCellsByTheStagedSheet)
{
    std::filesystem::create_directories(repo + "Data/Tiles");
    std::filesystem::copy_file(fixturePath("sheet_8_tiles.bmp"), repo + "Data/Tiles/Tile1.bmp");
    ASSERT_EQ(commitAll("sheet").status, 0);
    TileMapPointer tiles(createTileMap({"Level", 16, 8}), destroyTileMap);
    tiles->layers[1][tileCellIndex(*tiles, 4, 4)] = 0x0009;
    ASSERT_TRUE(saveTileMap(repo + MapFolder, *tiles));
    ProgramRun refused = commitAll("past-the-sheet");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("TileMap.mpt: B2 cell (4, 4):"), std::string::npos) << refused.err;
}

TEST_F(PreCommitHook, RunsTheHookThatWasThereFirstAndKeepsItsRefusal)
{
    writeOwnHook(0);
    ProgramRun setup = setupHooks();
    ASSERT_EQ(setup.status, 0) << setup.err;
    EXPECT_NE(setup.out.find("moved the pre-commit hook that was there to"), std::string::npos) << setup.out;
    EXPECT_TRUE(std::filesystem::exists(hooks() + "pre-commit.before-maptool"));

    writeFile(repo + MapFolder + "Map.cfg", "Name = Level\nWidth = 32\nHeight = 8\n");
    EXPECT_NE(commitAll("bad").status, 0);
    EXPECT_EQ(ownHookRuns(), 1);
    writeFile(repo + MapFolder + "Map.cfg", "Name = Renamed\nWidth = 16\nHeight = 8\n");
    EXPECT_EQ(commitAll("good").status, 0);
    EXPECT_EQ(ownHookRuns(), 2);

    // set up again: nothing moves, and the chain does not grow
    ProgramRun again = setupHooks();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("unchanged: the pre-commit hook"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("nothing changed"), std::string::npos) << again.out;
    writeFile(repo + "README", "one\n");
    EXPECT_EQ(commitAll("readme").status, 0);
    EXPECT_EQ(ownHookRuns(), 3);

    // the repository's own hook refuses: its refusal stands, good map or not
    writeFile(hooks() + "pre-commit.before-maptool", "#!/bin/sh\necho 'own hook: no' >&2\nexit 3\n");
    writeFile(repo + "README", "two\n");
    ProgramRun refused = commitAll("refused");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("own hook: no"), std::string::npos) << refused.err;
    EXPECT_EQ(git("rev-list --count HEAD").out, "3\n");
}

// A hook whose maptool was moved away refuses every commit and says how to mend it, rather than letting maps through.
TEST_F(PreCommitHook, AHookWhoseMaptoolIsGoneRefusesAndSaysSo)
{
    writeFile(hooks() + "pre-commit", preCommitHookText(scratch + "moved away/maptool"));
    writeFile(repo + "README", "notes\n");
    ProgramRun refused = commitAll("notes");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("moved away/maptool is not there any more: run maptool git-setup --hooks again"),
              std::string::npos)
        << refused.err;
    ProgramRun again = setupHooks();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.find("moved the pre-commit hook"), std::string::npos) << "its own hook is rewritten in place";
    EXPECT_FALSE(std::filesystem::exists(hooks() + "pre-commit.before-maptool"));
    EXPECT_EQ(commitAll("notes").status, 0);
}

// A hook under the name the old one would move to is never written over: git-setup stops and changes nothing.
TEST_F(PreCommitHook, NeverWritesOverAHookAlreadyMovedAside)
{
    writeOwnHook(0);
    writeFile(hooks() + "pre-commit.before-maptool", "#!/bin/sh\nexit 0\n");
    ProgramRun refused = setupHooks();
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("pre-commit.before-maptool is there already"), std::string::npos) << refused.err;
    EXPECT_EQ(fileText(hooks() + "pre-commit.before-maptool"), "#!/bin/sh\nexit 0\n");
    EXPECT_NE(fileText(hooks() + "pre-commit").find("own-hook-ran"), std::string::npos);
}

// core.hooksPath names the folder git runs hooks from: the hook goes there, and a hook there is kept.
TEST_F(PreCommitHook, FollowsCoreHooksPath)
{
    ASSERT_EQ(git("config core.hooksPath shared-hooks").status, 0);
    std::filesystem::create_directories(repo + "shared-hooks");
    writeFile(repo + "shared-hooks/pre-commit", "#!/bin/sh\necho ran >> \"$(git rev-parse --git-dir)/own-hook-ran\"\n");
    chmod((repo + "shared-hooks/pre-commit").c_str(), 0755);
    ProgramRun setup = setupHooks();
    ASSERT_EQ(setup.status, 0) << setup.err;
    EXPECT_TRUE(std::filesystem::exists(repo + "shared-hooks/pre-commit.before-maptool"));
    writeFile(repo + MapFolder + "Map.cfg", "Name = Level\nWidth = 32\nHeight = 8\n");
    EXPECT_NE(commitAll("bad").status, 0);
    EXPECT_EQ(ownHookRuns(), 1);
}

// A work tree whose name ends in a line end, beside a good repository named without it: its own staged Map.cfg is
// the one judged.
TEST_F(PreCommitHook, ChecksTheWorkTreeWhoseNameEndsInALineEndNotItsSibling)
{
    for (const char* name : {"maps\n", "maps\r"}) {
        SCOPED_TRACE(shellQuoted(name));
        std::string parent = scratch + "line-end/";
        std::filesystem::remove_all(parent);
        std::string sibling = parent + "maps", odd = parent + name;
        for (const std::string& folder : {sibling, odd}) {
            std::filesystem::create_directories(folder + "/" + MapFolder);
            ASSERT_EQ(runProgram("git -C " + shellQuoted(folder) + " init -q -b main", scratch).status, 0);
        }
        writeFile(odd + "/" + MapFolder + "Map.cfg", "Name = Level\nWidth = 12\nHeight = 8\n");
        writeFile(sibling + "/" + MapFolder + "Map.cfg", GoodConfig);
        ASSERT_EQ(runProgram("git -C " + shellQuoted(odd) + " add -A", scratch).status, 0);
        ProgramRun refused = runProgram("cd " + shellQuoted(odd) + " && " + maptool("git-pre-commit"), scratch);
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_NE(refused.err.find(MapFolder + "Map.cfg: Width:"), std::string::npos) << refused.err;
    }
}

// What a save cut short leaves, added by force past git-setup's ignore rules: the commit is refused with the file
// and why, and taking a committed one out of the repository is let through.
TEST_F(PreCommitHook, RefusesAStagedSaveManifestOrTemporaryFileAndLetsItsRemovalThrough)
{
    const struct {
        const char* name;
        const char* why;
    } leftovers[] = {
        {"PendingSave.manifest", "the manifest of a save that was cut short"},
        {"TileMap.mpt.saving-a1B2c3", "a temporary file of a save that was cut short"},
    };
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover.name);
        std::string path = MapFolder + leftover.name;
        writeFile(repo + path, "payload");
        std::string commits = git("rev-list --count HEAD").out;
        ASSERT_EQ(git("add -f " + path).status, 0);
        ProgramRun refused = git("commit -q -m leftover");
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.err.find("maptool git-pre-commit: " + path + ": is staged, but it is " + leftover.why),
                  std::string::npos) << refused.err;
        EXPECT_EQ(git("rev-list --count HEAD").out, commits);
        ASSERT_EQ(git("commit -q --no-verify -m leftover").status, 0);
        ASSERT_EQ(git("rm -q --cached " + path).status, 0);
        ProgramRun removed = git("commit -q -m removed");
        EXPECT_EQ(removed.status, 0) << removed.err;
    }
}

// What a repository set up before Map.cfg had maptool's driver does under -X theirs: its text merge takes the
// rename's Width line beside the resize's tiles. Makes branches "wide" (resized to 32 x 8 with maptool) and
// "renamed" from main, with .gitattributes as the old set-up wrote it, and leaves "wide" checked out.
class MergeHooks : public PreCommitHook {
protected:
    void makeBranches()
    {
        writeFile(repo + ".gitattributes", "TileMap.mpt -text diff=maptool merge=maptool\n"
                                           "ColMap.mpc -text diff=maptool merge=maptool\n");
        ASSERT_EQ(commitAll("old-setup").status, 0);
        ASSERT_EQ(git("checkout -q -b wide").status, 0);
        ProgramRun resized = runProgram(maptool("resize " + repo + MapFolder + " 32x8"), scratch);
        ASSERT_EQ(resized.status, 0) << resized.err;
        ASSERT_EQ(commitAll("wide").status, 0);
        ASSERT_EQ(git("checkout -q -b renamed main").status, 0);
        writeFile(repo + MapFolder + "Map.cfg", "Name = Renamed\nWidth = 16\nHeight = 8\n");
        ASSERT_EQ(commitAll("renamed").status, 0);
        ASSERT_EQ(git("checkout -q wide").status, 0);
    }

    static constexpr const char* Mend = "TileMap.mpt is 32 x 8 and Map.cfg gives 16 x 8: give Map.cfg Width = 32 and "
                                        "Height = 8";
};

TEST_F(MergeHooks, PreMergeCommitRefusesAMergeThatPairsSizesThatDisagree)
{
    makeBranches();
    std::string head = git("rev-parse HEAD").out;
    ProgramRun merged = git("merge --no-edit -X theirs renamed");
    EXPECT_NE(merged.status, 0);
    EXPECT_NE(merged.err.find("Map1/TileMap.mpt: header: is a 32 x 8 map, but Map.cfg gives 16 x 8"), std::string::npos)
        << merged.err;
    EXPECT_NE(merged.err.find("the commit is refused"), std::string::npos) << merged.err;
    EXPECT_EQ(git("rev-parse HEAD").out, head);
}

// What each operation leaves when the commit's own hooks are skipped, and the words that name it.
struct LeftCase {
    const char* name;
    const char* run;
    const char* said;
};

const LeftCase LeftCases[] = {
    {"Merge", "merge -q --no-edit --no-verify -X theirs renamed", "Data/Maps/Map1: the merge left a map the editor refuses"},
    {"Squash", "merge -q --squash -X theirs renamed", "Data/Maps/Map1: the squashed merge left a map"},
    {"Rebase", "rebase -q -X ours renamed", "Data/Maps/Map1: the rebase left a map the editor refuses"},
};

TEST_F(MergeHooks, PostMergeAndPostRewriteSayWhichMapIsBrokenAndHowToMendIt)
{
    makeBranches();
    for (const LeftCase& c : LeftCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(git("checkout -q -f -B try wide").status, 0);
        ProgramRun ran = git(c.run);
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_NE(ran.err.find("maptool git-post-check: Data/Maps/Map1/TileMap.mpt: header: is a 32 x 8 map"),
                  std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find(Mend), std::string::npos) << ran.err;
    }
    // an amend of a commit made past the hook: its own map is what is reported
    ASSERT_EQ(git("checkout -q -f -B try wide").status, 0);
    writeFile(repo + MapFolder + "Map.cfg", "Name = Level\nWidth = 16\nHeight = 8\n");
    git("add -A");
    ProgramRun amended = git("commit -q --amend --no-verify -m narrow");
    EXPECT_EQ(amended.status, 0) << amended.err;
    EXPECT_NE(amended.err.find("Data/Maps/Map1: the amend left a map the editor refuses"), std::string::npos)
        << amended.err;
    // a merge that leaves good maps says nothing
    ASSERT_EQ(git("checkout -q -f -B good main").status, 0);
    ProgramRun clean = git("merge -q --no-edit renamed");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.err, "");
}

// Hooks the repository had under each name keep running first, with git's arguments and input.
TEST_F(MergeHooks, TheHooksThatWereThereRunFirstWithTheirArgumentsAndInput)
{
    for (const char* name : {"pre-merge-commit", "post-merge", "post-rewrite"}) {
        writeFile(hooks() + name, std::string("#!/bin/sh\necho \"") + name + " $* $(cat)\" >> \"$(git rev-parse "
                                  "--git-dir)/own-hook-ran\"\n");
        chmod((hooks() + name).c_str(), 0755);
    }
    ProgramRun setup = setupHooks();
    ASSERT_EQ(setup.status, 0) << setup.err;
    for (const char* name : {"pre-merge-commit", "post-merge", "post-rewrite"})
        EXPECT_NE(setup.out.find(std::string("moved the ") + name + " hook that was there to"), std::string::npos)
            << setup.out;
    makeBranches();
    ASSERT_EQ(git("checkout -q -b good main").status, 0);
    ASSERT_EQ(git("merge -q --no-ff --no-edit renamed").status, 0);
    std::string old = git("rev-parse HEAD").out;
    ProgramRun amended = git("commit -q --amend --no-edit");
    ASSERT_EQ(amended.status, 0) << amended.err;
    std::string now = git("rev-parse HEAD").out;
    std::string ran = fileText(repo + ".git/own-hook-ran");
    EXPECT_NE(ran.find("pre-merge-commit"), std::string::npos) << ran;
    EXPECT_NE(ran.find("post-merge 0"), std::string::npos) << ran;
    EXPECT_NE(ran.find("post-rewrite amend " + old.substr(0, old.size() - 1) + " " + now.substr(0, now.size() - 1)),
              std::string::npos) << ran;
    ProgramRun again = setupHooks();
    for (const char* name : {"pre-merge-commit", "post-merge", "post-rewrite"})
        EXPECT_NE(again.out.find(std::string("unchanged: the ") + name + " hook"), std::string::npos) << again.out;
}

// A committed attribute file that gives the maps text would have every fresh clone convert their bytes.
TEST_F(PreCommitHook, RefusesAnAttributeFileThatTurnsMapsIntoText)
{
    writeFile(repo + "Data/Maps/.gitattributes", "*.txt text\n* text eol=crlf\n");
    ProgramRun refused = commitAll("crlf");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("Data/Maps/Map1/TileMap.mpt: text is set as the commit's attribute files give it, by "
                               "Data/Maps/.gitattributes line 2 \"* text eol=crlf\""),
              std::string::npos) << refused.err;
    EXPECT_EQ(git("rev-list --count HEAD").out, "1\n");
    // the maps' own line after it puts them right
    writeFile(repo + "Data/Maps/.gitattributes", "* text eol=crlf\nTileMap.mpt -text\nColMap.mpc -text\n");
    ProgramRun good = commitAll("crlf-but-maps");
    EXPECT_EQ(good.status, 0) << good.err;
}

} // namespace
