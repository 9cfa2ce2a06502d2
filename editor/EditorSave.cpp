// Saving on close without ever losing the edits: a file that cannot be saved in place goes to a recovery folder.
#include "editor/EditorSave.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "collision/CollisionFile.h"
#include "io/PendingSave.h"
#include "io/RecoveryFolder.h"
#include "io/SaveBatch.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMapFile.h"

namespace {

// Writes the bytes of map file i of the editor into an open writer.
void writeMapFile(int i, FileWriter& writer, const TileMap& tiles, const CollisionMap& collision)
{
    if (i == 0) writeTileMapFile(writer, tiles);
    else writeCollisionFile(writer, collision);
}

// Writes map file i of the editor into folder.
bool saveMapFile(int i, const std::string& folder, const TileMap& tiles, const CollisionMap& collision,
                 WriteOutcome& outcome)
{
    return i == 0 ? saveTileMap(folder, tiles, &outcome) : saveCollisionMap(folder, collision, &outcome);
}

// Writes both files of version into its subfolder of folder; what was made there goes to written, the subfolder
// after its files. False, with error, when one could not be written whole.
bool keepVersion(const std::string& folder, const KeptVersion& version, std::vector<std::string>& written, int& error)
{
    std::string subfolder = folder + version.folder;
    if (mkdir(subfolder.c_str(), 0700) != 0) return error = errno, false;
    bool whole = true;
    for (int i = 0; i < SavedMapFiles && whole; ++i) {
        WriteOutcome outcome;
        whole = saveMapFile(i, subfolder, *version.tiles, *version.collision, outcome);
        if (whole || outcome.replaced) written.push_back(version.folder + std::string(savedMapFileName(i)));
        if (!whole) error = outcome.error;
    }
    written.push_back(version.folder);
    return whole;
}

// Puts every file of the report not saved for certain into a new folder at the first place that holds them all,
// with the versions beside them.
void keepUnsaved(MapSaveReport& report, const std::string& directory, const TileMap& tiles,
                 const CollisionMap& collision, const std::vector<KeptVersion>& beside)
{
    for (const RecoveryPlace& place : recoveryPlaces()) {
        std::string folder = makeRecoveryFolder(place, recoveryLabel(directory), report.recoveryError);
        if (folder.empty()) continue;
        std::vector<std::string> written;
        bool whole = true;
        for (int i = 0; i < SavedMapFiles && whole; ++i) {
            if (report.files[i].saved) continue;
            WriteOutcome outcome;
            whole = saveMapFile(i, folder, tiles, collision, outcome);
            if (whole || outcome.replaced) written.push_back(savedMapFileName(i));
            if (!whole) report.recoveryError = outcome.error;
        }
        for (const KeptVersion& version : beside) {
            if (whole && version.tiles) whole = keepVersion(folder, version, written, report.recoveryError);
        }
        if (whole) {
            report.recoveryFolder = folder;
            report.recoveryError = 0;
            return;
        }
        removeRecoveryFolder(folder, written);
    }
}

// The map file whose own step stopped the save before anything was replaced; empty when none did, as when the
// manifest or a folder failed, which is every file's failure.
std::string failedMapFile(const SaveBatch& batch)
{
    if (batch.committed) return "";
    for (const FileWriter& writer : batch.files) {
        if (writer.path == batch.failedPath) return writer.path;
    }
    return "";
}

// One sentence on one file.
std::string fileSentence(const MapFileSave& file)
{
    std::string reason = std::string(" (") + std::strerror(file.outcome.error) + ")";
    if (file.saved) return "Saved " + file.path + ".";
    if (file.outcome.replaced) return "Saved " + file.path + ", but couldn't make sure it reached the disk" + reason + ".";
    if (!file.keptToMatch.empty())
        return (file.existed ? "Kept " + file.path + " as it was" : "Made no " + file.path) + ", to match " +
               file.keptToMatch + ".";
    if (file.pending)
        return "Couldn't save " + file.path + " yet" + reason + "; the next open of the map puts the new file in place.";
    std::string kept = file.existed ? "; it was kept as it was." : "; no file was made there.";
    // a file not written of the save's own accord: the sentence says what about the file made it refuse
    if (!file.outcome.problem.empty()) return file.path + " " + file.outcome.problem + kept;
    return "Couldn't save " + file.path + reason + kept;
}

// Names each map file of the report and whether it was there before the save.
void nameFiles(MapSaveReport& report, const std::string& directory)
{
    for (int i = 0; i < SavedMapFiles; ++i) {
        MapFileSave& file = report.files[i];
        file.path = directory + savedMapFileName(i);
        struct stat info;
        file.existed = stat(file.path.c_str(), &info) == 0;
    }
}

// Marks the files opened says must not be written; the others are kept as they were, to match. False when none is.
bool refuseChangedFiles(MapSaveReport& report, const std::string& directory, const OpenedMap& opened)
{
    std::string refused;
    for (int i = 0; i < SavedMapFiles; ++i) {
        std::string refusal = saveRefusal(opened, directory, i);
        if (refusal.empty()) continue;
        report.files[i].outcome.error = ECANCELED;
        report.files[i].outcome.problem = refusal;
        if (refused.empty()) refused = report.files[i].path;
    }
    if (refused.empty()) return false;
    for (MapFileSave& file : report.files) {
        if (file.outcome.problem.empty()) file.keptToMatch = refused;
    }
    return true;
}

// The fingerprint of the folder's files once the batch, its files written, is committed and applied: Map.cfg as opened saw it (a save
// leaves it alone), then each map file's new bytes as its writer counted and hashed them.
MapFingerprint savedFingerprint(const SaveBatch& batch, const OpenedMap& opened)
{
    MapFingerprint fingerprint;
    fingerprint.files.push_back(fingerprintOfSnapshot(MapConfigFileName, opened.config));
    for (int i = 0; i < SavedMapFiles; ++i) {
        const FileWriter& writer = batch.files[static_cast<std::size_t>(i)];
        fingerprint.files.push_back({savedMapFileName(i), true, writer.hash.total, contentHashValue(writer.hash)});
    }
    return fingerprint;
}

// The save of both files together, as one batch, into report.
bool saveTogether(MapSaveReport& report, const std::string& directory, const TileMap& tiles,
                  const CollisionMap& collision, const OpenedMap* opened,
                  const std::function<void(const MapFingerprint&)>& beforeCommit,
                  const std::function<void(SaveStep)>& passed)
{
    auto reached = [&passed](SaveStep step) {
        if (passed) passed(step);
    };
    SaveBatch batch;
    openSaveBatch(batch, directory);
    for (int i = 0; i < SavedMapFiles; ++i)
        writeMapFile(i, addSaveBatchFile(batch, savedMapFileName(i)), tiles, collision);
    reached(SaveStep::Written);
    // the mark is on the disk before the manifest decides the save: no moment has the new files and no mark. A
    // mark of files that never come is harmless: the files are still those the journal's header names.
    if (opened && beforeCommit) beforeCommit(savedFingerprint(batch, *opened));
    reached(SaveStep::Marked);
    bool committed = commitSaveBatch(batch);
    if (committed) reached(SaveStep::Committed);
    bool allSaved = committed && applySaveBatch(batch);
    if (allSaved) reached(SaveStep::Renamed);
    std::string failed = failedMapFile(batch);
    for (int i = 0; i < SavedMapFiles; ++i) {
        MapFileSave& file = report.files[i];
        file.outcome = batch.files[i].outcome;
        file.saved = file.outcome.replaced && file.outcome.error == 0;
        file.pending = batch.committed && !file.outcome.replaced;
        // held back by another step's failure: by a map file's, to match it; by the manifest's, with its reason
        bool heldBack = !batch.committed && file.outcome.error == 0;
        if (heldBack && !failed.empty()) file.keptToMatch = failed;
        if (heldBack && failed.empty()) file.outcome.error = batch.error;
        if (!file.saved) continue;
        file.writtenSize = batch.files[i].hash.total;
        file.writtenHash = contentHashValue(batch.files[i].hash);
        file.writtenLeading = batch.files[i].leading;
    }
    return allSaved;
}

// One line for each saved file that replaced a damaged original, naming where the original is kept.
std::string damagedOriginalsNotice(const MapSaveReport& report, const OpenedMap& opened)
{
    std::string notice;
    for (int i = 0; i < SavedMapFiles; ++i) {
        if (!report.files[i].saved || !opened.kept[i]) continue;
        notice += (notice.empty() ? "" : "\n") + std::string("Saved ") + report.files[i].path +
                  " over a file that could not be read whole; its original bytes are in " + opened.keptFolder;
    }
    return notice;
}

} // namespace

