// The lock of a file's folder, and the refusal text of a batch of map files that could not be written or put in
// place.
#include "tools/maptool/files/MapFolderWrites.h"

#include <cerrno>
#include <cstring>

#include "io/FileKeeping.h"
#include "io/FileWriter.h"
#include "io/FolderLock.h"

bool lockFolderOfFile(const std::string& file, FolderLock& lock, std::string& reason)
{
    std::string folder = folderOf(file);
    if (lockFolder(lock, folder, reason)) return true;
    reason = folderName(folder) + " " + reason;
    return false;
}

std::string saveBatchFailure(const std::string& directory, const SaveBatch& batch)
{
    std::string why = std::string(" (") + std::strerror(batch.error ? batch.error : EIO) + ")";
    if (!batch.committed) {
        // a file the writer refused of its own accord says why in its own words
        for (const FileWriter& writer : batch.files) {
            if (writer.path == batch.failedPath && !writer.outcome.problem.empty())
                return writeFailureText(writer.path, "could not be written", writer.outcome) +
                       "; no file of the map was replaced";
        }
        return batch.failedPath + ": could not be written" + why + "; no file of the map was replaced";
    }
    std::string waiting;
    for (const FileWriter& writer : batch.files) {
        if (!writer.outcome.replaced) waiting += (waiting.empty() ? "" : ", ") + writer.path;
    }
    if (waiting.empty()) return batch.failedPath + ": replaced, but its folder could not be synced to the disk" + why;
    return batch.failedPath + ": could not be put in place" + why + "; the next maptool command or editor to open " +
           folderName(directory) + " puts " + waiting + " in place";
}
