// Files saved together: all replaced or none, and the next open's finishing rules for a save cut short between
// its manifest and its renames (complete manifests finished, torn or foreign temporaries removed, the rest reported).
#include "io/SaveBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "io/ContentHash.h"
#include "io/PendingSave.h"
#include "io/SaveManifest.h"
#include "io/WholeFile.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::string textOf(const std::string& path)
{
    Bytes bytes;
    if (!readWholeFile(path, AnyFileSize, bytes)) return "(none)";
    return std::string(bytes.begin(), bytes.end());
}

const std::vector<std::string> MapFiles = {"Map.cfg", "TileMap.mpt", "ColMap.mpc"};

// A map folder holding the three old files; a batch writes the new ones.
class SaveBatchFolder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.path().empty()) << "no temporary directory";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        for (const std::string& name : MapFiles) ASSERT_TRUE(writeWholeFile(folder + name, textBytes("old " + name)));
        // a save that cannot be finished is copied to a recovery folder under HOME: the test's own
        const char* home = std::getenv("HOME");
        if (home) previousHome = home;
        setenv("HOME", (root.folder() + "home").c_str(), 1);
    }

    void TearDown() override
    {
        if (previousHome.empty()) unsetenv("HOME");
        else setenv("HOME", previousHome.c_str(), 1);
    }

    // Writes "new NAME" into each file of names through one batch, committed and, when apply is set, applied.
    SaveBatch writeBatch(const std::vector<std::string>& names, bool apply, const std::string& at = "")
    {
        SaveBatch batch;
        openSaveBatch(batch, at.empty() ? folder : at);
        for (const std::string& name : names) {
            std::string text = "new " + name;
            writeFileBytes(addSaveBatchFile(batch, name), text.data(), text.size());
        }
        EXPECT_TRUE(commitSaveBatch(batch)) << strerror(batch.error);
        if (apply) {
            EXPECT_TRUE(applySaveBatch(batch)) << strerror(batch.error);
        }
        return batch;
    }

    // The names in the folder, sorted.
    std::vector<std::string> listing(const std::string& where = "")
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(where.empty() ? folder : where))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // "old" or "new" for every map file: what a reader of the folder would get.
    std::vector<std::string> ages()
    {
        std::vector<std::string> found;
        for (const std::string& name : MapFiles) found.push_back(textOf(folder + name).substr(0, 3));
        return found;
    }

    PendingSave finish(const std::string& at = "")
    {
        PendingSave pending;
        finishPendingSave(at.empty() ? folder : at, MapFiles, pending);
        return pending;
    }

    std::string previousHome;
    TempDir root{"savebatch-"};
    const std::string folder = root.folder() + "map/";
    const std::vector<std::string> all = {"new", "new", "new"};
    const std::vector<std::string> none = {"old", "old", "old"};
};

TEST_F(SaveBatchFolder, ABatchReplacesEveryFileAndLeavesNothingElse)
{
    SaveBatch batch = writeBatch(MapFiles, true);
    EXPECT_EQ(ages(), all);
    EXPECT_EQ(listing(), (std::vector<std::string>{"ColMap.mpc", "Map.cfg", "TileMap.mpt"}));
    for (const FileWriter& writer : batch.files) EXPECT_TRUE(writer.outcome.replaced && writer.outcome.error == 0);
}

