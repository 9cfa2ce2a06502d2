// A write record lock of the open file description on a lock file in the map folder (or, while the folder is
// missing, in its nearest existing parent): the lock lives as long as the descriptor, which no exec'd child
// inherits, and only those who may write the folder may open the file at all.
#include "io/FolderLock.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// never through a link, never waiting on a FIFO, never becoming a terminal's, never inherited by an exec'd child
const int OpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// a holder line is two numbers of at most 10 digits, a space and a newline
const std::size_t MaxHolderBytes = 22;
// a lock file removed or replaced between open and lock is opened again, a few times
const int TakeAttempts = 16;

// What a try at a lock file came to.
enum class Take {
    Held,     // this process holds it
    Busy,     // another holder has it: the problem says so
    Refused,  // something else is at its name: the problem says what
    Free,     // no lock could be taken, and none keeps this process out
    Again,    // the file was removed or replaced by a holder that let go meanwhile
};

// The path's parents from the nearest outwards, each with the part of the path below it: "a/b/c" gives
// ("a/b", "c"), ("a", "b/c"), (".", "a/b/c"); an absolute path ends with ("/", ...).
std::vector<std::pair<std::string, std::string>> parentsOf(const std::string& name)
{
    std::vector<std::pair<std::string, std::string>> parents;
    for (std::size_t end = name.size(); end > 0;) {
        std::size_t slash = name.rfind('/', end - 1);
        std::string rest = name.substr(slash == std::string::npos ? 0 : slash + 1);
        if (slash == std::string::npos) {
            parents.push_back({".", rest});
            break;
        }
        parents.push_back({slash == 0 ? "/" : name.substr(0, slash), rest});
        end = slash;
        while (end > 0 && name[end - 1] == '/') --end;
        if (end == 0) break;
    }
    return parents;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string pendingLockName(const std::string& rest)
{
    std::string escaped;
    for (char c : rest) escaped += c == '/' ? "%2F" : c == '%' ? "%25" : std::string(1, c);
    return "." + escaped + PendingLockSuffix;
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    return (folder == "/" ? "" : folder) + "/" + name;
}

// Read and write for each class of users that may write the folder, and for the file's owner: whoever may make
// and remove files there may take the lock, and no one else may even read it (a read lock would keep writers out).
mode_t lockFileMode(mode_t folderMode)
{
    mode_t mode = S_IRUSR | S_IWUSR;
    if (folderMode & S_IWGRP) mode |= S_IRGRP | S_IWGRP;
    if (folderMode & S_IWOTH) mode |= S_IROTH | S_IWOTH;
    return mode;
}

// Gives a lock file this process owns the folder's group and lockFileMode, whatever the umask; the group's bits
// only when the file could be given the folder's group.
void setLockFileMode(int fd, const struct stat& file, const struct stat& folder)
{
    mode_t mode = lockFileMode(folder.st_mode);
    if (file.st_gid != folder.st_gid && fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0)
        mode &= ~(S_IRGRP | S_IWGRP);
    if ((file.st_mode & 07777) != mode) (void)!fchmod(fd, mode);
}

// One decimal number of 1 to 10 digits without a leading zero, ending at stop; false for anything else.
bool readNumber(const std::string& text, std::size_t& at, char stop, std::uint64_t& value)
{
    std::size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 10)
        value = value * 10 + static_cast<std::uint64_t>(text[at++] - '0');
    bool digits = at > start && (text[start] != '0' || at == start + 1);
    return digits && at < text.size() && text[at++] == stop;
}

// The holder's process and user as its line in the lock file gives them; false when there is no such line.
bool readHolder(int fd, pid_t& process, uid_t& user)
{
    char buffer[MaxHolderBytes + 1];
    ssize_t got = pread(fd, buffer, sizeof buffer, 0);
    if (got <= 0 || static_cast<std::size_t>(got) > MaxHolderBytes) return false;
    std::string text(buffer, static_cast<std::size_t>(got));
    std::size_t at = 0;
    std::uint64_t pid = 0, uid = 0;
    if (!readNumber(text, at, ' ', pid) || !readNumber(text, at, '\n', uid) || at != text.size()) return false;
    if (pid == 0 || pid > INT_MAX || uid >= UINT32_MAX) return false;
    process = static_cast<pid_t>(pid);
    user = static_cast<uid_t>(uid);
    return true;
}

