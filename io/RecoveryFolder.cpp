// Recovery folders: fresh and private, each made by mkdtemp, so that nothing there is ever overwritten.
#include "io/RecoveryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/FileWriter.h"

namespace {

constexpr std::size_t CopyBlockBytes = 1 << 16;

// The emptiness test comes first because back() on an empty string is undefined; an empty folder
// would become "/".
std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// An open file to copy and the name it goes under.
struct OpenedCopy {
    std::string name;
    int fd;
};

// Copies what fd holds, from its start, into folder + name through the durable writer; the errno, or 0.
int copyInto(const std::string& folder, const OpenedCopy& source)
{
    FileWriter writer;
    if (!openFileWriter(writer, folder + source.name)) return writer.outcome.error;
    std::vector<unsigned char> block(CopyBlockBytes);
    off_t at = 0;
    for (;;) {
        ssize_t got = pread(source.fd, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failFileWriter(writer, errno);
        if (got <= 0) break;
        writeFileBytes(writer, block.data(), static_cast<std::size_t>(got));
        at += got;
    }
    closeFileWriter(writer);
    return writer.outcome.error;
}

// True when the file at path is a regular file, not a link, holding exactly the bytes of source.
bool holdsSameBytes(const std::string& path, const OpenedCopy& source)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat mine, theirs;
    bool same = fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode) && fstat(source.fd, &theirs) == 0 &&
                mine.st_size == theirs.st_size;
    std::vector<unsigned char> ours(CopyBlockBytes), kept(CopyBlockBytes);
    for (off_t at = 0; same && at < mine.st_size;) {
        ssize_t got = pread(source.fd, ours.data(), ours.size(), at);
        ssize_t had = got > 0 ? pread(fd, kept.data(), static_cast<std::size_t>(got), at) : -1;
        same = got > 0 && had == got && std::memcmp(ours.data(), kept.data(), static_cast<std::size_t>(got)) == 0;
        at += got > 0 ? got : 0;
    }
    close(fd);
    return same;
}

// A recovery folder of this user's in place, made for label before, that already holds a copy of every source: a
// refusal met again (each run of maptool check on the same folder) then adds no copy. Empty when there is none.
std::string earlierCopy(const RecoveryPlace& place, const std::string& label, const std::vector<OpenedCopy>& sources)
{
    std::string front = place.prefix + label + "-";
    std::string found;
    DIR* listing = opendir(place.parent.c_str());
    if (!listing) return found;
    while (const dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name.size() != front.size() + 6 || name.compare(0, front.size(), front) != 0) continue;
        std::string aside = place.parent + name + "/";
        struct stat info;
        if (lstat(aside.substr(0, aside.size() - 1).c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid())
            continue;
        bool all = true;
        for (const OpenedCopy& source : sources) all = all && holdsSameBytes(aside + source.name, source);
        if (all) {
            found = aside;
            break;
        }
    }
    closedir(listing);
    return found;
}

} // namespace

std::vector<std::string> temporaryStateParents()
{
    std::vector<std::string> parents;
    const char* temporary = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over, since what it names would change with the working
    // directory. With TMPDIR at "/tmp" the list holds "/tmp/" twice.
    if (temporary && temporary[0] == '/') parents.push_back(withSlash(temporary));
    parents.push_back("/tmp/");
    return parents;
}

bool makePrivateFolders(const std::string& path, int& error)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return error = errno, false;
        }
        // 0700 whatever the umask, and its name on the disk before anything is put in it (a parent that may be
        // written but not read cannot be synced, and is not asked to be)
        if (chmod(folder.c_str(), 0700) != 0) return error = errno, false;
        int synced = syncFolderOf(folder);
        if (synced != 0 && synced != EACCES) return error = synced, false;
    }
    return true;
}

std::vector<RecoveryPlace> recoveryPlaces()
{
    std::vector<RecoveryPlace> places;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') places.push_back({withSlash(home) + ".local/state/mapeditor/recovery/", ""});
    for (const std::string& parent : temporaryStateParents()) places.push_back({parent, "mapeditor-recovery-"});
    return places;
}

std::string makeRecoveryFolder(const RecoveryPlace& place, const std::string& label, int& error)
{
    if (!makePrivateFolders(place.parent, error)) return std::string();
    // mkdtemp overwrites the six X's in this string, so after the call pattern is the new folder's
    // real name.
    std::string pattern = place.parent + place.prefix + label + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) return error = errno, std::string();
    return pattern + "/";
}

void removeRecoveryFolder(const std::string& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (!name.empty() && name.back() == '/') rmdir((folder + name).c_str());
        else unlink((folder + name).c_str());
    }
    rmdir(folder.c_str());
}

std::string copyFilesAside(const std::string& folder, const std::vector<std::string>& names, const std::string& label,
                           std::vector<std::string>& kept, int& error, bool reuseEarlier)
{
    kept.clear();
    error = 0;
    std::vector<OpenedCopy> sources;
    for (const std::string& name : names) {
        // O_NONBLOCK: a FIFO at the name is looked at, never waited on; O_NOFOLLOW: a link is never read through
        int fd = open((withSlash(folder) + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat info;
        if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) sources.push_back({name, fd});
        else if (fd >= 0) close(fd);
    }
    std::string made;
    for (const RecoveryPlace& place : recoveryPlaces()) {
        if (sources.empty()) break;
        if (reuseEarlier && !(made = earlierCopy(place, label, sources)).empty()) {
            for (const OpenedCopy& source : sources) kept.push_back(source.name);
            break;
        }
        std::string aside = makeRecoveryFolder(place, label, error);
        if (aside.empty()) continue;
        std::vector<std::string> written;
        for (const OpenedCopy& source : sources) {
            if ((error = copyInto(aside, source)) != 0) break;
            written.push_back(source.name);
        }
        if (error == 0) {
            made = aside;
            kept = written;
            break;
        }
        removeRecoveryFolder(aside, written);
    }
    for (const OpenedCopy& source : sources) close(source.fd);
    return made;
}

std::string recoveryLabel(const std::string& directory)
{
    std::string trimmed = directory;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    // With no slash left the label starts at 0. "/" trims to nothing and so ends as "map".
    std::string label = trimmed.substr(trimmed.rfind('/') == std::string::npos ? 0 : trimmed.rfind('/') + 1);
    return label.empty() || label == "." || label == ".." ? "map" : label;
}