// One file that fails, in any step before the manifest, keeps every old file and removes every temporary file;
// that file has the error, the others none of their own.
TEST_F(SaveBatchFolder, AFailureBeforeTheManifestReplacesNone)
{
    struct FailureCase {
        const char* name;
        void (*spoil)(const std::string& folder, SaveBatch& batch);
        int error;
        std::size_t failed;
    };
    const FailureCase cases[] = {
        {"a producer's own failure",
         [](const std::string&, SaveBatch& batch) { failFileWriter(batch.files[1], ENOMEM); }, ENOMEM, 1},
        {"a folder where the last file goes",
         [](const std::string& folder, SaveBatch&) {
             std::filesystem::remove(folder + "ColMap.mpc");
             std::filesystem::create_directories(folder + "ColMap.mpc/inside");
         },
         EISDIR, 2},
    };
    for (const FailureCase& c : cases) {
        SaveBatch batch;
        openSaveBatch(batch, folder);
        for (const std::string& name : MapFiles) writeFileBytes(addSaveBatchFile(batch, name), "new", 3);
        c.spoil(folder, batch);
        EXPECT_FALSE(closeSaveBatch(batch)) << c.name;
        EXPECT_FALSE(batch.committed) << c.name;
        EXPECT_EQ(batch.error, c.error) << c.name;
        EXPECT_EQ(batch.failedPath, folder + MapFiles[c.failed]) << c.name;
        for (std::size_t i = 0; i < batch.files.size(); ++i) {
            EXPECT_FALSE(batch.files[i].outcome.replaced) << c.name;
            EXPECT_EQ(batch.files[i].outcome.error, i == c.failed ? c.error : 0) << c.name << " " << i;
        }
        EXPECT_EQ(textOf(folder + "Map.cfg"), "old Map.cfg") << c.name;
        EXPECT_EQ(textOf(folder + "TileMap.mpt"), "old TileMap.mpt") << c.name;
        for (const std::string& name : listing())
            EXPECT_FALSE(isSaveLeftoverName(name) || name == SaveManifestName) << c.name << ": " << name;
    }
}

// Killed after the manifest, before or between the renames: the next open puts every new file in place.
TEST_F(SaveBatchFolder, ACompleteManifestIsFinished)
{
    for (std::size_t renamedBefore = 0; renamedBefore < MapFiles.size(); ++renamedBefore) {
        SaveBatch batch = writeBatch(MapFiles, false);
        for (std::size_t i = 0; i < renamedBefore; ++i) ASSERT_TRUE(renameTemporary(batch.files[i]));
        PendingSave pending = finish();
        EXPECT_EQ(pending.problem, "") << renamedBefore;
        EXPECT_EQ(pending.placed.size(), MapFiles.size() - renamedBefore);
        EXPECT_EQ(ages(), all) << renamedBefore;
        EXPECT_EQ(listing(), (std::vector<std::string>{"ColMap.mpc", "Map.cfg", "TileMap.mpt"})) << renamedBefore;
        for (const std::string& name : MapFiles) ASSERT_TRUE(writeWholeFile(folder + name, textBytes("old " + name)));
    }
}

// Temporary files no manifest names (a save killed before its manifest) are removed, of the map's own files and
// the manifest alone, and only regular files: another program's file, a link or a folder stays.
TEST_F(SaveBatchFolder, TornOrForeignTemporariesAreRemoved)
{
    for (const char* name : {"TileMap.mpt.saving-a1B2c3", "ColMap.mpc.saving", "Map.cfg.saving-ZZZZZZ",
                             "PendingSave.manifest.saving-x0x0x0", "Notes.txt.saving-a1B2c3"})
        ASSERT_TRUE(writeWholeFile(folder + name, textBytes("torn")));
    std::filesystem::create_symlink(root.folder() + "elsewhere", folder + "ColMap.mpc.saving-link00");
    std::filesystem::create_directory(folder + "TileMap.mpt.saving-folder");
    PendingSave pending = finish();
    EXPECT_EQ(pending.problem, "");
    EXPECT_EQ(pending.removed.size(), 4u);
    EXPECT_EQ(ages(), none);
    EXPECT_EQ(listing(), (std::vector<std::string>{"ColMap.mpc", "ColMap.mpc.saving-link00", "Map.cfg",
                                                   "Notes.txt.saving-a1B2c3", "TileMap.mpt",
                                                   "TileMap.mpt.saving-folder"}));
}