// The user's name in the password database, or the uid when it has none (or one that is not plain text).
std::string userName(uid_t user)
{
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    passwd entry, *found = nullptr;
    int error;
    while ((error = getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found)) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    std::string name = error == 0 && found ? found->pw_name : "";
    for (char c : name) {
        if (c <= ' ' || c == 0x7F) name.clear();
    }
    return name.empty() ? std::to_string(user) : name;
}

// The busy problem, with the holder its lock file names.
std::string busyProblem(int fd)
{
    pid_t process;
    uid_t user;
    if (!readHolder(fd, process, user)) return FolderBusyProblem;
    return std::string(FolderBusyProblem) + " (held by process " + std::to_string(process) + " of user " +
           userName(user) + ")";
}

// The lock another open file description has on fd's file: F_WRLCK, F_RDLCK or F_UNLCK (also when unknown).
short lockOnFile(int fd)
{
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_GETLK, &range) != 0) return F_UNLCK;
    return range.l_type;
}

// Busy when a holder has the lock file name in folderFd; looked at through a read-only descriptor, for a lock this
// process cannot take (its file is not writable to it) or one that is not its own to take. A file not owned by
// owner (unless that is -1) keeps no one out.
Take lookAtLock(int folderFd, const std::string& name, std::string& problem, uid_t owner = static_cast<uid_t>(-1))
{
    int fd = openat(folderFd, name.c_str(), O_RDONLY | OpenFlags);
    if (fd < 0) return Take::Free;
    struct stat info;
    // a read lock is no holder's: every holder takes a write lock
    bool held = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                (owner == static_cast<uid_t>(-1) || info.st_uid == owner) && lockOnFile(fd) == F_WRLCK;
    if (held) problem = busyProblem(fd);
    close(fd);
    return held ? Take::Busy : Take::Free;
}

// True while the file at name in folderFd is still fd's: a lock file removed or replaced by its holder is not.
bool stillAtItsName(int fd, int folderFd, const std::string& name)
{
    struct stat held, named;
    return fstat(fd, &held) == 0 && fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

Take refuse(std::string& problem, const std::string& path, const std::string& what)
{
    problem = "cannot be locked: " + path + " " + what + ", not a lock file";
    return Take::Refused;
}

// Writes the holder line: this process and its user.
void nameHolder(int fd)
{
    std::string line = std::to_string(getpid()) + " " + std::to_string(geteuid()) + "\n";
    if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, line.data(), line.size(), 0);
}

// Checks and locks the lock file just opened as fd (made by this open when made): Held, or what kept it.
Take lockOpenedFile(int fd, bool made, int folderFd, const struct stat& folder, const std::string& name,
                    const std::string& path, std::string& problem)
{
    struct stat file;
    if (fstat(fd, &file) != 0) return Take::Free;
    if (!S_ISREG(file.st_mode)) return refuse(problem, path, "is not a plain file");
    if (file.st_nlink == 0) return Take::Again;
    // another name of some file: the holder line would be written into it
    if (file.st_nlink > 1) return refuse(problem, path, "has " + std::to_string(file.st_nlink) + " names");
    // one left by a crash, or by an earlier version with a looser mode, is made right too
    if (made || file.st_uid == geteuid()) setLockFileMode(fd, file, folder);
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &range) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            short other = lockOnFile(fd);
            if (other == F_UNLCK) return Take::Again;
            // a read lock is no holder's (every holder takes a write lock): it keeps no one out
            if (other == F_RDLCK) return Take::Free;
            problem = busyProblem(fd);
            return Take::Busy;
        }
        // a file system without record locks: editors there are not kept apart
        if (made) unlinkat(folderFd, name.c_str(), 0);
        return Take::Free;
    }
    if (!stillAtItsName(fd, folderFd, name)) return Take::Again;
    nameHolder(fd);
    return Take::Held;
}

// One try at opening (or making) the lock file name in folderFd and locking it: Held with fd set, or what kept it.
Take tryLockFile(int folderFd, const struct stat& folder, const std::string& name, const std::string& path, int& fd,
                 std::string& problem)
{
    fd = openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | OpenFlags, 0600);
    bool made = fd >= 0, there = made || errno == EEXIST;
    if (!made) fd = openat(folderFd, name.c_str(), O_RDWR | OpenFlags);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT) return there ? Take::Again : Take::Free;  // gone meanwhile, or cannot be made here
        if (error == ELOOP) return refuse(problem, path, "is a symbolic link");
        if (error == EISDIR) return refuse(problem, path, "is a folder");
        if (error == ENXIO || error == EOPNOTSUPP) return refuse(problem, path, "is not a plain file");
        // a file this user may not write, or a read-only file system: a holder there still keeps it out
        if (error == EACCES || error == EPERM || error == EROFS) return lookAtLock(folderFd, name, problem);
        return Take::Free;
    }
    Take outcome = lockOpenedFile(fd, made, folderFd, folder, name, path, problem);
    if (outcome != Take::Held) close(fd), fd = -1;
    return outcome;
}

