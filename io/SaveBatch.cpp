// The save of several files in three steps: every temporary file on the disk, the manifest in place, the renames.
#include "io/SaveBatch.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "io/SaveManifest.h"

namespace {

bool failBatch(SaveBatch& batch, int error, const std::string& path)
{
    if (batch.error != 0) return false;
    batch.error = error ? error : EIO;
    batch.failedPath = path;
    return false;
}

// Closes and removes every temporary file: nothing was replaced.
bool abandonBatch(SaveBatch& batch)
{
    for (FileWriter& writer : batch.files) abandonFileWriter(writer);
    return false;
}

// A folder at a target's name would refuse its rename only after the manifest is in place, which the next open
// could not finish either; a file is told so now, while the old files can still all stay.
int targetProblem(const FileWriter& writer)
{
    struct stat info;
    return lstat(writer.target.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EISDIR : 0;
}

// Syncs the folder of each writer's temporary file once, so that their names last before the manifest names them.
void syncTemporaryFolders(SaveBatch& batch)
{
    std::string synced;
    for (const FileWriter& writer : batch.files) {
        std::string folder = folderOf(writer.temporary);
        if (folder == synced) continue;
        int error = syncFolderOf(writer.temporary);
        if (error) {
            failBatch(batch, error, folder);
            return;
        }
        synced = folder;
    }
}

// path by its plain name when it is a file of folder itself, as the next open finishes only those; else where it
// really is (a map file that is a link into another folder), which the next open reports rather than finishes.
std::string manifestName(const std::string& path, const std::string& folder)
{
    bool own = path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
               path.find('/', folder.size()) == std::string::npos;
    return own ? path.substr(folder.size()) : manifestPath(path, folder);
}

SaveManifest manifestOf(const SaveBatch& batch)
{
    SaveManifest manifest;
    for (const FileWriter& writer : batch.files) {
        manifest.entries.push_back({manifestName(writer.target, batch.folder),
                                    manifestName(writer.temporary, batch.folder), writer.hash.total,
                                    contentHashValue(writer.hash)});
    }
    return manifest;
}

// Puts the manifest in place through a writer of its own, which syncs it, renames it and syncs the folder.
int writeManifest(const SaveBatch& batch)
{
    std::vector<unsigned char> bytes = saveManifestBytes(manifestOf(batch));
    FileWriter writer;
    if (!openFileWriter(writer, batch.folder + SaveManifestName)) return writer.outcome.error;
    writeFileBytes(writer, bytes.data(), bytes.size());
    if (closeFileWriter(writer)) return 0;
    // in place but perhaps not on the disk: taken back, so that no crash can find it naming removed files
    if (writer.outcome.replaced) unlink(writer.target.c_str());
    return writer.outcome.error;
}

} // namespace

void openSaveBatch(SaveBatch& batch, const std::string& folder)
{
    batch = SaveBatch{};
    batch.folder = folder;
}

FileWriter& addSaveBatchFile(SaveBatch& batch, const std::string& name, std::uint64_t nameSeed)
{
    batch.files.emplace_back();
    FileWriter& writer = batch.files.back();
    openFileWriter(writer, batch.folder + name, nameSeed);
    return writer;
}

bool commitSaveBatch(SaveBatch& batch)
{
    if (batch.files.empty()) return failBatch(batch, EINVAL, batch.folder);
    for (FileWriter& writer : batch.files) {
        if (writer.outcome.error != 0 || !finishTemporary(writer)) failBatch(batch, writer.outcome.error, writer.path);
    }
    for (FileWriter& writer : batch.files) {
        int error = batch.error == 0 ? targetProblem(writer) : 0;
        if (error == 0) continue;
        failFileWriter(writer, error);
        failBatch(batch, error, writer.path);
    }
    if (batch.error == 0) syncTemporaryFolders(batch);
    if (batch.error == 0) {
        if (int error = writeManifest(batch)) failBatch(batch, error, batch.folder + SaveManifestName);
    }
    if (batch.error != 0) return abandonBatch(batch);
    batch.committed = true;
    return true;
}

bool applySaveBatch(SaveBatch& batch)
{
    if (!batch.committed) return failBatch(batch, EINVAL, batch.folder);
    for (FileWriter& writer : batch.files) {
        if (!renameTemporary(writer)) failBatch(batch, writer.outcome.error, writer.path);
    }
    std::string synced;
    for (std::size_t i = 0; i < batch.files.size(); ++i) {
        FileWriter& writer = batch.files[i];
        std::string folder = folderOf(writer.target);
        if (!writer.outcome.replaced || folder == synced) continue;
        int error = syncFolderOf(writer.target);
        // every file replaced in that folder shares the doubt
        for (std::size_t j = i; error && j < batch.files.size(); ++j) {
            if (batch.files[j].outcome.replaced && folderOf(batch.files[j].target) == folder)
                failFileWriter(batch.files[j], error);
        }
        if (error) failBatch(batch, error, writer.path);
        synced = folder;
    }
    if (batch.error != 0) return false;
    // not synced: should a crash keep it, it names files already in place, and the next open only removes it
    unlink((batch.folder + SaveManifestName).c_str());
    return true;
}

bool closeSaveBatch(SaveBatch& batch)
{
    return commitSaveBatch(batch) && applySaveBatch(batch);
}