// A manifest whose files are not all there as it says is reported, and nothing is renamed or removed.
TEST_F(SaveBatchFolder, AnIncompleteManifestIsReportedAndLeftAlone)
{
    struct IncompleteCase {
        const char* name;
        void (*spoil)(SaveBatch& batch);
        const char* problem;  // what the report says after the file's name
    };
    const IncompleteCase cases[] = {
        {"a temporary file gone", [](SaveBatch& batch) { unlink(batch.files[2].temporary.c_str()); },
         " is missing, and the save's bytes are not in "},
        {"a temporary file torn", [](SaveBatch& batch) { truncate(batch.files[2].temporary.c_str(), 2); },
         " does not hold the bytes the save wrote, and neither does "},
        {"a temporary file of the same size changed",
         [](SaveBatch& batch) { writeWholeFile(batch.files[2].temporary, textBytes("new ColMap.mpX")); },
         " does not hold the bytes the save wrote, and neither does "},
    };
    for (const IncompleteCase& c : cases) {
        SaveBatch batch = writeBatch(MapFiles, false);
        ASSERT_TRUE(writeWholeFile(folder + "TileMap.mpt.saving-torn00", textBytes("torn")));
        c.spoil(batch);
        std::vector<std::string> before = listing();
        PendingSave pending = finish();
        EXPECT_EQ(pending.manifest, folder + SaveManifestName);
        std::string expected = "names a save that was cut short and cannot be finished: " +
                               batch.files[2].temporary + c.problem + folder + "ColMap.mpc. Nothing was renamed or "
                               "removed; a copy of PendingSave.manifest, ";
        EXPECT_EQ(pending.problem.substr(0, expected.size()), expected) << c.name;
        EXPECT_TRUE(pending.placed.empty() && pending.removed.empty()) << c.name;
        EXPECT_EQ(ages(), none) << c.name;
        EXPECT_EQ(listing(), before) << c.name;
        for (const std::string& name : listing()) {
            if (name != "Map.cfg" && name != "TileMap.mpt" && name != "ColMap.mpc") unlink((folder + name).c_str());
        }
    }
}

// A manifest that is not whole, or not one, is reported: it cannot say what to finish.
TEST_F(SaveBatchFolder, ADamagedManifestIsReported)
{
    writeBatch(MapFiles, false);
    Bytes bytes;
    ASSERT_TRUE(readWholeFile(folder + SaveManifestName, AnyFileSize, bytes));
    bytes[bytes.size() / 2] ^= 1;
    ASSERT_TRUE(writeWholeFile(folder + SaveManifestName, bytes));
    PendingSave pending = finish();
    EXPECT_EQ(pending.problem, "is left by a save that was cut short, but cannot be used to finish it: it is damaged: "
                               "its checksum does not match its bytes. Nothing was renamed or removed; a copy of "
                               "PendingSave.manifest is in " + pending.evidence);
    EXPECT_EQ(Bytes(textBytes(textOf(pending.evidence + SaveManifestName))), bytes);
    EXPECT_EQ(ages(), none);
}

// A manifest put in the folder by someone else, as a cloned repository or another member of a shared folder's
// group can: a victim file outside the folder, a payload beside the map files and a leftover that a finished
// save would remove. How each case names its files, and what the refusal must say.
struct PlantedCase {
    const char* name;
    std::string target;
    std::string temporary;
    void (*prepare)(const std::string& root, const std::string& folder);
    std::string reason;
};

void noPreparation(const std::string&, const std::string&) {}

class PlantedManifest : public SaveBatchFolder {
protected:
    // Writes a manifest naming target and temporary, with the payload's size and hash: a manifest whose files
    // hold the bytes it gives, as the old finishing asked for and nothing more.
    void plant(const std::string& target, const std::string& temporary, const std::string& at)
    {
        Bytes payload = textBytes(Payload);
        SaveManifest manifest;
        manifest.entries.push_back({target, temporary, payload.size(), contentHashOf(payload.data(), payload.size())});
        ASSERT_TRUE(writeWholeFile(at, saveManifestBytes(manifest)));
    }

    void SetUp() override
    {
        SaveBatchFolder::SetUp();
        SetUpFresh();
    }

    // The folder as each case starts from: the old map files, the payload under the names cases give it, a
    // leftover, and outside the folder the victim and one more payload.
    void SetUpFresh()
    {
        std::filesystem::remove_all(folder);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        for (const std::string& name : MapFiles) ASSERT_TRUE(writeWholeFile(folder + name, textBytes("old " + name)));
        ASSERT_TRUE(writeWholeFile(victim, textBytes("victim")));
        for (const char* name : {"payload", "TileMap.mpt.saving-a1B2c3", ".bashrc.saving-a1B2c3"})
            ASSERT_TRUE(writeWholeFile(folder + name, textBytes(Payload)));
        ASSERT_TRUE(writeWholeFile(root.folder() + "outside.saving-a1B2c3", textBytes(Payload)));
        ASSERT_TRUE(writeWholeFile(folder + "ColMap.mpc.saving-torn00", textBytes("torn")));
    }