// Takes the lock file name in folderFd (named path in messages) for lock.
Take takeLockFile(FolderLock& lock, int folderFd, const std::string& name, const std::string& path,
                  std::string& problem)
{
    struct stat folder;
    if (fstat(folderFd, &folder) != 0) return Take::Free;
    for (int attempt = 0; attempt < TakeAttempts; ++attempt) {
        int fd = -1;
        Take outcome = tryLockFile(folderFd, folder, name, path, fd, problem);
        if (outcome == Take::Again) continue;
        if (outcome == Take::Held) lock.fd = fd;
        return outcome;
    }
    // taken and let go again and again meanwhile: someone else keeps using it
    problem = FolderBusyProblem;
    return Take::Busy;
}

// Busy when a holder took one of the folder's parents' lock files for it while the folder was missing, other than
// the lock file own (this process's). Once the folder below that parent exists, whoever made it while holding the
// lock owns it: a lock file of another user there was put by someone who may write the parent, not the folder,
// and keeps no one out.
Take lookAtPendingLocks(const std::vector<std::pair<std::string, std::string>>& parents, const std::string& own,
                        std::string& problem)
{
    for (const auto& parent : parents) {
        std::string path = pendingLockPath(parent.first, parent.second);
        if (path == own) continue;
        struct stat below;
        std::string made = inFolder(parent.first, parent.second.substr(0, parent.second.find('/')));
        uid_t owner = lstat(made.c_str(), &below) == 0 ? below.st_uid : static_cast<uid_t>(-1);
        if (lookAtLock(AT_FDCWD, path, problem, owner) == Take::Busy) return Take::Busy;
    }
    return Take::Free;
}

// Locks folder through its lock file name (path in messages), the nearest existing folder of the map folder's path.
Take lockIn(FolderLock& lock, const std::string& folder, const std::string& name, bool pending, std::string& problem)
{
    int folderFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return Take::Free;
    std::string path = inFolder(folder, name);
    Take outcome = takeLockFile(lock, folderFd, name, path, problem);
    if (outcome != Take::Held) {
        close(folderFd);
        return outcome;
    }
    lock.folderFd = folderFd;
    lock.path = path;
    lock.pending = pending;
    return outcome;
}

} // namespace

std::string pendingLockPath(const std::string& parent, const std::string& rest)
{
    return inFolder(parent, pendingLockName(rest));
}

bool lockFolder(FolderLock& lock, const std::string& folder, std::string& problem)
{
    unlockFolder(lock);
    std::string name = folderName(folder);
    std::vector<std::pair<std::string, std::string>> parents = parentsOf(name);
    // a holder that took the folder while it was missing keeps it after the folder is made
    if (lookAtPendingLocks(parents, "", problem) == Take::Busy) return false;
    Take outcome = Take::Free;
    if (name == "/") {
        // nothing is written into the root folder, as for a pending lock below
    } else if (isFolder(name)) {
        outcome = lockIn(lock, name, FolderLockName, false, problem);
    } else {
        for (const auto& parent : parents) {
            if (!isFolder(parent.first)) continue;
            // nothing is written into the root folder: a map folder that far from being made is no one's yet
            if (parent.first != "/") outcome = lockIn(lock, parent.first, pendingLockName(parent.second), true, problem);
            break;
        }
    }
    // one who took the folder through a parent's lock file while this process was opening it
    if (outcome == Take::Held && lookAtPendingLocks(parents, lock.path, problem) == Take::Busy) {
        unlockFolder(lock);
        return false;
    }
    return outcome == Take::Held || outcome == Take::Free;
}

void unlockFolder(FolderLock& lock)
{
    if (lock.fd >= 0) {
        std::string name = lock.path.substr(lock.path.rfind('/') + 1);
        // removed while still held, so that the next holder cannot take a file that is about to vanish
        if (stillAtItsName(lock.fd, lock.folderFd, name)) unlinkat(lock.folderFd, name.c_str(), 0);
        close(lock.fd);
    }
    if (lock.folderFd >= 0) close(lock.folderFd);
    lock = FolderLock{};
}

std::string folderName(const std::string& folder)
{
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}
