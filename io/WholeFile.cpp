// Whole-file reads and all-or-nothing writes with packfiles in plain (uncompressed) mode.
#include "io/WholeFile.h"

#include <allegro.h>
#include <cstdio>

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    PACKFILE* file = pack_fopen(path.c_str(), "r");
    if (!file) return false;
    // Read in chunks rather than trusting a size asked beforehand: the file may change under us.
    unsigned char chunk[65536];
    long got;
    while ((got = pack_fread(chunk, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    pack_fclose(file);
    return true;
}

std::string temporaryPathFor(const std::string& path)
{
    return path + ".saving";
}

bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::string temporary = temporaryPathFor(path);
    PACKFILE* file = pack_fopen(temporary.c_str(), "w");
    if (!file) return false;
    long size = static_cast<long>(bytes.size());
    bool written = size == 0 || pack_fwrite(bytes.data(), size, file) == size;
    written = written && !pack_ferror(file);
    // Closing flushes the last buffered bytes, so its result counts as much as the writes'.
    bool closed = pack_fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