    static constexpr const char* Payload = "payload";
    const std::string victim = root.folder() + "victim";
};

// Whatever a planted manifest names that is not one of the folder's own map files, or not a temporary file of
// the writer's making there that holds the bytes it gives, nothing is renamed or removed, the victim outside the
// folder keeps its bytes, and the refusal names the manifest's fault.
TEST_F(PlantedManifest, IsRefusedUnlessItNamesTheFolderOwnFilesAlone)
{
    const PlantedCase cases[] = {
        {"a target up and out of the folder", "../victim", "payload", noPreparation,
         "it names a target outside its folder: ../victim"},
        {"an absolute target", "VICTIM", "payload", noPreparation, "it names a target outside its folder: VICTIM"},
        {"a target of another name", ".bashrc", ".bashrc.saving-a1B2c3", noPreparation,
         "it names a target that is not one of the folder's map files: .bashrc"},
        {"a target that is a link", "TileMap.mpt", "TileMap.mpt.saving-a1B2c3",
         [](const std::string& root, const std::string& folder) {
             std::filesystem::remove(folder + "TileMap.mpt");
             std::filesystem::create_symlink(root + "victim", folder + "TileMap.mpt");
         },
         "it names a target that is a symbolic link: FOLDER/TileMap.mpt"},
        {"a temporary file outside the folder", "TileMap.mpt", "../outside.saving-a1B2c3", noPreparation,
         "it names a temporary file outside its folder: ../outside.saving-a1B2c3"},
        {"a temporary file of a name the writer does not give", "TileMap.mpt", "payload", noPreparation,
         "it names a temporary file not named as a save names those of TileMap.mpt: payload"},
        {"a temporary file of another target's name", "ColMap.mpc", "TileMap.mpt.saving-a1B2c3", noPreparation,
         "it names a temporary file not named as a save names those of ColMap.mpc: TileMap.mpt.saving-a1B2c3"},
        {"a temporary file that is a link", "TileMap.mpt", "TileMap.mpt.saving-link00",
         [](const std::string& root, const std::string& folder) {
             std::filesystem::create_symlink(root + "outside.saving-a1B2c3", folder + "TileMap.mpt.saving-link00");
         },
         "it names a temporary file that is a symbolic link: FOLDER/TileMap.mpt.saving-link00"},
        {"a temporary file that does not hold the bytes", "TileMap.mpt", "TileMap.mpt.saving-a1B2c3",
         [](const std::string&, const std::string& folder) {
             writeWholeFile(folder + "TileMap.mpt.saving-a1B2c3", textBytes("PAYLOAD"));
         },
         "FOLDER/TileMap.mpt.saving-a1B2c3 does not hold the bytes the save wrote, and neither does "
         "FOLDER/TileMap.mpt"},
    };
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpFresh();
        c.prepare(root.folder(), folder);
        auto fill = [&](std::string text) {
            for (const auto& [word, value] : {std::pair<std::string, std::string>{"VICTIM", victim},
                                             {"FOLDER/", folder}}) {
                for (std::size_t at; (at = text.find(word)) != std::string::npos;) text.replace(at, word.size(), value);
            }
            return text;
        };
        plant(fill(c.target), c.temporary, folder + SaveManifestName);
        std::vector<std::string> before = listing();
        PendingSave pending = finish();
        std::string expected = "names a save that was cut short and cannot be finished: " + fill(c.reason);
        EXPECT_EQ(pending.problem.substr(0, expected.size()), expected);
        EXPECT_TRUE(pending.placed.empty() && pending.removed.empty());
        EXPECT_EQ(textOf(victim), "victim");
        EXPECT_EQ(std::filesystem::file_size(root.folder() + "outside.saving-a1B2c3"), std::strlen(Payload))
            << "the temporary file outside the folder stays there";
        EXPECT_EQ(listing(), before) << "nothing renamed, nothing removed";
        EXPECT_EQ(textOf(folder + "ColMap.mpc"), "old ColMap.mpc");
    }
}

