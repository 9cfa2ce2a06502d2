// Keeping what a file has beyond its bytes across a save that replaces it with a new file. ACLs are the
// system.posix_acl_access attribute, so one copy of every extended attribute carries them with the rest.
#include "io/FileKeeping.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SizeAttempts = 8; // an attribute that keeps growing while it is read is given up on
const char SecurityPrefix[] = "security.";

using Bytes = std::vector<char>;

bool fail(int& error, int why)
{
    error = why ? why : EIO;
    return false;
}

bool refuse(int& error, int why, std::string& problem, const std::string& what)
{
    problem = what;
    return fail(error, why);
}

// Reads an answer of unknown size: ask(buffer, size) answers as listxattr and getxattr do, asked again while the
// answer grows between the question of its size and its reading.
template <typename Ask>
bool readSized(Ask ask, Bytes& bytes, int& error)
{
    for (int attempt = 0; attempt < SizeAttempts; ++attempt) {
        ssize_t size = ask(nullptr, 0);
        if (size < 0) return fail(error, errno);
        bytes.resize(static_cast<std::size_t>(size));
        if (size == 0) return true;
        ssize_t got = ask(bytes.data(), bytes.size());
        if (got >= 0) return bytes.resize(static_cast<std::size_t>(got)), true;
        if (errno != ERANGE) return fail(error, errno);
    }
    return fail(error, ERANGE);
}

// Splits a list of names as listxattr gives it: each ends with a zero byte.
std::vector<std::string> splitNames(const Bytes& list)
{
    std::vector<std::string> names;
    for (auto start = list.begin(); start != list.end();) {
        auto end = std::find(start, list.end(), '\0');
        if (end != start) names.emplace_back(start, end);
        start = end == list.end() ? end : end + 1;
    }
    return names;
}

bool hasPrefix(const std::string& name, const char* prefix)
{
    return name.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The names of the attributes of the file at path (a link at its end is not followed); none on a file system
// without extended attributes.
bool namesAt(const std::string& path, std::vector<std::string>& names, int& error)
{
    Bytes list;
    int why = 0;
    bool read = readSized([&](char* to, std::size_t size) { return llistxattr(path.c_str(), to, size); }, list, why);
    // an old file another save renamed away or removed since its stat leaves nothing to keep
    if (!read && why != ENOTSUP && why != ENOENT) return fail(error, why);
    names = read ? splitNames(list) : std::vector<std::string>();
    return true;
}

bool namesOf(int fd, std::vector<std::string>& names, int& error)
{
    Bytes list;
    int why = 0;
    bool read = readSized([&](char* to, std::size_t size) { return flistxattr(fd, to, size); }, list, why);
    if (!read && why != ENOTSUP) return fail(error, why);
    names = read ? splitNames(list) : std::vector<std::string>();
    return true;
}

// Gives the new file fd the attribute name with the old file's value, unless it already has that very value (as
// a security label the system gives every new file may).
bool copyAttribute(int fd, const std::string& path, const std::string& name, int& error, std::string& problem)
{
    Bytes value;
    int why = 0;
    if (!readSized([&](char* to, std::size_t size) { return lgetxattr(path.c_str(), name.c_str(), to, size); }, value,
                   why))
        return why == ENODATA || why == ENOENT ? true : fail(error, why); // gone since it was listed: nothing to keep
    Bytes present;
    if (readSized([&](char* to, std::size_t size) { return fgetxattr(fd, name.c_str(), to, size); }, present, why) &&
        present == value)
        return true;
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) return true;
    if (errno == EPERM || errno == EACCES || errno == ENOTSUP)
        return refuse(error, errno, problem, "has the extended attribute " + name + ", which a save cannot copy");
    return fail(error, errno);
}

// Every attribute of the old file on the new one, and no access ACL or user attribute that the old one lacks.
bool copyAttributes(int fd, const std::string& path, int& error, std::string& problem)
{
    std::vector<std::string> oldNames, newNames;
    if (!namesAt(path, oldNames, error)) return false;
    for (const std::string& name : oldNames)
        if (!copyAttribute(fd, path, name, error, problem)) return false;
    if (!namesOf(fd, newNames, error)) return false;
    for (const std::string& name : newNames) {
        bool added = std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end();
        // security labels are the system's to give, not the old file's
        if (!added || hasPrefix(name, SecurityPrefix)) continue;
        if (fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) return fail(error, errno);
    }
    return true;
}

} // namespace

bool linkMayBeFollowed(const struct stat& link, const struct stat& folder, bool first, int& error, std::string& problem)
{
    if (link.st_uid == geteuid() || link.st_uid == folder.st_uid) return true;
    return refuse(error, EACCES, problem,
                  std::string(first ? "is a link" : "leads to a link") + " planted by another user (uid " +
                      std::to_string(link.st_uid) + ") in a folder of uid " + std::to_string(folder.st_uid));
}

bool linkEndMayBeWritten(const std::string& endPath, const struct stat& end, int& error, std::string& problem)
{
    if (S_ISREG(end.st_mode)) return true;
    return refuse(error, S_ISDIR(end.st_mode) ? EISDIR : EINVAL, problem,
                  "links to " + endPath + ", which is not a regular file");
}

bool fileMayBeReplaced(const std::string& path, const struct stat& old, int& error, std::string& problem)
{
    // root may write any file, so for root only a file without any write bit is meant to be left alone
    bool readOnly = geteuid() == 0 ? (old.st_mode & 0222) == 0
                                   : faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
    if (readOnly) return refuse(error, EACCES, problem, "is read-only");
    if (old.st_nlink > 1)
        return refuse(error, EMLINK, problem,
                      "has " + std::to_string(old.st_nlink) + " hard links, which a save would split");
    return true;
}

bool keepFileProperties(int fd, const std::string& path, const struct stat& old, int& error, std::string& problem)
{
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM) return fail(error, errno);
        if (old.st_uid != geteuid())
            return refuse(error, EPERM, problem,
                          "is owned by another user (uid " + std::to_string(old.st_uid) + "), which a save would change");
        return refuse(error, EPERM, problem,
                      "belongs to a group the user is not in (gid " + std::to_string(old.st_gid) +
                          "), which a save would change");
    }
    if (fchmod(fd, old.st_mode & 07777) != 0) return fail(error, errno);
    // after the mode: a chmod rewrites an ACL's mask, and setting the ACL sets the mode's group bits from it
    return copyAttributes(fd, path, error, problem);
}

std::string writeFailureText(const std::string& path, const std::string& what, const WriteOutcome& outcome)
{
    if (!outcome.problem.empty()) return path + " " + outcome.problem + "; it was left as it was";
    return path + ": " + what + " (" + std::strerror(outcome.error ? outcome.error : EIO) + ")";
}
