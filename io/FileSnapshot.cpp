// File snapshots: stat for the identity, one sequential read for the hash.
#include "io/FileSnapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/ContentHash.h"

namespace {

// readFully fills a block of this size unless the file ends first, so hashOpenFile can take a
// shorter block as the last one.
constexpr std::size_t BlockBytes = 1 << 20;
std::int64_t nanoseconds(const timespec& t)
{
    // The cast comes before the product, which is therefore worked out in 64 bits: 2 s and 5 ns
    // give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void takeIdentity(FileSnapshot& snapshot, const struct stat& info)
{
    snapshot.present = true;
    snapshot.regular = S_ISREG(info.st_mode);
    snapshot.device = info.st_dev;
    snapshot.inode = info.st_ino;
    snapshot.size = snapshot.regular ? static_cast<std::uint64_t>(info.st_size) : 0;
    snapshot.modifiedNanoseconds = nanoseconds(info.st_mtim);
    snapshot.changedNanoseconds = nanoseconds(info.st_ctim);
}

// Reads up to size bytes, resuming after interruptions and short reads; the count read, or -1.
ssize_t readFully(int fd, unsigned char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        // A failure after some bytes drops their count too; errno is still the one read set, and
        // hashOpenFile hands it on.
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Hashes the whole of the open file and keeps its leading bytes; the identity is the one fstat gives.
bool hashOpenFile(int fd, FileSnapshot& snapshot, int& error)
{
    struct stat info;
    if (fstat(fd, &info) != 0) return error = errno, false;
    // Taken before the first read, so that a write landing during the reading can show as a
    // difference from this identity afterwards.
    takeIdentity(snapshot, info);
    // The path may have come to name something else between the caller's stat and its open, so the
    // kind is judged again on the descriptor.
    if (!snapshot.regular) return true;
    std::vector<unsigned char> block(BlockBytes);
    ContentHash content;
    for (;;) {
        ssize_t got = readFully(fd, block.data(), block.size());
        if (got < 0) return error = errno, false;
        if (snapshot.leading.size() < SnapshotLeadingBytes) {
            std::size_t take = std::min<std::size_t>(SnapshotLeadingBytes - snapshot.leading.size(),
                                                     static_cast<std::size_t>(got));
            snapshot.leading.insert(snapshot.leading.end(), block.begin(), block.begin() + static_cast<long>(take));
        }
        addContentBytes(content, block.data(), static_cast<std::size_t>(got));
        // A file of exactly one block goes round once more, gets 0 bytes and ends here.
        if (static_cast<std::size_t>(got) < block.size()) break;
    }
    // the size read is the size the bytes had, should the file have grown or shrunk since fstat
    snapshot.size = content.total;
    snapshot.hash = contentHashValue(content);
    return true;
}

} // namespace

bool takeFileSnapshot(const std::string& path, FileSnapshot& snapshot, int& error)
{
    // The reset also matters for a snapshot used before: hashOpenFile appends to leading, and a
    // missing file must leave every field zero or empty.
    snapshot = FileSnapshot{};
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        return error = errno, false;
    }
    // what is not a regular file is never opened: a FIFO would wait for a writer
    if (!S_ISREG(info.st_mode)) return takeIdentity(snapshot, info), true;
    // Should a FIFO have taken the file's place since the stat, O_NONBLOCK lets the open return at
    // once, and hashOpenFile then sees that it is not regular.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        return error = errno, false;
    }
    bool taken = hashOpenFile(fd, snapshot, error);
    close(fd);
    return taken;
}

bool snapshotOfWrittenFile(const std::string& path, std::uint64_t size, std::uint64_t hash,
                           const std::vector<unsigned char>& leading, FileSnapshot& snapshot)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != size)
        return false;
    // A file of 5 bytes must come with all 5, one of 5000 with exactly 12.
    if (leading.size() != std::min<std::uint64_t>(size, SnapshotLeadingBytes)) return false;
    snapshot = FileSnapshot{};
    takeIdentity(snapshot, info);
    snapshot.size = size;
    snapshot.hash = hash;
    snapshot.leading = leading;
    return true;
}

bool sameFileState(const FileSnapshot& a, const FileSnapshot& b)
{
    if (a.present != b.present) return false;
    if (!a.present) return true;
    // The change time also moves on a chmod, so a difference here does not prove other bytes;
    // fileChangedSince settles that by hash.
    return a.regular == b.regular && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNanoseconds == b.modifiedNanoseconds && a.changedNanoseconds == b.changedNanoseconds;
}

bool sameIdentityAsSnapshot(const FileSnapshot& snapshot, const std::string& path)
{
    struct stat info;
    FileSnapshot now;
    if (stat(path.c_str(), &info) == 0) takeIdentity(now, info);
    return sameFileState(snapshot, now);
}

bool fileChangedSince(const FileSnapshot& snapshot, const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return !(snapshot.present == false && (errno == ENOENT || errno == ENOTDIR));
    FileSnapshot now;
    takeIdentity(now, info);
    if (sameFileState(snapshot, now)) return false;
    // Only two regular files have hashes to compare; anything made since, or of another kind on
    // either side, counts as changed.
    if (!snapshot.present || !snapshot.regular || !now.regular) return true;
    int error = 0;
    if (!takeFileSnapshot(path, now, error) || !now.present) return true;
    // A copy renamed over the file has another inode but the same size and hash, and so counts as
    // unchanged.
    return now.size != snapshot.size || now.hash != snapshot.hash;
}
