// Writing one file whole or not at all, durably, touching nothing but that file: the bytes go to a new temporary
// file in the target's folder, which is synced, renamed over the target, and the folder synced after it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/ContentHash.h"
#include "io/FileSnapshot.h"

// Temporary files are named after their target: "TileMap.mpt.saving-" and TemporarySuffixLength letters or digits.
constexpr const char* TemporaryInfix = ".saving-";
constexpr std::size_t TemporarySuffixLength = 6;

// What became of a write. error is the errno of the first step that failed, 0 while none did. replaced turns true
// once the new file took the target's place: a failure with replaced set is the folder's sync, after the rename.
// problem is empty, or says why the writer refused a file of its own accord, as a phrase that completes a
// sentence whose subject is the file ("is read-only"); error is then set too, to a fitting errno.
struct WriteOutcome {
    int error = 0;
    bool replaced = false;
    std::string problem;
};

// An open temporary file for path. target is the file really replaced: path with the symbolic links at its end
// followed where they are safe to follow, so that a link stays a link. fd is the temporary file, -1 before opening
// and after closing. Once outcome.error is set, writes do nothing and closing gives up and removes the temporary
// file. hash has been fed every byte written, its total their count; leading holds the first
// min(count, SnapshotLeadingBytes) of them, so that a snapshot of the file written needs no read of it.
struct FileWriter {
    std::string path;
    std::string target;
    std::string temporary;
    int fd = -1;
    WriteOutcome outcome;
    std::vector<unsigned char> buffer;
    ContentHash hash;
    std::vector<unsigned char> leading;
    // Set: the kernel is asked to start writing each 8 MiB out as it comes, so that the final sync of a large file
    // written in one go (resize's tile file) has little left to wait for. Only a hint; off for every other save,
    // where it cost more than it saved.
    bool startsWriteback = false;
};

// Creates a temporary file beside the target of path: exclusively, never through a link, with the old file's
// owner, group, permission bits, ACL and extended attributes, or 0666 less the umask for a new file. False, with
// outcome.error set, when it cannot be created, and with outcome.problem too when the file itself is refused (see
// io/FileKeeping.h: a link not safe to follow, a read-only or hard-linked file, an owner it cannot keep). A
// nonzero nameSeed makes the names tried predictable.
bool openFileWriter(FileWriter& writer, const std::string& path, std::uint64_t nameSeed = 0);

// Appends size bytes.
void writeFileBytes(FileWriter& writer, const void* bytes, std::size_t size);

// Appends count 16-bit values, least significant byte first.
void writeFileInt16s(FileWriter& writer, const std::int16_t* values, std::size_t count);

// Marks the write failed with error (an errno value) when a producer's own step failed; closing then gives up.
void failFileWriter(FileWriter& writer, int error);

// Syncs and closes the temporary file and renames it over the target when every byte was written, then syncs the
// folder. On any failure before the rename the temporary file is removed and the old file is untouched. True when
// the target holds exactly the bytes written and they are on the disk.
bool closeFileWriter(FileWriter& writer);

// closeFileWriter's first half: syncs and closes the temporary file, which then holds every byte written, on the
// disk, under its own name. On a failure it is removed. For saves that rename several files together.
bool finishTemporary(FileWriter& writer);

// closeFileWriter's second half without the folder's sync: renames the finished temporary file over the target.
// On a failure the temporary file stays, for the caller to remove or to keep.
bool renameTemporary(FileWriter& writer);

// Gives the write up: closes and removes the temporary file; the target is left as it was.
void abandonFileWriter(FileWriter& writer);

// Syncs the folder that holds path, so that the names made or renamed in it last; the errno, or 0.
int syncFolderOf(const std::string& path);

// A stream whose bytes go to the writer, for producers that write to a FILE*; fclose it before closeFileWriter.
// Null (and the writer failed) when the stream cannot be made.
std::FILE* fileWriterStream(FileWriter& writer);

// openFileWriter and fileWriterStream in one: the stream, or null with nothing left behind and outcome.error set.
std::FILE* openFileWriterStream(FileWriter& writer, const std::string& path);

// The folder part of path, without a trailing separator: "." when it has none, "/" for a file in the root.
std::string folderOf(const std::string& path);

// The last name of path, after its last separator: all of it when it has none.
std::string nameOf(const std::string& path);

// The folder part of path as a prefix to put names after, with its trailing separator: empty when it has none.
std::string folderPrefixOf(const std::string& path);

// The attempt-th name tried for the temporary file of target when names are drawn from seed.
std::string temporaryPathFor(const std::string& target, std::uint64_t seed, int attempt);

// True when a directory entry's name is that of a temporary file a save left behind (it was killed, or the machine
// stopped, before the rename): "TileMap.mpt.saving-" and six letters or digits, or the older fixed
// "TileMap.mpt.saving". Such a file is never read as a map: loaders open only the exact names.
bool isSaveLeftoverName(const std::string& name);
