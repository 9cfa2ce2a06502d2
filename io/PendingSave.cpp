// The next open's half of a save of several files: check the manifest against the disk, finish or report, tidy up.
#include "io/PendingSave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/ContentHash.h"
#include "io/FileWriter.h"
#include "io/SaveManifest.h"

namespace {

constexpr std::size_t ReadBlockBytes = 1 << 20;

const char* const CannotFinish = "names a save that was cut short and cannot be finished: ";
const char* const CannotUse = "is left by a save that was cut short, but cannot be used to finish it: it ";

// Opens path for reading without following a link and without waiting on a FIFO; -1 with errno when it cannot.
int openPlainFile(const std::string& path, struct stat& info)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
    close(fd);
    errno = EINVAL;
    return -1;
}

// Reads on from fd to its end, handing every block to use; false when a read fails.
template <typename Use>
bool readAll(int fd, std::size_t blockBytes, Use use)
{
    std::vector<unsigned char> block(blockBytes);
    for (;;) {
        ssize_t got = read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        use(block.data(), static_cast<std::size_t>(got));
    }
}

// True when path is a regular file holding size bytes of that hash; present says whether anything is there.
bool holdsBytes(const std::string& path, std::uint64_t size, std::uint64_t hash, bool& present)
{
    struct stat info;
    int fd = openPlainFile(path, info);
    present = fd >= 0 || errno != ENOENT;
    if (fd < 0) return false;
    ContentHash content;
    bool read = static_cast<std::uint64_t>(info.st_size) == size &&
                readAll(fd, ReadBlockBytes, [&](const unsigned char* bytes, std::size_t count) {
                    addContentBytes(content, bytes, count);
                });
    close(fd);
    return read && content.total == size && contentHashValue(content) == hash;
}

// Reads the folder's manifest: false when there is none; problem is set when one is there but cannot be used.
bool readManifestFile(const std::string& path, SaveManifest& manifest, std::string& problem)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) return false;
    int fd = openPlainFile(path, info);
    if (fd < 0) return problem = std::string("cannot be read (") + std::strerror(errno) + ")", true;
    // one byte more than a manifest may hold is enough to refuse a file that grows as it is read
    std::vector<unsigned char> bytes;
    bool read = readAll(fd, SaveManifestMostBytes, [&](const unsigned char* block, std::size_t count) {
        bytes.insert(bytes.end(), block, block + std::min(count, SaveManifestMostBytes + 1 - bytes.size()));
    });
    int error = errno;
    close(fd);
    if (!read) return problem = std::string("cannot be read (") + std::strerror(error) + ")", true;
    readSaveManifest(bytes.data(), bytes.size(), manifest, problem);
    return true;
}

// The temporary files to rename, once every entry is found complete; problem says which one is not.
std::vector<const SaveManifestEntry*> waitingEntries(const SaveManifest& manifest, const std::string& folder,
                                                     std::string& problem)
{
    std::vector<const SaveManifestEntry*> waiting;
    for (const SaveManifestEntry& entry : manifest.entries) {
        std::string temporary = pathFromManifest(entry.temporary, folder);
        std::string target = pathFromManifest(entry.target, folder);
        bool present = false, targetPresent = false;
        if (holdsBytes(temporary, entry.size, entry.hash, present)) {
            waiting.push_back(&entry);
        } else if (!holdsBytes(target, entry.size, entry.hash, targetPresent)) {
            problem = temporary + (present ? " does not hold the bytes the save wrote, and neither does "
                                           : " is missing, and the save's bytes are not in ") + target;
            return {};
        }
    }
    return waiting;
}

// Renames every waiting temporary file over its target and syncs their folders; problem names a rename that failed.
void placeWaiting(const std::vector<const SaveManifestEntry*>& waiting, const std::string& folder,
                  PendingSave& result, bool& synced)
{
    synced = true;
    for (const SaveManifestEntry* entry : waiting) {
        std::string temporary = pathFromManifest(entry->temporary, folder);
        std::string target = pathFromManifest(entry->target, folder);
        if (rename(temporary.c_str(), target.c_str()) == 0) {
            result.placed.push_back(target);
        } else if (result.problem.empty()) {
            result.problem = temporary + " cannot be renamed over " + target + " (" + std::strerror(errno) + ")";
        }
    }
    for (const std::string& target : result.placed) synced = syncFolderOf(target) == 0 && synced;
}

// The name of the file whose leftover name is given ("TileMap.mpt" for "TileMap.mpt.saving-a1B2c3").
std::string leftoverOwner(const std::string& name)
{
    std::size_t infix = name.rfind(TemporaryInfix);
    return name.substr(0, infix == std::string::npos ? name.rfind(".saving") : infix);
}

void removeLeftovers(const std::string& folder, const std::vector<std::string>& fileNames, PendingSave& result)
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (isSaveLeftoverName(name) &&
                (std::find(fileNames.begin(), fileNames.end(), leftoverOwner(name)) != fileNames.end() ||
                 leftoverOwner(name) == SaveManifestName))
                names.push_back(name);
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + name;
        struct stat info;
        // only what a save makes: a link or a folder at such a name was put there by someone else
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(path.c_str()) == 0)
            result.removed.push_back(path);
    }
}

} // namespace

bool finishPendingSave(const std::string& folder, const std::vector<std::string>& fileNames, PendingSave& result)
{
    result = PendingSave{};
    result.manifest = folder + SaveManifestName;
    SaveManifest manifest;
    std::string problem;
    if (readManifestFile(result.manifest, manifest, problem)) {
        std::vector<const SaveManifestEntry*> waiting;
        if (problem.empty()) waiting = waitingEntries(manifest, folder, problem);
        if (!problem.empty()) {
            result.problem = (manifest.entries.empty() ? CannotUse : CannotFinish) + problem;
            return false;
        }
        bool synced = true;
        placeWaiting(waiting, folder, result, synced);
        if (!result.problem.empty()) {
            result.problem = CannotFinish + result.problem;
            return false;
        }
        // left while the renames may not be on the disk: it names files already in place, and goes next time
        if (synced) unlink(result.manifest.c_str());
    }
    removeLeftovers(folder, fileNames, result);
    return true;
}
