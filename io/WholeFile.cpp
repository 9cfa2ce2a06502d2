// Whole-file reads and all-or-nothing writes. The files are raw bytes, so plain stdio streams read exactly what
// uncompressed packfiles would, in large blocks instead of byte by byte.
#include "io/WholeFile.h"

#include <cstdio>
#include <sys/stat.h>

#include "io/FileWriter.h"

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    struct stat info;
    std::size_t expected = fstat(fileno(file), &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    bytes.resize(expected);
    std::size_t got = expected ? std::fread(bytes.data(), 1, expected, file) : 0;
    bytes.resize(got);
    // Whatever the size said, read on to the end: the file may have grown, or it is not a regular file.
    unsigned char chunk[65536];
    std::size_t more;
    while ((more = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + more);
    std::fclose(file);
    return true;
}

bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes, WriteOutcome* outcome)
{
    FileWriter writer;
    bool written = openFileWriter(writer, path);
    if (written) {
        writeFileBytes(writer, bytes.data(), bytes.size());
        written = closeFileWriter(writer);
    }
    if (outcome) *outcome = writer.outcome;
    return written;
}
