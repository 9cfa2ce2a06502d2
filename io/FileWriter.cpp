// Durable all-or-nothing writes through POSIX calls: the writer needs the descriptor for fsync and fchmod anyway,
// and stdio's own writes and closes go by libc's internal paths, out of reach of the fault tests' interposer.
#include "io/FileWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/ByteOrder.h"
#include "io/FileKeeping.h"

namespace {

constexpr std::size_t BufferSize = 1 << 16;
constexpr int NameAttempts = 100;
constexpr int MaximumLinks = 40; // as the kernel's own limit on a path's links

const char NameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// splitmix64: consecutive inputs give unrelated outputs.
std::uint64_t mixBits(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t randomSeed()
{
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed) && seed != 0) return seed;
    // no entropy to be had yet: the names need only differ, not be secret, since creation is exclusive
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return mixBits(static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                   (static_cast<std::uint64_t>(getpid()) << 40)) | 1;
}

// Records the first failure only; problem, when given, says why the file itself is refused.
void fail(FileWriter& writer, int error, const std::string& problem = std::string())
{
    if (writer.outcome.error != 0) return;
    writer.outcome.error = error ? error : EIO;
    writer.outcome.problem = problem;
}

// What one step along a map file's links found: a link to follow on, the end of the links, or a refusal.
enum class LinkStep { Link, End, Refused };

// Looks at what stands at path through descriptors of the link and of its folder, so that the link whose owner is
// checked is the one read. A link gives its text in named; what cannot be looked at counts as the end, for the
// temporary file's creation or the rename to report as they always did.
LinkStep lookAtLink(const std::string& path, int linksBefore, std::string& named, int& error, std::string& problem)
{
    std::string name = nameOf(path);
    int folder = open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return LinkStep::End;
    // O_PATH opens nothing for reading: a FIFO at the end is looked at, never waited on
    int entry = name.empty() ? -1 : openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat link {}, holder {};
    LinkStep step = LinkStep::End;
    if (entry >= 0 && fstat(entry, &link) == 0) {
        if (!S_ISLNK(link.st_mode)) {
            if (linksBefore > 0 && !linkEndMayBeWritten(path, link, error, problem)) step = LinkStep::Refused;
        } else if (fstat(folder, &holder) != 0) {
            error = errno;
            step = LinkStep::Refused;
        } else if (!linkMayBeFollowed(link, holder, linksBefore == 0, error, problem)) {
            step = LinkStep::Refused;
        } else {
            std::vector<char> text(static_cast<std::size_t>(std::max<off_t>(link.st_size, 0)) + PATH_MAX + 1);
            ssize_t length = readlinkat(entry, "", text.data(), text.size() - 1);
            if (length < 0) error = errno;
            else named.assign(text.data(), static_cast<std::size_t>(length));
            step = length < 0 ? LinkStep::Refused : LinkStep::Link;
        }
    }
    if (entry >= 0) close(entry);
    close(folder);
    return step;
}

// path with the symbolic links at its last component followed, each only where lookAtLink lets it be, and only to
// a regular file; a dangling link gives the path it names. False, with the writer failed, when one may not be.
bool followLinks(FileWriter& writer, const std::string& path)
{
    std::string target = path;
    for (int links = 0; links <= MaximumLinks; ++links) {
        std::string named, problem;
        int error = 0;
        LinkStep step = lookAtLink(target, links, named, error, problem);
        if (step == LinkStep::Refused) return fail(writer, error, problem), false;
        if (step == LinkStep::End) return writer.target = target, true;
        // a relative link is read from the link's own folder
        if (!named.empty() && named[0] != '/' && target.find('/') != std::string::npos)
            named = folderOf(target) + "/" + named;
        target = named;
    }
    fail(writer, ELOOP);
    return false;
}