// A manifest that is a link is no manifest a save wrote, even when the file it leads to would be finished.
TEST_F(PlantedManifest, IsRefusedWhenItIsALink)
{
    std::string elsewhere = root.folder() + "elsewhere.manifest";
    plant("TileMap.mpt", "TileMap.mpt.saving-a1B2c3", elsewhere);
    std::filesystem::create_symlink(elsewhere, folder + SaveManifestName);
    std::vector<std::string> before = listing();
    PendingSave pending = finish();
    std::string expected = "is left by a save that was cut short, but cannot be used to finish it: it is a symbolic "
                           "link";
    EXPECT_EQ(pending.problem.substr(0, expected.size()), expected);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(textOf(folder + "TileMap.mpt"), "old TileMap.mpt");
    EXPECT_TRUE(std::filesystem::exists(elsewhere));
}

// The manifest names the folder's own files by plain name: a save made from one working directory is finished from
// another.
TEST_F(SaveBatchFolder, ThePlainNamesHoldFromAnotherWorkingDirectory)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(root.path().c_str()), 0);
    writeBatch(MapFiles, false, "map/");
    ASSERT_EQ(chdir(folder.c_str()), 0);
    Bytes bytes;
    SaveManifest manifest;
    std::string problem;
    ASSERT_TRUE(readWholeFile(folder + SaveManifestName, AnyFileSize, bytes));
    ASSERT_TRUE(readSaveManifest(bytes.data(), bytes.size(), manifest, problem)) << problem;
    PendingSave pending = finish("../map/");
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(manifest.entries.size(), 3u);
    for (std::size_t i = 0; i < MapFiles.size(); ++i) {
        EXPECT_EQ(manifest.entries[i].target, MapFiles[i]);
        EXPECT_EQ(manifest.entries[i].temporary.rfind(MapFiles[i] + ".saving-", 0), 0u) << manifest.entries[i].temporary;
    }
    EXPECT_EQ(pending.problem, "");
    EXPECT_EQ(ages(), all);
}

// A map file that is a link into another folder gets its new bytes there, the link kept; but a save of it cut
// short is not finished, since the next open cannot tell its manifest from one that names any file at all: it is
// reported, every file kept as it was.
TEST_F(SaveBatchFolder, AMapFileThatIsALinkIsSavedButItsCutShortSaveIsReported)
{
    std::string shared = root.folder() + "shared/";
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_TRUE(writeWholeFile(shared + "tiles", textBytes("old TileMap.mpt")));
    std::filesystem::remove(folder + "TileMap.mpt");
    std::filesystem::create_symlink("../shared/tiles", folder + "TileMap.mpt");
    writeBatch(MapFiles, true);
    EXPECT_EQ(ages(), all);
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "TileMap.mpt"));
    EXPECT_EQ(listing(shared), std::vector<std::string>{"tiles"});

    for (const std::string& name : MapFiles) ASSERT_TRUE(writeWholeFile(folder + name, textBytes("old " + name)));
    SaveBatch batch = writeBatch(MapFiles, false);
    std::vector<std::string> before = listing(), sharedBefore = listing(shared);
    PendingSave pending = finish();
    std::string expected = "names a save that was cut short and cannot be finished: it names a target outside its "
                           "folder: ../shared/tiles. Nothing was renamed or removed";
    EXPECT_EQ(pending.problem.substr(0, expected.size()), expected);
    EXPECT_EQ(ages(), none);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(listing(shared), sharedBefore);
}

