// Telling an LFS pointer by its first line, so that a map file never fetched is named as such.
#include "io/LfsPointer.h"

#include <cstdio>
#include <cstring>

#include "io/ReadableFile.h"

bool startsAsLfsPointer(const unsigned char* bytes, std::size_t count)
{
    std::size_t length = std::strlen(LfsPointerFirstLine);
    return count >= length && std::memcmp(bytes, LfsPointerFirstLine, length) == 0;
}

bool isLfsPointerFile(const std::string& path)
{
    ReadableFile file;
    std::string problem;
    // a pointer is a few hundred bytes; only its first line is read, whatever the file's size
    if (openReadableFile(path, AnyFileSize, file, problem) != FileOpening::Opened) return false;
    unsigned char start[64];
    std::size_t got = std::fread(start, 1, sizeof start, file.file);
    closeReadableFile(file);
    return startsAsLfsPointer(start, got);
}
