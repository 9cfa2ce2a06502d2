// Checked opens of map files: stat before open, open without blocking, fstat after, then the size bound.
#include "io/ReadableFile.h"

#include "io/FileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The suffix that temporaryPathFor puts after a file's name, and the length of what mkstemp adds after "-".

// Why a file of this mode cannot be read as a map file; empty for a regular file.
std::string kindProblem(mode_t mode)
{
    // Only the empty string means readable, so openMapFile can use the phrase itself as its test
    // for trouble.
    if (S_ISREG(mode)) return "";
    if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

// Takes the errno as an argument, so a caller can save it before a later call such as fclose
// overwrites it.
std::string unreadable(int error)
{
    return std::string("cannot be read: ") + std::strerror(error);
}

} // namespace

std::string tooLargeFilePhrase(const std::string& path, std::uint64_t size, std::uint64_t maxBytes)
{
    return "is " + std::to_string(size) + " bytes, more than any " + nameOf(path) + " can be (at most " +
           std::to_string(maxBytes) + ")";
}

MapFileProblem openMapFile(const std::string& path, std::uint64_t maxBytes, ReadableFile& opened)
{
    // Emptied before the first check, so that each early return below leaves no stale file or size
    // in it.
    opened = ReadableFile{};
    MapFileProblem refusal;
    std::string& problem = refusal.phrase;
    MapFileProblemKind& kind = refusal.kind;
    struct stat info;
    // stat follows links, so a link to a regular file is accepted, and one whose target is gone
    // counts as Missing.
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {MapFileProblemKind::Missing, ""};
        return {MapFileProblemKind::Unreadable, unreadable(errno)};
    }
    problem = kindProblem(info.st_mode);
    if (!problem.empty()) return {MapFileProblemKind::NotAFile, problem};
    // Such a leftover is a regular file and would pass the kind check, but it may hold only part
    // of a save.
    if (isSaveLeftoverName(nameOf(path)))
        return {MapFileProblemKind::NotAFile, "is a temporary file that a save cut short left behind, not a map file"};
    // O_NONBLOCK: should a FIFO take the file's place after the stat, the open still returns at once
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // The file can vanish between the stat and the open; that is still Missing, not an error.
        if (errno == ENOENT) return {MapFileProblemKind::Missing, ""};
        return {MapFileProblemKind::Unreadable, unreadable(errno)};
    }
    // The name may lead to another file since the stat. From here on info describes the file that
    // fd really holds, and the size bound and opened.size rest on it.
    if (fstat(fd, &info) != 0) {
        problem = unreadable(errno);
        kind = MapFileProblemKind::Unreadable;
    } else {
        // kind becomes NotAFile here even when the file is regular. The empty phrase decides
        // whether to go on, and success returns a fresh value rather than refusal.
        problem = kindProblem(info.st_mode);
        kind = MapFileProblemKind::NotAFile;
    }
    // A file of exactly maxBytes bytes passes, and with AnyFileSize no size can exceed the bound.
    if (problem.empty() && static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        kind = MapFileProblemKind::TooLarge;
        problem = tooLargeFilePhrase(path, static_cast<std::uint64_t>(info.st_size), maxBytes);
    }
    // O_NONBLOCK was wanted for the open alone; it is cleared so that the stream made below reads
    // in the ordinary blocking way. With a problem already found, flags is not used.
    int flags = problem.empty() ? fcntl(fd, F_GETFL) : -1;
    if (problem.empty() && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        problem = unreadable(errno);
        kind = MapFileProblemKind::Unreadable;
    }
    // Once fdopen succeeds, the stream owns fd and fclose closes both. On failure fd is still held
    // here, which is why the refusal below closes it.
    std::FILE* file = problem.empty() ? fdopen(fd, "rb") : nullptr;
    if (problem.empty() && !file) {
        problem = unreadable(errno);
        kind = MapFileProblemKind::Unreadable;
    }
    if (!problem.empty()) {
        close(fd);
        return refusal;
    }
    opened.file = file;
    opened.size = static_cast<std::uint64_t>(info.st_size);
    return {};
}

FileOpening openReadableFile(const std::string& path, std::uint64_t maxBytes, ReadableFile& opened,
                             std::string& problem)
{
    // problem is written only for a refusal; after Opened or Missing it keeps whatever the caller
    // had in it.
    MapFileProblem found = openMapFile(path, maxBytes, opened);
    if (found.kind == MapFileProblemKind::None) return FileOpening::Opened;
    if (found.kind == MapFileProblemKind::Missing) return FileOpening::Missing;
    problem = found.phrase;
    return FileOpening::Refused;
}

bool isRefusal(MapFileProblemKind kind)
{
    // DamagedHeader, CutShort and TrailingBytes are left out along with None and Missing, so a
    // caller must handle those kinds apart from refusals.
    return kind == MapFileProblemKind::NotAFile || kind == MapFileProblemKind::Unreadable ||
           kind == MapFileProblemKind::TooLarge || kind == MapFileProblemKind::OtherSize ||
           kind == MapFileProblemKind::NoMemory;
}

void closeReadableFile(ReadableFile& opened)
{
    // Resetting opened afterwards drops the closed pointer, so closing the same one twice does
    // nothing.
    if (opened.file) std::fclose(opened.file);
    opened = ReadableFile{};
}

FileOpening readReadableFile(const std::string& path, std::uint64_t maxBytes, std::vector<unsigned char>& bytes,
                             std::string& problem)
{
    bytes.clear();
    ReadableFile opened;
    FileOpening result = openReadableFile(path, maxBytes, opened, problem);
    if (result != FileOpening::Opened) return result;
    // The buffer is fixed at the size found on opening, so a file that grows meanwhile is read
    // only that far.
    bytes.resize(static_cast<std::size_t>(opened.size));
    // a file that shrank since it was opened gives what it still holds
    bytes.resize(bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), opened.file));
    bool failed = std::ferror(opened.file) != 0;
    // Saved before closeReadableFile, whose fclose may change errno; it is used only when ferror
    // reported a failure.
    int error = errno;
    closeReadableFile(opened);
    if (!failed) return FileOpening::Opened;
    bytes.clear();
    problem = unreadable(error);
    return FileOpening::Refused;
}