// A refused manifest is copied with the regular files it names in the folder, a link never followed: the
// recovery folder keeps what a person needs to see what was planted, or to finish a save by hand.
TEST_F(PlantedManifest, IsCopiedWithItsFilesToARecoveryFolder)
{
    std::filesystem::remove(folder + "TileMap.mpt");
    std::filesystem::create_symlink(victim, folder + "TileMap.mpt");
    plant("TileMap.mpt", "TileMap.mpt.saving-a1B2c3", folder + SaveManifestName);
    PendingSave pending = finish();
    std::string parent = root.folder() + "home/.local/state/mapeditor/recovery/map-cut-short-save-";
    ASSERT_EQ(pending.evidence.substr(0, parent.size()), parent) << pending.problem;
    EXPECT_NE(pending.problem.find(". Nothing was renamed or removed; a copy of PendingSave.manifest, "
                                   "TileMap.mpt.saving-a1B2c3 is in " + pending.evidence), std::string::npos)
        << pending.problem;
    EXPECT_EQ(listing(pending.evidence), (std::vector<std::string>{"PendingSave.manifest", "TileMap.mpt.saving-a1B2c3"}));
    Bytes planted, copied;
    ASSERT_TRUE(readWholeFile(folder + SaveManifestName, AnyFileSize, planted));
    ASSERT_TRUE(readWholeFile(pending.evidence + SaveManifestName, AnyFileSize, copied));
    EXPECT_EQ(copied, planted);
    EXPECT_EQ(std::filesystem::file_size(pending.evidence + "TileMap.mpt.saving-a1B2c3"), std::strlen(Payload));
    EXPECT_EQ(textOf(victim), "victim");
}

// A refusal met again (a build pipeline's maptool check on every run) keeps no second copy of the same bytes; once
// a file it names holds other bytes, a new copy is kept beside the first.
TEST_F(PlantedManifest, IsCopiedOnceWhileItsFilesStayTheSame)
{
    plant("../victim", "payload", folder + SaveManifestName);
    std::string first = finish().evidence;
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(finish().evidence, first);
    std::string recovery = root.folder() + "home/.local/state/mapeditor/recovery/";
    EXPECT_EQ(listing(recovery).size(), 1u);
    ASSERT_TRUE(writeWholeFile(folder + "payload", textBytes("another payload")));
    std::string second = finish().evidence;
    EXPECT_NE(second, first);
    EXPECT_EQ(listing(recovery).size(), 2u);
    EXPECT_EQ(textOf(second + "payload"), "another payload");
    EXPECT_EQ(textOf(first + "payload"), Payload);
}

// The manifest's bytes read back as written; every shorter prefix is refused.
TEST(SaveManifest, ReadsBackWhatWasWrittenAndRefusesAnyPrefix)
{
    SaveManifest manifest;
    manifest.entries.push_back({"TileMap.mpt", "TileMap.mpt.saving-a1B2c3", 12, 0x0123456789ABCDEFull});
    manifest.entries.push_back({"/abs/ColMap.mpc", "/abs/ColMap.mpc.saving-Zz9Zz9", 1ull << 40, 7});
    Bytes bytes = saveManifestBytes(manifest);
    SaveManifest read;
    std::string problem;
    ASSERT_TRUE(readSaveManifest(bytes.data(), bytes.size(), read, problem)) << problem;
    ASSERT_EQ(read.entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.entries[i].target, manifest.entries[i].target);
        EXPECT_EQ(read.entries[i].temporary, manifest.entries[i].temporary);
        EXPECT_EQ(read.entries[i].size, manifest.entries[i].size);
        EXPECT_EQ(read.entries[i].hash, manifest.entries[i].hash);
    }
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(readSaveManifest(bytes.data(), size, read, problem)) << size;
        EXPECT_TRUE(read.entries.empty()) << size;
    }
}

// The hash of bytes fed in pieces is the hash of them fed at once; one changed, added or moved byte changes it.
TEST(ContentHash, DependsOnTheBytesAloneAndOnEveryOne)
{
    Bytes bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 256);
    std::uint64_t whole = contentHashOf(bytes.data(), bytes.size());
    for (std::size_t piece : {1u, 3u, 31u, 32u, 33u, 999u}) {
        ContentHash hash;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            addContentBytes(hash, bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(contentHashValue(hash), whole) << piece;
    }
    for (std::size_t at : {0u, 31u, 500u, 990u, 999u}) {
        Bytes changed = bytes;
        changed[at] ^= 0x10;
        EXPECT_NE(contentHashOf(changed.data(), changed.size()), whole) << at;
    }
    EXPECT_NE(contentHashOf(bytes.data(), bytes.size() - 1), whole);
    Bytes zeros(40, 0);
    EXPECT_NE(contentHashOf(zeros.data(), 39), contentHashOf(zeros.data(), 40)) << "zeros still count";
}

} // namespace
