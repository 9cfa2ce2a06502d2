// Opening a map's files for reading so that nothing odd found at their names can hang, exhaust or fool a loader.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What was found at a path that was to be read.
enum class FileOpening {
    Opened,   // a regular file, open for reading
    Missing,  // nothing is there: the caller goes on as the format says of an absent file
    Refused   // something is there that must not be read as the file: the problem says what
};

// An open regular file and its size in bytes at the moment it was opened. Readers never read past that size.
struct ReadableFile {
    std::FILE* file = nullptr;
    std::uint64_t size = 0;
};

// What kind of trouble a loader met in a map file; the phrase of a MapFileProblem says it in words.
enum class MapFileProblemKind {
    None,           // the file was read whole, as its header announces
    Missing,        // nothing is there: the format says what an absent file means
    NotAFile,       // a FIFO, folder, device, socket, or a temporary file a cut-short save left
    Unreadable,     // the file could not be opened or read (its strerror)
    TooLarge,       // larger than any file of its kind can be
    DamagedHeader,  // a header too short, or one giving counts or a size no map can have
    CutShort,       // fewer bytes than the header announces
    TrailingBytes,  // bytes after the last record the header announces
    OtherSize,      // a header of another size than the map it is read for
    NoMemory        // the map does not fit in memory
};

// One problem of one loader. Invariant: phrase is empty for None and Missing unless a loader says otherwise, and
// otherwise completes a sentence whose subject is the file ("is a FIFO, not a regular file").
struct MapFileProblem {
    MapFileProblemKind kind = MapFileProblemKind::None;
    std::string phrase;
};

// True when kind means nothing was read from something that is there: the file is not to be read as its kind.
bool isRefusal(MapFileProblemKind kind);

// No bound on the size: for files whose reader stops by itself at what a valid file can hold.
constexpr std::uint64_t AnyFileSize = UINT64_MAX;

// Opens path for reading when it is a regular file of at most maxBytes bytes that this process may read.
// Refused, with problem, for a FIFO, folder, device or socket (checked before anything could wait on it), a file
// that cannot be opened for reading (its strerror), one larger than maxBytes, and a temporary file that a
// cut-short save left. problem completes a sentence whose subject is the file: "is a FIFO, not a regular file".
// Only ENOENT counts as Missing. On anything but Opened, opened stays empty.
FileOpening openReadableFile(const std::string& path, std::uint64_t maxBytes, ReadableFile& opened,
                             std::string& problem);

// openReadableFile with the refusal's kind: None when opened, Missing, or NotAFile, Unreadable or TooLarge with
// the same phrase.
MapFileProblem openMapFile(const std::string& path, std::uint64_t maxBytes, ReadableFile& opened);

// What is said of a file of size bytes at path that is larger than maxBytes: "is N bytes, more than any NAME can
// be (at most M)".
std::string tooLargeFilePhrase(const std::string& path, std::uint64_t size, std::uint64_t maxBytes);

// Closes the file, if open; opened is empty afterwards.
void closeReadableFile(ReadableFile& opened);

// Reads the file at path whole, as openReadableFile lets it be opened: at most the size it had then. bytes is
// empty unless the result is Opened.
FileOpening readReadableFile(const std::string& path, std::uint64_t maxBytes, std::vector<unsigned char>& bytes,
                             std::string& problem);

