// Saving on close without ever losing the edits: a file that cannot be saved in place goes to a recovery folder.
#include "editor/EditorSave.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "collision/CollisionFile.h"
#include "io/RecoveryFolder.h"
#include "tiles/TileMapFile.h"

namespace {

// Writes map file i of the editor into folder.
bool saveMapFile(int i, const std::string& folder, const TileMap& tiles, const CollisionMap& collision,
                 WriteOutcome& outcome)
{
    return i == 0 ? saveTileMap(folder, tiles, &outcome) : saveCollisionMap(folder, collision, &outcome);
}

// Puts every file of the report not saved for certain into a new folder at the first place that holds them all.
void keepUnsaved(MapSaveReport& report, const std::string& directory, const TileMap& tiles,
                 const CollisionMap& collision)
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
        if (whole) {
            report.recoveryFolder = folder;
            report.recoveryError = 0;
            return;
        }
        removeRecoveryFolder(folder, written);
    }
}

// One sentence on one file.
std::string fileSentence(const MapFileSave& file)
{
    std::string reason = std::string(" (") + std::strerror(file.outcome.error) + ")";
    if (file.saved) return "Saved " + file.path + ".";
    if (file.outcome.replaced) return "Saved " + file.path + ", but couldn't make sure it reached the disk" + reason + ".";
    std::string kept = file.existed ? "; it was kept as it was." : "; no file was made there.";
    // a file the writer refused of its own accord: the sentence says what about the file made it refuse
    if (!file.outcome.problem.empty()) return file.path + " " + file.outcome.problem + kept;
    return "Couldn't save " + file.path + reason + kept;
}

} // namespace

MapSaveReport saveEditorMaps(const std::string& directory, const TileMap& tiles, const CollisionMap& collision,
                             const OpenedMap* opened)
{
    MapSaveReport report;
    bool allSaved = true;
    for (int i = 0; i < SavedMapFiles; ++i) {
        MapFileSave& file = report.files[i];
        file.path = directory + savedMapFileName(i);
        struct stat info;
        file.existed = stat(file.path.c_str(), &info) == 0;
        std::string refusal = opened ? saveRefusal(*opened, directory, i) : std::string();
        if (refusal.empty()) {
            file.saved = saveMapFile(i, directory, tiles, collision, file.outcome);
        } else {
            file.outcome.error = ECANCELED;
            file.outcome.problem = refusal;
        }
        if (file.saved && opened && opened->kept[i])
            report.notice += (report.notice.empty() ? "" : "\n") + std::string("Saved ") + file.path +
                             " over a file that could not be read whole; its original bytes are in " +
                             opened->keptFolder;
        allSaved = allSaved && file.saved;
    }
    if (!allSaved) keepUnsaved(report, directory, tiles, collision);
    return report;
}

MapSaveReport keepEditorMapsAside(const std::string& directory, const TileMap& tiles, const CollisionMap& collision)
{
    MapSaveReport report;
    for (int i = 0; i < SavedMapFiles; ++i) {
        report.files[i].path = directory + savedMapFileName(i);
        struct stat info;
        report.files[i].existed = stat(report.files[i].path.c_str(), &info) == 0;
    }
    keepUnsaved(report, directory, tiles, collision);
    return report;
}

std::string saveFailureMessage(const MapSaveReport& report)
{
    bool allSaved = true;
    std::string message;
    for (const MapFileSave& file : report.files) {
        allSaved = allSaved && file.saved;
        message += (message.empty() ? "" : " ") + fileSentence(file);
    }
    if (allSaved) return "";
    if (!report.recoveryFolder.empty()) return message + " The unsaved map is in " + report.recoveryFolder;
    return message + " The unsaved map could not be kept anywhere else either (" + std::strerror(report.recoveryError) + ").";
}