MapSaveReport saveEditorMaps(const std::string& directory, const TileMap& tiles, const CollisionMap& collision,
                             const OpenedMap* opened, const std::vector<KeptVersion>& beside,
                             const std::function<void(const MapFingerprint&)>& beforeCommit,
                             const std::function<void(SaveStep)>& passed)
{
    MapSaveReport report;
    nameFiles(report, directory);
    bool refused = opened && refuseChangedFiles(report, directory, *opened);
    bool allSaved = !refused && saveTogether(report, directory, tiles, collision, opened, beforeCommit, passed);
    if (opened) report.notice = damagedOriginalsNotice(report, *opened);
    if (!allSaved) keepUnsaved(report, directory, tiles, collision, beside);
    return report;
}

void snapshotSavedMapFiles(const std::string& directory, const MapSaveReport& report, OpenedMap& opened)
{
    // as snapshotMapFiles: nothing of the files as opened but the snapshots is left, damage and kept originals
    // being the old files'
    OpenedMap saved;
    int error = 0;
    std::string config = directory + MapConfigFileName;
    if (sameIdentityAsSnapshot(opened.config, config)) saved.config = opened.config;
    else takeFileSnapshot(config, saved.config, error);
    for (int i = 0; i < SavedMapFiles; ++i) {
        const MapFileSave& file = report.files[i];
        std::string path = directory + savedMapFileName(i);
        if (file.saved &&
            snapshotOfWrittenFile(path, file.writtenSize, file.writtenHash, file.writtenLeading, saved.files[i]))
            continue;
        takeFileSnapshot(path, saved.files[i], error);
    }
    opened = std::move(saved);
}

MapSaveReport keepEditorMapsAside(const std::string& directory, const TileMap& tiles, const CollisionMap& collision,
                                  const std::vector<KeptVersion>& beside)
{
    MapSaveReport report;
    nameFiles(report, directory);
    keepUnsaved(report, directory, tiles, collision, beside);
    return report;
}

bool finishEditorMapSave(const std::string& directory, std::string& problem)
{
    PendingSave pending;
    if (finishPendingSave(directory, {MapConfigFileName, savedMapFileName(0), savedMapFileName(1)}, pending))
        return true;
    problem = pending.manifest + " " + pending.problem;
    return false;
}

std::string saveFailureMessage(const MapSaveReport& report, const std::string& mergeFailure)
{
    bool allSaved = true;
    std::string message;
    for (const MapFileSave& file : report.files) {
        allSaved = allSaved && file.saved;
        message += (message.empty() ? "" : " ") + fileSentence(file);
    }
    if (allSaved) return "";
    if (!mergeFailure.empty()) message += " " + mergeFailure;
    if (!report.recoveryFolder.empty()) return message + " The unsaved map is in " + report.recoveryFolder;
    return message + " The unsaved map could not be kept anywhere else either (" + std::strerror(report.recoveryError) + ").";
}
