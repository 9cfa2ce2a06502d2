// What a file was when a program read it: enough to tell at a later save, without keeping a copy, whether
// someone else changed its bytes (or made or removed it) in between.
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// How many leading bytes a snapshot keeps: a map file's header, so that what was read can be judged later.
constexpr std::size_t SnapshotLeadingBytes = 12;

// Invariant: present is false when nothing was at the path (every other field is then zero or empty). For a
// present regular file, hash is the content hash (io/ContentHash.h) of all size bytes and leading holds the first min(size, SnapshotLeadingBytes)
// of them; the identity (device, inode, times) is what stat gave when the bytes were read. A present file that is
// not regular (a FIFO, a folder) is never read: its hash is 0 and regular is false.
struct FileSnapshot {
    bool present = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    std::uint64_t hash = 0;
    std::vector<unsigned char> leading;
};

// Takes the snapshot of path (links followed, as the loaders read). False, with error set to the errno, when
// something is there that cannot be read; a missing file is a snapshot with present false, and true.
bool takeFileSnapshot(const std::string& path, FileSnapshot& snapshot, int& error);

// The snapshot of the file at path that the caller has just written whole: size bytes whose content hash is hash,
// the first of them leading. Only stat is asked, for the identity. False (snapshot untouched) when what stat finds
// is no regular file of that size, which only a read can tell: the caller then takes the snapshot by reading.
bool snapshotOfWrittenFile(const std::string& path, std::uint64_t size, std::uint64_t hash,
                           const std::vector<unsigned char>& leading, FileSnapshot& snapshot);

// True when the file at path is not what snapshot saw: made, removed, or other bytes. A file whose identity
// (device, inode, size, times) is unchanged is taken as unchanged without reading it; otherwise its bytes are
// hashed again, so a file rewritten with the same bytes still counts as unchanged. A file that cannot be read
// now counts as changed.
bool fileChangedSince(const FileSnapshot& snapshot, const std::string& path);

// True when the two snapshots are of the same file in the same state (identity and size; the hash is not needed).
bool sameFileState(const FileSnapshot& a, const FileSnapshot& b);

// True when stat finds the file at path (or its absence) with the snapshot's identity: the cheap look that tells
// whether a read overlapped a change, without reading the bytes.
bool sameIdentityAsSnapshot(const FileSnapshot& snapshot, const std::string& path);