// Asks the kernel to start writing the file's dirty pages out each time another WritebackChunk bytes are in it, so
// that the disk works while the producer goes on and the final fsync of a large file has little left to wait for.
// Only a hint: it changes no byte and no failure, and the fsync still decides.
void startWriteback(const FileWriter& writer, std::size_t justWritten)
{
#ifdef SYNC_FILE_RANGE_WRITE
    constexpr off_t WritebackChunk = 8 << 20;
    off_t end = lseek(writer.fd, 0, SEEK_CUR);
    if (end < 0 || end / WritebackChunk == (end - static_cast<off_t>(justWritten)) / WritebackChunk) return;
    sync_file_range(writer.fd, (end / WritebackChunk - 1) * WritebackChunk, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)writer;
    (void)justWritten;
#endif
}

// Writes all size bytes at once, resuming after interruptions and short writes.
void writeAll(FileWriter& writer, const unsigned char* bytes, std::size_t size)
{
    std::size_t whole = size;
    while (size > 0 && writer.outcome.error == 0) {
        ssize_t written = write(writer.fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return fail(writer, errno);
        // a write that takes nothing is a full disk that did not say so
        if (written == 0) return fail(writer, ENOSPC);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    if (writer.outcome.error == 0 && writer.startsWriteback) startWriteback(writer, whole);
}

void flushBuffer(FileWriter& writer)
{
    if (!writer.buffer.empty()) writeAll(writer, writer.buffer.data(), writer.buffer.size());
    writer.buffer.clear();
}

// The new file gets what the old one had, or the old one is refused; a new name keeps the mode the kernel gave it
// (0666 less the umask).
void carryPermissions(FileWriter& writer, const struct stat& old)
{
    int error = 0;
    std::string problem;
    if (!fileMayBeReplaced(writer.target, old, error, problem) ||
        !keepFileProperties(writer.fd, writer.target, old, error, problem))
        fail(writer, error, problem);
}

// Makes the rename itself durable. A file system that cannot sync a folder says EINVAL; there is nothing more to do.
int syncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return error;
}

void removeTemporary(FileWriter& writer)
{
    if (!writer.temporary.empty()) unlink(writer.temporary.c_str());
}

} // namespace

std::string folderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderPrefixOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string temporaryPathFor(const std::string& target, std::uint64_t seed, int attempt)
{
    std::uint64_t bits = mixBits(seed ^ mixBits(static_cast<std::uint64_t>(attempt)));
    std::string name = target + TemporaryInfix;
    for (std::size_t i = 0; i < TemporarySuffixLength; ++i, bits /= sizeof NameLetters - 1)
        name += NameLetters[bits % (sizeof NameLetters - 1)];
    return name;
}

bool isSaveLeftoverName(const std::string& name)
{
    // the one fixed name that saves used before theirs were made unique
    const std::string oldSuffix(TemporaryInfix, std::strlen(TemporaryInfix) - 1);
    if (name.size() > oldSuffix.size() && name.find('/') == std::string::npos &&
        name.compare(name.size() - oldSuffix.size(), oldSuffix.size(), oldSuffix) == 0)
        return true;
    std::size_t infix = std::strlen(TemporaryInfix);
    if (name.size() <= infix + TemporarySuffixLength || name.find('/') != std::string::npos) return false;
    std::size_t start = name.size() - TemporarySuffixLength;
    if (name.compare(start - infix, infix, TemporaryInfix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start), name.end(),
                       [](char c) { return std::strchr(NameLetters, c) != nullptr && c != '\0'; });
}

bool openFileWriter(FileWriter& writer, const std::string& path, std::uint64_t nameSeed)
{
    writer = FileWriter{};
    writer.path = path;
    if (!followLinks(writer, path)) return false;
    struct stat old;
    bool existed = stat(writer.target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::uint64_t seed = nameSeed ? nameSeed : randomSeed();
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        std::string name = temporaryPathFor(writer.target, seed, attempt);
        // O_EXCL with O_CREAT refuses any existing entry, a planted link included; O_NOFOLLOW says so twice
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return fail(writer, errno), false;
        writer.fd = fd;
        writer.temporary = name;
        break;
    }
    if (writer.fd < 0) return fail(writer, EEXIST), false;
    if (existed) carryPermissions(writer, old);
    if (writer.outcome.error != 0) {
        close(writer.fd);
        writer.fd = -1;
        removeTemporary(writer);
        return false;
    }
    writer.buffer.reserve(BufferSize);
    return true;
}

void writeFileBytes(FileWriter& writer, const void* bytes, std::size_t size)
{
    if (writer.outcome.error != 0 || writer.fd < 0 || size == 0) return;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    addContentBytes(writer.hash, p, size);
    if (writer.leading.size() < SnapshotLeadingBytes)
        writer.leading.insert(writer.leading.end(), p, p + std::min(size, SnapshotLeadingBytes - writer.leading.size()));
    if (writer.buffer.size() + size <= BufferSize) {
        writer.buffer.insert(writer.buffer.end(), p, p + size);
        return;
    }
    flushBuffer(writer);
    if (size < BufferSize) writer.buffer.insert(writer.buffer.end(), p, p + size);
    else writeAll(writer, p, size);
}

void writeFileInt16s(FileWriter& writer, const std::int16_t* values, std::size_t count)
{
    // On a little-endian host the values in memory are already the bytes of the file.
    if (HostIsLittleEndian) {
        writeFileBytes(writer, values, count * sizeof(std::int16_t));
        return;
    }
    std::vector<unsigned char> chunk(BufferSize);
    for (std::size_t done = 0; done < count && writer.outcome.error == 0;) {
        std::size_t n = std::min(count - done, chunk.size() / 2);
        for (std::size_t i = 0; i < n; ++i) storeInt16(&chunk[2 * i], values[done + i]);
        writeFileBytes(writer, chunk.data(), 2 * n);
        done += n;
    }
}

void failFileWriter(FileWriter& writer, int error)
{
    fail(writer, error);
}

bool closeFileWriter(FileWriter& writer)
{
    if (!finishTemporary(writer)) return false;
    if (!renameTemporary(writer)) {
        removeTemporary(writer);
        return false;
    }
    if (int error = syncFolder(folderOf(writer.target))) fail(writer, error);
    return writer.outcome.error == 0;
}

bool finishTemporary(FileWriter& writer)
{
    if (writer.fd < 0) return fail(writer, EBADF), false;
    flushBuffer(writer);
    // the bytes reach the disk before the name does, so a crash never leaves the name on a torn file
    if (writer.outcome.error == 0 && fsync(writer.fd) != 0) fail(writer, errno);
    if (close(writer.fd) != 0) fail(writer, errno);
    writer.fd = -1;
    writer.buffer = std::vector<unsigned char>();
    if (writer.outcome.error == 0) return true;
    removeTemporary(writer);
    return false;
}

bool renameTemporary(FileWriter& writer)
{
    if (writer.outcome.error != 0) return false;
    if (rename(writer.temporary.c_str(), writer.target.c_str()) != 0) return fail(writer, errno), false;
    writer.outcome.replaced = true;
    return true;
}

void abandonFileWriter(FileWriter& writer)
{
    if (writer.fd >= 0) close(writer.fd);
    writer.fd = -1;
    writer.buffer = std::vector<unsigned char>();
    if (!writer.outcome.replaced) removeTemporary(writer);
}

int syncFolderOf(const std::string& path)
{
    return syncFolder(folderOf(path));
}

namespace {

ssize_t streamWrite(void* cookie, const char* bytes, std::size_t size)
{
    FileWriter& writer = *static_cast<FileWriter*>(cookie);
    writeFileBytes(writer, bytes, size);
    if (writer.outcome.error == 0) return static_cast<ssize_t>(size);
    errno = writer.outcome.error;
    return -1;
}

} // namespace

std::FILE* fileWriterStream(FileWriter& writer)
{
    cookie_io_functions_t functions{};
    functions.write = streamWrite;
    std::FILE* stream = fopencookie(&writer, "w", functions);
    if (!stream) fail(writer, errno);
    return stream;
}

std::FILE* openFileWriterStream(FileWriter& writer, const std::string& path)
{
    std::FILE* stream = openFileWriter(writer, path) ? fileWriterStream(writer) : nullptr;
    // closing a writer that failed removes its temporary file
    if (!stream && writer.fd >= 0) closeFileWriter(writer);
    return stream;
}
